// The entry point that both programs share: --help and --version, the operands where a
// program takes them, the run, and the check of both output streams at exit. Arguments that
// it does not take give a one-line message and status 2, and nothing is read.
#pragma once

#include <cstdio>

struct Program {
    const char* name;
    const char* usage;    // the text of --help
    const char* operands; // what the operands stand for ("N and k"), or nullptr: none taken
    int operand_count;    // how many a run takes in place of standard input
    // One run on standard input (the descriptor in), or on operand_count operands.
    int (*run)(int in, std::FILE* out, std::FILE* err);
    int (*run_operands)(const char* const* operands, std::FILE* out, std::FILE* err);
};

// What main returns for program on these arguments: the run's exit status (0 answered, 1
// refused), or 2 for wrong arguments; 1 also when an output stream could not be written.
int program_main(const Program& program, int argc, const char* const* argv);
