// Scenarios where the plugin's kernel calls answer what this machine cannot:
// a failing read, and masks of wider machines, through fakes patched into
// the plugin's import table.
#include "tests/harness/game.h"

namespace {

int reads = 0;
DWORD_PTR masksSet[8];
int masksSetCount = 0;
decltype(&SetProcessAffinityMask) realSetProcessAffinityMask = nullptr;
DWORD_PTR fakeProcessMask = 0, fakeSystemMask = 0;

BOOL WINAPI FailingGetProcessAffinityMask(HANDLE, PDWORD_PTR process, PDWORD_PTR system) {
  ++reads;
  *process = 0xBAD0BAD0;  // what a failed call may leave behind
  *system = 0xBAD0BAD0;
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// A machine with more processors than this one: answers the fake masks.
BOOL WINAPI WideGetProcessAffinityMask(HANDLE, PDWORD_PTR process, PDWORD_PTR system) {
  ++reads;
  *process = fakeProcessMask;
  *system = fakeSystemMask;
  return TRUE;
}

void NoteMaskSet(DWORD_PTR mask) {
  if (masksSetCount < 8)
    masksSet[masksSetCount] = mask;
  ++masksSetCount;
}

BOOL WINAPI CountingSetProcessAffinityMask(HANDLE process, DWORD_PTR mask) {
  NoteMaskSet(mask);
  return realSetProcessAffinityMask(process, mask);
}

BOOL WINAPI RecordingSetProcessAffinityMask(HANDLE, DWORD_PTR mask) {
  NoteMaskSet(mask);
  return TRUE;
}

}  // namespace

int ReadFails(const Setup& s) {
  const DWORD_PTR start = s.start;
  if (!ExpectLoadedByHost(s.folder))
    return 1;
  // A good load first, so there is a saved mask the failure must drop.
  LoadAndLook(s.folder, "good", true, kPromisedLoadMask, start);
  realSetProcessAffinityMask = reinterpret_cast<decltype(&SetProcessAffinityMask)>(PatchImport(
      "SetProcessAffinityMask", reinterpret_cast<void*>(&CountingSetProcessAffinityMask)));
  if (realSetProcessAffinityMask == nullptr ||
      PatchImport("GetProcessAffinityMask",
                  reinterpret_cast<void*>(&FailingGetProcessAffinityMask)) == nullptr)
    return 1;
  printf("patched the plugin's GetProcessAffinityMask to fail\n");

  // The player moves the game meanwhile, to the load's mask if nothing else is left.
  DWORD_PTR rest = start & (0 - start);
  DWORD_PTR moved = rest != start ? rest : kPromisedLoadMask;
  if (!SetMask(moved))
    return 1;
  LoadAndLook(s.folder, "unreadable", true, moved, moved);
  CHECK(reads == 1, "the failing read was called %d times", reads);
  CHECK(masksSetCount == 0, "%d masks set after a failed read (first 0x%lX)", masksSetCount,
        U(masksSet[0]));
  ExpectCleanDeliveries(s.folder);
  return 0;
}

// Masks this machine may not give, answered by fakes of the plugin's kernel
// calls that record what it sets: processors above 15 and up to 31; a
// player's usual set, every processor of a wider machine, the load's own
// included; a zero mask that a read reports for a process spread over more
// than one processor group, and the load mask itself. The last two must leave
// the process alone.
int OddMasks(const Setup& s) {
  if (!ExpectLoadedByHost(s.folder))
    return 1;
  PatchImport("GetProcessAffinityMask", reinterpret_cast<void*>(&WideGetProcessAffinityMask));
  PatchImport("SetProcessAffinityMask", reinterpret_cast<void*>(&RecordingSetProcessAffinityMask));
  struct {
    DWORD_PTR process, system;
    bool narrows;
  } const cases[] = {{0x80010006, 0xFFFFFFFF, true},
                     {0xFFFFFFFE, 0xFFFFFFFF, true},
                     {0x00010000, 0x0001FFFF, true},
                     {0x000000FF, 0x000000FF, true},
                     {0x0000FFFF, 0x0000FFFF, true},
                     {0xFFFFFFFF, 0xFFFFFFFF, true},
                     {0, 0, false},
                     {kPromisedLoadMask, 0xFFFFFFFF, false}};
  for (const auto& c : cases) {
    fakeProcessMask = c.process;
    fakeSystemMask = c.system;
    masksSetCount = 0;
    host->loadSavedGame("odd", true, nullptr, nullptr);
    ExpectLoadLines(s.folder, "odd");
    printf("player's mask 0x%08lX of 0x%08lX: %d masks set (0x%lX, 0x%lX)\n", U(c.process),
           U(c.system), masksSetCount, U(masksSet[0]), U(masksSet[1]));
    if (c.narrows) {
      CHECK(masksSetCount == 2 && masksSet[0] == kPromisedLoadMask && masksSet[1] == c.process,
            "want 0x%lX during the load and 0x%08lX after it", U(kPromisedLoadMask), U(c.process));
    } else {
      CHECK(masksSetCount == 0, "want the mask 0x%08lX left alone", U(c.process));
    }
  }
  CheckLog("after the loads");
  ExpectCleanDeliveries(s.folder);
  return 0;
}
