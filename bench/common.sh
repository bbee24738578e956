# shellcheck shell=bash
# What bench/run.sh and bench/check_budgets.sh share, sourced by both from the project's root.

# Configures and builds each preset named (a build that is up to date costs a few seconds).
build_presets() { # preset...
    local preset
    for preset in "$@"; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" >/dev/null
    done
}

# The instructions of the whole process of program on input, start-up included, counted by
# valgrind's callgrind in a fixed, empty environment (the loader's work depends on it, and it
# differs between a shell and CI); scratch is a folder for callgrind's files.
instructions() { # program input-file scratch
    env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file="$3/cg.out" "$1" \
        <"$2" >/dev/null 2>"$3/vg.log"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$3/vg.log"
}
