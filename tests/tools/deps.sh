#!/usr/bin/env bash
# shellcheck disable=SC2016 # the stand-ins are shell code of their own, quoted
# tools/deps against stand-ins for dpkg-query, dpkg, apt-get, id and sudo that
# record what they are asked. The sets are tools/deps' own, learnt by running
# it on a machine with nothing installed; then how they relate: each tool asks
# for its own mode's set, the build set is within the others, only what is
# missing is installed (any dpkg state but "install ok installed" is missing),
# nothing is asked when nothing is, and apt runs non-interactive, its plan
# read in the C locale, as root and through sudo.
#   tests/tools/deps.sh <source>
set -uo pipefail
src=$1
# shellcheck source=tests/checks.sh
source "$src/tests/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin project=$work/project
record=$work/record states=$work/states
mkdir -p "$bin" "$project/tools"
cp "$src"/tools/{deps,build,test,bench} "$project/tools/"
# The next step after the packages stops a command: only they are looked at.
stand_in "$project/tools/preset" 'exit 1'
# Each call, as "<tool>|<as root through sudo>|<frontend>|<locale>|<arguments>".
log_call="echo \"\$(basename \"\$0\")|\${SUDO_USER:+sudo}|\${DEBIAN_FRONTEND:-}|\${LC_ALL:-}|\$*\" >>'$record'"
# dpkg-query -W -f=... <package>: the state $states gives it, else unknown.
stand_in "$bin/dpkg-query" "$log_call"'
for p; do :; done
state=$(sed -n "s/^$p|//p" "'"$states"'")
[ -n "$state" ] || { echo "dpkg-query: no packages found matching $p" >&2; exit 1; }
printf %s "$state"'
stand_in "$bin/dpkg" "$log_call"
# apt-get as it answers: --assume-no prints the plan and says no, in English
# only in the C locale.
stand_in "$bin/apt-get" "$log_call"'
case " $* " in
  *" --assume-no "*)
    if [ "${LC_ALL:-}" = C ]; then
      echo "The following NEW packages will be installed:"
      echo "  cmake wine32:i386"
      echo "0 upgraded, 2 newly installed, 0 to remove and 0 not upgraded."
    else
      echo "Die folgenden NEUEN Pakete werden installiert:"
      echo "  cmake wine32:i386"
      echo "0 aktualisiert, 2 neu installiert, 0 zu entfernen und 0 nicht aktualisiert."
    fi
    exit 1 ;;
esac'
stand_in "$bin/id" 'echo "$USER_ID"'
# sudo as Debian's sudoers has it, env_reset: the command gets root's own
# variables, the PATH of secure_path (the stand-ins first), the few sudo keeps
# (the locale and the terminal's, unless they hold a % or /; the display's)
# and those named on its command line; nothing else, so a DEBIAN_FRONTEND set
# before sudo is gone.
stand_in "$bin/sudo" "$log_call"'
[ "$1" = -v ] && exit 0
command=$*
for name in $(env | sed -n "s/^\(COLORTERM\|LANG\|LANGUAGE\|LC_[A-Z]*\|LINGUAS\|TERM\|TZ\)=.*/\1/p"); do
  value=$(printenv "$name") || continue
  case $value in *%* | */*) ;; *) set -- "$name=$value" "$@" ;; esac
done
for name in COLORS DISPLAY HOSTNAME KRB5CCNAME LS_COLORS PS1 PS2 XAUTHORITY XAUTHORIZATION XDG_CURRENT_DESKTOP; do
  value=$(printenv "$name") && set -- "$name=$value" "$@"
done
exec env -i PATH="'"$bin"':/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
  HOME=/root LOGNAME=root USER=root SHELL=/bin/bash MAIL=/var/mail/root \
  SUDO_USER=player SUDO_UID=1000 SUDO_GID=1000 SUDO_COMMAND="$command" "$@"'

# run <user id> <command...>: the command in the project, its calls recorded.
run() {
  local user=$1
  shift
  : >"$record"
  (cd "$project" && USER_ID=$user PATH="$bin:$PATH" "$@") >"$work/out" 2>&1
}
# installs: the packages of the one install apt-get was asked for, sorted.
installs() {
  grep '^apt-get|' "$record" | cut -d'|' -f5 | grep -v -- '--assume-no' | grep ' install ' |
    sed 's/.* --no-install-recommends //' | tr ' ' '\n' | sort
}
nothing_installed() { : >"$states"; }
words() { paste -sd' ' <<<"$1"; }
# none_but <word> <lines>: there are lines, and every one is the word.
none_but() { [ -n "$2" ] && ! grep -qvx -- "$1" <<<"$2"; }
not_none_but() { ! none_but "$@"; }
# changes: the recorded apt-get and dpkg calls that change the system.
changes() { grep -E '^(apt-get|dpkg)\|' "$record" | grep -v -- '--print-foreign-architectures'; }

echo "== the sets of tools/deps, on a machine with nothing installed"
nothing_installed
declare -A set
for mode in build test bench; do
  run 0 tools/deps "$mode"
  set[$mode]=$(installs)
  expect "tools/deps $mode asks for packages (${set[$mode]//$'\n'/ })" [ -n "${set[$mode]}" ]
  expect "tools/deps $mode: one install, without questions or recommended packages" \
    [ "$(grep '^apt-get|' "$record" | grep -c ' install -y --no-install-recommends ')" = 1 ]
done
within() { [ -z "$(comm -23 <(echo "$1") <(echo "$2"))" ]; }
expect "the build set is within the test set" within "${set[build]}" "${set[test]}"
expect "the build set is within the bench set" within "${set[build]}" "${set[bench]}"

echo "== the test set holds what the test scripts import"
# "<module> <a file that imports it> <the file Debian's Python loads it from,
# or ->": each module the Python of tests/, .ci/, tools/ and bench/ imports
# (its files and the Python in its shell scripts), but the standard library's
# and the project's own.
imports=$(/usr/bin/python3 - "$src" <<'EOF'
import importlib.util
import os
import re
import sys

IMPORT = re.compile(r"""(?:^[ \t]*|-c\s+['"]|;\s*)"""
                    r"(?:import\s+(\w+(?:[\w.]*\s*,\s*\w+)*)|from\s+(\w+)\S*\s+import\b)", re.M)
src = sys.argv[1]
own, imported = set(), {}
for top in ("tests", ".ci", "tools", "bench"):
    for folder, dirs, files in os.walk(os.path.join(src, top)):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        own.update(dirs)
        own.update(f[:-3] for f in files if f.endswith(".py"))
        for f in sorted(files):
            if f.endswith((".cpp", ".h", ".md", ".json", ".txt")):
                continue
            path = os.path.join(folder, f)
            with open(path, errors="replace") as text:
                for m in IMPORT.finditer(text.read()):
                    for name in re.split(r"\s*,\s*", m.group(1)) if m.group(1) else [m.group(2)]:
                        imported.setdefault(name.split(".")[0], os.path.relpath(path, src))
for name in sorted(set(imported) - set(sys.stdlib_module_names) - own):
    found = importlib.util.find_spec(name)
    print(name, imported[name], found.origin if found and found.origin else "-")
EOF
)
modules=$(cut -d' ' -f1 <<<"$imports" | paste -sd' ')
expect "the test scripts import modules beyond the standard library ($modules)" [ -n "$imports" ]
while read -r module file origin; do
  [ -n "$module" ] || continue
  package=
  [ "$origin" = - ] || package=$(dpkg -S "$origin" 2>/dev/null | sed -n '1s/:.*//p')
  expect "$module, imported by $file, is of a package tools/deps test installs (${package:-none})" \
    grep -qx -- "${package:-none}" <<<"${set[test]}"
done <<<"$imports"

echo "== each tool asks for its own mode's set"
for mode in build test bench; do
  run 0 "tools/$mode"
  got=$(installs)
  expect "tools/$mode asks what tools/deps $mode asks (asked: $(words "$got"))" \
    [ "$got" = "${set[$mode]}" ]
done

echo "== the i386 architecture"
run 0 tools/deps build
added=$(grep -n '^dpkg|.*|--add-architecture i386$' "$record" | cut -d: -f1 | head -n 1)
update=$(grep -n '^apt-get|.* update$' "$record" | cut -d: -f1 | head -n 1)
before() { [ -n "$1" ] && [ -n "$2" ] && [ "$1" -lt "$2" ]; }
expect "it is added, before apt-get update" before "$added" "$update"

echo "== only what is missing"
# Every other package of the test set installed, the rest not known to dpkg.
: >"$states"
want=
i=0
while read -r p; do
  if [ $((i % 2)) = 0 ]; then echo "$p|install ok installed" >>"$states"; else want+="$p"$'\n'; fi
  i=$((i + 1))
done <<<"${set[test]}"
run 0 tools/deps test
expect "half the set installed: the other half is asked for ($(words "$(installs)"))" \
  [ "$(installs)" = "$(sort <<<"${want%$'\n'}")" ]

# One package in a dpkg state, the rest installed | whether that counts as installed
last=$(tail -n 1 <<<"${set[test]}")
rows=(
  "install ok installed|installed"
  "deinstall ok config-files|missing"
  "install ok half-installed|missing"
  "unknown ok not-installed|missing"
  "deinstall ok installed|missing"
  "|missing"
)
for row in "${rows[@]}"; do
  state=${row%|*} counts=${row#*|}
  sed '$d; s/$/|install ok installed/' <<<"${set[test]}" >"$states"
  [ -z "$state" ] || echo "$last|$state" >>"$states"
  run 0 tools/deps test
  rc=$?
  if [ "$counts" = installed ]; then
    expect "all in \"$state\": it succeeds (exit $rc)" [ $rc = 0 ]
    expect "all in \"$state\": nothing asked, no apt-get, no dpkg, no sudo" \
      none_but dpkg-query "$(cut -d'|' -f1 "$record")"
  else
    expect "$last in \"${state:-no state}\" counts as missing: it alone is asked for" \
      [ "$(installs)" = "$last" ]
  fi
done

echo "== non-interactive, the plan in the C locale, in a German user's shell"
nothing_installed
for user in 0 1000; do
  who=root
  [ "$user" = 0 ] || who="a user with sudo"
  run "$user" env LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 tools/deps build
  rc=$?
  expect "as $who: it succeeds (exit $rc)" [ $rc = 0 ]
  expect "as $who: it says what apt's plan brings" grep -q ' 2 new packages' "$work/out"
  calls=$(changes)
  expect "as $who: every apt-get and dpkg change runs non-interactive" \
    none_but noninteractive "$(cut -d'|' -f3 <<<"$calls")"
  expect "as $who: the plan is read with LC_ALL=C" \
    grep -q '^apt-get|[^|]*|[^|]*|C|.*--assume-no' <<<"$calls"
  if [ "$user" != 0 ]; then
    expect "as $who: each of them through sudo" none_but sudo "$(cut -d'|' -f2 <<<"$calls")"
  fi
done
# A variable set for apt before sudo rather than through env past it: sudo
# drops it, so a change runs with apt's questions on.
sed 's/^as_root=(env DEBIAN_FRONTEND=noninteractive)$/export DEBIAN_FRONTEND=noninteractive; as_root=(env)/' \
  "$src/tools/deps" >"$project/tools/deps"
if grep -q '^export DEBIAN_FRONTEND' "$project/tools/deps"; then
  run 1000 tools/deps build
  calls=$(changes)
  expect "DEBIAN_FRONTEND set before sudo: a change runs without it, as the check above finds" \
    not_none_but noninteractive "$(cut -d'|' -f3 <<<"$calls")"
else
  fail "tools/deps names apt's frontend as this case changes it: as_root=(env DEBIAN_FRONTEND=noninteractive)"
fi
summary "the package installer"
