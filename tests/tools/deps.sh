#!/usr/bin/env bash
# tools/deps on a machine that has none of the packages: stand-ins for
# dpkg-query, dpkg and apt-get report nothing installed and record what they
# are asked. For each command, the packages it asks for and how: the i386
# architecture added first, then one non-interactive install of exactly its set.
#   tests/tools/deps.sh <source>
set -uo pipefail
src=$1
# shellcheck source=tests/checks.sh
source "$src/tests/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$work/bin record=$work/record
mkdir -p "$bin" "$work/project/tools"
cp "$src"/tools/{deps,build,test,bench} "$work/project/tools/"
# The next step after the packages stops the command: only they are looked at.
printf '#!/bin/sh\nexit 1\n' >"$work/project/tools/preset"
printf '#!/bin/sh\necho "dpkg-query $*" >>"%s"\nexit 1\n' "$record" >"$bin/dpkg-query"
printf '#!/bin/sh\necho "dpkg $*" >>"%s"\nexit 0\n' "$record" >"$bin/dpkg"
printf '#!/bin/sh\necho 0\n' >"$bin/id"
# apt-get as it answers: --assume-no prints the plan and says no.
cat >"$bin/apt-get" <<EOF2
#!/bin/sh
echo "apt-get \$*" >>"$record"
case " \$* " in
  *" --assume-no "*)
    echo "The following NEW packages will be installed:"
    echo "  cmake wine32:i386"
    echo "0 upgraded, 2 newly installed, 0 to remove and 0 not upgraded."
    echo "Need to get 1,024 kB of archives."
    echo "After this operation, 4,096 kB of additional disk space will be used."
    exit 1 ;;
esac
exit 0
EOF2
chmod +x "$bin"/* "$work/project/tools/preset"

build="cmake ninja-build g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386"
tests="$build g++ libgtest-dev clang lld llvm clang-tidy clang-format cppcheck shellcheck python3 python3-yaml"
bench="$build clang lld llvm python3"
# command | the set it must ask for
rows=(
  "tools/deps build|$build"
  "tools/deps test|$tests"
  "tools/deps bench|$bench"
  "tools/build|$build"
  "tools/test|$tests"
  "tools/bench|$bench"
)
# The i386 architecture is added, and before the package lists are fetched.
i386_first() {
  local added update
  added=$(grep -nE '^dpkg --add-architecture i386$' "$record" | cut -d: -f1)
  update=$(grep -nE '^apt-get .* update$' "$record" | cut -d: -f1)
  [ -n "$added" ] && [ -n "$update" ] && [ "$added" -lt "$update" ]
}

for row in "${rows[@]}"; do
  command=${row%%|*} want=${row#*|}
  : >"$record"
  # shellcheck disable=SC2086 # the command and its argument
  (cd "$work/project" && PATH="$bin:$PATH" $command) >"$work/out" 2>&1
  installs=$(grep -E '^apt-get .* install ' "$record" | grep -v -- '--assume-no')
  echo "== $command"
  expect "$command: one install" [ "$(grep -c . <<<"$installs")" = 1 ]
  expect "$command: without questions (-y)" grep -qE ' -y( |$)' <<<"$installs"
  expect "$command: without recommended packages" grep -q -- ' --no-install-recommends ' <<<"$installs"
  asked=$(tr ' ' '\n' <<<"${installs##* --no-install-recommends }" | sort | paste -sd' ')
  expect "$command: exactly its set (asked: $asked)" \
    [ "$asked" = "$(tr ' ' '\n' <<<"$want" | sort | paste -sd' ')" ]
  expect "$command: adds the i386 architecture before apt-get update" i386_first

done
summary "the package installer"
