#!/usr/bin/env bash
# Installing puts exactly SKSE/Plugins/Merrowdyne.dll under the prefix, the
# game's Data folder, byte for byte the DLL under test; without a prefix, under
# the tree's own Data folder, never a system folder.
#   install.sh <build tree> <config> <tested dll> <work dir>
set -euo pipefail
tree=$1 config=$2 tested=$3 work=$4
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../checks.sh"

# holds <Data folder>: the one file, the tested DLL.
holds() {
  local files
  files=$(cd "$1" && find . ! -type d | sed 's|^\./||' | sort)
  [ "$files" = SKSE/Plugins/Merrowdyne.dll ] && cmp -s "$1/SKSE/Plugins/Merrowdyne.dll" "$tested"
}

rm -rf "$work"
game_data="$work/Skyrim Game/Data"
cmake --install "$tree" --config "$config" --prefix "$game_data" >/dev/null
expect "--prefix <game>/Data: SKSE/Plugins/Merrowdyne.dll alone, the tested DLL" holds "$game_data"

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$tree/CMakeCache.txt")
expect "the default prefix is the tree's Data folder ($prefix)" [ "$prefix" = "$tree/Data" ]

rm -rf "$work"
summary installing
