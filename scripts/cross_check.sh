#!/usr/bin/env bash
# The same suite on the other platforms: the Windows build (MinGW-w64) under Wine, the arm64
# build under user-mode qemu, and a clang + libc++ build. For each cross build: its in-process
# tests under the emulator, the end-to-end suites of the host build run against its programs,
# and verify_powers on all 2^32 inputs with that platform's own pow. Then the packages: a ZIP
# for Windows, a .deb for arm64. Needs the release build's test programs (scripts/check.sh
# builds them first).
set -euo pipefail
cd "$(dirname "$0")/.."

# One Wine prefix, made once, and one wineserver that stays up for the whole run, so that each
# program starts in milliseconds.
export WINEPREFIX=$PWD/build/wine-prefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
mkdir -p "$WINEPREFIX" # the server starts in it; wineboot then fills it
/usr/lib/wine/wineserver --kill 2>/dev/null || true # one left from an earlier run
/usr/lib/wine/wineserver --persistent
"$wine" wineboot --init >/dev/null 2>&1
trap '/usr/lib/wine/wineserver --kill 2>/dev/null || true' EXIT

end_to_end() { # target build-dir
    for suite in popcount_upto_cli_test power_base_sum_cli_test command_line_test; do
        NUMBER_TOOLS_TARGET=$1 NUMBER_TOOLS_BUILD=$2 build/release/tests/$suite --gtest_brief=1
    done
}

echo "== Windows x86-64 (MinGW-w64, under Wine)"
cmake --workflow --preset windows
# pow must be MinGW's own, linked in: a pow imported from a DLL could differ from one
# Windows to the next, and the proof below would not hold for it.
if x86_64-w64-mingw32-objdump -p build/windows/power_base_sum/power_base_sum.exe |
    grep -qwE 'pow|sqrt|lround'; then
    echo "power_base_sum.exe imports its math from a DLL" >&2
    exit 1
fi
end_to_end windows "$PWD/build/windows"
"$wine" build/windows/verify/verify_powers.exe 2>/dev/null | tr -d '\r'
(cd build/windows && cpack -G ZIP >/dev/null && unzip -l number-tools-*-win64.zip |
    grep -cE '/(popcount_upto|power_base_sum)\.(exe|txt)$|/README\.md$' | grep -qx 5)
echo "package: build/windows/number-tools-*-win64.zip holds both programs, both pages and the README"

echo "== arm64 Linux (under qemu)"
cmake --workflow --preset arm64
end_to_end arm64 "$PWD/build/arm64"
qemu-aarch64-static -L /usr/aarch64-linux-gnu build/arm64/verify/verify_powers 2>/dev/null
(cd build/arm64 && cpack -G DEB >/dev/null && [ "$(dpkg-deb --field number-tools_*_arm64.deb Architecture)" = arm64 ])
echo "package: build/arm64/number-tools_*_arm64.deb"

echo "== clang with libc++"
cmake --workflow --preset libcxx
