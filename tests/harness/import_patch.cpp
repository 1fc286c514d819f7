// Import patching: the kernel calls of the plugin alone answer as a scenario
// needs, through its own import table.
#include "tests/harness/game.h"
#include "tests/harness/image.h"

void* PatchImport(const char* name, void* replacement) {
  void** slot = FindImport(PluginModule(), "KERNEL32.dll", name);
  CHECK(slot != nullptr, "the DLL does not import %s", name);
  if (slot == nullptr)
    return nullptr;
  DWORD old = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  void* previous = *slot;
  *slot = replacement;
  VirtualProtect(slot, sizeof *slot, old, &old);
  return previous;
}
