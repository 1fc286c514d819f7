// A loaded module's PE headers, as the stand-in host and the test game read them.
#pragma once

#include <windows.h>

#include <string.h>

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

// The slot of the import table through which module calls name of dll; null
// when it does not import it by name.
inline void** FindImport(HMODULE module, const char* dll, const char* name) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const IMAGE_DATA_DIRECTORY& dir =
      NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name;
       ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), dll) != 0)
      continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(
        base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal))
        continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (strcmp(reinterpret_cast<char*>(byName->Name), name) == 0)
        return reinterpret_cast<void**>(&slots->u1.Function);
    }
  }
  return nullptr;
}
