#!/usr/bin/env bash
# Installing puts exactly SKSE/Plugins/Merrowdyne.dll under the prefix, the
# game's Data folder, byte for byte the DLL under test; without a prefix, under
# the tree's own Data folder, never a system folder.
#   install.sh <build tree> <config> <tested dll> <work dir>
set -euo pipefail
tree=$1 config=$2 tested=$3 work=$4

failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
pass() { echo "ok   $1"; }

# holds <Data folder>: the one file, the tested DLL.
holds() {
  local files
  files=$(cd "$1" && find . ! -type d | sed 's|^\./||' | sort)
  [ "$files" = SKSE/Plugins/Merrowdyne.dll ] && cmp -s "$1/SKSE/Plugins/Merrowdyne.dll" "$tested"
}

rm -rf "$work"
game_data="$work/Skyrim Game/Data"
cmake --install "$tree" --config "$config" --prefix "$game_data" >/dev/null
if holds "$game_data"; then pass "--prefix <game>/Data: SKSE/Plugins/Merrowdyne.dll alone, the tested DLL"
else fail "--prefix <game>/Data holds: $(cd "$game_data" && find . ! -type d)"; fi

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$tree/CMakeCache.txt")
if [ "$prefix" = "$tree/Data" ]; then pass "the default prefix is the tree's Data folder"
else fail "the default prefix is '$prefix', want $tree/Data"; fi

rm -rf "$work"
[ $failures -eq 0 ] || exit 1
