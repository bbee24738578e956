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

median_ms() { # program input-file [runs]
    # hyperfine subtracts the cost of the shell that does the redirections.
    hyperfine --warmup 1 --runs "${3:-50}" --export-json "$work/h.json" "$1 <$2 >/dev/null 2>&1" >/dev/null 2>"$work/hf.log"
    python3 -c 'import json,sys; print("%.3f" % (json.load(open(sys.argv[1]))["results"][0]["median"]*1e3))' "$work/h.json"
}

printf '%s 25000\n' "$(head -c 12500 /dev/zero | tr '\0' F)" >"$work/popcount_largest.txt"
echo "popcount_upto, 12500 digits F, k = 25000 (limit 4,000,000 instructions):"
echo "  instructions: $(instructions $bin/popcount_upto/popcount_upto "$work/popcount_largest.txt")"
echo "  median wall time: $(median_ms $bin/popcount_upto/popcount_upto "$work/popcount_largest.txt") ms"

python3 bench/gen_values.py random 20000 >"$work/random20k.txt"
total=$(instructions $bin/power_base_sum/power_base_sum "$work/random20k.txt")
valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" --toggle-collect='smallest_power_base*' \
    $bin/power_base_sum/power_base_sum <"$work/random20k.txt" >/dev/null 2>"$work/vg.log"
search=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/vg.log")
echo "power_base_sum, 20000 random signed 32-bit values (limit: whole process 1.05 x the search):"
echo "  instructions, whole process: $total"
echo "  instructions, inside smallest_power_base: $search"
echo "  ratio: $(python3 -c "print('%.4f' % ($total / $search))")"

for kind in random powers; do
    python3 bench/gen_values.py $kind 1000000 >"$work/$kind.txt"
    ms=$(median_ms $bin/power_base_sum/power_base_sum "$work/$kind.txt" 10)
    echo "power_base_sum, 1000000 $kind values: median $ms ms," \
        "$(python3 -c "print(round(1e6 / ($ms / 1e3)))") values per second"
done
