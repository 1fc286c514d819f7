#!/usr/bin/env bash
# Checks the README, CONTRIBUTING.md and CHANGELOG.md against the build: runs
# the demo load and a host without messaging under Wine for their logs, then
# reads the documents (readme.py).
#   readme.sh <source> <version> <release zip> <stand_in_host.dll> <game.exe> <work dir>
set -euo pipefail
src=$1 version=$2 zip=$3 host=$4 game=$5 work=$6
run_game=$src/tests/harness/run_game.sh
rm -rf "$work"
for scenario in demo release-1.7.0; do
  "$run_game" "$work/$scenario" "$zip" "$host" "$game" "$scenario" >"$work.$scenario.log" 2>&1 ||
    { cat "$work.$scenario.log"; echo "FAIL: the $scenario scenario"; exit 1; }
done
python3 "$src/tests/contract/readme.py" "$src" "$version" \
  "$work/demo/skse.log" "$work/release-1.7.0/skse.log" \
  "$src/README.md" "$src/CONTRIBUTING.md" "$src/CHANGELOG.md"
rm -rf "$work" "$work".*.log
