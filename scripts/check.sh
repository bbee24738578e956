#!/usr/bin/env bash
# Builds everything from nothing and runs the whole suite: the release build (g++) and its
# tests, the same with the portable reader alone (POWER_BASE_SUM_SIMD=OFF), the perfect-power
# search checked on all 2^32 inputs (about a minute on 2 cores), the instruction budgets
# (bench/budgets.txt), the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), static analysis, 60 seconds of fuzzing of each program, and the other platforms
# (scripts/cross_check.sh: Windows under Wine, arm64 under qemu, each with its own exhaustive
# check of the search, and clang with libc++).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset release
cmake --workflow --preset portable
build/release/verify/verify_count
build/release/verify/verify_powers
bash bench/check_budgets.sh
cmake --workflow --preset sanitize
bash scripts/lint.sh
bash scripts/fuzz.sh 60
bash scripts/cross_check.sh
