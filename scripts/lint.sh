#!/usr/bin/env bash
# Static analysis and formatting: clang-tidy (.clang-tidy), cppcheck and clang-format, all of
# which must be clean. Uses the compile commands of the release and fuzz builds.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --preset fuzz >/dev/null
sources=(popcount_upto/*.cpp power_base_sum/*.cpp tests/*.cpp verify/*.cpp)
clang-tidy --quiet -p build/release "${sources[@]}" 2>/dev/null
clang-tidy --quiet -p build/fuzz fuzz/*.cpp 2>/dev/null
cppcheck --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
    --std=c++20 --quiet --library=googletest -I platform -I popcount_upto -I power_base_sum -I tests \
    platform popcount_upto power_base_sum tests verify fuzz
clang-format --dry-run --Werror platform/*.h popcount_upto/*.cpp popcount_upto/*.h power_base_sum/*.cpp power_base_sum/*.h \
    tests/*.cpp tests/*.h verify/*.cpp fuzz/*.cpp
echo "lint: clang-tidy, cppcheck and clang-format clean"
