#!/usr/bin/env bash
# The packing step of the build: a cpack that fails fails it, and a zip an
# earlier build (another version) left in the package folder is gone after it,
# so no old zip can pass for this one. cpack is a stand-in here.
#   pack.sh <pack.cmake> <cmake>
set -uo pipefail
pack=$1 cmake=$2
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/package"
printf '#!/bin/sh\necho "CPack Error: the stand-in fails" >&2\nexit 1\n' >"$work/failing-cpack"
# As cpack does: the zip into the folder after -B.
# shellcheck disable=SC2016 # the stand-in's own shell code
printf '#!/bin/sh\nwhile [ "$1" != -B ]; do shift; done\n: >"$2/Merrowdyne-1.0.0.0.zip"\n' \
  >"$work/cpack"
chmod +x "$work/failing-cpack" "$work/cpack"

run() {  # <cpack>
  "$cmake" -DCPACK="$1" -DCONFIG="$work/CPackConfig.cmake" -DBUILD_CONFIG=Release \
    -DPACKAGE_DIR="$work/package" -P "$pack" >"$work/out" 2>&1
}

touch "$work/package/Merrowdyne-0.9.0.0.zip"
run "$work/failing-cpack"
expect "a failing cpack fails the step" [ $? -ne 0 ]
expect "and says what cpack said" grep -q "the stand-in fails" "$work/out"

touch "$work/package/Merrowdyne-0.9.0.0.zip"
run "$work/cpack"
expect "a cpack that succeeds: the step succeeds" [ $? -eq 0 ]
expect "the earlier version's zip is gone" [ ! -e "$work/package/Merrowdyne-0.9.0.0.zip" ]
expect "this build's zip is there" [ -e "$work/package/Merrowdyne-1.0.0.0.zip" ]
summary "packing"
