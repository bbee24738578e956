#!/usr/bin/env bash
# The whole suite, from clean build folders (build/ is removed first): the release build and
# its tests, the portable reader, the exhaustive checks, the instruction budgets, the
# sanitizers, static analysis, fuzzing, and the other platforms (Windows under Wine, arm64
# under qemu, clang with libc++). Each phase announces its number, its name and the time so
# far; the run ends with one line, "check: P passed, F failed", and exits 1 if a phase failed.
#   bash scripts/check.sh            every phase, from clean build folders
#   bash scripts/check.sh lint fuzz  the phases named, reusing the build folders
# Installs the Debian packages it needs when run as root; otherwise names them and stops.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test || exit 1

# name|what it does|how long it took on 2 cores (12.5 minutes in all)
phases=(
    "release|g++ build and its tests|about 40 seconds"
    "portable|the portable reader alone, build and tests|about 40 seconds"
    "verify_count|both counts against exact references|about 15 seconds"
    "verify_powers|the perfect-power search on all 2^32 inputs|about 40 seconds"
    "budgets|instruction budgets under callgrind|about 10 seconds"
    "sanitize|clang build and tests under AddressSanitizer and UBSan|about 1 minute"
    "lint|clang-tidy, cppcheck and clang-format|about 1 minute"
    "fuzz|60 seconds of libFuzzer for each program|about 70 seconds"
    "windows|MinGW-w64 build and its tests under Wine|about 45 seconds"
    "windows_programs|end-to-end suites, no pow, the ZIP|about 20 seconds"
    "windows_verify|the search on all 2^32 inputs under Wine|about 40 seconds"
    "arm64|aarch64 build and its tests under qemu|about 30 seconds"
    "arm64_programs|end-to-end suites under qemu, no pow, the .deb|about 25 seconds"
    "arm64_verify|the search on all 2^32 inputs under qemu|about 4 minutes"
    "libcxx|clang with libc++, build and tests|about 45 seconds"
)

# Wine: one prefix for the run, and one wineserver that stays up, so that each program starts
# in a tenth of a second.
export WINEPREFIX=$PWD/build/wine-prefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
start_wine() {
    mkdir -p "$WINEPREFIX" # the server starts in it; wineboot then fills it
    /usr/lib/wine/wineserver --kill 2>/dev/null || true
    /usr/lib/wine/wineserver --persistent
    "$wine" wineboot --init >/dev/null 2>&1
}
trap '/usr/lib/wine/wineserver --kill 2>/dev/null || true' EXIT

# The host's end-to-end suites, run against a cross build's programs.
end_to_end() { # target build-dir
    for suite in popcount_upto_cli_test power_base_sum_cli_test command_line_test; do
        NUMBER_TOOLS_TARGET=$1 NUMBER_TOOLS_BUILD=$2 build/release/tests/$suite --gtest_brief=1
    done
}

# The search is exact integer arithmetic: a program that linked pow would have its answers
# rest on a C library's rounding again.
links_no_pow() { # nm-tool program
    if "$1" "$2" | grep -E '\bpow(f|l)?\b'; then
        echo "$2 links pow" >&2
        return 1
    fi
    echo "$2 links no pow"
}

phase_release() {
    cmake --workflow --preset release
    links_no_pow nm build/release/power_base_sum/power_base_sum
}
phase_portable() { cmake --workflow --preset portable; }
phase_verify_count() { build/release/verify/verify_count; }
phase_verify_powers() { build/release/verify/verify_powers; }
phase_budgets() { bash bench/check_budgets.sh; }
phase_sanitize() { cmake --workflow --preset sanitize; }
phase_lint() { bash scripts/lint.sh; }
phase_fuzz() { bash scripts/fuzz.sh 60; }

phase_windows() { cmake --workflow --preset windows; }
phase_windows_programs() {
    links_no_pow x86_64-w64-mingw32-nm build/windows/power_base_sum/power_base_sum.exe
    end_to_end windows "$PWD/build/windows"
    (cd build/windows && cpack >/dev/null)
    check_zip build/windows/number-tools-*-win64.zip
}
# The ZIP holds what a Windows user needs and nothing for Linux: two stripped programs, text
# files with CR LF line ends.
check_zip() { # zip
    local dir
    dir=$(mktemp -d)
    unzip -q "$1" -d "$dir"
    local files
    files=$(cd "$dir" && find . -type f -printf '%f\n' | sort | tr '\n' ' ')
    [ "$files" = "LICENSE.txt README.txt popcount_upto.exe popcount_upto.txt power_base_sum.exe power_base_sum.txt " ] ||
        { echo "$1 holds: $files" >&2; return 1; }
    for exe in "$dir"/*/*.exe; do
        ! x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug' ||
            { echo "$(basename "$exe") is not stripped" >&2; return 1; }
    done
    for text in "$dir"/*/*.txt; do
        ! grep -qv $'\r$' "$text" || { echo "$(basename "$text") has a line without CR LF" >&2; return 1; }
    done
    rm -rf "$dir"
    echo "package: $1 holds two stripped programs, README.txt, LICENSE.txt and both pages, CR LF"
}
# Lines as they come (sed -u), so that the progress shows while the check runs.
phase_windows_verify() { "$wine" build/windows/verify/verify_powers.exe 2>&1 | sed -u 's/\r$//'; }

phase_arm64() { cmake --workflow --preset arm64; }
phase_arm64_programs() {
    links_no_pow aarch64-linux-gnu-nm build/arm64/power_base_sum/power_base_sum
    end_to_end arm64 "$PWD/build/arm64"
    (cd build/arm64 && cpack -G DEB >/dev/null)
    local deb
    deb=$(ls build/arm64/number-tools_*_arm64.deb)
    [ "$(dpkg-deb --field "$deb" Architecture)" = arm64 ]
    lintian --fail-on error,warning "$deb" 2>/dev/null
    echo "package: $deb, lintian clean"
}
phase_arm64_verify() { qemu-aarch64-static -L /usr/aarch64-linux-gnu build/arm64/verify/verify_powers; }

phase_libcxx() { cmake --workflow --preset libcxx; }

selected=("$@")
if ((${#selected[@]} == 0)); then
    rm -rf build
    for entry in "${phases[@]}"; do selected+=("${entry%%|*}"); done
fi
for name in "${selected[@]}"; do
    [[ $(type -t "phase_$name") == function ]] || {
        echo "check: no phase named $name; the phases: $(printf '%s ' "${phases[@]%%|*}")" >&2
        exit 2
    }
done

if [[ " ${selected[*]}" == *" windows"* ]]; then
    echo "starting Wine"
    start_wine
fi

passed=0
failed=()
total=${#selected[@]}
number=0
for name in "${selected[@]}"; do
    number=$((number + 1))
    for entry in "${phases[@]}"; do
        [[ ${entry%%|*} == "$name" ]] && IFS='|' read -r _ what about <<<"$entry"
    done
    printf '\n[%d/%d] %s: %s (%s), %d:%02d so far\n' $number "$total" "$name" "$what" "$about" \
        $((SECONDS / 60)) $((SECONDS % 60))
    # A subshell of its own, outside any condition, so that set -e stops the phase at its
    # first failing command.
    (
        set -e
        "phase_$name"
    )
    if (($? == 0)); then
        passed=$((passed + 1))
    else
        failed+=("$name")
        printf '[%d/%d] %s FAILED\n' $number "$total" "$name"
    fi
done

printf '\nchecked in %d:%02d\n' $((SECONDS / 60)) $((SECONDS % 60))
((${#failed[@]} == 0)) || echo "failed: ${failed[*]}"
echo "check: $passed passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
