#!/usr/bin/env bash
# Runs a program of the Windows build under Wine, in the Wine folder that the build's tests use
# (build/windows/wine-prefix: made on the first run, about 700 MB) and without Wine's own
# messages; the program's streams and exit status are its own.
#   bash scripts/wine.sh popcount_upto 1F 3
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?usage: bash scripts/wine.sh PROGRAM [ARGUMENT]...}
shift
export WINEPREFIX=$root/build/windows/wine-prefix WINEDEBUG=-all
if [ ! -d "$WINEPREFIX/drive_c" ]; then
    echo "wine.sh: making the Wine folder $WINEPREFIX (once)" >&2
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
fi
# A command line longer than Windows takes is refused as cmd refuses it: Wine would only fail
# to start the program, and say nothing.
length=$((${#program} + 4))
for argument in "$@"; do
    length=$((length + ${#argument} + 3))
done
if [ "$length" -gt 32767 ]; then
    echo "wine.sh: the command line is too long for Windows (at most 32,767 characters)" >&2
    exit 1
fi
exec wine "$root/build/windows/$program/$program.exe" "$@"
