#!/usr/bin/env bash
# Builds a release and measures the programs on their largest inputs:
# instructions of the whole process (valgrind's callgrind) and median wall time (hyperfine).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin=build/release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

instructions() { # program input-file
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$1" <"$2" >/dev/null 2>"$work/vg.log"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/vg.log"
}

median_ms() { # program input-file
    # hyperfine subtracts the cost of the shell that does the redirections.
    hyperfine --warmup 3 --runs 50 --export-json "$work/h.json" "$1 <$2 >/dev/null 2>&1" >/dev/null
    python3 -c 'import json,sys; print("%.3f" % (json.load(open(sys.argv[1]))["results"][0]["median"]*1e3))' "$work/h.json"
}

printf '%s 25000\n' "$(head -c 12500 /dev/zero | tr '\0' F)" >"$work/popcount_largest.txt"
echo "popcount_upto, 12500 digits F, k = 25000 (limit 4,000,000 instructions):"
echo "  instructions: $(instructions $bin/popcount_upto/popcount_upto "$work/popcount_largest.txt")"
echo "  median wall time: $(median_ms $bin/popcount_upto/popcount_upto "$work/popcount_largest.txt") ms"
