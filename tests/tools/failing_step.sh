#!/usr/bin/env bash
# shellcheck disable=SC2016 # the stand-ins are shell code of their own, quoted
# Every tool fails when one of its steps fails, and succeeds when none does:
# stand-ins for cmake, ctest, the package tools and the demo fail at the step
# a row names, in a copy of tools/ that runs nothing real. A tool that ran the
# game ends the Wine server (run_game.sh --stop) last, also when it fails; and
# tools/build asks about the processor of the promised load mask.
#   tests/tools/failing_step.sh <source>
set -uo pipefail
src=$1
# shellcheck source=tests/checks.sh
source "$src/tests/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin project=$work/project
mkdir -p "$bin" "$project/tools" "$project/tests/harness" "$project/bench"
cp "$src"/tools/{deps,preset,build,test,bench,picture} "$project/tools/"
cp "$src"/tests/harness/promise.{h,sh} "$project/tests/harness/"
# tools/test reads the presets with the real cmake, as a script.
cp "$src/CMakePresets.json" "$project/"
cp "$src"/tests/{groups,json}.cmake "$project/tests/"
cmake=$(command -v cmake)
games=$work/games

# The stand-ins: $FAIL names the step that fails.
stand_in "$bin/cmake" '[ "$1" = -P ] && exec "'"$cmake"'" "$@"
[ "$1" = --build ] && [ "$FAIL" = build ] && { echo "build failed" >&2; exit 3; }; exit 0'
stand_in "$bin/ctest" '[ "$FAIL" = ctest ] && exit 8; exit 0'
stand_in "$bin/dpkg-query" '[ "$FAIL" = apt ] && exit 1; echo "install ok installed"'
stand_in "$bin/dpkg" 'exit 0'
stand_in "$bin/apt-get" '[ "$FAIL" = apt ] && case "$*" in *" install -y "*) exit 100 ;; esac
echo "0 upgraded, 1 newly installed, 0 to remove and 0 not upgraded."; exit 0'
stand_in "$bin/id" 'echo 0'
stand_in "$bin/wine" 'echo wine-stand-in'
echo 'raise SystemExit(0)' >"$project/bench/footprint.py"
stand_in "$bin/taskset" 'echo "$*" >>"'"$work/taskset"'"; [ "$FAIL" != taskset ]'
stand_in "$project/tests/harness/run_game.sh" 'echo "$1" >>"'"$games"'"
[ "$FAIL" = demo ] && [ "$1" != --stop ] && exit 1; exit 0'
# tools/picture's run of the game, which draws the picture where --write says.
stand_in "$project/tests/harness/picture.sh" 'echo "$1 $2" >>"'"$games"'"
[ "$FAIL" = demo ] && exit 1
[ "$1" != --write ] || { mkdir -p "$(dirname "$2")" && echo drawn >"$2"; }'
# The Wine server is ended after the last run of the game, when there was one.
stopped_last() { [ ! -s "$games" ] || [ "$(tail -n 1 "$games")" = --stop ]; }

# command | the step that fails (none: every step succeeds) | want an exit of 0
rows=(
  "tools/preset mingw|none|0"
  "tools/preset mingw|build|1"
  "tools/deps build|apt|1"
  "tools/build|none|0"
  "tools/build|build|1"
  "tools/build|apt|1"
  "tools/build|demo|1"
  "tools/test|none|0"
  "tools/test|build|1"
  "tools/test|ctest|1"
  "tools/bench|none|0"
  "tools/bench|build|1"
  "tools/bench|demo|1"
  "tools/picture|none|0"
  "tools/picture|build|1"
  "tools/picture|apt|1"
  "tools/picture|demo|1"
)
for row in "${rows[@]}"; do
  IFS='|' read -r command step failing <<<"$row"
  : >"$games"
  # shellcheck disable=SC2086 # the command and its argument
  (cd "$project" && FAIL=$step PATH="$bin:$PATH" $command) >"$work/out" 2>&1
  rc=$?
  if grep -qvx -- --stop "$games"; then
    expect "$command, $step failing: the Wine server is ended after the game" stopped_last
  fi
  if [ "$failing" = 1 ]; then
    expect "$command fails when the $step step fails (exit $rc)" [ $rc -ne 0 ]
  else
    expect "$command succeeds when every step does (exit $rc)" [ $rc -eq 0 ]
  fi
  [ "$failing" = 1 ] || [ $rc -eq 0 ] || sed 's/^/  /' "$work/out"
done

# tools/picture draws the picture the README shows, a path from the README's
# folder, and writes no other file of the source.
shown=$(grep -o '!\[[^]]*\]([^)]*)' "$src/README.md" | sed 's/.*](\([^ )]*\).*/\1/' |
  while read -r link; do realpath -m --relative-to="$src" "$src/$link"; done | sort)
stamp=$work/stamp
touch "$stamp"
(cd "$project" && FAIL=none PATH="$bin:$PATH" tools/picture) >"$work/out" 2>&1
written=$(cd "$project" && find . -path ./build -prune -o -type f -newer "$stamp" -print |
  sed 's|^\./||' | sort)
expect "tools/picture writes the picture the README shows (${shown:-none}), and only it" \
  [ "$written" = "${shown:-no picture}" ]
[ "$written" = "$shown" ] || echo "  have: ${written:-nothing}"

# A promise of processors 2 and 3: tools/build asks about the lowest, 2, and
# names it where the machine refuses it.
sed -i 's/= [0-9A-Fa-fx]*;$/= 0xC;/' "$project/tests/harness/promise.h"
: >"$work/taskset"
(cd "$project" && FAIL=taskset PATH="$bin:$PATH" tools/build) >"$work/out" 2>&1
expect "tools/build asks whether processor 2 is allowed" grep -qx -- '-c 2 true' "$work/taskset"
expect "and says the machine refuses processor 2" \
  grep -q '^note: this machine does not let processes run on processor 2;' "$work/out"
summary "the tools' failing steps"
