#!/usr/bin/env bash
# Runs the README's first command, tools/build, as players would, and checks
# what it shows against what happened: it succeeds; the masks it prints are
# the player's own (the set taskset gave the command) and, while the game
# loads, the load mask the tests promise (tests/harness/promise.h), the
# player's again after the load, and no other; every path it prints exists;
# no stray line of Wine's shows, and no Wine server is left behind. On this
# machine and on one that refuses the promised processor: there, what cannot
# run is skipped, saying why.
#   tests/docs/build_command.sh
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
source tests/checks.sh

# The promised mask, and the processor it narrows a load to.
promise=$(tests/harness/promise.sh) || { echo "FAIL no promised load mask"; exit 1; }
read -r promised promised_cpu <<<"$promise"

# A player's own set: the highest processor this process may use and the
# lowest one other than the promised one, so neither "all" nor the promised
# mask can pass for it.
cpus=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }')
own=$( (grep -vx "$promised_cpu" <<<"$cpus" | head -n 1; tail -n 1 <<<"$cpus") | sort -un | paste -sd,)
[ -n "$own" ] || own=$promised_cpu

# A machine that refuses the promised processor, as a container confined to
# others does: a stand-in taskset, first on the PATH of the check and of
# tools/build, that refuses it and passes everything else to the real one.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
refusing=$work/refusing
mkdir "$refusing"
# shellcheck disable=SC2016 # the stand-in's own shell code
printf '#!/bin/sh
[ "$1 $2" = "-c %s" ] && exit 1
exec %s "$@"
' "$promised_cpu" "$(command -v taskset)" >"$refusing/taskset"
chmod +x "$refusing/taskset"

absolute_file() { [ "${1:0:1}" = / ] && [ -f "$1" ]; }

# inside <path> <folder>...: the path lies in one of the folders.
inside() {
  local p=$1 f
  shift
  for f; do [[ $p == "$f"?* ]] && return 0; done
  return 1
}

# A live Wine server of the shared prefix, from the process table itself: it
# works in a folder named after the prefix's device and inode (an ended one,
# not yet reaped, has no folder). Its names as Debian installs it, in Debian
# 12 (Wine 8) and 13 (Wine 10) alike: /usr/lib/wine/wineserver, a script that
# runs wineserver32 (wine32) or wineserver64 (wine64), and the upstream name.
wine_server_running() {
  local server proc dev ino
  read -r dev ino < <(stat -c '%d %i' build/wineprefix 2>/dev/null) || return 1
  server=$(printf 'server-%x-%x' "$dev" "$ino")
  for proc in /proc/[0-9]*; do
    case $(cat "$proc/comm" 2>/dev/null) in
      wineserver | wineserver32 | wineserver64) ;;
      *) continue ;;
    esac
    [[ $(readlink "$proc/cwd" 2>/dev/null) == */"$server" ]] && return 0
  done
  return 1
}

# player <cpus> <machine's PATH> <refuses>: tools/build run on those
# processors, on a machine that does or does not refuse the promised
# processor, and its output checked.
player() {
  local chosen=$1 path=$2 refuses=$3 mask=0 c out rc want
  for c in ${chosen//,/ }; do mask=$((mask | (1 << c))); done
  want=$(printf '0x%X' "$mask")
  echo "== tools/build as a player on CPUs $chosen (mask $want)$( [ "$refuses" = 0 ] || echo ", on a machine that refuses processor $promised_cpu")"
  # As in a container or an su shell: no runtime folder of the user's.
  # Into a file, not a pipe: a Wine server left behind would hold a pipe open
  # until it ends, and so hide itself.
  env -u XDG_RUNTIME_DIR PATH="$path" taskset -c "$chosen" tools/build >"$work/out" 2>&1
  rc=$?
  out=$(<"$work/out")
  echo "$out"
  echo
  out=$(tr -d '\r' <<<"$out")

  expect "tools/build exits 0 (it exits $rc)" [ $rc -eq 0 ]
  # The measured masks are the lines that end in one: the player's first,
  # then the load's, then the player's again after it.
  local measured mentioned
  measured=$(sed -n 's/^[^:]*: \(0x[0-9A-Fa-f]*\)$/\1/p' <<<"$out" | paste -sd' ')
  expect "the masks shown are the player's ($want), the promised $promised while the game loads, then the player's ('$measured')" \
    [ "$measured" = "$want $promised $want" ]
  # What the demo says about the masks names no other.
  mentioned=$(grep -oE '\b0x[0-9A-Fa-f]+\b' <<<"$out" | sort -u | paste -sd' ')
  expect "every mask it names is the player's or the promised one ($mentioned)" \
    [ -z "$(grep -vxF -e "$want" -e "$promised" <<<"${mentioned// /$'\n'}")" ]
  if grep -q XDG_RUNTIME_DIR <<<"$out"; then fail "Wine complains: $(grep XDG_RUNTIME_DIR <<<"$out")"
  else pass "no complaint of Wine's"; fi

  # Paths: absolute Unix ones, and the game folder's as Wine shows them (Z:\...).
  # Each exists, but for the files the host only names in the game folder it
  # ran in (its ini, a co-save): the test game has neither.
  local paths p folders=()
  paths=$( (grep -oE '(^|[ :])/[^ ]+' <<<"$out" | sed 's/^[ :]//'
    grep -oE 'Z:\\[^ ()]+' <<<"$out" | sed 's/^Z://; s/\\\\*/\//g') | sort -u)
  [ -n "$paths" ] || fail "tools/build printed no paths"
  for p in $paths; do
    if [ "${#p}" -gt 1 ] && [ "${p: -1}" = / ] && [ -d "$p" ]; then folders+=("$p"); fi
  done
  for p in $paths; do
    if [ -e "$p" ]; then pass "printed, and exists: $p"
    elif inside "$p" ${folders[@]+"${folders[@]}"}; then pass "named by the host in its game folder: $p"
    else fail "printed, and does not exist: $p"; fi
  done
  local package
  package=$(sed -n 's/^package: *//p' <<<"$out")
  expect "the package line names an absolute path that exists ($package)" absolute_file "$package"
  local note=0
  grep -q '^note: ' <<<"$out" && note=1
  expect "a note shows only where the machine refuses processor $promised_cpu" [ $note = "$refuses" ]

  # The shared prefix's Wine server ends with the command, not seconds later.
  if wine_server_running; then fail "a Wine server is left running"; else
    pass "no Wine server left running"; fi
}

# Each machine: this one, and one that refuses the promised processor. What
# the check asks of the machine goes through the same PATH as tools/build.
refused=no
for machine in this refusing; do
  path=$PATH where="this machine"
  [ $machine = this ] || path=$refusing:$PATH where="the machine that refuses processor $promised_cpu"
  refuses=0
  PATH=$path taskset -c "$promised_cpu" true 2>/dev/null || refuses=1
  [ "$refuses" = 0 ] || refused=yes
  if [ "$refuses" = 1 ] && [ "$own" = "$promised_cpu" ]; then
    echo "skip: the player on CPUs $own: $where refuses it, and the player has no other"
  else
    player "$own" "$path" $refuses
  fi
  # A player who already keeps the game on the promised processor alone,
  # where the machine allows it.
  if [ "$refuses" = 0 ]; then
    player "$promised_cpu" "$path" $refuses
  else
    echo "skip: the player on processor $promised_cpu alone: $where does not let a process run there"
  fi
done
# The refusing machine's stand-in must refuse, or its run is this machine's again.
expect "the command ran where processor $promised_cpu is refused" [ "$refused" = yes ]

# A Wine server of the shared prefix left running is seen, by the names it has.
# wineserver -p10 starts none, and exits 2, while another server still holds
# the prefix's lock (the last run's, ending, or one a late client of it
# started): it is asked again until a server is seen, for up to ten seconds.
server_started() {
  local tries=0
  while [ $tries -lt 100 ]; do
    env WINEPREFIX="$PWD/build/wineprefix" wineserver -p10 2>/dev/null
    wine_server_running && return 0
    sleep 0.1
    tries=$((tries + 1))
  done
  return 1
}
expect "a Wine server left running is seen" server_started
tests/harness/run_game.sh --stop

summary tools/build
