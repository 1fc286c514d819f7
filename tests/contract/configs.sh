#!/usr/bin/env bash
# Every standard configuration builds the DLL and its zip with the flag sets
# Visual Studio gets, shown on clang-cl: one multi-configuration tree, as the
# Visual Studio generator makes. clang-cl ignores /RTC1 silently, so a build
# that succeeds proves nothing: the compile and link commands are read too.
# A 64-bit configure must stop with the one line that says why.
#   configs.sh <source> <clang-cl toolchain file> <work dir>
set -uo pipefail
src=$1 toolchain=$2 work=$3
checker=$src/tests/contract/check_dll.py

failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
pass() { echo "ok   $1"; }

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
  commands=$(ninja -C "$tree" -f "build-$config.ninja" -t commands Merrowdyne)
  compiles=$(grep -E -- '(^| )-c ' <<<"$commands")
  link=$(grep -E 'lld-link' <<<"$commands")
  [ -n "$compiles" ] && [ -n "$link" ] || { fail "$config: no compile or link command"; continue; }
  if grep -qiE '(^| )[/-]RTC' <<<"$compiles"; then fail "$config: runtime checks (/RTC)"; else
    pass "$config: no runtime checks (/RTC)"; fi
  if grep -qE '(^| )[/-](MD|MDd|MTd)( |$)' <<<"$compiles"; then fail "$config: a CRT DLL or the debug CRT"
  elif ! awk '!/ \/Zl( |$)/ {exit 1}' <<<"$compiles"; then fail "$config: an object names a default library (no /Zl)"
  elif ! grep -qE ' /NODEFAULTLIB( |$)' <<<"$link"; then fail "$config: the link takes default libraries"
  else pass "$config: no C runtime (/Zl, /NODEFAULTLIB)"; fi
  # Exactly one optimisation level per compile: /Od for Debug, /O1 for the rest.
  want=/O1
  [ "$config" = Debug ] && want=/Od
  levels=$(grep -oE '(^| )[/-]O[12dsxt]( |$)' <<<"$compiles" | tr -d ' ' | sort | uniq -c |
    awk '{print $2 "x" $1}' | tr '\n' ' ')
  objects=$(wc -l <<<"$compiles")
  if [ "$levels" = "${want}x$objects " ]; then pass "$config: $want alone"; else
    fail "$config: optimisation flags $levels, want $want once in each of $objects compiles"; fi
  if grep -qE ' /INCREMENTAL( |$)' <<<"$link"; then fail "$config: an incremental link"; fi

  if ! cmake --build "$tree" --config "$config" >"$work.log" 2>&1; then
    cat "$work.log"
    fail "$config: does not build"
    continue
  fi
  dll=$tree/$config/Merrowdyne.dll
  zip=$tree/package/$config/Merrowdyne-1.0.0.0.zip
  [ -f "$zip" ] && [ "$(cmake -E tar tf "$zip" | grep -v '/$')" = SKSE/Plugins/Merrowdyne.dll ] &&
    pass "$config: $(basename "$zip") holds SKSE/Plugins/Merrowdyne.dll" ||
    fail "$config: no zip of the plugin at $zip"
  if python3 "$checker" --basic "$dll" >"$work.log"; then pass "$config: a 32-bit DLL, two exports, three imports, ASLR, DEP, SEH"; else
    cat "$work.log"; fail "$config: the DLL itself"; fi
  case $config in
    Debug | RelWithDebInfo)
      [ -s "$tree/$config/Merrowdyne.pdb" ] && pass "$config: Merrowdyne.pdb" || fail "$config: no PDB" ;;
    *)
      [ ! -e "$tree/$config/Merrowdyne.pdb" ] && pass "$config: no PDB" || fail "$config: a PDB" ;;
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
if [ $failures -ne 0 ]; then
  echo "FAILED: $failures of the checks"
  exit 1
fi
