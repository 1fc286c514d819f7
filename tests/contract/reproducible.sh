#!/usr/bin/env bash
# Builds the plugin twice from clean, in folders of different names, and
# compares the bytes with each other and with the DLL under test.
#   reproducible.sh <source> <toolchain file> <generator> <work dir> <tested dll>
set -euo pipefail
src=$1 toolchain=$2 generator=$3 work=$4 tested=$5

rm -rf "$work"
for dir in a second-clean-build; do
  cmake -S "$src" -B "$work/$dir" -G "$generator" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF --log-level=WARNING >/dev/null
  cmake --build "$work/$dir" --target Merrowdyne >/dev/null
done
sha256sum "$work/a/Merrowdyne.dll" "$work/second-clean-build/Merrowdyne.dll" "$tested"
cmp "$work/a/Merrowdyne.dll" "$work/second-clean-build/Merrowdyne.dll"
cmp "$work/a/Merrowdyne.dll" "$tested"
rm -rf "$work"
echo "ok   two clean builds and the tested DLL are byte-identical"
