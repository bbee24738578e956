#!/usr/bin/env bash
# Builds a release and measures both programs: instructions of the whole process, start-up
# included (valgrind's callgrind), and median wall time (hyperfine). For power_base_sum, three
# kinds of 1,000,000 fixed-seed values, next to the reading floor (the same program with the
# search taken out). Give another power_base_sum binary to time it side by side:
#   bash bench/run.sh [BASELINE_power_base_sum]
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=${1:-}

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin=build/release
program=$bin/power_base_sum/power_base_sum
floor=$bin/bench/power_base_sum_read_floor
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

calc() { python3 -c "print($1)"; }

printf '%s 25000\n' "$(head -c 12500 /dev/zero | tr '\0' F)" >"$work/popcount_largest.txt"
echo "popcount_upto, 12500 digits F, k = 25000:"
echo "  instructions: $(instructions $bin/popcount_upto/popcount_upto "$work/popcount_largest.txt")"
echo "  median wall time: $(median_ms $bin/popcount_upto/popcount_upto "$work/popcount_largest.txt") ms"

count=1000000
for kind in nonneg signed powers; do
    input="$work/$kind.txt"
    python3 bench/gen_values.py $kind $count >"$input"
    echo "power_base_sum, $count $kind values:"
    ins=$(instructions $program "$input")
    floor_ins=$(instructions $floor "$input")
    echo "  instructions: $ins, $(calc "round($ins / $count)") per value;" \
        "reading floor $floor_ins, $(calc "round($floor_ins / $count)") per value"
    ms=$(median_ms $program "$input" 20)
    floor_ms=$(median_ms $floor "$input" 20)
    echo "  median wall time: $ms ms, $(calc "round($count / $ms / 1e3, 1)") million values/s;" \
        "reading floor $floor_ms ms ($(calc "round($ms / $floor_ms, 2)") x the floor's time)"
    if [[ -n $baseline ]]; then
        # Both in one hyperfine run, close in time, so that the ratio is fair on a noisy machine.
        hyperfine --warmup 1 --runs 5 --export-json "$work/b.json" "$baseline <$input >/dev/null 2>&1" \
            "$program <$input >/dev/null 2>&1" >/dev/null 2>"$work/hf.log"
        python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; b,n=r[0]["median"],r[1]["median"]
print("  against the baseline: %.1f ms against %.1f ms, %.1f times the throughput" % (b*1e3, n*1e3, b/n))' "$work/b.json"
    fi
done
