// The entry point that both programs share: options parsed as Unix users expect them (a long
// option may be shortened to any prefix that names only it, short options may be grouped,
// "--" ends the options, options and operands may come in any order), --help and --version,
// the run, and the check of both output streams at exit. A wrong argument is named in a
// one-line message, status 2, and nothing is read.
#pragma once

#include <cstdio>

// An option of a program besides --help and --version: its letter, its long name, and the bit
// that it sets in Arguments::flags. The long names of a program begin with distinct letters.
struct Option {
    char letter;
    const char* name;
    unsigned flag;
};

// What a run is given: the options' flags, and the operands in the order in which they came.
struct Arguments {
    unsigned flags;
    char* const* operands;
    int count;
};

struct Program {
    const char* name;
    const char* usage; // the text of --help
    const Option* options;
    int option_count;
    // The operands that a run takes, by name ({"N", "k"}: none or all of them), or nullptr:
    // any number of them (files).
    const char* const* operand_names;
    int operand_count;
    // One run; standard input is descriptor 0.
    int (*run)(const Arguments& arguments, std::FILE* out, std::FILE* err);
};

// What the arguments ask for; for run, *arguments holds the options and operands, the
// operands moved to the front of argv. wrong has written its one line to err.
enum class Asked { run, help, version, wrong };
Asked parse_arguments(const Program& program, int argc, char** argv, Arguments* arguments,
                      std::FILE* err);

// What main returns for program on these arguments: the run's exit status (0 answered, 1
// refused), or 2 for wrong arguments; 1 also when an output stream could not be written.
int program_main(const Program& program, int argc, char** argv);
