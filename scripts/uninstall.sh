#!/usr/bin/env bash
# Removes what `cmake --install` put under PREFIX (default /usr/local), with no build folder:
# both programs, their manual pages, their bash completions and their documents, then the
# folders that the install made and that are left empty (never PREFIX's bin, share,
# share/man and share/doc, which the file hierarchy has anyway).
#   bash scripts/uninstall.sh            from /usr/local
#   bash scripts/uninstall.sh ~/.local   from another prefix
set -euo pipefail
prefix=${1:-/usr/local}
[ -d "$prefix" ] || { echo "uninstall.sh: $prefix: No such directory" >&2; exit 1; }
removed=0
for file in bin/popcount_upto bin/power_base_sum \
    share/man/man1/popcount_upto.1.gz share/man/man1/power_base_sum.1.gz \
    share/bash-completion/completions/popcount_upto share/bash-completion/completions/power_base_sum \
    share/doc/number-tools/copyright share/doc/number-tools/changelog.gz; do
    if [ -e "$prefix/$file" ] || [ -L "$prefix/$file" ]; then
        rm -f "$prefix/$file"
        removed=$((removed + 1))
    fi
done
for folder in share/doc/number-tools share/man/man1 share/bash-completion/completions \
    share/bash-completion; do
    [ -d "$prefix/$folder" ] && rmdir --ignore-fail-on-non-empty "$prefix/$folder"
done
echo "uninstall.sh: $removed files removed from $prefix"
