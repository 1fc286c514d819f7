#!/usr/bin/env bash
# The clang-cl toolchain file with more than one LLVM release installed (an
# upgraded Debian keeps the old one): the newest clang-cl wins, and lld-link,
# llvm-rc, llvm-mt and llvm-dlltool come from that compiler's own folder. A
# fake release on PATH shows it, read fresh from the toolchain file each time.
#   tests/tools/toolchain.sh <toolchain file> <cmake>
set -uo pipefail
toolchain=$1 cmake=$2
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/../checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# release <folder> <name on PATH>: a fake LLVM release, its tools in <folder>/bin.
release() {
  mkdir -p "$1/bin" "$work/path-$2"
  for tool in clang lld-link llvm-rc llvm-mt llvm-dlltool; do
    printf '#!/bin/sh\nexit 1\n' >"$1/bin/$tool"
    chmod +x "$1/bin/$tool"
  done
  ln -s "$1/bin/clang" "$work/path-$2/$2"
}
release "$work/llvm-40" clang-cl-40
release "$work/llvm-old" clang-cl

cat >"$work/probe.cmake" <<EOF
include($toolchain)
foreach(tool CMAKE_CXX_COMPILER CMAKE_LINKER CMAKE_RC_COMPILER CMAKE_MT LLVM_DLLTOOL)
  file(REAL_PATH \${\${tool}} path)
  message(STATUS "\${tool}=\${path}")
endforeach()
EOF
# probe <PATH>: "<tool>=<real path>" lines.
probe() { PATH=$1 "$cmake" -P "$work/probe.cmake" 2>&1 | sed -n 's/^-- //p'; }
# one_folder <lines> <folder>: all five tools, every one in the folder.
one_folder() {
  local line
  [ "$(grep -c = <<<"$1")" = 5 ] || return 1
  while read -r line; do [ "$(dirname "${line#*=}")" = "$2" ] || return 1; done <<<"$1"
}

found=$(probe "$PATH")
echo "$found"
real=$(dirname "$(sed -n 's/^CMAKE_CXX_COMPILER=//p' <<<"$found")")
expect "the installed release's tools all come from its folder ($real)" one_folder "$found" "$real"

found=$(probe "$work/path-clang-cl-40:$PATH")
expect "a newer release on PATH wins, with all its tools" one_folder "$found" "$work/llvm-40/bin"

found=$(probe "$work/path-clang-cl:$PATH")
expect "a plain clang-cl first on PATH loses to a numbered release" one_folder "$found" "$real"
summary "the clang-cl toolchain"
