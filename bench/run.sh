#!/usr/bin/env bash
# Builds the release and portable presets and measures both programs: instructions of the
# whole process, start-up included (valgrind's callgrind), and wall time (hyperfine: the
# median and the range of its runs, the shell's own cost taken out). Prints three Markdown
# tables, the ones that docs/performance.md shows:
# - popcount_upto on digit strings of F: instructions, wall time on every core and on one
#   (taskset), peak memory;
# - power_base_sum on 1,000,000 fixed-seed values of each kind (bench/gen_values.py), with the default reader (the
#   vector path that the processor allows), the portable reader alone, the reading floor (the
#   default program with the search taken out), and cat and wc -l on the same file;
# - power_base_sum on ten times the nonneg values in each form of input (count or -a,
#   standard input or a FILE, a pipe, one core), and wc -l.
# Give another power_base_sum binary to time it against the default one, in alternating pairs:
#   bash bench/run.sh [BASELINE_power_base_sum]
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=${1:-}

# shellcheck source=bench/common.sh
source bench/common.sh
build_presets release portable
program=build/release/power_base_sum/power_base_sum
portable=build/portable/power_base_sum/power_base_sum
floor=build/release/bench/power_base_sum_read_floor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "median ms (min–max)" and leaves the median in $median_ms.
wall_time() { # command-line runs
    hyperfine --warmup 1 --runs "$2" --export-json "$work/h.json" "$1" >/dev/null 2>"$work/hf.log"
    read -r median_ms range < <(python3 -c 'import json,sys
r = json.load(open(sys.argv[1]))["results"][0]
print("%.1f %.1f–%.1f" % (r["median"] * 1e3, r["min"] * 1e3, r["max"] * 1e3))' "$work/h.json")
    wall="$median_ms ms ($range)"
}

calc() { python3 -c "print($1)"; }
grouped() { python3 -c "print(f'{$1:,}')"; } # 1234567 as 1,234,567

echo "popcount_upto, digit strings of F, k = 2 × digits:" >&2
echo
echo "| digits | instructions | per digit | wall time, every core | wall time, one core | peak memory | above 16 MiB, per digit |"
echo "|---:|---:|---:|---|---|---:|---:|"
for digits in 12500 1000000 10000000; do
    input="$work/popcount_$digits.txt"
    printf '%s %s\n' "$(head -c $digits /dev/zero | tr '\0' F)" $((2 * digits)) >"$input"
    ins="" per=""
    if ((digits <= 1000000)); then
        ins=$(instructions build/release/popcount_upto/popcount_upto "$input" "$work")
        per=$(calc "round($ins / $digits, 1)")
        ins=$(grouped "$ins")
    fi
    wall_time "build/release/popcount_upto/popcount_upto <$input >/dev/null 2>&1" 5
    every=$wall
    wall_time "taskset -c 0 build/release/popcount_upto/popcount_upto <$input >/dev/null 2>&1" 5
    peak=0
    for _ in 1 2 3 4 5; do
        /usr/bin/time -f %M -o "$work/peak" build/release/popcount_upto/popcount_upto <"$input" >/dev/null 2>&1
        kib=$(cat "$work/peak")
        ((kib > peak)) && peak=$kib
    done
    above=$(calc "round(max($peak - 16384, 0) * 1024 / $digits, 1)")
    echo "| $(grouped $digits) | $ins | $per | $every | $wall | $(grouped "$peak") KiB | $above bytes |"
done

count=1000000
echo >&2
echo "power_base_sum, $count fixed-seed values of each kind:" >&2
echo
echo "| values | program | instructions per value | wall time, median (range) | MB/s |"
echo "|---|---|---:|---|---:|"
for kind in nonneg signed powers distinct adversarial; do
    input="$work/$kind.txt"
    python3 bench/gen_values.py $kind $count >"$input"
    bytes=$(stat -c %s "$input")
    label="$kind ($(calc "round($bytes / 1e6, 1)") MB)"
    for name in default portable floor cat "wc -l"; do
        case $name in
        default) binary=$program ;;
        portable) binary=$portable ;;
        floor) binary=$floor ;;
        *) binary=$name ;;
        esac
        per=""
        [[ $name == cat || $name == "wc -l" ]] || per=$(calc "round($(instructions "$binary" "$input" "$work") / $count, 1)")
        wall_time "$binary <$input >/dev/null 2>&1" 20
        echo "| $label | $name | $per | $wall | $(calc "round($bytes / $median_ms / 1e3)") |"
        label=""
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
print("against the baseline on %s, 21 alternating pairs: %.2f times the throughput (median; %.2f to %.2f)" % (sys.argv[1], statistics.median(r), r[0], r[-1]))' "$kind" >&2
    fi
done

# The forms of input on one file of ten times the nonneg values: with the count or without
# (-a), as standard input or as a FILE operand, through a pipe, and on one core.
tenfold=$((10 * count))
tail -n +2 "$work/nonneg.txt" >"$work/one.txt"
for _ in $(seq 10); do cat "$work/one.txt"; done >"$work/values.txt"
{ echo $tenfold; cat "$work/values.txt"; } >"$work/counted.txt"
echo >&2
echo "power_base_sum, the forms of input, $tenfold nonneg values:" >&2
echo
echo "| command | wall time, median (range) |"
echo "|---|---|"
for command in "power_base_sum < counted.txt" "power_base_sum counted.txt" \
    "power_base_sum -a < values.txt" "power_base_sum -a values.txt" \
    "taskset -c 0 power_base_sum -a values.txt" "cat values.txt | power_base_sum -a" \
    "wc -l < values.txt"; do
    wall_time "cd $work && ${command//power_base_sum/$PWD/$program} >/dev/null 2>&1" 20
    echo "| \`${command//|/\\|}\` | $wall |"
done
echo >&2
echo "bench: 3 digit strings, 5 kinds of $count values and 7 forms of input measured in $SECONDS s" >&2
