#!/usr/bin/env bash
# What tools/test runs comes from CMakePresets.json, and nothing drops out
# unseen. First tools/test over the project's own presets, with stand-ins for
# tools/preset and ctest: it configures every Linux tree with its tests and
# runs each test preset of a group, as tests/groups.cmake reads the presets.
# Then the real tools/test, tools/preset, cmake and ctest on a small project
# of two trees, whole and with a tree's test presets, a group, a folder or a
# folder's labels dropped: each drop fails, naming what dropped out.
#   tests/tools/test_groups.sh <source> <ctest>
set -uo pipefail
src=$1 ctest=$2
# shellcheck source=tests/checks.sh
source "$src/tests/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
project=$work/project
mkdir -p "$work/bin" "$project/tools" "$project/tests"
cp "$src/tools/test" "$project/tools/"
cp "$src"/tests/{groups,limits,json}.cmake "$project/tests/"
stand_in "$project/tools/deps" 'exit 0'

echo "== the project's presets"
cp "$src/CMakePresets.json" "$project/"
stand_in "$project/tools/preset" "echo \"configure \$*\" >>\"$work/calls\""
# ctest prints a tree's labels from the file written below for it, and lists
# no tests.
stand_in "$work/bin/ctest" "echo \"ctest \$*\" >>\"$work/calls\"
case \$3 in
  --print-labels) cat \"$work/\${2#build/}.labels\" ;;
  --show-only=json-v1) echo '{\"tests\": []}' ;;
esac"
# Each Linux tree configured with its tests and its labels printed, then a
# ctest run for each of its test presets, as the groups' one reader
# (tests/groups.cmake) lists them; the labels of a tree: its presets' groups,
# as ctest prints them. The toolchain of each tree with groups, as
# tests/presets.py reads it.
reader=$src/tests/groups.cmake
cmake -P "$reader" >"$work/trees"
cmake -DPRINT=groups -P "$reader" >"$work/groups"
toolchain_of() {
  python3 -c 'import sys; sys.path.insert(0, sys.argv[1] + "/tests"); from presets import Presets
print(Presets(sys.argv[1] + "/CMakePresets.json").field("configurePresets", sys.argv[2],
      "toolchainFile") or "")' "$src" "$1"
}
: >"$work/toolchains"
while read -r tree presets; do
  echo "configure $tree -DBUILD_TESTING=ON"
  echo "ctest --test-dir build/$tree --print-labels"
  echo "ctest --test-dir build/$tree --show-only=json-v1"
  for name in $presets; do echo "ctest --preset $name --no-tests=error"; done
  { printf 'Test project %s\nAll Labels:\n' "$tree"
    awk -v tree="$tree" '$1 == "preset" && $2 == tree {print "  " $4}' "$work/groups" | sort
  } >"$work/$tree.labels"
  file=$(toolchain_of "$tree")
  if [ -n "$presets" ] && [ -n "$file" ]; then
    echo "${file#\$\{sourceDir\}/} $tree" >>"$work/toolchains"
  fi
done <"$work/trees" >"$work/want"
: >"$work/calls"
(cd "$project" && PATH="$work/bin:$PATH" tools/test) >"$work/out" 2>&1
rc=$?
expect "tools/test with stand-ins succeeds (exit $rc)" [ $rc -eq 0 ]
[ $rc -eq 0 ] || sed 's/^/  /' "$work/out"
sed -E 's/ -j [0-9]+$//' "$work/calls" >"$work/got"
if diff "$work/want" "$work/got" >"$work/diff"; then
  pass "tools/test configures and lists each Linux tree and runs each of its groups' presets"
else
  fail "tools/test configures and lists each Linux tree and runs each of its groups' presets"
  sed 's/^/  /' "$work/diff"
fi
# Each toolchain file (one that names the system it builds for) is a tree's
# that tools/test runs with its groups, so a tree cannot drop out with all
# its presets.
for toolchain in $(cd "$src" && grep -l '^set(CMAKE_SYSTEM_NAME ' cmake/*.cmake); do
  tree=$(awk -v file="$toolchain" '$1 == file {print $2}' "$work/toolchains")
  expect "$toolchain is the toolchain of a tree tools/test runs with groups (${tree:-none})" \
    grep -qx "configure ${tree:-none} -DBUILD_TESTING=ON" "$work/got"
done

echo "== a project of two trees, and what drops out of it"
cp "$src/tools/preset" "$project/tools/"
ln -sf "$ctest" "$work/bin/ctest"
# two <test presets> <folders of tree one> <tree two's> <label of two-a>: the
# small project. Tree one has groups a and b, tree two a alone; a test preset
# for each tree and group, and one for each tree with no filter, which is no
# group; a Windows tree, which Linux never configures.
two() {
  local name label list=""
  rm -rf "${project:?}/build" "$project/a" "$project/b"
  for name in $1; do
    label="^${name#*-}\$"
    [ "$name" != two-a ] || label=$4
    list+=", {\"name\": \"$name\", \"inherits\": \"${name%-*}\","
    list+=" \"filter\": {\"include\": {\"label\": \"$label\"}}}"
  done
  cat >"$project/CMakePresets.json" <<EOF
{"version": 5,
 "configurePresets": [
  {"name": "linux", "hidden": true, "generator": "Ninja",
   "binaryDir": "\${sourceDir}/build/\${presetName}",
   "cacheVariables": {"TREE_PRESET": "\${presetName}"},
   "condition": {"type": "equals", "lhs": "\${hostSystemName}", "rhs": "Linux"}},
  {"name": "one", "inherits": "linux", "cacheVariables": {"FOLDERS": "$2"}},
  {"name": "win", "generator": "Ninja", "binaryDir": "\${sourceDir}/build/win",
   "condition": {"type": "equals", "lhs": "\${hostSystemName}", "rhs": "Windows"}},
  {"name": "two", "inherits": "linux", "cacheVariables": {"FOLDERS": "$3"}}],
 "buildPresets": [{"name": "one", "configurePreset": "one"},
  {"name": "two", "configurePreset": "two"}],
 "testPresets": [
  {"name": "one", "configurePreset": "one", "execution": {"noTestsAction": "error"}},
  {"name": "two", "configurePreset": "two", "execution": {"noTestsAction": "error"}}$list]}
EOF
  cat >"$project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(two NONE)
include(CTest)
include(tests/groups.cmake)
foreach(folder IN LISTS FOLDERS)
  add_subdirectory(${folder})
endforeach()
EOF
  for name in a b; do
    mkdir -p "$project/$name"
    printf 'test_group(%s)\nadd_test(NAME %s_passes COMMAND true)\n' \
      "$name" "$name" >"$project/$name/CMakeLists.txt"
    # ctest gives a test with a working directory none of its folder's
    # labels; test_group gives it its own.
    printf 'add_test(NAME %s_elsewhere COMMAND true WORKING_DIRECTORY /)\n' \
      "$name" >>"$project/$name/CMakeLists.txt"
    printf 'set_tests_properties(%s_passes %s_elsewhere PROPERTIES TIMEOUT 10)\n' \
      "$name" "$name" >>"$project/$name/CMakeLists.txt"
  done
  # A test whose script skips on this machine, with its skip code.
  printf '#!/bin/sh\necho "skip: not on this machine"\nexit 77\n' >"$project/a/skips.sh"
  chmod +x "$project/a/skips.sh"
  # shellcheck disable=SC2016 # CMake's own variable
  printf '%s\n' 'add_test(NAME a_skips COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/skips.sh)' \
    'set_tests_properties(a_skips PROPERTIES TIMEOUT 10 SKIP_RETURN_CODE 77)' \
    >>"$project/a/CMakeLists.txt"
}
run() { (cd "$project" && PATH="$work/bin:$PATH" tools/test) >"$work/out" 2>&1; }
# said <words>: tools/test said them, wherever CMake wrapped its message's lines.
said() { tr -s '[:space:]' ' ' <"$work/out" | grep -qF -- "$1"; }

whole=("one-a one-b two-a" "a;b" a '^a$')
two "${whole[@]}"
run
rc=$?
expect "the whole project: tools/test succeeds (exit $rc)" [ $rc -eq 0 ]
[ $rc -eq 0 ] || sed 's/^/  /' "$work/out"
ran=$(sed -n 's/^tools\/test: runs test preset //p' "$work/out" | paste -sd' ')
expect "and runs one-a one-b two-a ($ran)" [ "$ran" = "one-a one-b two-a" ]
expect "a test with a working directory of its own runs in its group" \
  grep -qE 'Test +#[0-9]+: a_elsewhere .* Passed' "$work/out"
expect "a test whose script skips, with its skip code, is skipped" \
  grep -qE 'Test +#[0-9]+: a_skips .*Skipped' "$work/out"

# what drops out @ what tools/test must say @ two's arguments
rows=(
  "tree two's test presets@the two tree's tests labelled a, which no test preset@one-a one-b@a;b@a@^a$"
  "tree one's group b@the one tree's tests labelled b, which no test preset@one-a two-a@a;b@a@^a$"
  "tree one's folder b@test preset one-b runs the b group, of which the one tree has no test@one-a one-b two-a@a@a@^a$"
  "tree two's folders@test preset two-a runs the a group, of which the two tree has no test@one-a one-b two-a@a;b@@^a$"
  "two-a's group, for another@test preset two-a runs the b group, of which the two tree has no test@one-a one-b two-a@a;b@a@^b$"
  "two-a's group, for none@two-a runs the tests labelled ^a,@one-a one-b two-a@a;b@a@^a"
  "two-a's group, for two@two-a runs the tests labelled ^a$|^b$, not one group@one-a one-b two-a@a;b@a@^a$|^b$"
  "two-a's group, unanchored@two-a runs the tests labelled a, not one group@one-a one-b two-a@a;b@a@a"
)
for row in "${rows[@]}"; do
  IFS='@' read -r what words tests one other label <<<"$row"
  two "$tests" "$one" "$other" "$label"
  run
  rc=$?
  expect "$what dropped: tools/test fails (exit $rc)" [ $rc -ne 0 ]
  expect "saying: $words" said "$words"
done

# A test in no folder's group: a folder without its labels, tests that a
# file of such a folder adds when the tree is built (as GoogleTest's do), a
# test in the top directory. A test without a timeout; one that runs a tool
# that rebuilds the trees, not alone; one whose script can skip, without its
# skip code, run by itself or by a launcher (cmake -E env). A group's test
# preset named, or shown, for another group.
for case in labels include top timeout serial skip launched named shown; do
  two "${whole[@]}"
  case $case in
    labels)
      words="test b_elsewhere, in no group"
      sed -i '/test_group/d' "$project/b/CMakeLists.txt"
      ;;
    include)
      words="b/more.cmake adds, in no group"
      cat >"$project/b/CMakeLists.txt" <<'EOF'
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/more.cmake "add_test(b_more true)\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/more.cmake)
EOF
      ;;
    top)
      words="test top_passes, in no group"
      sed -i '/^foreach(folder/i add_test(NAME top_passes COMMAND true)' "$project/CMakeLists.txt"
      ;;
    timeout)
      words="test b_waits has no TIMEOUT of its own"
      echo 'add_test(NAME b_waits COMMAND true)' >>"$project/b/CMakeLists.txt"
      ;;
    serial)
      words="test b_bench runs tools/bench, which rebuilds and repacks the presets' trees,"
      words+=" without RUN_SERIAL"
      # ctest lists a test's command only when the program is there.
      stand_in "$project/tools/bench" 'exit 0'
      # shellcheck disable=SC2016 # CMake's own variable
      printf '%s\n' 'add_test(NAME b_bench COMMAND ${PROJECT_SOURCE_DIR}/tools/bench)' \
        'set_tests_properties(b_bench PROPERTIES TIMEOUT 10)' >>"$project/b/CMakeLists.txt"
      ;;
    skip)
      words="test a_skips runs a/skips.sh, which can skip (exit 77), without SKIP_RETURN_CODE 77"
      sed -i 's/ SKIP_RETURN_CODE 77//' "$project/a/CMakeLists.txt"
      ;;
    launched)
      words="test a_skips runs a/skips.sh, which can skip (exit 77), without SKIP_RETURN_CODE 77"
      # shellcheck disable=SC2016 # CMake's own variable
      launcher='${CMAKE_COMMAND} -E env LC_ALL=C'
      sed -i -e 's/ SKIP_RETURN_CODE 77//' -e "s|COMMAND \([^ ]*/skips.sh\)|COMMAND $launcher \1|" \
        "$project/a/CMakeLists.txt"
      ;;
    named)
      words="test preset two-b (\"\") runs the a group of the two tree: name it two-a"
      sed -i 's/"name": "two-a"/"name": "two-b"/' "$project/CMakePresets.json"
      ;;
    shown)
      words="test preset two-a (\"The b group of the two tree\") runs the a group of the two"
      words+=" tree: name it two-a, its displayName \"The a group of the two tree\""
      sed -i 's/"name": "two-a",/&  "displayName": "The b group of the two tree",/' \
        "$project/CMakePresets.json"
      ;;
  esac
  run
  rc=$?
  expect "$words: tools/test fails (exit $rc)" [ $rc -ne 0 ]
  expect "naming it" said "$words"
done
summary "the groups tools/test runs"
