#!/usr/bin/env bash
# shellcheck disable=SC2016 # the stand-ins are shell code of their own, quoted
# .ci/run fails when either README command fails, and succeeds when both do:
# the build command's check as a stand-in, the test command the real
# tools/test over stand-ins for cmake, ctest and the package tools. The test
# command fails in ctest, and inside its build's pipe through sed.
#   tests/tools/ci_run.sh <source>
set -uo pipefail
src=$1
# shellcheck source=tests/checks.sh
source "$src/tests/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin project=$work/project record=$work/record
mkdir -p "$bin" "$project/.ci" "$project/tools" "$project/tests/docs"
cp "$src/.ci/run" "$project/.ci/"
cp "$src"/tools/{deps,preset,test} "$project/tools/"
# tools/test reads the presets with the real cmake, as a script.
cp "$src/CMakePresets.json" "$project/"
cp "$src"/tests/{groups,json}.cmake "$project/tests/"
cmake=$(command -v cmake)
# $FAIL names the step that fails; each step says it ran.
stand_in "$project/tests/docs/build_command.sh" 'echo build_command >>"'"$record"'"
[ "$FAIL" != build_command ]'
stand_in "$bin/cmake" '[ "$1" = -P ] && exec "'"$cmake"'" "$@"
[ "$1" = --build ] && [ "$FAIL" = test_build ] && { echo "build failed" >&2; exit 3; }
exit 0'
# ctest as it fails: its report first, its exit last.
stand_in "$bin/ctest" 'echo ctest >>"'"$record"'"
seq 1 500 | sed "s/^/test line /"
[ "$FAIL" != ctest ]'
stand_in "$bin/dpkg-query" 'echo "install ok installed"'
stand_in "$bin/id" 'echo 0'

# the step that fails (none: every step succeeds)
for step in none build_command ctest test_build; do
  : >"$record"
  (cd "$project" && FAIL=$step PATH="$bin:$PATH" bash .ci/run) >"$work/out" 2>&1
  rc=$?
  ran=$(sort -u "$record" | paste -sd' ')
  if [ "$step" = none ]; then
    expect "both commands succeed: .ci/run succeeds (exit $rc)" [ $rc -eq 0 ]
    expect "the build command's check first, then the tests ($ran)" \
      [ "$(head -n 1 "$record") $(tail -n 1 "$record")" = "build_command ctest" ]
  else
    expect "$step fails: .ci/run fails (exit $rc; ran: $ran)" [ $rc -ne 0 ]
  fi
done
summary ".ci/run"
