#!/usr/bin/env bash
# Makes the release package and checks it as a mod manager would unpack it
# into the game's Data folder: the plugin alone, where SKSE looks for it, and
# byte for byte the DLL under test.
#   package.sh <cpack> <CPackConfig.cmake> <work dir> <zip name> <tested dll>
set -euo pipefail
cpack=$1 config=$2 work=$3 name=$4 tested=$5

rm -rf "$work"
"$cpack" --config "$config" -B "$work" >/dev/null
zip=$work/$name
[ -f "$zip" ] || { echo "FAIL: no $name in $work: $(ls "$work")"; exit 1; }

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

mkdir "$work/Data"
(cd "$work/Data" && cmake -E tar xf "$zip")
cmp "$work/Data/SKSE/Plugins/Merrowdyne.dll" "$tested"
echo "ok   the packaged DLL is the tested one"
rm -rf "$work"
