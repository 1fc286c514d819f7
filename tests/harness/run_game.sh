#!/usr/bin/env bash
# Makes a game folder afresh and runs a program of ours in it under Wine: the
# program and the stand-in host beside it, and the release zip unpacked as its
# Data folder, as a player or a mod manager installs it.
#
#   run_game.sh [options] <game folder> <release zip> <stand_in_host.dll> <program.exe> [args...]
#   run_game.sh --stop      ends the Wine server of the shared prefix
#
# --moves: the program moves the process between processors. A machine that
# will not let a process run on the load's processor (promise.h; a container
# confined to other processors) cannot show that; the run is skipped (exit 77)
# with the reason.
# --plugin <dll>: one more DLL in Data/SKSE/Plugins, as other mods bring them.
# --copy <name>: the release's Merrowdyne.dll once more, under another name,
# as a second install can leave it.
# --folder <name>: a folder in Data/SKSE/Plugins, named as a DLL would be.
# --no-ours: the release's Merrowdyne.dll taken out again, for a folder of
# other plugins only.
#
# All runs share one Wine prefix, build/wineprefix, made once and made anew
# when it is missing or broken.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine 10 complains on every run when there is no runtime folder of the
# user's (a container, a chroot, an su shell): give it a private one.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ] || [ ! -O "$XDG_RUNTIME_DIR" ]; then
  export XDG_RUNTIME_DIR=$root/build/xdg-runtime
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 0700 "$XDG_RUNTIME_DIR"
fi

if [ "${1:-}" = --stop ]; then
  if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
  exit 0
fi

moves=0 ours=1 plugins=() copies=() folders=()
while [ $# -ge 2 ]; do
  case $1 in
    --moves) moves=1; shift ;;
    --no-ours) ours=0; shift ;;
    --plugin) plugins+=("$(realpath "$2")"); shift 2 ;;
    --copy) copies+=("$2"); shift 2 ;;
    --folder) folders+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 4 ] || { echo "usage: $0 [--moves] [--no-ours] [--plugin <dll>] [--copy <name>] [--folder <name>] <folder> <zip> <host dll> <program> [args...]" >&2; exit 2; }
folder=$1 zip=$(realpath "$2") host=$3 program=$4
shift 4

# The load's processor: the lowest set bit of the promised load mask.
promise=$("$root/tests/harness/promise.sh") || exit 2
cpu=${promise#* }
if [ $moves -eq 1 ] && ! taskset -c "$cpu" true 2>/dev/null; then
  echo "skip: this machine does not let a process run on processor $cpu" \
    "(it may use CPUs $(taskset -pc $$ | sed 's/.*: //') only), so a load cannot be narrowed to it"
  exit 77
fi

rm -rf "$folder"
mkdir -p "$folder/Data"
cp "$host" "$program" "$folder/"
(cd "$folder/Data" && cmake -E tar xf "$zip")
installed=$folder/Data/SKSE/Plugins
for p in ${plugins[@]+"${plugins[@]}"}; do cp "$p" "$installed/"; done
for c in ${copies[@]+"${copies[@]}"}; do cp "$installed/Merrowdyne.dll" "$installed/$c"; done
for d in ${folders[@]+"${folders[@]}"}; do mkdir "$installed/$d"; done
if [ $ours -eq 0 ]; then rm "$installed/Merrowdyne.dll"; fi

# Made under a lock, as tests run side by side; wineboot must not inherit the
# lock, or the Wine server it starts would hold it.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
ready=$WINEPREFIX/.ready
if [ ! -f "$ready" ] || [ ! -f "$WINEPREFIX/system.reg" ] ||
  [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
  rm -rf "$WINEPREFIX"
  echo "making the Wine prefix $WINEPREFIX (once, about ten seconds)" >&2
  # Ready once the server has gone and written the registry out.
  if ! { wineboot -i && wineserver -w; } >"$WINEPREFIX.log" 2>&1 9>&-; then
    echo "wineboot failed; see $WINEPREFIX.log" >&2
    exit 1
  fi
  wine --version >"$ready"
fi
exec 9>&-

exec wine "$folder/$(basename "$program")" "$@"
