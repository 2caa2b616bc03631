#!/usr/bin/env bash
# Removes what ./setup.sh installed for the current user. setup.sh copies this script into the
# instrument's home folder (the one it installed, beside "Synths"), which is how the script knows
# that folder; run it from there:
#
#   "${XDG_DATA_HOME:-$HOME/.local/share}/Orrinvale/uninstall.sh"
#
# Your own presets (the user folder "SYNTHS" in the documents folder) go only when you say yes;
# without a terminal to ask on, or with --keep-presets, they stay. The packages and the build's caches
# stay (see README.md).
set -euo pipefail

keep_presets=0
for arg in "$@"; do
    case "$arg" in
        --keep-presets) keep_presets=1 ;;
        *) echo "usage: $0 [--keep-presets]" >&2; exit 2 ;;
    esac
done

home="$(cd "$(dirname "$0")" && pwd)"
if [ "$(basename "$home")" != Orrinvale ] || [ ! -d "$home/Synths/Orrinvale" ]; then
    echo "uninstall: $home is not the instrument's home folder; run the copy ./setup.sh put there" >&2
    exit 1
fi

# A folder of the user's as the plug-in finds it (JUCE on Linux): the first line of
# ~/.config/user-dirs.dirs that starts with the name and names an existing folder ($HOME replaced,
# quotes removed), else the fallback. That file alone counts: not xdg-user-dir, which answers $HOME
# for a folder it has no line for, nor the environment.
xdg_folder() {
    local name="$1" fallback="$2" line folder
    if [ -r "$HOME/.config/user-dirs.dirs" ]; then
        while IFS= read -r line || [ -n "$line" ]; do
            line="${line#"${line%%[![:space:]]*}"}"
            [[ "$line" == "$name"* && "$line" == *=* ]] || continue
            folder="${line//\$HOME/$HOME}"
            folder="${folder#*=}"
            folder="${folder#"${folder%%[![:space:]]*}"}"
            folder="${folder%"${folder##*[![:space:]]}"}"
            folder="${folder#[\"\']}"
            folder="${folder%[\"\']}"
            if [ -d "$folder" ]; then
                echo "$folder"
                return
            fi
        done < "$HOME/.config/user-dirs.dirs"
    fi
    echo "$fallback"
}

config="$(xdg_folder XDG_CONFIG_HOME "$HOME/.config")"
documents="$(xdg_folder XDG_DOCUMENTS_DIR "$HOME/Documents")"
removed=()
remove() {
    if [ -e "$1" ] || [ -L "$1" ]; then
        rm -rf -- "$1"
        removed+=("$1")
    fi
}
# A folder setup.sh or the plug-in made, once nothing of anyone else's is left in it.
remove_if_empty() {
    if [ -d "$1" ] && rmdir -- "$1" 2> /dev/null; then
        removed+=("$1")
    fi
}

remove "$HOME/.vst3/Orrinvale.vst3"
remove "$HOME/.vst/Orrinvale.so"
remove_if_empty "$HOME/.vst3"
remove_if_empty "$HOME/.vst"
# The settings file holds the home setting of every instrument of its maker: it goes only while it
# names this home (a later install elsewhere keeps its setting).
if [ -f "$config/Vorn/SYNTHS.settings" ] && grep -qF "val=\"$home\"" "$config/Vorn/SYNTHS.settings"; then
    remove "$config/Vorn/SYNTHS.settings"
fi
remove_if_empty "$config/Vorn"

# The user folder: the plug-in makes it and its preset folders, empty, when they are missing.
synths="$documents/SYNTHS"
if [ -d "$synths" ]; then
    find "$synths" -depth -type d -empty -delete
    if [ ! -d "$synths" ]; then
        removed+=("$synths")
    elif [ "$keep_presets" = 0 ] && [ -t 0 ]; then
        read -r -p "Remove your own presets in $synths too? [y/N] " answer
        if [[ "$answer" == [yY]* ]]; then
            remove "$synths"
        fi
    fi
fi
[ -d "$synths" ] && echo "Kept your presets: $synths"

remove "$home"
if [ ${#removed[@]} -gt 0 ]; then
    printf 'Removed: %s\n' "${removed[@]}"
fi
