#!/usr/bin/env bash
# Installs the build into a staging prefix and builds the Debian package; runs the installed
# programs of both on an example, checks that the manual pages are there and render without
# warnings or a stray quote, and runs lintian on the package. A hardened build (the second
# argument ON) must also pass hardening-check, hold no .comment section, and give lintian
# nothing to say even when pedantic. Exit status 77 (skipped) when everything else passed but
# lintian or hardening-check is not installed.
set -euo pipefail
build=$1
hardened=${2:-OFF}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

check_tree() { # prefix
    local prefix=$1
    [ "$(echo '1F 3' | "$prefix/bin/popcount_upto" 2>"$stage/err")" = 10 ]
    [ "$(cat "$stage/err")" = 1F=00011111 ]
    [ "$(echo '3 64 10 1' | "$prefix/bin/power_base_sum" 2>"$stage/err")" = 13 ]
    [ "$(cat "$stage/err")" = "1 nonpowers" ]
    # The completions: options for both, file names for power_base_sum's FILEs alone.
    local completions=$prefix/share/bash-completion/completions
    [ "$(bash -c 'source "$1"; COMP_WORDS=(popcount_upto --q); COMP_CWORD=1; _popcount_upto
        echo "${COMPREPLY[*]}"' _ "$completions/popcount_upto")" = --quiet ]
    [ "$(bash -c 'cd "$2"; source "$1"; COMP_WORDS=(power_base_sum -); COMP_CWORD=1
        _power_base_sum; echo "${COMPREPLY[*]}"' _ "$completions/power_base_sum" "$prefix")" = "-a --all --help --version" ]
    [ "$(bash -c 'cd "$2"; source "$1"; COMP_WORDS=(power_base_sum b); COMP_CWORD=1
        _power_base_sum; echo "${COMPREPLY[*]}"' _ "$completions/power_base_sum" "$prefix")" = bin ]
    for page in popcount_upto power_base_sum; do
        local file=$prefix/share/man/man1/$page.1
        [ -f "$file" ] || [ -f "$file.gz" ]
        if command -v man >/dev/null; then
            warnings=$(MANWIDTH=80 man --warnings -l "$file"* 2>&1 >/dev/null)
            [ -z "$warnings" ] || { echo "$page.1: $warnings" >&2; exit 1; }
            # A quote that the page's macros did not take shows up in the text.
            text=$(MANWIDTH=80 man -l "$file"* 2>/dev/null)
            quotes=$(tr -cd '"' <<<"$text" | wc -c)
            if ((quotes % 2)) || grep -q '\."$' <<<"$text"; then
                echo "$page.1: a stray quote in the rendered page" >&2
                grep -n '"' <<<"$text" >&2
                exit 1
            fi
        fi
    done
}

# By the component's name, as the package does, so that the build's install_manifest.txt, the
# list that removes an install from source, is left as cmake --install wrote it.
before=$(cat "$build/install_manifest.txt" 2>/dev/null || true)
cmake --install "$build" --prefix "$stage/prefix" --component Unspecified >/dev/null
check_tree "$stage/prefix"
echo "install: both programs, both pages and both completions in $stage/prefix"
# The removal needs no build folder, and leaves no file of the install and none of the
# folders it made but the file hierarchy's own.
bash "$(dirname "$0")/../scripts/uninstall.sh" "$stage/prefix" >/dev/null
left=$(cd "$stage/prefix" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./bin ./share ./share/doc ./share/man " ] ||
    { echo "uninstall.sh left: $left" >&2; exit 1; }
echo "uninstall: nothing of the install left in $stage/prefix"

(cd "$stage" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$stage/package") \
    >"$stage/cpack.log" 2>&1 || { cat "$stage/cpack.log" >&2; exit 1; }
deb=$(ls "$stage"/package/*.deb)
[ "$(dpkg-deb --field "$deb" Package)" = number-tools ]
dpkg-deb -x "$deb" "$stage/root"
check_tree "$stage/root/usr"
echo "package: $(basename "$deb") holds both programs and both pages"
[ "$(cat "$build/install_manifest.txt" 2>/dev/null || true)" = "$before" ] ||
    { echo "installing into the stage or packaging rewrote $build/install_manifest.txt" >&2; exit 1; }

if ! command -v lintian >/dev/null || ! command -v hardening-check >/dev/null; then
    echo "lintian or hardening-check is not installed: the package was not checked" \
        "(apt-get install lintian devscripts)"
    exit 77
fi
lintian --fail-on error,warning "$deb"
echo "lintian: no error and no warning"
if [ "$hardened" = ON ]; then
    programs=("$stage/root/usr/bin/popcount_upto" "$stage/root/usr/bin/power_base_sum")
    # Control-flow protection is no flag that Debian sets here.
    hardening-check --nocfprotection "${programs[@]}"
    for program in "${programs[@]}"; do
        ! readelf -S "$program" | grep -q '\.comment' || { echo "$program has a .comment section" >&2; exit 1; }
    done
    tags=$(lintian -I --pedantic "$deb" 2>/dev/null)
    [ -z "$tags" ] || { echo "$tags" >&2; exit 1; }
    echo "hardening-check: PIE, stack protector, fortify, RELRO, bind now; no .comment; lintian -I --pedantic: no tag"
fi
