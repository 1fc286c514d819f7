#!/usr/bin/env bash
# Runs the README's first command, tools/build, as a player with a processor
# set of their own, and checks what it promises: it succeeds, the demo shows
# the player's mask, 0x1 while the game loads and the same mask after, and
# every path it prints exists.
#   tests/contract/build_command.sh
set -uo pipefail
cd "$(dirname "$0")/../.."

# The player's set: the highest processor this process may use, and the
# lowest one other than 0, so neither "all" nor 0x1 can pass for it.
cpus=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c }')
chosen=$( (grep -vx 0 <<<"$cpus" | head -n 1; tail -n 1 <<<"$cpus") | sort -un)
[ -n "$chosen" ] || chosen=0
mask=0
for c in $chosen; do mask=$((mask | (1 << c))); done
want=$(printf '0x%X' "$mask")
echo "tools/build as a player on CPUs $(tr '\n' ' ' <<<"$chosen")(mask $want)"

out=$(taskset -c "$(tr '\n' ',' <<<"$chosen" | sed 's/,$//')" tools/build 2>&1)
rc=$?
echo "$out"
echo

failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
pass() { echo "ok   $1"; }
value() { tr -d '\r' <<<"$out" | sed -n "s/^$1 *\(0x[0-9A-Fa-f]*\)$/\1/p" | head -n 1; }

[ $rc -eq 0 ] && pass "tools/build exits 0" || fail "tools/build exits $rc"
own=$(value "the game's own processor set (what the player has):")
during=$(value "affinity while the game loads:")
after=$(value "affinity after the load:")
[ "$own" = "$want" ] && pass "the demo shows the player's mask $want" ||
  fail "the demo shows the player's mask as '$own', want $want"
[ "$during" = 0x1 ] && pass "0x1 while the game loads" || fail "'$during' while the game loads, want 0x1"
[ -n "$after" ] && [ "$after" = "$own" ] && pass "the player's mask after the load" ||
  fail "'$after' after the load, want $own"

# Paths: absolute Unix ones, and the game folder's as Wine shows them (Z:\...).
paths=$( (grep -oE '(^|[ :])/[^ ]+' <<<"$out" | sed 's/^[ :]//'
  tr -d '\r' <<<"$out" | grep -oE 'Z:\\[^ ()]+' | sed 's/^Z://; s/\\\\*/\//g') | sort -u)
[ -n "$paths" ] || fail "tools/build printed no paths"
for p in $paths; do
  [ -e "$p" ] && pass "exists: $p" || fail "printed, but missing: $p"
done

if [ $failures -ne 0 ]; then
  echo "FAILED: $failures of the checks of tools/build"
  exit 1
fi
