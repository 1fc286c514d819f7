#!/usr/bin/env bash
# Runs the README's first command, tools/build, as players would, and checks
# what it promises: it succeeds, the demo shows the player's mask, what it says
# the plugin does is what the plugin did (0x1 while the game loads and the
# player's mask after, or the mask left as it is when it already is 0x1),
# every path it prints exists, and no stray line of Wine's shows.
#   tests/contract/build_command.sh
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/checks.sh

# A player's own set: the highest processor this process may use and the
# lowest one other than 0, so neither "all" nor 0x1 can pass for it.
cpus=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }')
own=$( (grep -vx 0 <<<"$cpus" | head -n 1; tail -n 1 <<<"$cpus") | sort -un | paste -sd,)
[ -n "$own" ] || own=0

# player <cpus>: tools/build run on those processors, and its output checked.
player() {
  local chosen=$1 mask=0 c out rc want words
  for c in ${chosen//,/ }; do mask=$((mask | (1 << c))); done
  want=$(printf '0x%X' "$mask")
  echo "== tools/build as a player on CPUs $chosen (mask $want)"
  # As in a container or an su shell: no runtime folder of the user's.
  out=$(env -u XDG_RUNTIME_DIR taskset -c "$chosen" tools/build 2>&1)
  rc=$?
  echo "$out"
  echo
  out=$(tr -d '\r' <<<"$out")
  value() { sed -n "s/^$1 *\(0x[0-9A-Fa-f]*\)$/\1/p" <<<"$out" | head -n 1; }

  expect "tools/build exits 0 (it exits $rc)" [ $rc -eq 0 ]
  local shown during after
  shown=$(value "the game's own processor set (what the player has):")
  during=$(value "affinity while the game loads:")
  after=$(value "affinity after the load:")
  expect "the demo shows the player's mask $want ('$shown')" [ "$shown" = "$want" ]
  if [ "$want" = 0x1 ]; then
    words="it already is 0x1, processor 0 alone: the plugin leaves it as it is"
  else
    words="the plugin narrows it to 0x1 for the load and gives $want back"
  fi
  expect "it says: $words" grep -qxF "$words" <<<"$out"
  expect "and nothing else of what the plugin does" [ "$(grep -c 'the plugin ' <<<"$out")" = 1 ]
  expect "0x1 while the game loads ('$during')" [ "$during" = 0x1 ]
  expect "the player's mask after the load ('$after')" [ "$after" = "$want" ]
  if grep -q XDG_RUNTIME_DIR <<<"$out"; then fail "Wine complains: $(grep XDG_RUNTIME_DIR <<<"$out")"
  else pass "no complaint of Wine's"; fi

  # Paths: absolute Unix ones, and the game folder's as Wine shows them (Z:\...).
  # Not the co-save that SKSE's log names: the test game has no saves.
  local paths p
  paths=$( (grep -v '^full save path: ' <<<"$out" | grep -oE '(^|[ :])/[^ ]+' | sed 's/^[ :]//'
    grep -v '^full save path: ' <<<"$out" | grep -oE 'Z:\\[^ ()]+' |
      sed 's/^Z://; s/\\\\*/\//g') | sort -u)
  [ -n "$paths" ] || fail "tools/build printed no paths"
  for p in $paths; do
    expect "printed, and exists: $p" [ -e "$p" ]
  done
}

player "$own"
# A player who already keeps the game on processor 0, where the machine allows it.
if taskset -c 0 true 2>/dev/null; then
  player 0
else
  echo "skip: the player on processor 0 alone; this machine does not let a process run there"
fi

summary tools/build
