#!/usr/bin/env bash
# Footprint of each built DLL: bytes on disk, sections, imports, and what the
# import table proves about heap and threads.
#   footprint.sh <llvm-readobj> <dll>...
set -euo pipefail
readobj=$1
shift
goal=6144
allowed="GetCurrentProcess GetProcessAffinityMask SetProcessAffinityMask"

for dll in "$@"; do
  size=$(stat -c %s "$dll")
  echo "$dll"
  printf '  size        %5d bytes (goal: at most %d, %s)\n' "$size" "$goal" \
    "$([ "$size" -le $goal ] && echo met || echo MISSED)"
  echo "  sections    name      file bytes  memory bytes"
  "$readobj" --sections "$dll" |
    sed -n 's/^ *\(Name\|VirtualSize\|RawDataSize\): \([^ ]*\).*/\2/p' | paste - - - |
    while read -r name vsize raw; do
      printf '              %-8s  %10d  %12d\n' "$name" "$raw" "$((vsize))"
    done
  dlls=$("$readobj" --coff-imports "$dll" | sed -n 's/^ *Name: //p' | tr '\n' ' ')
  imports=$("$readobj" --coff-imports "$dll" | sed -n 's/^ *Symbol: \([A-Za-z_0-9]*\) .*/\1/p')
  echo "  imports     $(wc -w <<<"$imports") from ${dlls% }: $(tr '\n' ' ' <<<"$imports")"
  unknown=$(comm -23 <(sort <<<"$imports") <(tr ' ' '\n' <<<"$allowed" | sort))
  if [ "$dlls" == "KERNEL32.dll " ] && [ -z "$unknown" ]; then
    echo "  heap/thread none: the three calls read and set a mask; with no other import"
    echo "              (no HeapAlloc, VirtualAlloc, CreateThread, LoadLibrary, GetProcAddress)"
    echo "              the DLL cannot reach an allocator or start a thread"
  else
    echo "  heap/thread NOT PROVEN: unexpected imports: $unknown"
  fi
done
