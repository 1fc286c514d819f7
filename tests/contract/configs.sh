#!/usr/bin/env bash
# Every standard configuration builds the DLL and its zip with the flag sets
# Visual Studio gets, shown on clang-cl: one multi-configuration tree, as the
# Visual Studio generator makes. clang-cl ignores /RTC1 silently, so a build
# that succeeds proves nothing: the compile and link commands are read too
# (flags.sh).
# A 64-bit configure must stop with the one line that says why.
#   configs.sh <source> <clang-cl toolchain file> <work dir> <project version>
set -uo pipefail
src=$1 toolchain=$2 work=$3 version=$4
checker=$src/tests/contract/check_dll.py
# shellcheck source=tests/checks.sh
source "$src/tests/checks.sh"

rm -rf "$work"
tree=$work/tree
configs=(Debug Release RelWithDebInfo MinSizeRel)
if ! cmake -S "$src" -B "$tree" -G "Ninja Multi-Config" --toolchain "$toolchain" \
  -DCMAKE_CONFIGURATION_TYPES="$(IFS=';'; echo "${configs[*]}")" -DBUILD_TESTING=OFF \
  --log-level=WARNING >"$work.log" 2>&1; then
  cat "$work.log"
  echo "FAIL the multi-configuration tree does not configure"
  exit 1
fi

for config in "${configs[@]}"; do
  echo "== $config"
  # The flag sets, read from the commands; the C runtime kept out by name too.
  "$src/tests/contract/flags.sh" msvc "$config" "$tree" "build-$config.ninja" | tee "$work.log"
  failures=$((failures + $(grep -c '^FAIL' "$work.log")))

  if ! cmake --build "$tree" --config "$config" >"$work.log" 2>&1; then
    cat "$work.log"
    fail "$config: does not build"
    continue
  fi
  dll=$tree/$config/Merrowdyne.dll
  zip=$tree/package/$config/Merrowdyne-$version.zip
  if [ -f "$zip" ] && [ "$(cmake -E tar tf "$zip" | grep -v '/$')" = SKSE/Plugins/Merrowdyne.dll ]; then
    pass "$config: $(basename "$zip") holds SKSE/Plugins/Merrowdyne.dll"
  else
    fail "$config: no zip of the plugin at $zip"
  fi
  if python3 "$checker" --basic "$dll" >"$work.log"; then pass "$config: a 32-bit DLL, two exports, three imports, ASLR, DEP, SEH"; else
    cat "$work.log"; fail "$config: the DLL itself"; fi
  case $config in
    Debug | RelWithDebInfo) expect "$config: Merrowdyne.pdb" [ -s "$tree/$config/Merrowdyne.pdb" ] ;;
    *) expect "$config: no PDB" [ ! -e "$tree/$config/Merrowdyne.pdb" ] ;;
  esac
done

echo "== 64-bit"
cat >"$work/x64.cmake" <<EOF
include($toolchain)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
EOF
out=$(cmake -S "$src" -B "$work/x64" -G Ninja --toolchain "$work/x64.cmake" -DBUILD_TESTING=OFF 2>&1)
rc=$?
line="Merrowdyne.dll is a 32-bit (Win32) DLL for the 32-bit game; configure for Win32: the vs2022 or vs2026 preset, or -A Win32 with the Visual Studio generator"
if [ $rc -ne 0 ] && grep -qF "$line" <<<"$(tr -s ' \n' ' ' <<<"$out")"; then
  pass "a 64-bit configure stops: $line"
else
  echo "$out" | tail -n 15
  fail "a 64-bit configure (exit $rc) does not stop with the line"
fi

rm -rf "$work" "$work.log"
summary "the configurations"
