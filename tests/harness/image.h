// A loaded module's PE headers, as the stand-in host and the test game read them.
#pragma once

#include <windows.h>

inline IMAGE_NT_HEADERS32* NtHeaders(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  return reinterpret_cast<IMAGE_NT_HEADERS32*>(base +
                                               reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

inline bool InImage(HMODULE module, const void* at) {
  if (module == nullptr)
    return false;
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* p = static_cast<const BYTE*>(at);
  return p >= base && p < base + NtHeaders(module)->OptionalHeader.SizeOfImage;
}
