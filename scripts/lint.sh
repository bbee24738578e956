#!/usr/bin/env bash
# Static analysis and formatting: clang-tidy (.clang-tidy), cppcheck, clang-format and, for the
# shell scripts, shellcheck, all of which must be clean. Uses the compile commands of the
# release and fuzz builds; clang-tidy takes two files at a time and names each as it finishes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --preset fuzz >/dev/null
tidy() { # build-dir file
    local findings
    # The search's tables are built at compile time, in more steps than clang takes by default.
    if findings=$(clang-tidy --quiet --extra-arg=-fconstexpr-steps=100000000 -p "$1" "$2" 2>/dev/null); then
        echo "lint: clang-tidy $2 clean"
    else
        echo "$findings"
        echo "lint: clang-tidy $2 has findings" >&2
        return 1
    fi
}
export -f tidy
# shellcheck disable=SC2016 # the arguments are expanded by the bash that xargs starts
{
    # The Windows source is built by MinGW alone, so no compile command of these builds has it.
    for f in platform/platform_posix.cpp platform/features.cpp common/*.cpp popcount_upto/*.cpp power_base_sum/*.cpp tests/*.cpp verify/*.cpp bench/*.cpp; do echo "build/release $f"; done
    for f in fuzz/*.cpp; do echo "build/fuzz $f"; done
} | xargs -P 2 -L 1 bash -c 'tidy "$0" "$1"'
cppcheck --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
    --std=c++20 --quiet --library=googletest -I platform -I common -I popcount_upto -I power_base_sum -I tests \
    platform common popcount_upto power_base_sum tests verify fuzz bench
echo "lint: cppcheck clean"
clang-format --dry-run --Werror platform/*.h platform/*.cpp common/*.cpp common/*.h popcount_upto/*.cpp popcount_upto/*.h power_base_sum/*.cpp power_base_sum/*.h \
    tests/*.cpp tests/*.h verify/*.cpp fuzz/*.cpp bench/*.cpp
echo "lint: clang-format clean"
git ls-files -z '*.sh' | xargs -0 shellcheck -x
echo "lint: clang-tidy, cppcheck, clang-format and shellcheck clean"
