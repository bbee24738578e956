#include "command_line.h"

#include "platform.h"

#include <cstring>

namespace {

// Conventions of the command line: "--" ends the options, and an argument that begins with
// '-' before it (but "-" alone) is one, so an operand that begins with '-' follows "--".
bool is_option(const char* arg)
{
    return arg[0] == '-' && arg[1] != '\0';
}

int wrong_arguments(const Program& program)
{
    if (program.operands == nullptr)
        std::fprintf(stderr, "%s: takes no arguments and reads standard input (see %s --help)\n",
                     program.name, program.name);
    else
        std::fprintf(stderr,
                     "%s: takes %s as operands, or none and reads standard input "
                     "(see %s --help)\n",
                     program.name, program.operands, program.name);
    return 2;
}

} // namespace

int program_main(const Program& program, int argc, const char* const* argv)
{
    if (argc == 2 && platform::asks_for_help(argv[1])) {
        std::fputs(program.usage, stdout);
        return platform::finish(program.name, 0, stdout, stderr);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", program.name, PROJECT_VERSION);
        return platform::finish(program.name, 0, stdout, stderr);
    }
    int first = 1;
    if (program.operands != nullptr && argc > 1 && std::strcmp(argv[1], "--") == 0)
        first = 2;
    const int count = argc - first;
    if (count == 0) {
        platform::use_binary_input();
        return platform::finish(program.name, program.run(0, stdout, stderr), stdout, stderr);
    }
    if (program.operands == nullptr || count != program.operand_count ||
        (first == 1 && is_option(argv[1])))
        return wrong_arguments(program);
    return platform::finish(program.name, program.run_operands(argv + first, stdout, stderr),
                            stdout, stderr);
}
