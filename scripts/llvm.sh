# shellcheck shell=bash
# The version of Debian's LLVM packages that the suite uses (clang's runtimes, llvm-cov,
# libc++), in one place; sourced by install-deps.sh, check.sh and coverage.sh.
# shellcheck disable=SC2034 # used by the scripts that source this one
llvm=14
