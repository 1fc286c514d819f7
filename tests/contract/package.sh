#!/usr/bin/env bash
# Checks the release zip as a mod manager would unpack it into the game's
# Data folder: under the name the README promises, the plugin alone, where
# SKSE looks for it, and byte for byte the DLL under test.
#   package.sh <promised zip> <tested dll> <README.md> <work dir>
set -euo pipefail
zip=$1 tested=$2 readme=$3 work=$4
name=$(basename "$zip")

[ -f "$zip" ] || { echo "FAIL: no $name in $(dirname "$zip"): $(ls "$(dirname "$zip")" 2>&1)"; exit 1; }
grep -qF "$name" "$readme" || { echo "FAIL: the README does not name $name"; exit 1; }

entries=$(cmake -E tar tf "$zip" | sort)
files=$(grep -v '/$' <<<"$entries" || true)
dirs=$(grep '/$' <<<"$entries" || true)
echo "$name:"
sed 's/^/  /' <<<"$entries"
[ "$files" == "SKSE/Plugins/Merrowdyne.dll" ] ||
  { echo "FAIL: want the one file SKSE/Plugins/Merrowdyne.dll"; exit 1; }
# Folder entries, if any, only lead to it.
[ -z "$dirs" ] || [ "$dirs" == $'SKSE/\nSKSE/Plugins/' ] ||
  { echo "FAIL: other folders in the package"; exit 1; }

rm -rf "$work"
mkdir -p "$work/Data"
(cd "$work/Data" && cmake -E tar xf "$zip")
cmp "$work/Data/SKSE/Plugins/Merrowdyne.dll" "$tested"
echo "ok   the packaged DLL is the tested one"
rm -rf "$work"
