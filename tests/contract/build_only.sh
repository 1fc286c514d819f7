#!/usr/bin/env bash
# The build on a machine with only the build's packages, in a copy of the
# source: tools/build itself, with python3 and objdump off the PATH (the test
# set's tools), its tree then holding no tests; a tree configured without a
# preset installing into its own Data folder; the zip made again when the
# install rules change; a tree configured with its tests, then without them,
# listing none (where this tree, with its tests, lists some); and a tree of a
# host where no tests run getting no CTest targets.
#   build_only.sh <source> <work dir> <this tree, configured with its tests>
set -uo pipefail
src=$1 work=$2 tested_tree=$3
# shellcheck source=tests/checks.sh
source "$src/tests/checks.sh"

rm -rf "$work"
mkdir -p "$work/copy"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/copy" -xf -
copy=$work/copy
# The packages are there, and the demo under Wine is the build command's own
# check: stand-ins for both.
printf '#!/bin/sh\nexit 0\n' >"$copy/tools/deps"
printf '#!/bin/sh\nexit 0\n' >"$copy/tests/harness/run_game.sh"

# A PATH of every program there is but python3 and objdump.
bin=$work/bin
mkdir -p "$bin"
IFS=: read -r -a dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  for program in "$dir"/*; do
    name=${program##*/}
    case $name in python3* | *objdump) continue ;; esac
    [ -x "$program" ] && [ ! -e "$bin/$name" ] && ln -s "$program" "$bin/$name"
  done
done
bare() { env PATH="$bin" "$@"; }
expect "the bare PATH has no python3 and no objdump" \
  bare sh -c '! command -v python3 && ! command -v objdump && ! command -v i686-w64-mingw32-objdump'

echo "== tools/build"
if bare "$copy/tools/build" >"$work/build.log" 2>&1; then
  pass "tools/build builds without python3 and objdump"
else
  tail -n 20 "$work/build.log"
  fail "tools/build without python3 and objdump"
fi
tree=$copy/build/mingw
cache=$tree/CMakeCache.txt
expect "its tree looked neither up" eval "[ -f '$cache' ] && ! grep -qE '^(PYTHON3|OBJDUMP)[:=]' '$cache'"
zips=("$tree"/package/Merrowdyne-*.zip)
expect "its tree holds the release zip" [ -f "${zips[0]}" ]
# ctest's own no-tests error, the only failure: with it ignored, ctest passes.
(cd "$copy" && ctest --preset mingw >"$work/ctest.log" 2>&1)
expect "ctest --preset mingw fails on that tree" [ $? -ne 0 ]
expect "for want of tests alone" ctest --test-dir "$tree" --no-tests=ignore -Q

echo "== the zip, after a change of the install rules"
# shellcheck disable=SC2016 # CMake's own variable
echo 'install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION SKSE/Plugins)' >>"$copy/cmake/plugin.cmake"
if bare cmake --build "$tree" >"$work/build.log" 2>&1; then
  zips=("$tree"/package/Merrowdyne-*.zip)
  entries=$(cmake -E tar tf "${zips[0]}")
  expect "the zip holds what the new rules install" grep -qx SKSE/Plugins/README.md <<<"$entries"
else
  tail -n 20 "$work/build.log"
  fail "the tree does not build after the change"
fi

echo "== a tree configured without a preset"
plain=$work/plain
if bare cmake -S "$src" -B "$plain" -G Ninja --toolchain "$src/cmake/mingw-i686.cmake" \
  -DBUILD_TESTING=OFF >"$work/build.log" 2>&1 &&
  bare cmake --build "$plain" --target Merrowdyne >>"$work/build.log" 2>&1 &&
  bare cmake --install "$plain" >>"$work/build.log" 2>&1; then
  expect "installing without a prefix: the tree's Data/SKSE/Plugins/Merrowdyne.dll" \
    cmp "$plain/Data/SKSE/Plugins/Merrowdyne.dll" "$plain/Merrowdyne.dll"
else
  tail -n 20 "$work/build.log"
  fail "configure, build and install without a preset"
fi

echo "== a tree configured with its tests, then without them"
# As tools/build reconfigures the tree tools/test made: the test files of the
# first configure are still there, and must list nothing.
listed() {
  ctest --test-dir "$1" --show-only=json-v1 |
    python3 -c 'import json, sys; print(sorted(t["name"] for t in json.load(sys.stdin)["tests"]))'
}
lists_as() { [ "$(listed "$1")" = "$2" ]; }
again=$work/again
if (cd "$src" && cmake --preset mingw -B "$again" -DBUILD_TESTING=ON) >"$work/build.log" 2>&1; then
  expect "with its tests, it lists this tree's" lists_as "$again" "$(listed "$tested_tree")"
  if cmake -S "$src" -B "$again" -DBUILD_TESTING=OFF >>"$work/build.log" 2>&1; then
    expect "reconfigured without them, it lists none" lists_as "$again" "[]"
    expect "this tree, with its tests, does not list none" eval "! lists_as '$tested_tree' '[]'"
  else
    tail -n 20 "$work/build.log"
    fail "the tree does not reconfigure without its tests"
  fi
else
  tail -n 20 "$work/build.log"
  fail "a tree with its tests does not configure"
fi

echo "== CTest's targets where tests run, and where they do not"
# has_dashboard <tree>: CTest's Experimental target and its configuration.
has_dashboard() {
  local targets
  targets=$(ninja -C "$1" -t targets all) && [ -f "$1/DartConfiguration.tcl" ] &&
    grep -q '^Experimental:' <<<"$targets"
}
expect "this tree, with its tests: CTest's dashboard targets" has_dashboard "$tested_tree"
# A host that is no Unix, as far as the project's own rules can tell; the
# real one, a Visual Studio solution on Windows, is on GitHub only.
printf 'include(%s)\nset(CMAKE_HOST_UNIX 0)\n' "$src/cmake/mingw-i686.cmake" >"$work/other-host.cmake"
other=$work/other-host
if cmake -S "$src" -B "$other" -G Ninja --toolchain "$work/other-host.cmake" -DBUILD_TESTING=ON \
  >"$work/build.log" 2>&1; then
  expect "a tree of another host, testing on: no dashboard targets" eval "! has_dashboard '$other'"
  expect "and no tests (ctest's no-tests error)" eval "! ctest --test-dir '$other' --no-tests=error -Q"
else
  tail -n 20 "$work/build.log"
  fail "the tree of another host does not configure"
fi

summary "the build with the build's packages alone" && rm -rf "$work"
