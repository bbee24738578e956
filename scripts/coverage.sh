#!/usr/bin/env bash
# Which branches of the programs' own code (everything outside tests/, fuzz/, verify/ and
# bench/) the in-process and end-to-end suites reach, measured with clang's source-based
# coverage: lines and branches per file, then every branch direction never taken. It fails
# when one is neither reached nor listed, with its reason, in scripts/coverage-exceptions.txt,
# and when a listed line has nothing left unreached (the list must stay true).
#   bash scripts/coverage.sh    build/coverage from the coverage preset, then the report
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/llvm.sh
source scripts/llvm.sh

cmake --preset coverage >/dev/null
cmake --build --preset coverage
build=build/coverage
rm -rf "$build/profiles"
mkdir -p "$build/profiles"
# Every process writes into a pool of four files (%4m), merged as they go: the end-to-end
# suites start thousands of runs. The packaging and verify tests measure no code of the programs.
LLVM_PROFILE_FILE="$PWD/$build/profiles/%4m.profraw" \
    ctest --test-dir "$build" --output-on-failure -j 2 -L '^(unit|end-to-end)$'
# The question to the processor also on emulated ones older than this: one whose highest leaf
# is below 7 (phenom), one whose system saves no vector registers (qemu64).
for cpu in phenom qemu64; do
    LLVM_PROFILE_FILE="$PWD/$build/profiles/%4m.profraw" qemu-x86_64-static -cpu "$cpu" \
        "$build/tests/common_test" --gtest_filter='ProcessorFeatures.*' --gtest_brief=1
done
"llvm-profdata-$llvm" merge -sparse "$build"/profiles/*.profraw -o "$build/suites.profdata"

objects=("$build/popcount_upto/popcount_upto" -object "$build/power_base_sum/power_base_sum")
for suite in "$build"/tests/*_test; do objects+=(-object "$suite"); done
options=(-instr-profile "$build/suites.profdata" -ignore-filename-regex '/(tests|fuzz|verify|bench)/|^/usr/')
# llvm-cov warns of "mismatched data" for each inline function of a header that a file includes
# but never uses (a record without code); the files that use it carry its counts.
"llvm-cov-$llvm" report "${objects[@]}" "${options[@]}" 2>/dev/null |
    awk '$1 ~ /^[a-z_]+\// || $1 == "TOTAL" { printf "%-34s lines %8s  branches %8s\n", $1, $10, $13 }'
"llvm-cov-$llvm" show "${objects[@]}" "${options[@]}" -show-branches=count \
    -show-instantiations=false 2>/dev/null >"$build/branches.txt"

python3 - "$PWD" "$build/branches.txt" scripts/coverage-exceptions.txt <<'EOF'
import re, sys
root, shown, listed = sys.argv[1] + "/", sys.argv[2], sys.argv[3]

# file | the line as it stands, blanks trimmed | the reason (the line may hold "|", the reason
# not). A reason that begins "processor (FLAGS):" names code that only processors with those
# flags of /proc/cpuinfo run: on one that has them it must be reached, on another it may not
# be. Every listed line must stand in its file.
flags = set()
for line in open("/proc/cpuinfo"):
    if line.startswith("flags"):
        flags = set(line.split(":", 1)[1].split())
        break

def needs(reason):
    """The flags that a "processor (FLAGS):" reason names, or None for another reason."""
    found = re.match(r"processor \(([^)]*)\):", reason)
    return set(found.group(1).split()) if found else None

exceptions = {}
for number, line in enumerate(open(listed), 1):
    if line.strip() and not line.startswith("#"):
        file, rest = line.split("|", 1)
        text, reason = rest.rsplit(" | ", 1)
        exceptions[(file.strip(), text.strip())] = [reason.strip(), number, False]

source, lines, unexplained = None, {}, []
for line in open(shown):
    if line.startswith(root) and line.rstrip().endswith(":"):
        source = line.rstrip()[len(root):-1]
        lines = dict(enumerate(open(root + source).read().split("\n"), 1))
        continue
    found = re.search(r"Branch \((\d+):(\d+)\): \[True: ([^,]+), False: ([^\]]+)\]", line)
    if not found or "0" not in (found.group(3), found.group(4)):
        continue
    at, column = int(found.group(1)), int(found.group(2))
    never = " and ".join(d for d, n in (("true", found.group(3)), ("false", found.group(4))) if n == "0")
    text = lines[at].strip()
    entry = exceptions.get((source, text))
    where = f"{source}:{at}:{column}: never {never}: {text}"
    if entry:
        entry[2] = True
        print(f"listed      {where}\n            ({entry[0]})")
    else:
        unexplained.append(where)
        print(f"UNREACHED   {where}")

stale = []
for (f, t), (reason, n, used) in exceptions.items():
    wanted = needs(reason)
    where = f"{listed}:{n}: {f} | {t}"
    if t not in (line.strip() for line in open(root + f)):
        stale.append(f"{where}: no such line")
    elif wanted is None and not used:
        stale.append(f"{where}: nothing unreached on this line")
    elif wanted is not None and used and wanted <= flags:
        stale.append(f"{where}: unreached, yet this processor has {' '.join(sorted(wanted))}")
for s in stale:
    print(f"STALE       {s}")
print(f"coverage: {len(unexplained)} unreached branches unlisted, "
      f"{sum(e[2] for e in exceptions.values())} listed lines, {len(stale)} stale")
sys.exit(1 if unexplained or stale else 0)
EOF
