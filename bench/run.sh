#!/usr/bin/env bash
# Builds the release and portable presets and measures both programs: instructions of the
# whole process, start-up included (valgrind's callgrind), and median wall time (hyperfine).
# For power_base_sum, three kinds of 1,000,000 fixed-seed values, with the default reader
# (the vector path that the processor allows), the portable reader alone, the reading floor
# (the default program with the search taken out), and `cat` and `wc -l` on the same file.
# Give another power_base_sum binary to time it against the default one, in alternating pairs:
#   bash bench/run.sh [BASELINE_power_base_sum]
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=${1:-}

for preset in release portable; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset >/dev/null
done
program=build/release/power_base_sum/power_base_sum
portable=build/portable/power_base_sum/power_base_sum
floor=build/release/bench/power_base_sum_read_floor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

instructions() { # program input-file
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$1" <"$2" >/dev/null 2>"$work/vg.log"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/vg.log"
}

median_ms() { # command-line [runs]
    # hyperfine subtracts the cost of the shell that does the redirections.
    hyperfine --warmup 1 --runs "${2:-20}" --export-json "$work/h.json" "$1" >/dev/null 2>"$work/hf.log"
    python3 -c 'import json,sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][0]["median"]*1e3))' "$work/h.json"
}

calc() { python3 -c "print($1)"; }

# popcount_upto on the largest input of the static tables, then past them: instructions,
# wall time and peak memory (the largest of five runs) for digit strings of F.
for digits in 12500 1000000 10000000; do
    input="$work/popcount_$digits.txt"
    printf '%s %s\n' "$(head -c $digits /dev/zero | tr '\0' F)" $((2 * digits)) >"$input"
    echo "popcount_upto, $digits digits F, k = $((2 * digits)):"
    if ((digits <= 1000000)); then
        ins=$(instructions build/release/popcount_upto/popcount_upto "$input")
        echo "  instructions: $ins, $(calc "round($ins / $digits, 1)") per digit"
    fi
    echo "  median wall time: $(median_ms "build/release/popcount_upto/popcount_upto <$input >/dev/null 2>&1" 5) ms"
    peak=0
    for _ in 1 2 3 4 5; do
        /usr/bin/time -f %M -o "$work/peak" build/release/popcount_upto/popcount_upto <"$input" >/dev/null 2>&1
        kib=$(cat "$work/peak")
        ((kib > peak)) && peak=$kib
    done
    echo "  peak resident memory: $peak KiB, $(calc "round(max($peak - 16384, 0) * 1024 / $digits, 1)") bytes per digit above 16 MiB"
done

count=1000000
for kind in nonneg signed powers; do
    input="$work/$kind.txt"
    python3 bench/gen_values.py $kind $count >"$input"
    bytes=$(stat -c %s "$input")
    echo "power_base_sum, $count $kind values ($bytes bytes):"
    for name in default portable floor; do
        case $name in
        default) binary=$program ;;
        portable) binary=$portable ;;
        floor) binary=$floor ;;
        esac
        ins=$(instructions $binary "$input")
        ms=$(median_ms "$binary <$input >/dev/null 2>&1")
        printf '  %-8s %6s instructions per value, %7s ms, %6s MB/s, %5s million values/s\n' "$name" \
            "$(calc "round($ins / $count, 1)")" "$ms" "$(calc "round($bytes / $ms / 1e3)")" \
            "$(calc "round($count / $ms / 1e3, 1)")"
    done
    for tool in cat "wc -l"; do
        ms=$(median_ms "$tool <$input >/dev/null")
        printf '  %-8s %6s                         %7s ms, %6s MB/s\n' "$tool" "" "$ms" \
            "$(calc "round($bytes / $ms / 1e3)")"
    done
    if [[ -n $baseline ]]; then
        # 21 pairs, the two programs in turn, so that both meet the same state of a noisy
        # machine; the median, smallest and largest of the ratios of the pairs.
        for _ in $(seq 21); do
            t0=$(date +%s%N)
            "$baseline" <"$input" >/dev/null 2>&1
            t1=$(date +%s%N)
            "$program" <"$input" >/dev/null 2>&1
            t2=$(date +%s%N)
            echo $((t1 - t0)) $((t2 - t1))
        done | python3 -c 'import statistics,sys
r=sorted(int(a)/int(b) for a,b in (l.split() for l in sys.stdin))
print("  against the baseline, 21 alternating pairs: %.2f times the throughput (median; %.2f to %.2f)" % (statistics.median(r), r[0], r[-1]))'
    fi
done
