#!/usr/bin/env bash
# Runs a game scenario and passes it only when the game says so: exit 0 and
# "ok" as its last line. A crash must never pass, and under Wine the exit code
# alone does not show one: the crash debugger that ends the process may end it
# with code 0. A skip (77) must say "skip:".
#   said_ok.sh <command that runs the game...>
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" | tee "$out"
rc=${PIPESTATUS[0]}
last=$(tr -d '\r' <"$out" | grep -v '^[[:space:]]*$' | tail -n 1)
[ "$rc" -eq 77 ] && [[ $last == skip:* ]] && exit 77
if [ "$rc" -ne 0 ] || [ "$last" != ok ]; then
  echo "FAILED: the game ended with exit $rc and last line \"$last\"; a pass is exit 0 and \"ok\""
  exit 1
fi
