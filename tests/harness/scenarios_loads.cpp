// Scenarios of the plugin alone in its folder: what the host sees of it, a
// player's loads on every thread and between events, nested loads, and the
// demo that tools/build shows.
#include "tests/harness/game.h"
#include "tests/harness/image.h"

namespace {

// The library's own entry is the loader's stdcall shape: it pops its three
// arguments. Called here once more, for a thread that starts.
void ExpectStdcallEntry() {
  HMODULE module = PluginModule();
  const void* entry =
      reinterpret_cast<BYTE*>(module) + NtHeaders(module)->OptionalHeader.AddressOfEntryPoint;
  uint32_t args[3] = {reinterpret_cast<uint32_t>(module), DLL_THREAD_ATTACH, 0};
  int popped = -1;
  uint32_t answer = host->checkedCall(entry, args, 3, &popped);
  printf("library entry: answered %lu, popped %d bytes of arguments\n", U(answer), popped);
  CHECK(popped == 12, "the library entry popped %d bytes; the loader's stdcall shape pops 12",
        popped);
  CHECK(answer != 0, "the library entry answered FALSE");
}

struct ThreadLoad {
  DWORD_PTR start;
  DWORD thread;
};

DWORD WINAPI LoadOnThisThread(void* context) {
  auto* t = static_cast<ThreadLoad*>(context);
  t->thread = GetCurrentThreadId();
  LoadAndLook("second thread", true, 1, t->start);
  return 0;
}

DWORD WINAPI Idle(void* stop) {
  WaitForSingleObject(stop, INFINITE);
  return 0;
}

// The host's load section is re-entrant on one thread: a load inside the
// game's load gives two pre-loads before the first post-load. The second
// pre-load keeps the player's mask, and the inner post-load already gives it
// back; the outer one gives it again.
void InnerLoad(void* start) {
  ExpectMask("in the outer load", 1);
  LoadAndLook("inner", true, 1, *static_cast<DWORD_PTR*>(start));
}

}  // namespace

int Identity(DWORD_PTR) {
  if (!ExpectLoadedByHost())
    return 1;
  ExpectStdcallEntry();
  ExpectCleanDeliveries();
  return 0;
}

int LoadCycle(DWORD_PTR start) {
  if (!ExpectLoadedByHost())
    return 1;
  ExpectMask("after the host's start", start);
  // Another thread throughout: the mask holds for every thread of the process.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE idle = CreateThread(nullptr, 0, Idle, stop, 0, nullptr);
  CHECK(idle != nullptr, "cannot start an idle thread");
  LoadAndLook("first", true, 1, start);
  Pause("restored", start);
  for (uint32_t type = kMsgSaveGame; type <= kMsgDataLoaded; ++type) {
    host->sendEvent(type);
    ExpectDispatch(type);
  }
  ExpectMask("after the events 4 to 8", start);
  LoadAndLook("broken", false, 1, start);

  ThreadLoad t = {start, 0};
  HANDLE worker = CreateThread(nullptr, 0, LoadOnThisThread, &t, 0, nullptr);
  CHECK(worker != nullptr, "cannot start a second thread");
  if (worker != nullptr) {
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    CHECK(t.thread != 0 && t.thread != GetCurrentThreadId(), "the load did not run elsewhere");
  }
  ExpectMask("on the main thread afterwards", start);
  SetEvent(stop);
  if (idle != nullptr)
    WaitForSingleObject(idle, INFINITE);
  CHECK(host->report->delivered == 2 + 5 + 3 * 2, "%d messages delivered", host->report->delivered);
  ExpectCleanDeliveries();
  return 0;
}

int NestedLoad(DWORD_PTR start) {
  if (!ExpectLoadedByHost())
    return 1;
  printf("load \"outer\", which loads \"inner\" inside it:\n");
  ExpectLoadStart("outer");
  host->loadSavedGame("outer", true, InnerLoad, &start);
  ExpectLoadEnd();
  CheckLog("after both loads");
  ExpectMask("after both loads", start);
  LoadAndLook("next", true, 1, start);
  ExpectCleanDeliveries();
  return 0;
}

// The game as a player sees it: their own mask, what the plugin does with it
// for one load, and the host's whole log.
int Demo(DWORD_PTR) {
  DWORD_PTR own = ReadMask();
  if (!ExpectLoadedByHost())
    return 1;
  printf("\nthe game's own processor set (what the player has): 0x%lX\n", U(own));
  if (own == 1)
    printf("it already is 0x1, processor 0 alone: the plugin leaves it as it is\n");
  else
    printf("the plugin narrows it to 0x1 for the load and gives 0x%lX back\n", U(own));
  LoadAndLook("demo", true, 1, own);
  printf("\n");
  PrintLog();
  return 0;
}
