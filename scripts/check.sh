#!/usr/bin/env bash
# The whole suite, from clean build folders (build/ is removed first): the release build and
# its tests, the portable paths, the exhaustive checks, the instruction budgets, the
# sanitizers (AddressSanitizer and UBSan, then ThreadSanitizer for the threads), the branches that the suites reach, static analysis, fuzzing, and the other
# platforms (Windows under Wine; arm64, s390x and riscv64 under qemu; clang with libc++). Each
# phase announces its number, its name and the time so far; the run ends with how many phases
# ran how many tests, then one line, "check: P passed, F failed", and exits 1 if a phase failed.
#   bash scripts/check.sh            every phase, from clean build folders (about 30 minutes)
#   bash scripts/check.sh release    the quick test: build and tests (1 minute of CPU)
#   bash scripts/check.sh lint fuzz  the phases named, reusing the build folders
#   bash scripts/check.sh --help     the phases, with what each needs
# Installs the Debian packages that the phases asked for need when run as root; otherwise
# names them and stops.
set -uo pipefail
cd "$(dirname "$0")/.."

# name|what it does|the Debian packages it needs besides those of building. Each phase says
# how long it took as it ends; the whole suite takes about 30 minutes on 2 cores.
# shellcheck source=scripts/llvm.sh
source scripts/llvm.sh
gtest="googletest libgtest-dev"
phases=(
    "release|g++ build and its tests|$gtest man-db groff-base lintian devscripts"
    "readme|the README's commands and the Windows one of docs/building.md from a fresh copy, HOME empty|g++-mingw-w64-x86-64-posix groff-base"
    "portable|the portable paths alone (no vector code), build and tests|$gtest"
    "verify_count|both walks and the blocks against exact references|"
    "verify_powers|the perfect-power search and the vector reader on all 2^32 inputs|"
    "budgets|instruction budgets under callgrind|valgrind"
    "sanitize|clang build and tests under AddressSanitizer and UBSan|clang libclang-rt-$llvm-dev $gtest"
    "tsan|clang build, the in-process and end-to-end tests and the fuzz corpus under ThreadSanitizer|clang libclang-rt-$llvm-dev $gtest"
    "coverage|every branch of the programs reached by the suites, or listed with its reason|clang llvm-$llvm python3 qemu-user-static $gtest"
    "lint|clang-tidy, cppcheck, clang-format and shellcheck|clang libclang-rt-$llvm-dev clang-tidy cppcheck clang-format shellcheck"
    "fuzz|60 seconds of libFuzzer for each program|clang libclang-rt-$llvm-dev"
    "windows|MinGW-w64 build and its tests under Wine|g++-mingw-w64-x86-64-posix wine64 groff-base googletest"
    "windows_programs|end-to-end suites, no pow, the ZIP|g++-mingw-w64-x86-64-posix wine64 unzip $gtest"
    "windows_verify|the long counts, the search and the vector reader on all 2^32 inputs under Wine|wine64"
    "arm64|aarch64 build and its tests under qemu|g++-aarch64-linux-gnu qemu-user-static googletest"
    "arm64_programs|end-to-end suites under qemu, no pow, the .deb|g++-aarch64-linux-gnu qemu-user-static lintian $gtest"
    "arm64_verify|the long counts and the search on all 2^32 inputs under qemu|qemu-user-static"
    "s390x|s390x (big-endian) build and its tests under qemu|g++-s390x-linux-gnu qemu-user-static googletest"
    "s390x_programs|end-to-end suites under qemu, no pow, the .deb|g++-s390x-linux-gnu qemu-user-static lintian $gtest"
    "s390x_verify|the long counts and the search on all 2^32 inputs under qemu|qemu-user-static"
    "riscv64|riscv64 build and its tests under qemu|g++-riscv64-linux-gnu qemu-user-static googletest"
    "riscv64_programs|end-to-end suites under qemu, no pow, the .deb|g++-riscv64-linux-gnu qemu-user-static lintian $gtest"
    "riscv64_verify|the long counts and the search on all 2^32 inputs under qemu|qemu-user-static"
    "libcxx|clang with libc++, build and tests|clang libc++-$llvm-dev libc++abi-$llvm-dev googletest"
    "static|the statically linked tarballs for x86-64 and arm64, run with no library at all|g++-aarch64-linux-gnu qemu-user-static"
)

usage() {
    echo "usage: bash scripts/check.sh [PHASE]...   (no PHASE: every phase, from clean build folders, about 30 minutes on 2 cores)"
    echo "phases, in their order: what each runs, and the Debian packages it needs besides those of"
    echo "building (installed when run as root):"
    local name what needs
    for entry in "${phases[@]}"; do
        IFS='|' read -r name what needs <<<"$entry"
        printf '  %-17s %s\n  %-17s   needs: %s\n' "$name" "$what" "" "${needs:-nothing more}"
    done
}
case ${1:-} in
--help | -h)
    usage
    exit 0
    ;;
esac

# Wine: one prefix for the run, the one that the Windows build's tests use, and one wineserver
# that stays up, so that each program starts in a tenth of a second.
export WINEPREFIX=$PWD/build/windows/wine-prefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
start_wine() {
    mkdir -p "$WINEPREFIX" # the server starts in it; wineboot then fills it
    /usr/lib/wine/wineserver --kill 2>/dev/null || true
    /usr/lib/wine/wineserver --persistent
    "$wine" wineboot --init >/dev/null 2>&1
}
trap '/usr/lib/wine/wineserver --kill 2>/dev/null || true' EXIT

# The host's end-to-end suites, run against a cross build's programs.
end_to_end() { # target build-dir
    for suite in popcount_upto_cli_test power_base_sum_cli_test command_line_test; do
        NUMBER_TOOLS_TARGET=$1 NUMBER_TOOLS_BUILD=$2 build/release/tests/$suite --gtest_brief=1
    done
}

# The search is exact integer arithmetic: a program that linked pow would have its answers
# rest on a C library's rounding.
links_no_pow() { # nm-tool program
    if "$1" "$2" | grep -E '\bpow(f|l)?\b'; then
        echo "$2 links pow" >&2
        return 1
    fi
    echo "$2 links no pow"
}

# Both programs need only the C library: on Linux, libc.so.6 is all that they load.
needs_only_libc() { # program
    local needed
    needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
    [ "$needed" = "libc.so.6 " ] || { echo "$1 needs $needed" >&2; return 1; }
    echo "$1 needs only libc.so.6"
}

phase_release() {
    cmake --workflow --preset release
    links_no_pow nm build/release/power_base_sum/power_base_sum
    needs_only_libc build/release/power_base_sum/power_base_sum
    needs_only_libc build/release/popcount_upto/popcount_upto
    # The end-to-end harness refuses a target it does not know, or a build without the
    # programs, rather than test the host's programs in their place.
    local setting words
    for setting in NUMBER_TOOLS_TARGET=no-such-target "NUMBER_TOOLS_TARGET=arm64 NUMBER_TOOLS_BUILD=/nonexistent"; do
        read -ra words <<<"$setting"
        if env "${words[@]}" build/release/tests/command_line_test >/dev/null 2>&1; then
            echo "command_line_test passed with $setting" >&2
            return 1
        fi
    done
    echo "the end-to-end harness refuses an unknown target and a build without the programs"
}
# The README's commands, as it writes them, in a copy of the tree as a fresh clone has it,
# with a HOME of its own that must stay empty: the build command, then installing (into a
# staging folder, through DESTDIR) and packaging; the Debian package is looked into rather
# than installed. Then the Windows ZIP's command.
phase_readme() {
    local copy home commands line
    copy=$(mktemp -d)
    home=$(mktemp -d)
    git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
        [ -e "$file" ] && printf '%s\0' "$file"
    done | xargs -0 cp --parents -t "$copy"
    # shellcheck disable=SC2016 # the backquotes are Markdown's, matched as they stand
    # Every command of the shell blocks of "Get it", up to the next heading.
    commands=$(awk '/^## / { inside = ($0 == "## Get it") } inside' README.md |
        sed -n '/^```sh$/,/^```$/p' | sed '/^```/d; s/ *#.*//; /^$/d')
    [ -n "$commands" ] || { echo "README: no commands under Get it" >&2; return 1; }
    while IFS= read -r line; do
        echo "readme: \$ $line"
        if [[ $line == "apt install "* ]]; then
            local deb=${line#apt install }
            (cd "$copy" && dpkg-deb -c "$deb" | grep -cE 'usr/bin/[a-z_]+$' | grep -qx 2)
            echo "readme: not run (it installs into this system); $deb holds both programs"
            continue
        fi
        local destdir=()
        [[ $line == "cmake --install "* ]] && destdir=(DESTDIR="$copy/stage")
        (cd "$copy" && env HOME="$home" "${destdir[@]}" bash -c "$line" >"$copy/log" 2>&1) ||
            { tail -20 "$copy/log" >&2; return 1; }
    done <<<"$commands"
    [ -x "$copy/stage/usr/local/bin/popcount_upto" ] && [ -x "$copy/stage/usr/local/bin/power_base_sum" ]
    # The manifest that removes an install from source still names what it installed, after
    # the package was built.
    if ! grep -qx /usr/local/bin/popcount_upto "$copy/build/release/install_manifest.txt" ||
        grep -q '^/usr/bin' "$copy/build/release/install_manifest.txt"; then
        echo "README: the package command rewrote install_manifest.txt" >&2
        return 1
    fi
    echo "readme: install_manifest.txt lists the install under /usr/local, after packaging too"
    # shellcheck disable=SC2016 # the backquotes are Markdown's, matched as they stand
    line=$(cat README.md docs/building.md | tr '\n' ' ' | grep -o '`cmake --preset windows &&[^`]*`' |
        head -1 | tr -d '`' | tr -s ' ')
    [ -n "$line" ] || { echo "README, docs/building.md: no Windows command" >&2; return 1; }
    echo "readme: \$ $line"
    (cd "$copy" && env -u WINEPREFIX HOME="$home" bash -c "$line" >"$copy/log" 2>&1) ||
        { tail -20 "$copy/log" >&2; return 1; }
    ls "$copy"/build/windows/number-tools-*-win64.zip
    [ -z "$(ls -A "$home")" ] || { echo "the README's commands wrote to HOME:" >&2; ls -A "$home" >&2; return 1; }
    rm -rf "$copy" "$home"
    echo "readme: every command ran as written; nothing was written to HOME"
}
phase_portable() { cmake --workflow --preset portable; }
phase_verify_count() { build/release/verify/verify_count; }
phase_verify_powers() { build/release/verify/verify_powers; }
phase_budgets() { bash bench/check_budgets.sh; }
phase_sanitize() { cmake --workflow --preset sanitize; }
phase_tsan() { cmake --workflow --preset tsan; }
phase_coverage() { bash scripts/coverage.sh; }
phase_lint() { bash scripts/lint.sh; }
phase_fuzz() { bash scripts/fuzz.sh 60; }

phase_windows() { cmake --workflow --preset windows; }
phase_windows_programs() {
    links_no_pow x86_64-w64-mingw32-nm build/windows/power_base_sum/power_base_sum.exe
    end_to_end windows "$PWD/build/windows"
    (cd build/windows && cpack >/dev/null)
    local zip dir
    zip=$(ls build/windows/number-tools-*-win64.zip)
    dir=$(mktemp -d)
    unzip -q "$zip" -d "$dir"
    check_zip "$zip" "$dir"
    check_windows_examples "$(ls -d "$dir"/*/)"
    rm -rf "$dir"
}
# What a command gives in Wine's cmd in a folder, both streams in one, without CR. A refusal's
# status is 1: the text shows its line, not its status.
in_cmd() { # folder command
    (
        cd "$1" || exit
        "$wine" cmd /c "$2" 2>&1 | tr -d '\r'
    ) || true
}
# Every example of README.txt (a line "    > command", then the lines it shows) run in Wine's
# cmd in the unpacked folder, in order.
check_windows_examples() { # folder
    local folder=$1 count=0 command expected got
    # Each example as one record, ended by the byte 0x1E.
    while IFS= read -r -d $'\036' example; do
        command=${example%%$'\n'*}
        expected=${example#*$'\n'}
        # Wine's cmd has once been seen to lose a program's output on a loaded machine: a
        # second try tells that from a wrong example, and says so.
        got=$(in_cmd "$folder" "$command")
        if [ "$got" != "${expected%$'\n'}" ]; then
            echo "README.txt: > $command gave \"$got\"; trying it once more"
            got=$(in_cmd "$folder" "$command")
        fi
        [ "$got" = "${expected%$'\n'}" ] || {
            printf 'README.txt: > %s\ngave:\n%s\nbut the text says:\n%s\n' "$command" "$got" "$expected" >&2
            return 1
        }
        count=$((count + 1))
    done < <(tr -d '\r' <"$folder/README.txt" | awk '
        /^    > / { if (n) printf "%s\036", block; block = substr($0, 7) "\n"; n = 1; next }
        n && /^    / && !/^    PS>/ { block = block substr($0, 5) "\n"; next }
        n { printf "%s\036", block; n = 0 }
        END { if (n) printf "%s\036", block }')
    ((count > 0)) || { echo "README.txt: no example found" >&2; return 1; }
    echo "README.txt: all $count examples give what the text shows under Wine's cmd"
}
# The ZIP holds what a Windows user needs and nothing for Linux: two stripped programs, text
# files with CR LF line ends.
check_zip() { # zip unpacked-dir
    local dir=$2 files
    files=$(cd "$dir" && find . -type f -printf '%f\n' | sort | tr '\n' ' ')
    [ "$files" = "LICENSE.txt README.txt popcount_upto.exe popcount_upto.txt power_base_sum.exe power_base_sum.txt " ] ||
        { echo "$1 holds: $files" >&2; return 1; }
    local version
    version=$(sed -n 's/^project(number_tools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    for exe in "$dir"/*/*.exe; do
        ! x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug' ||
            { echo "$(basename "$exe") is not stripped" >&2; return 1; }
        # The version resource, as Explorer shows it: each name, then its value.
        local field name value
        for field in "FileVersion=$version" "ProductVersion=$version" "ProductName=number tools" \
            "OriginalFilename=$(basename "$exe")" "FileDescription=[A-Z].*" "LegalCopyright=Copyright .*"; do
            name=${field%%=*}
            value=$(strings -el "$exe" | grep -x -A1 "$name" | sed -n 2p)
            [[ $value =~ ^${field#*=}$ ]] ||
                { echo "$(basename "$exe"): version resource $name is \"$value\"" >&2; return 1; }
        done
        # Loaded at a random address, above 4 GiB too; data that cannot be run.
        local flags
        flags=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n '/^DllCharacteristics/,/^SizeOf/p')
        for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
            grep -qw "$flag" <<<"$flags" || { echo "$(basename "$exe") lacks $flag" >&2; return 1; }
        done
    done
    for text in "$dir"/*/*.txt; do
        ! grep -qv $'\r$' "$text" || { echo "$(basename "$text") has a line without CR LF" >&2; return 1; }
    done
    echo "package: $1 holds two stripped programs (dynamic base, high-entropy addresses, NX, version $version), README.txt, LICENSE.txt and both pages, CR LF"
}
# Lines as they come (sed -u), so that the progress shows while the check runs.
phase_windows_verify() {
    { "$wine" build/windows/verify/verify_count.exe --long && "$wine" build/windows/verify/verify_powers.exe; } 2>&1 |
        sed -u 's/\r$//'
}

# The Linux builds run under user-mode qemu, by their Debian names: arm64, s390x (big-endian)
# and riscv64. For each: its build and in-process tests, the end-to-end suites against its
# programs, its .deb (whose Depends must name every library the programs need), the long
# counts against their references, and the search on all 2^32 inputs.
triplet() { # debian-arch
    awk -v arch="$1" '$1 == arch { print $2 }' cmake/architectures.txt
}
qemu_build() { cmake --workflow --preset "$1"; }
qemu_programs() { # debian-arch
    local arch=$1 gnu
    gnu=$(triplet "$arch")
    links_no_pow "$gnu-nm" "build/$arch/power_base_sum/power_base_sum"
    end_to_end "$arch" "$PWD/build/$arch"
    (cd "build/$arch" && cpack -G DEB >/dev/null)
    local deb
    deb=$(ls "build/$arch"/number-tools_*_"$arch".deb)
    [ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ]
    depends_complete "$deb" "$gnu"
    lintian --fail-on error,warning "$deb" 2>/dev/null
    echo "package: $deb, lintian clean"
}
qemu_verify() { # debian-arch
    local gnu qemu
    gnu=$(triplet "$1")
    qemu=$(awk -v arch="$1" '$1 == arch { print $3 }' cmake/architectures.txt)
    "$qemu" -L "/usr/$gnu" "build/$1/verify/verify_count" --long &&
        "$qemu" -L "/usr/$gnu" "build/$1/verify/verify_powers"
}
# Every library that a packaged program needs (objdump's NEEDED) has its package in Depends.
depends_complete() { # deb gnu-triplet
    local dir depends library package
    dir=$(mktemp -d)
    dpkg-deb -x "$1" "$dir"
    depends=$(dpkg-deb --field "$1" Depends)
    for library in $("$2-objdump" -p "$dir"/usr/bin/* | awk '/NEEDED/ { print $2 }' | sort -u); do
        case $library in
        libc.so.* | libm.so.* | ld-linux*) package=libc6 ;;
        libgcc_s.so.*) package=libgcc-s1 ;;
        libstdc++.so.*) package=libstdc++6 ;;
        *) package="(unknown: $library)" ;;
        esac
        grep -qw -- "$package" <<<"$depends" ||
            { echo "$1 needs $library, but its Depends ($depends) does not name $package" >&2; return 1; }
    done
    rm -rf "$dir"
    echo "package: $1 depends on $depends, every library its programs need"
}
phase_arm64() { qemu_build arm64; }
phase_arm64_programs() { qemu_programs arm64; }
phase_arm64_verify() { qemu_verify arm64; }
phase_s390x() { qemu_build s390x; }
phase_s390x_programs() { qemu_programs s390x; }
phase_s390x_verify() { qemu_verify s390x; }
phase_riscv64() { qemu_build riscv64; }
phase_riscv64_programs() { qemu_programs riscv64; }
phase_riscv64_verify() { qemu_verify riscv64; }

phase_libcxx() { cmake --workflow --preset libcxx; }

# The tarball of each static build: both programs, their pages, README and LICENSE; the
# programs need no library (no NEEDED entry, no interpreter) and answer in a folder that holds
# nothing else: a chroot where run as root, else with an empty environment.
phase_static() {
    local preset arch runner root dir program
    for preset in static static-arm64; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset"
        (cd "build/$preset" && cpack >/dev/null)
        arch=x86_64 runner=()
        [ "$preset" = static-arm64 ] && arch=aarch64 runner=(qemu-aarch64-static)
        root=$(mktemp -d)
        tar -xzf "build/$preset/number-tools-1.0.0-linux-$arch.tar.gz" -C "$root"
        dir=$root/number-tools-1.0.0-linux-$arch
        for file in bin/popcount_upto bin/power_base_sum share/man/man1/popcount_upto.1.gz \
            share/man/man1/power_base_sum.1.gz share/doc/number-tools/README.md \
            share/doc/number-tools/LICENSE; do
            [ -f "$dir/$file" ] || { echo "$preset: the tarball holds no $file" >&2; return 1; }
        done
        for program in popcount_upto power_base_sum; do
            if readelf -d "$dir/bin/$program" | grep -q NEEDED || readelf -l "$dir/bin/$program" | grep -q INTERP; then
                echo "$preset: $program needs a library" >&2
                return 1
            fi
        done
        if [ "$(id -u)" = 0 ] && [ ${#runner[@]} = 0 ]; then
            [ "$(echo '1F 3' | chroot "$dir" /bin/popcount_upto 2>/dev/null)" = 10 ]
            [ "$(echo '3 64 10 1' | chroot "$dir" /bin/power_base_sum 2>&1 | tr '\n' ' ')" = "13 1 nonpowers " ]
            echo "$preset: both programs answer in a chroot that holds them alone"
        else
            [ "$(echo '1F 3' | env -i "${runner[@]}" "$dir/bin/popcount_upto" 2>/dev/null)" = 10 ]
            [ "$(echo '3 64 10 1' | env -i "${runner[@]}" "$dir/bin/power_base_sum" 2>&1 | tr '\n' ' ')" = "13 1 nonpowers " ]
            echo "$preset: both programs answer with an empty environment${runner:+, under qemu}"
        fi
        rm -rf "$root"
    done
}

selected=("$@")
if ((${#selected[@]} == 0)); then
    for entry in "${phases[@]}"; do selected+=("${entry%%|*}"); done
fi
needed=()
for name in "${selected[@]}"; do
    [[ $(type -t "phase_$name") == function ]] || {
        echo "check: no phase named $name (bash scripts/check.sh --help lists them)" >&2
        exit 2
    }
    for entry in "${phases[@]}"; do
        if [[ ${entry%%|*} == "$name" ]]; then
            read -ra packages <<<"${entry##*|}"
            needed+=("${packages[@]}")
        fi
    done
done
bash scripts/install-deps.sh build "${needed[@]}" || exit 1
(($# > 0)) || rm -rf build

# The suite's builds stop at a warning (the presets read this).
export NUMBER_TOOLS_WERROR=ON

if [[ " ${selected[*]}" == *" windows"* ]]; then
    echo "starting Wine"
    start_wine
fi

# The tests that a phase's output says it ran: each CTest run's "out of N", and each
# GoogleTest program run directly, its "N tests from".
tests_run() { # log
    local count sum=0
    while read -r count; do
        sum=$((sum + count))
    done < <(sed -n -e 's/.*tests passed, [0-9]* tests\{0,1\} failed out of \([0-9]*\).*/\1/p' \
        -e 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$1")
    echo "$sum"
}
phase_log=$(mktemp)
trap 'rm -f "$phase_log"; /usr/lib/wine/wineserver --kill 2>/dev/null || true' EXIT

passed=0
failed=()
tests=0
total=${#selected[@]}
number=0
for name in "${selected[@]}"; do
    number=$((number + 1))
    for entry in "${phases[@]}"; do
        [[ ${entry%%|*} == "$name" ]] && IFS="|" read -r _ what _ <<<"$entry"
    done
    printf '\n[%d/%d] %s: %s, %d:%02d so far\n' $number "$total" "$name" "$what" \
        $((SECONDS / 60)) $((SECONDS % 60))
    # A subshell of its own, outside any condition, so that set -e stops the phase at its
    # first failing command; its output is kept to count the tests it ran.
    start=$SECONDS
    (
        set -e
        "phase_$name"
    ) 2>&1 | tee "$phase_log"
    status=${PIPESTATUS[0]}
    tests=$((tests + $(tests_run "$phase_log")))
    took=$((SECONDS - start))
    printf '[%d/%d] %s took %d:%02d\n' $number "$total" "$name" $((took / 60)) $((took % 60))
    if ((status == 0)); then
        passed=$((passed + 1))
    else
        failed+=("$name")
        printf '[%d/%d] %s FAILED\n' $number "$total" "$name"
    fi
done

printf '\nchecked %d phases, which ran %d tests, in %d:%02d\n' "$total" "$tests" \
    $((SECONDS / 60)) $((SECONDS % 60))
((${#failed[@]} == 0)) || echo "failed: ${failed[*]}"
echo "check: $passed passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
