#!/usr/bin/env bash
# Builds the libFuzzer targets and runs both at once, one core each, for the given number of
# seconds (default 60), starting from the committed seed corpus. Any finding fails the run;
# libFuzzer leaves the input that caused it as crash-* (or leak-*, timeout-*) in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() { # program extra-flags...
    local program=$1
    shift
    mkdir -p "$work/$program"
    (cd build/fuzz && "fuzz/${program}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$@" "$work/$program" "../../fuzz/corpus/$program") \
        >"$work/$program.log" 2>&1
}

run popcount_upto -max_len=60000 &
first=$!
run power_base_sum -max_len=4096 &
second=$!
status=0
wait $first || status=1
wait $second || status=1
for program in popcount_upto power_base_sum; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$program.log")
    echo "fuzz $program: ${runs:-?} executions in $seconds s"
done
if ((status != 0)); then
    for program in popcount_upto power_base_sum; do
        grep -q -E 'ERROR|contract broken|deadly signal' "$work/$program.log" && tail -n 40 "$work/$program.log"
    done
    echo "fuzz: a target failed" >&2
fi
exit $status
