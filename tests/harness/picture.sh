#!/usr/bin/env bash
# Runs the demo's one load on a player's eight processors and draws the masks
# the game saw (picture.py); fails when the committed picture is not that
# drawing, so a changed plugin or a picture edited by hand is seen.
#   picture.sh [--write] <picture.svg> <game folder> <release zip> <stand_in_host.dll> <game.exe>
# --write: writes the drawing to <picture.svg> instead (tools/picture). The
# check draws with --write too, into a file of its own, so that what
# tools/picture writes is what the check compares.
set -euo pipefail
here=$(dirname "$0")
write=0
if [ "${1:-}" = --write ]; then write=1; shift; fi
[ $# -eq 5 ] || { echo "usage: $0 [--write] <svg> <folder> <zip> <host dll> <game>" >&2; exit 2; }
svg=$1
shift

if [ $write -eq 0 ]; then
  drawn=$(mktemp)
  trap 'rm -f "$drawn"' EXIT
  # A skip (77) or a failed run is this check's too.
  "$0" --write "$drawn" "$@" || exit
  if ! cmp -s "$drawn" "$svg"; then
    echo "FAIL: $svg is not the picture of this run; tools/picture draws it again:"
    diff -u "$svg" "$drawn" || true
    exit 1
  fi
  echo "ok: $svg is the picture of this run"
  exit 0
fi

# The player's processors, as taskset names them.
player=0-7
allowed=$(taskset -c "$player" sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status) || true
if [ "$allowed" != "$player" ]; then
  echo "skip: the picture is of processors $player, and this machine lets a process run on" \
    "${allowed:-none of them} only"
  exit 77
fi

record=$(mktemp)
drawing=$(mktemp)
trap 'rm -f "$record" "$drawing"' EXIT
if ! taskset -c "$player" "$here/said_ok.sh" "$here/run_game.sh" "$@" demo >"$record"; then
  cat "$record"
  exit 1
fi
# Drawn whole before the picture is replaced.
python3 "$here/picture.py" <"$record" >"$drawing"
cat "$drawing" >"$svg"
echo "drew $svg"
