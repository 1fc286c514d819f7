#!/usr/bin/env bash
# Runs the demo's one load on a player's eight processors and draws the masks
# the game saw (picture.py); fails when the committed picture is not that
# drawing, so a changed plugin or a picture edited by hand is seen.
#   picture.sh [--write] <picture.svg> <game folder> <release zip> <stand_in_host.dll> <game.exe>
# --write: writes the drawing to <picture.svg> instead (tools/picture).
set -euo pipefail
here=$(dirname "$0")
write=0
if [ "${1:-}" = --write ]; then write=1; shift; fi
[ $# -eq 5 ] || { echo "usage: $0 [--write] <svg> <folder> <zip> <host dll> <game>" >&2; exit 2; }
svg=$1
shift
# The player's processors, as taskset names them.
player=0-7
allowed=$(taskset -c "$player" sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status) || true
if [ "$allowed" != "$player" ]; then
  echo "skip: the picture is of processors $player, and this machine lets a process run on" \
    "${allowed:-none of them} only"
  exit 77
fi

record=$(mktemp)
drawn=$(mktemp)
trap 'rm -f "$record" "$drawn"' EXIT
if ! taskset -c "$player" "$here/said_ok.sh" "$here/run_game.sh" "$@" demo >"$record"; then
  cat "$record"
  exit 1
fi
python3 "$here/picture.py" <"$record" >"$drawn"
if [ $write -eq 1 ]; then
  cat "$drawn" >"$svg"
  echo "drew $svg"
elif ! cmp -s "$drawn" "$svg"; then
  echo "FAIL: $svg is not the picture of this run; tools/picture draws it again:"
  diff -u "$svg" "$drawn" || true
  exit 1
else
  echo "ok: $svg is the picture of this run"
fi
