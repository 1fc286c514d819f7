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
  const Setup* setup;
  DWORD thread;
};

DWORD WINAPI LoadOnThisThread(void* context) {
  auto* t = static_cast<ThreadLoad*>(context);
  t->thread = GetCurrentThreadId();
  LoadAndLook(t->setup->folder, "second thread", true, kPromisedLoadMask, t->setup->start);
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
void InnerLoad(void* setup) {
  const auto* s = static_cast<const Setup*>(setup);
  ExpectMask("in the outer load", kPromisedLoadMask);
  LoadAndLook(s->folder, "inner", true, kPromisedLoadMask, s->start);
}

}  // namespace

// The one scenario that checks the host's own start lines; the others take
// them as the host wrote them.
int Identity(const Setup& s) {
  ExpectHostStart(s);
  if (!ExpectLoadedByHost(s.folder))
    return 1;
  CheckLogComparison();
  ExpectStdcallEntry();
  ExpectCleanDeliveries(s.folder);
  return 0;
}

int LoadCycle(const Setup& s) {
  const DWORD_PTR start = s.start;
  if (!ExpectLoadedByHost(s.folder))
    return 1;
  ExpectMask("after the host's start", start);
  // Another thread throughout: the mask holds for every thread of the process.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE idle = CreateThread(nullptr, 0, Idle, stop, 0, nullptr);
  CHECK(idle != nullptr, "cannot start an idle thread");
  LoadAndLook(s.folder, "first", true, kPromisedLoadMask, start);
  Pause("restored", start);
  SaveGame(s.folder, "saved");
  // The host's other events between loads.
  static const char record[] = "the game's new character";
  HostEvent(s.folder, kMsgInputLoaded, start);
  HostEvent(s.folder, kMsgDataLoaded, start);
  DeleteSave(s.folder, "saved", kTakesSave, start);
  NewGame(s.folder, record, start);
  LoadAndLook(s.folder, "broken", false, kPromisedLoadMask, start);

  ThreadLoad t = {&s, 0};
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
  ExpectCleanDeliveries(s.folder);
  return 0;
}

int NestedLoad(const Setup& s) {
  if (!ExpectLoadedByHost(s.folder))
    return 1;
  printf("load \"outer\", which loads \"inner\" inside it:\n");
  ExpectLoadStart(s.folder, "outer");
  host->loadSavedGame("outer", true, InnerLoad, const_cast<Setup*>(&s));
  ExpectLoadEnd(s.folder);
  CheckLog("after both loads");
  ExpectMask("after both loads", s.start);
  LoadAndLook(s.folder, "next", true, kPromisedLoadMask, s.start);
  ExpectCleanDeliveries(s.folder);
  return 0;
}

// The game as a player sees it: their own mask, what the plugin does with it
// for one load, a save, and the host's whole log. picture.py draws the three
// masks from these lines, for the players' picture in docs/.
int Demo(const Setup& s) {
  DWORD_PTR own = ReadMask();
  if (!ExpectLoadedByHost(s.folder))
    return 1;
  printf("\nthe game's own processor set (what the player has): 0x%lX\n", U(own));
  int processor = 0;
  while ((kPromisedLoadMask >> processor & 1) == 0) ++processor;
  if (own == kPromisedLoadMask)
    printf("it already is 0x%lX, processor %d alone: the plugin leaves it as it is\n",
           U(kPromisedLoadMask), processor);
  else
    printf("the plugin narrows it to 0x%lX for the load and gives 0x%lX back\n",
           U(kPromisedLoadMask), U(own));
  LoadAndLook(s.folder, "demo", true, kPromisedLoadMask, own);
  // A save then: the host's lines around it, and nothing of the plugin's.
  SaveGame(s.folder, "demo");
  printf("\n");
  PrintLog();
  return 0;
}
