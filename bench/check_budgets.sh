#!/usr/bin/env bash
# Checks the instruction budgets of bench/budgets.txt: each measurement runs the whole
# release program under valgrind's callgrind, which counts the same instructions for the same
# binary and input however busy the machine is. A name PROGRAM-KIND measures the default
# build (build/release), PROGRAM-portable-KIND the build with the portable reader alone
# (build/portable), both on the input of KIND. Prints one line per measurement and exits 1
# when one exceeds its budget, or lies more than 10 % below it (a budget that no longer binds
# must be tightened by the change that earned it).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=bench/common.sh
source bench/common.sh
build_presets release portable
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%s 25000\n' "$(head -c 12500 /dev/zero | tr '\0' F)" >"$work/popcount_upto-largest"
printf '%s 2000000\n' "$(head -c 1000000 /dev/zero | tr '\0' F)" >"$work/popcount_upto-million"
python3 bench/gen_values.py hexdigits 1000000 >"$work/popcount_upto-million_random"
for kind in nonneg signed powers distinct adversarial; do
    python3 bench/gen_values.py $kind 100000 >"$work/power_base_sum-$kind"
done

measured=0
failed=0
printf '%-33s %13s %13s %7s\n' measurement instructions budget ratio
while read -r name budget; do
    [[ -z $name || $name == \#* ]] && continue
    program=${name%%-*}
    build=build/release
    input=$name
    if [[ $name == *-portable-* ]]; then
        build=build/portable
        input=$program-${name##*-}
    fi
    used=$(instructions "$build/$program/$program" "$work/$input" "$work")
    ratio=$(python3 -c "print('%.3f' % ($used / $budget))")
    verdict=ok
    measured=$((measured + 1))
    if ((used > budget)); then
        verdict="OVER BUDGET"
        failed=$((failed + 1))
    elif ((used * 10 < budget * 9)); then
        verdict="more than 10 % below the budget: tighten it"
        failed=$((failed + 1))
    fi
    printf '%-33s %13s %13s %7s  %s\n' "$name" "$used" "$budget" "$ratio" "$verdict"
done <bench/budgets.txt
echo "budgets: $((measured - failed)) of $measured measurements within their budgets"
((failed == 0))
