#include "command_line.h"

#include "output.h"
#include "platform.h"

#include <cstring>

namespace {

// Every message about the arguments ends with the same hint.
Asked wrong(const Program& program, std::FILE* err, const char* what, const char* argument)
{
    refuse(err, program.name, "%s '%s' (see %s --help)", what, argument, program.name);
    return Asked::wrong;
}

// --help and --version come after the program's own options, with flags of their own.
constexpr unsigned kHelp = 1u << 30;
constexpr unsigned kVersion = 1u << 31;

// The flag of the option whose long name is name (up to its end or '=') or begins with it,
// or 0: none, or more than one (only for an empty name, the long names beginning with
// distinct letters).
unsigned long_option(const Program& program, const char* name, std::size_t length)
{
    unsigned found = 0;
    int matches = 0;
    for (int i = 0; i < program.option_count + 2; ++i) {
        const Option& option = i < program.option_count    ? program.options[i]
                               : i == program.option_count ? Option{'\0', "help", kHelp}
                                                           : Option{'\0', "version", kVersion};
        if (std::strncmp(option.name, name, length) == 0) {
            found = option.flag;
            ++matches;
        }
    }
    return matches == 1 ? found : 0;
}

unsigned short_option(const Program& program, char letter)
{
    for (int i = 0; i < program.option_count; ++i) {
        if (program.options[i].letter == letter)
            return program.options[i].flag;
    }
    return 0;
}

// Whether arg is an operand however it is placed: "-" alone (standard input) and a negative
// number ("-3") are, as neither program has an option of a digit.
bool is_operand(const char* arg)
{
    return arg[0] != '-' || arg[1] == '\0' || (arg[1] >= '0' && arg[1] <= '9');
}

} // namespace

Asked parse_arguments(const Program& program, int argc, char** argv, Arguments* arguments,
                      std::FILE* err)
{
    unsigned flags = 0;
    int operands = 1; // argv[1..operands - 1] holds the operands found so far
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        char* arg = argv[i];
        unsigned flag = 0;
        // A switch of the platform's own form (no option has the letter '\0').
        if (const unsigned one =
                options_ended ? 0 : short_option(program, platform::switch_letter(arg));
            one != 0) {
            flags |= one;
            continue;
        }
        if (options_ended || is_operand(arg)) {
            argv[operands++] = arg;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_ended = true;
            continue;
        }
        if (arg[1] == '-') {
            const char* name = arg + 2;
            const char* equals = std::strchr(name, '=');
            flag = long_option(program, name,
                               equals != nullptr ? static_cast<std::size_t>(equals - name)
                                                 : std::strlen(name));
            if (flag == 0)
                return wrong(program, err, "unrecognized option", arg);
            if (equals != nullptr)
                return wrong(program, err, "unexpected value in option", arg);
        } else {
            for (const char* letter = arg + 1; *letter != '\0'; ++letter) {
                const unsigned one = short_option(program, *letter);
                if (one == 0) {
                    const char invalid[2] = {*letter, '\0'};
                    return wrong(program, err, "invalid option", invalid);
                }
                flag |= one;
            }
        }
        // --help and --version act where they stand, as later arguments do not matter.
        if (flag == kHelp)
            return Asked::help;
        if (flag == kVersion)
            return Asked::version;
        flags |= flag;
    }
    const int count = operands - 1;
    if (program.operand_names != nullptr && count > program.operand_count)
        return wrong(program, err, "extra operand", argv[1 + program.operand_count]);
    if (program.operand_names != nullptr && count > 0 && count < program.operand_count) {
        char what[64];
        std::snprintf(what, sizeof what, "missing operand %s after", program.operand_names[count]);
        return wrong(program, err, what, argv[count]);
    }
    *arguments = {flags, argv + 1, count};
    return Asked::run;
}

int program_main(const Program& program, int argc, char** argv)
{
    Arguments arguments{};
    Asked asked = argc == 2 && platform::asks_for_help(argv[1])
                      ? Asked::help
                      : parse_arguments(program, argc, argv, &arguments, stderr);
    if (asked == Asked::wrong)
        return 2;
    int status = 0;
    if (asked == Asked::help) {
        std::fputs(program.usage, stdout);
    } else if (asked == Asked::version) {
        std::printf("%s %s\n", program.name, PROJECT_VERSION);
    } else {
        platform::use_binary_input();
        status = program.run(arguments, stdout, stderr);
    }
    return finish(program.name, status, stdout, stderr);
}
