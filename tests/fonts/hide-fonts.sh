#!/usr/bin/env bash
# hide-fonts.sh MACHINE COMMAND [ARGS...]
#
# Runs COMMAND in a mount namespace of its own that looks like another
# machine's fonts; the rest of the system sees nothing of it.
#   noto-only     every Japanese font file hidden but the Noto CJK
#                 collections (.ttc), as on most Linux desktops
#   no-japanese   every Japanese font file hidden, as on a minimal install
#
# A hidden file is covered by an empty one, which no font reader accepts;
# a folder left without fonts stays, empty in effect. fontconfig's caches are
# covered by empty folders too, so that fontconfig (and Wine, which asks it)
# scans what is really left instead of remembering the hidden faces. The
# framework scans the font folders itself and sees the same. Before running
# COMMAND the script checks through fontconfig that the machine is as asked.
# Needs root (or a user namespace that allows mounts).
set -euo pipefail

machine=${1:?machine: noto-only or no-japanese}
shift
[ $# -gt 0 ] || { echo "hide-fonts.sh: no command" >&2; exit 2; }

case "$machine" in
    noto-only | no-japanese) ;;
    *) echo "hide-fonts.sh: unknown machine $machine" >&2; exit 2 ;;
esac

if [ "${ZRV_HIDE_FONTS_INSIDE:-}" != "$machine" ]; then
    export ZRV_HIDE_FONTS_INSIDE=$machine
    exec unshare --mount --propagation private "$0" "$machine" "$@"
fi

scratch=$(mktemp -d /tmp/hide-fonts.XXXXXX)
# The mounts go with the namespace; the scratch folder is ours to remove.
trap 'rm -rf "$scratch"' EXIT
: > "$scratch/empty"
mkdir "$scratch/no-cache"

japanese_files() {
    fc-list :lang=ja file | sed -e 's/: *$//' | while read -r file; do
        readlink -f "$file"
    done | sort -u
}

is_kept() {
    [ "$machine" = noto-only ] && [[ "$1" == *.ttc ]] && [[ "$(basename "$1")" == Noto*CJK* ]]
}

# Listed before anything is hidden, through the system's own caches.
while read -r file; do
    [ -n "$file" ] || continue
    is_kept "$file" || mount --bind "$scratch/empty" "$file"
done < <(japanese_files)

# fontconfig would trust caches that still list the hidden faces (a file
# covered by a mount keeps its folder's time stamp); new ones go to the
# scratch folder, never into the system's or the user's caches.
for cache in /var/cache/fontconfig "$HOME/.fontconfig" "${XDG_CACHE_HOME:-$HOME/.cache}/fontconfig"; do
    if [ -d "$cache" ]; then mount --bind "$scratch/no-cache" "$cache"; fi
done
export XDG_CACHE_HOME="$scratch/cache"

# What fontconfig finds now, with fresh caches.
left=$(japanese_files)
for file in $left; do
    is_kept "$file" || { echo "hide-fonts.sh: $file still offers Japanese" >&2; exit 3; }
done
if [ "$machine" = noto-only ] && [ -z "$left" ]; then
    echo "hide-fonts.sh: no Noto CJK collection installed (fonts-noto-cjk)" >&2
    exit 3
fi

"$@"
