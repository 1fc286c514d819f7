#!/usr/bin/env bash
# Checks the built plugin as the host and Windows see it, with two inspectors:
#   check_dll.sh <objdump> <llvm-readobj> <Merrowdyne.dll>
set -uo pipefail
objdump=$1 readobj=$2 dll=$3

failures=0
pass() { echo "ok   $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
check() {  # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
same() { [ "$1" == "$2" ] || { printf '  have: %s\n  want: %s\n' "$1" "$2"; return 1; }; }

p=$("$objdump" -p "$dll") || { echo "FAIL cannot read $dll"; exit 1; }
h=$("$readobj" --file-headers "$dll")
x=$("$readobj" --coff-exports "$dll")
i=$("$readobj" --coff-imports "$dll")
s=$("$readobj" --sections "$dll")
r=$("$readobj" --coff-basereloc "$dll")
res=$("$readobj" --coff-resources "$dll")

check "PE32 for i386" grep -q 'file format pei-i386' <<<"$p"
check "optional header magic 0x10b (PE32)" grep -qE '^Magic[[:space:]]+010b' <<<"$p"
check "machine i386" grep -q 'Machine: IMAGE_FILE_MACHINE_I386' <<<"$h"
check "a DLL" grep -q 'IMAGE_FILE_DLL' <<<"$h"
check "ASLR (DYNAMIC_BASE)" grep -q 'IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE' <<<"$h"
check "DEP (NX_COMPAT)" grep -q 'IMAGE_DLL_CHARACTERISTICS_NX_COMPAT' <<<"$h"

# Exports: exactly the two entry points, by name, undecorated.
exports_objdump=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$p" |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
exports_readobj=$(sed -n 's/^ *Name: \(.\+\)$/\1/p' <<<"$x" | sort | tr '\n' ' ')
check "exports (objdump): SKSEPlugin_Load SKSEPlugin_Query" \
  same "$exports_objdump" "SKSEPlugin_Load SKSEPlugin_Query "
check "exports (llvm-readobj): SKSEPlugin_Load SKSEPlugin_Query" \
  same "$exports_readobj" "SKSEPlugin_Load SKSEPlugin_Query "
# lld-link 14 starts the address table at ordinal 0 and leaves that slot
# empty (RVA 0, which exports nothing); any other slot must carry a name.
check "no export by ordinal only" \
  same "$(grep -c '^ *RVA: 0x[0-9A-F]*[1-9A-F]' <<<"$x")" "2"

# Imports: KERNEL32.dll only, and only the three affinity calls.
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$p" | sort | tr '\n' ' ')
check "imports from KERNEL32.dll only" same "$dlls" "KERNEL32.dll "
imports_objdump=$(sed -n '/DLL Name: KERNEL32.dll/,/^$/p' <<<"$p" |
  awk 'NF == 3 && $1 ~ /^[0-9a-f]+$/ {print $3}' | sort | tr '\n' ' ')
imports_readobj=$(sed -n 's/^ *Symbol: \([A-Za-z_0-9]*\) .*/\1/p' <<<"$i" | sort | tr '\n' ' ')
want_imports="GetCurrentProcess GetProcessAffinityMask SetProcessAffinityMask "
check "imports (objdump): the three affinity calls" same "$imports_objdump" "$want_imports"
check "imports (llvm-readobj): the three affinity calls" same "$imports_readobj" "$want_imports"

check "one resource, the version information" \
  same "$(sed -n 's/^ *Total Number of Resources: //p' <<<"$res") $(grep -c 'Type: VERSIONINFO (ID 16)' <<<"$res")" "1 1"
check "base relocations present" grep -q 'Type: HIGHLOW' <<<"$r"
check "no TLS directory" grep -qE '^Entry 9 00000000 00000000' <<<"$p"
sections=$(sed -n 's/^ *Name: \([^ ]*\).*/\1/p' <<<"$s" | tr '\n' ' ')
echo "     sections: $sections"
check "no TLS, CRT or static-constructor sections" \
  bash -c '! grep -qE "(^| )\.(tls|CRT|ctors|dtors|init_array)" <<<"$1"' _ "$sections"

# Stripped: no COFF symbol table, no debug directory.
check "no symbol table" \
  same "$(sed -n 's/^ *\(PointerToSymbolTable\|SymbolCount\): //p' <<<"$h" | tr '\n' ' ')" "0x0 0 "
check "no debug directory" grep -qE '^Entry 6 00000000 00000000' <<<"$p"
check "no debug sections" bash -c '! grep -qE "(^| )\.debug" <<<"$1"' _ "$sections"

# The library entry has the loader's stdcall shape: it returns with ret 0Ch,
# popping its three arguments. A cdecl entry would leave them on the stack.
base=$(awk '$1 == "ImageBase" {print $2}' <<<"$p")
entry=$(awk '$1 == "AddressOfEntryPoint" {print $2}' <<<"$p")
start=$((0x$base + 0x$entry))
first_ret=$("$objdump" -d --start-address=$start --stop-address=$((start + 64)) "$dll" |
  grep -m1 -E '\sret[lw]?\b' | sed 's/.*\t//')
echo "     library entry at 0x$(printf %x $start) returns with: $first_ret"
check "library entry returns with ret 0Ch (stdcall, three arguments)" \
  grep -qE '^ret[l]? +\$0xc$' <<<"$first_ret"

if [ $failures -ne 0 ]; then
  echo "FAILED: $failures of the checks"
  exit 1
fi
