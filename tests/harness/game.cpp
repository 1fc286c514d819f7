// The test game: it sits in a game folder whose Data folder is the release
// zip unpacked, sets itself up as a player's game would be (its own processor
// set, the host's release), loads the stand-in host, which loads the plugin as
// the real host does, and then plays saved-game loads through the host while
// it looks at the process. Prints what it sees; exits 1 on any mismatch and 77
// when the machine cannot show the check.
//
//   game <scenario> [--observe <dir>]
//
// With --observe, the game stops twice, once narrowed and once restored, so
// that a program outside can look at the process; it writes <dir>/narrowed or
// <dir>/restored and waits for <dir>/continue-narrowed or
// <dir>/continue-restored. A <dir> starting with '/' is taken through Z:.
#include <windows.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tests/harness/image.h"
#include "tests/harness/stand_in.h"

namespace {

constexpr int kSkip = 77;
constexpr uint32_t kCanary = 0xCCCCCCCC;
const char kPluginFile[] = "Merrowdyne.dll";

int failures = 0;

// Counts a mismatch and says where; the run goes on so that one run shows all.
#define CHECK(cond, ...)                          \
  do {                                            \
    if (!(cond)) {                                \
      ++failures;                                 \
      printf("FAIL %s:%d: ", __FILE__, __LINE__); \
      printf(__VA_ARGS__);                        \
      printf("\n");                               \
    }                                             \
  } while (0)

const StandInApi* host = nullptr;
const char* observeDir = nullptr;
char gameFolder[MAX_PATH];  // with its trailing backslash

unsigned long U(uintptr_t v) {
  return static_cast<unsigned long>(v);
}

// --- The process's processor set.

DWORD_PTR ProcessMask() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    printf("FAIL: GetProcessAffinityMask: error %lu\n", GetLastError());
    ++failures;
  }
  return process;
}

void ExpectMask(const char* when, DWORD_PTR want) {
  DWORD_PTR have = ProcessMask();
  printf("affinity %s: 0x%lX\n", when, U(have));
  CHECK(have == want, "affinity %s is 0x%lX, want 0x%lX", when, U(have), U(want));
}

// The player's own set, as a launcher's affinity option leaves it: up to two
// processors of the process's own set, leaving processor 0 out, so that
// neither "all" nor the load's mask could pass for it. 0 when the process may
// run on processor 0 only.
DWORD_PTR ChooseStartMask() {
  DWORD_PTR rest = ProcessMask() & ~static_cast<DWORD_PTR>(1);
  DWORD_PTR first = rest & (0 - rest);
  DWORD_PTR next = rest & ~first;
  return first | (next & (0 - next));
}

bool SetMask(DWORD_PTR mask) {
  if (!SetProcessAffinityMask(GetCurrentProcess(), mask)) {
    printf("FAIL: SetProcessAffinityMask(0x%lX): error %lu\n", U(mask), GetLastError());
    ++failures;
    return false;
  }
  return true;
}

// Lets an outside program look at the process, then goes on.
void Pause(const char* stage, DWORD_PTR mask) {
  if (observeDir == nullptr)
    return;
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s\\%s", observeDir, stage);
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    printf("FAIL: cannot write %s\n", path);
    ++failures;
    return;
  }
  char text[32];
  DWORD written = 0;
  int n = snprintf(text, sizeof text, "0x%lX\n", U(mask));
  WriteFile(f, text, n, &written, nullptr);
  CloseHandle(f);
  snprintf(path, sizeof path, "%s\\continue-%s", observeDir, stage);
  for (int i = 0; i < 3000; ++i) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
      return;
    Sleep(10);
  }
  printf("FAIL: nobody looked at the %s process\n", stage);
  ++failures;
}

// --- The plugin as the host left it.

HMODULE PluginModule() {
  return GetModuleHandleA(kPluginFile);
}

// A plugin file as the host's log names it: folder and file joined with one
// more backslash.
void PluginPath(char* out, size_t size, const char* file = kPluginFile) {
  snprintf(out, size, "%sData\\SKSE\\Plugins\\\\%s", gameFolder, file);
}

// The host's log as the scenario expects it so far, line for line.
char expectedLog[32768];

void ExpectLine(const char* format, ...) {
  size_t used = strlen(expectedLog);
  va_list args;
  va_start(args, format);
  vsnprintf(expectedLog + used, sizeof expectedLog - used - 2, format, args);
  va_end(args);
  strcat(expectedLog, "\r\n");
}

// The handles listening to the host's messages, in the order they registered.
uint32_t listening[4] = {1};
int listeningCount = 1;

// What one of the host's own messages adds to its log.
void ExpectDispatch(uint32_t type) {
  ExpectLine("dispatch message (%lu) to plugin listeners", U(type));
  for (int i = 0; i < listeningCount; ++i)
    ExpectLine("sending message type %lu to plugin %lu", U(type), U(listening[i]));
  ExpectLine("dispatched message.");
}

const char* ReadLog() {
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%sskse.log", gameFolder);
  static char text[sizeof expectedLog];
  DWORD size = 0;
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    ReadFile(f, text, sizeof text - 1, &size, nullptr);
    CloseHandle(f);
  }
  text[size] = '\0';
  return text;
}

// The host's log must hold exactly the expected lines; on a mismatch both are shown.
void CheckLog(const char* when) {
  const char* text = ReadLog();
  CHECK(strcmp(text, expectedLog) == 0, "the host log %s is\n%swant\n%s", when, text, expectedLog);
}

void PrintLog() {
  printf("host log:\n%s", ReadLog());
}

void PrintIdentity(const PluginRecord& p) {
  printf("host: plugin handle %lu, query answered %s, info {%lu, \"%s\", %lu}, load %s\n",
         U(p.handle), p.queryAnswer ? "true" : "false", U(p.info[0]), p.name, U(p.info[2]),
         !p.loadCalled  ? "not called"
         : p.loadAnswer ? "answered true"
                        : "answered false");
}

// What the host logs for one file of its plugin folder. status is null for a
// DLL that is no SKSE plugin; listens names the handle that registers for the
// host's messages during the load, or 0, and registrations how often it does.
void ExpectPluginLines(const char* file, const char* name, const char* status, uint32_t listens,
                       int registrations = 1) {
  char path[MAX_PATH];
  PluginPath(path, sizeof path, file);
  ExpectLine("checking plugin %s", path);
  if (status == nullptr) {
    ExpectLine("plugin %s does not appear to be an SKSE plugin", path);
    return;
  }
  for (int i = 0; listens != 0 && i < registrations; ++i)
    ExpectLine("registering plugin listener for SKSE at %lu of %lu", U(listens), U(listens + 1));
  ExpectLine("plugin %s (00000001 %s 00000001) %s", path, name, status);
}

// The host's start once its plugins are loaded: the post-load pair.
void ExpectStartMessages() {
  ExpectDispatch(kMsgPostLoad);
  ExpectDispatch(kMsgPostPostLoad);
}

// What every host-driven scenario starts from: the plugin queried and loaded
// by a release 1.7.3 host, listening to the host's messages.
bool ExpectLoadedByHost() {
  const HostReport& r = *host->report;
  CHECK(r.triedCount == 1, "the host tried %d plugins, want 1", r.triedCount);
  if (r.triedCount != 1)
    return false;
  const PluginRecord& p = r.tried[0];
  PrintIdentity(p);
  CHECK(r.plugins == 1 && p.loaded, "the host did not keep the plugin");
  CHECK(p.handle == 1, "handle %lu, want 1", U(p.handle));
  CHECK(p.queryAnswer && p.loadAnswer, "query or load answered false");
  CHECK(p.info[0] == 1, "info version %lu, want 1", U(p.info[0]));
  CHECK(p.nameInsideImage && strcmp(p.name, "Halvenstrom") == 0,
        "name is not the static text \"Halvenstrom\" inside the DLL");
  CHECK(p.info[2] == 1, "version %lu, want 1", U(p.info[2]));
  CHECK(p.info[3] == kCanary, "the query wrote past the three-entry info record");
  CHECK(p.infoFilledBeforeHostCall, "info record filled only after calling the host");
  CHECK(p.queryPopped == 0 && p.loadPopped == 0,
        "entry points popped %d and %d bytes of their arguments; cdecl pops none", p.queryPopped,
        p.loadPopped);
  CHECK(r.loaderLockHeldInEntryPoints, "the entry points ran without the loader lock");
  CHECK(r.handleCalls == 1, "GetPluginHandle called %d times", r.handleCalls);
  CHECK(r.serviceQueries == 1 && r.lastServiceId == 5,
        "QueryInterface called %d times, last with id %lu", r.serviceQueries, U(r.lastServiceId));
  CHECK(r.untouchedCalls == 0, "the plugin called %d host entries it has no use for",
        r.untouchedCalls);
  CHECK(r.registrations == 1 && r.refusedRegistrations == 0,
        "%d registrations, %d refused; want one, accepted", r.registrations,
        r.refusedRegistrations);
  CHECK(r.listenerCount == 1, "%d listeners, want 1", r.listenerCount);
  if (r.listenerCount != 1)
    return false;
  const Listener& l = r.listeners[0];
  printf("host: listener for \"%s\" at handle %lu, %s\n", l.sender, U(l.handle),
         InImage(PluginModule(), l.callback) ? "inside the DLL" : "outside the DLL");
  CHECK(strcmp(l.sender, "SKSE") == 0 && l.handle == 1, "listener for \"%s\" at %lu", l.sender,
        U(l.handle));
  CHECK(InImage(PluginModule(), l.callback), "the listener is not inside the DLL");
  CHECK(r.delivered == 2, "%d messages delivered at start, want the post-load pair", r.delivered);

  ExpectPluginLines(kPluginFile, "Halvenstrom", "loaded correctly", 1);
  ExpectStartMessages();
  CheckLog("at the start");
  return failures == 0;
}

// Every delivery so far went by the host's cdecl shape and left the record alone.
void ExpectCleanDeliveries() {
  const HostReport& r = *host->report;
  CHECK(r.listenerPoppedMax == 0, "the listener popped %d bytes of its argument",
        r.listenerPoppedMax);
  CHECK(r.messageUntouched, "the listener wrote into the host's message record");
}

// --- Saved-game loads.

struct Expectation {
  const char* when;
  DWORD_PTR mask;
};

void LookWhileLoading(void* context) {
  const auto* e = static_cast<const Expectation*>(context);
  ExpectMask(e->when, e->mask);
  Pause("narrowed", e->mask);
}

// A load through the host as its log shows it: pre-load, then post-load.
void ExpectLoadLines() {
  ExpectDispatch(kMsgPreLoadGame);
  ExpectDispatch(kMsgPostLoadGame);
}

// One load through the host; the game's own load looks at the mask.
void LoadAndLook(const char* save, bool succeeds, DWORD_PTR during, DWORD_PTR after) {
  Expectation e = {"while the game loads", during};
  printf("load \"%s\" (%s):\n", save, succeeds ? "succeeds" : "fails");
  host->loadSavedGame(save, succeeds, LookWhileLoading, &e);
  ExpectMask("after the load", after);
  ExpectLoadLines();
  CheckLog("after the load");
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

// The host's load section is re-entrant on one thread: a load inside the
// game's load gives two pre-loads before the first post-load. The second
// pre-load keeps the player's mask, and the inner post-load already gives it
// back; the outer one gives it again.
void InnerLoad(void* start) {
  ExpectMask("in the outer load", 1);
  LoadAndLook("inner", true, 1, *static_cast<DWORD_PTR*>(start));
}

int NestedLoad(DWORD_PTR start) {
  if (!ExpectLoadedByHost())
    return 1;
  printf("load \"outer\", which loads \"inner\" inside it:\n");
  ExpectDispatch(kMsgPreLoadGame);
  host->loadSavedGame("outer", true, InnerLoad, &start);
  ExpectDispatch(kMsgPostLoadGame);
  CheckLog("after both loads");
  ExpectMask("after both loads", start);
  LoadAndLook("next", true, 1, start);
  ExpectCleanDeliveries();
  return 0;
}

// --- Import patching: swaps the plugin's own imports, leaving the game's alone.

void** FindImport(HMODULE module, const char* dll, const char* name) {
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
      if (strcmp(reinterpret_cast<char*>(byName->Name), name) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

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

int ReadFails(DWORD_PTR start) {
  if (!ExpectLoadedByHost())
    return 1;
  // A good load first, so there is a saved mask the failure must drop.
  LoadAndLook("good", true, 1, start);
  realSetProcessAffinityMask = reinterpret_cast<decltype(&SetProcessAffinityMask)>(PatchImport(
      "SetProcessAffinityMask", reinterpret_cast<void*>(&CountingSetProcessAffinityMask)));
  if (realSetProcessAffinityMask == nullptr ||
      PatchImport("GetProcessAffinityMask",
                  reinterpret_cast<void*>(&FailingGetProcessAffinityMask)) == nullptr)
    return 1;
  printf("patched the plugin's GetProcessAffinityMask to fail\n");

  // The player moves the game meanwhile, to processor 0 alone if nothing else is left.
  DWORD_PTR rest = start & (0 - start);
  DWORD_PTR moved = rest != start ? rest : 1;
  if (!SetMask(moved))
    return 1;
  LoadAndLook("unreadable", true, moved, moved);
  CHECK(reads == 1, "the failing read was called %d times", reads);
  CHECK(masksSetCount == 0, "%d masks set after a failed read (first 0x%lX)", masksSetCount,
        U(masksSet[0]));
  ExpectCleanDeliveries();
  return 0;
}

// Masks this machine cannot give, answered by fakes of the plugin's kernel
// calls that record what it sets: processors above 15 and up to 31, a zero
// mask that a read reports for a process spread over more than one processor
// group, and the load mask itself. The last two must leave the process alone.
int OddMasks(DWORD_PTR) {
  if (!ExpectLoadedByHost())
    return 1;
  PatchImport("GetProcessAffinityMask", reinterpret_cast<void*>(&WideGetProcessAffinityMask));
  PatchImport("SetProcessAffinityMask", reinterpret_cast<void*>(&RecordingSetProcessAffinityMask));
  struct {
    DWORD_PTR process, system;
    bool narrows;
  } const cases[] = {{0x80010006, 0xFFFFFFFF, true},
                     {0xFFFFFFFE, 0xFFFFFFFF, true},
                     {0x00010000, 0x0001FFFF, true},
                     {0, 0, false},
                     {1, 0xFFFFFFFF, false}};
  for (const auto& c : cases) {
    fakeProcessMask = c.process;
    fakeSystemMask = c.system;
    masksSetCount = 0;
    host->loadSavedGame("odd", true, nullptr, nullptr);
    ExpectLoadLines();
    printf("player's mask 0x%08lX of 0x%08lX: %d masks set (0x%lX, 0x%lX)\n", U(c.process),
           U(c.system), masksSetCount, U(masksSet[0]), U(masksSet[1]));
    if (c.narrows) {
      CHECK(masksSetCount == 2 && masksSet[0] == 1 && masksSet[1] == c.process,
            "want 0x1 during the load and 0x%08lX after it", U(c.process));
    } else {
      CHECK(masksSetCount == 0, "want the mask 0x%08lX left alone", U(c.process));
    }
  }
  CheckLog("after the loads");
  ExpectCleanDeliveries();
  return 0;
}

// Release 1.7.0 has no messaging service: the plugin declines at load, the
// host unloads it, and loads leave the affinity alone.
int Release170(DWORD_PTR) {
  const HostReport& r = *host->report;
  CHECK(r.release170, "the host is not acting as release 1.7.0");
  CHECK(r.triedCount == 1, "the host tried %d plugins, want 1", r.triedCount);
  if (r.triedCount != 1)
    return 1;
  const PluginRecord& p = r.tried[0];
  PrintIdentity(p);
  CHECK(p.queryAnswer, "query answered false");
  CHECK(p.loadCalled && !p.loadAnswer, "the load did not decline");
  CHECK(r.plugins == 0 && !p.loaded, "the host kept the plugin");
  CHECK(r.registrations == 0 && r.listenerCount == 0, "%d registrations", r.registrations);
  CHECK(PluginModule() == nullptr, "the DLL is still in the process");
  printf("plugin DLL in the process afterwards: %s\n", PluginModule() ? "yes" : "no");

  // The query asks for the messaging service, which this release does not know.
  char path[MAX_PATH];
  PluginPath(path, sizeof path);
  ExpectLine("checking plugin %s", path);
  ExpectLine("unknown QueryInterface 00000005");
  ExpectLine("plugin %s (00000001 Halvenstrom 00000001) reported as incompatible during load",
             path);
  CheckLog("at the start");

  DWORD_PTR own = ProcessMask();
  Expectation e = {"while the game loads", own};
  host->loadSavedGame("untouched", true, LookWhileLoading, &e);
  ExpectMask("after the load", own);
  CheckLog("after a load, which sends no messages in this release");
  CHECK(r.delivered == 0, "%d messages delivered with no listener", r.delivered);
  return 0;
}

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

int Identity(DWORD_PTR) {
  if (!ExpectLoadedByHost())
    return 1;
  ExpectStdcallEntry();
  ExpectCleanDeliveries();
  return 0;
}

// --- Other plugins beside ours.

// Our plugin as the host left it in a folder with others: its record, and its
// one listener inside the DLL at its handle.
void ExpectOurPlugin(uint32_t handle) {
  const HostReport& r = *host->report;
  const PluginRecord* ours = nullptr;
  for (int i = 0; i < r.triedCount; ++i) {
    const char* file = strrchr(r.tried[i].path, '\\') + 1;
    if (strcmp(file, kPluginFile) == 0)
      ours = &r.tried[i];
  }
  CHECK(ours != nullptr, "the host did not try %s", kPluginFile);
  if (ours == nullptr)
    return;
  PrintIdentity(*ours);
  CHECK(ours->loaded && ours->handle == handle && ours->nameInsideImage &&
            strcmp(ours->name, "Halvenstrom") == 0,
        "our plugin: handle %lu, loaded %d", U(ours->handle), ours->loaded);
  int mine = 0;
  for (int i = 0; i < r.listenerCount; ++i) {
    const Listener& l = r.listeners[i];
    if (!InImage(PluginModule(), l.callback))
      continue;
    ++mine;
    printf("host: our listener for \"%s\" at handle %lu\n", l.sender, U(l.handle));
    CHECK(l.handle == handle && strcmp(l.sender, "SKSE") == 0, "our listener at %lu for \"%s\"",
          U(l.handle), l.sender);
  }
  CHECK(mine == 1, "%d listeners inside our DLL, want 1", mine);
}

// Almsivi.dll (a plugin that listens, before ours, and registers twice),
// Clockwork.dll (no SKSE plugin), ours at handle 2, Zenithar.dll (declines at
// its query, handle 3).
int ManyPlugins(DWORD_PTR start) {
  const HostReport& r = *host->report;
  CHECK(r.triedCount == 4 && r.plugins == 2, "the host tried %d plugins and kept %d, want 4 and 2",
        r.triedCount, r.plugins);
  ExpectOurPlugin(2);
  CHECK(r.listenerCount == 2 && r.listeners[0].handle == 1 && r.listeners[1].handle == 2,
        "%d listeners, want Almsivi's at 1 and ours at 2", r.listenerCount);
  listening[1] = 2;
  listeningCount = 2;
  ExpectPluginLines("Almsivi.dll", "Almsivi", "loaded correctly", 1, 2);
  ExpectPluginLines("Clockwork.dll", nullptr, nullptr, 0);
  ExpectPluginLines(kPluginFile, "Halvenstrom", "loaded correctly", 2);
  ExpectPluginLines("Zenithar.dll", "Zenithar", "reported as incompatible during query", 0);
  ExpectStartMessages();
  CheckLog("at the start");
  if (failures != 0)
    return 1;

  ExpectMask("after the host's start", start);
  LoadAndLook("among others", true, 1, start);
  LoadAndLook("among others, broken", false, 1, start);
  host->sendEvent(kMsgSaveGame);
  ExpectDispatch(kMsgSaveGame);
  CheckLog("after a save");

  // The other plugin heard each message once: the host kept its first listener
  // only. Its log lines above show it heard each one before ours.
  typedef const uint32_t*(__cdecl * ReceivedFn)(int* count);
  auto received = reinterpret_cast<ReceivedFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("Almsivi.dll"), "Received")));
  CHECK(received != nullptr, "Almsivi.dll is not loaded");
  if (received == nullptr)
    return 1;
  int count = 0;
  const uint32_t* types = received(&count);
  const uint32_t want[] = {0, 1, 2, 3, 2, 3, 4};
  bool same = count == 7;
  for (int i = 0; same && i < count; ++i) same = types[i] == want[i];
  CHECK(same, "Almsivi heard %d messages, want the types 0 1 2 3 2 3 4", count);
  ExpectCleanDeliveries();
  return 0;
}

// Two copies of the plugin, "Merrowdyne - Copy.dll" (handle 1) and ours
// (handle 2), hear every message in that order. The copy narrows, ours finds
// the load mask and leaves the restore to it: the player's set comes back.
int TwoCopies(DWORD_PTR start) {
  const HostReport& r = *host->report;
  CHECK(r.triedCount == 2 && r.plugins == 2, "the host tried %d plugins and kept %d, want 2 and 2",
        r.triedCount, r.plugins);
  ExpectOurPlugin(2);
  HMODULE copy = GetModuleHandleA("Merrowdyne - Copy.dll");
  CHECK(copy != nullptr && copy != PluginModule(), "the copy is not a module of its own");
  CHECK(
      r.listenerCount == 2 && r.listeners[0].handle == 1 && InImage(copy, r.listeners[0].callback),
      "the copy's listener is not the first, at handle 1");
  listening[1] = 2;
  listeningCount = 2;
  ExpectPluginLines("Merrowdyne - Copy.dll", "Halvenstrom", "loaded correctly", 1);
  ExpectPluginLines(kPluginFile, "Halvenstrom", "loaded correctly", 2);
  ExpectStartMessages();
  CheckLog("at the start");
  if (failures != 0)
    return 1;

  ExpectMask("after the host's start", start);
  LoadAndLook("first", true, 1, start);
  LoadAndLook("broken", false, 1, start);
  LoadAndLook("third", true, 1, start);
  ExpectCleanDeliveries();
  return 0;
}

// The game as a player sees it: their own mask, narrowed during the load.
int Demo(DWORD_PTR) {
  DWORD_PTR own = ProcessMask();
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

// --- The version resource, as Windows shows it in the file's Properties.

// The string block Explorer reads: the first language and code page that the
// Translation entry names.
char stringBlock[16];

const char* VersionString(void* data, const char* name) {
  char key[64];
  snprintf(key, sizeof key, "\\StringFileInfo\\%s\\%s", stringBlock, name);
  char* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data, key, reinterpret_cast<void**>(&value), &length) || length == 0) {
    return "";
  }
  return value;
}

int Version(DWORD_PTR) {
  if (!ExpectLoadedByHost())
    return 1;
  const PluginRecord& p = host->report->tried[0];
  char path[MAX_PATH];
  GetModuleFileNameA(PluginModule(), path, sizeof path);
  static char data[8192];
  DWORD size = GetFileVersionInfoSizeA(path, nullptr);
  CHECK(size > 0 && size <= sizeof data, "version resource of %lu bytes", size);
  if (size == 0 || size > sizeof data || !GetFileVersionInfoA(path, 0, size, data)) {
    printf("FAIL: no version resource in %s\n", path);
    return 1;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data, "\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof *fixed) {
    printf("FAIL: no fixed file info\n");
    return 1;
  }
  char numbers[32];
  snprintf(numbers, sizeof numbers, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
           LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
           LOWORD(fixed->dwFileVersionLS));
  printf("version resource: file %s, product %u.%u.%u.%u, type %lu\n", numbers,
         HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
         HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS), fixed->dwFileType);
  CHECK(fixed->dwSignature == 0xFEEF04BD, "fixed file info signature 0x%08lX", fixed->dwSignature);
  CHECK(HIWORD(fixed->dwFileVersionMS) == p.info[2],
        "file version %s, but the plugin tells the host version %lu", numbers, U(p.info[2]));
  CHECK(fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
            fixed->dwProductVersionLS == fixed->dwFileVersionLS,
        "product and file versions differ");
  CHECK(fixed->dwFileType == VFT_DLL, "file type %lu, want a DLL", fixed->dwFileType);
  CHECK((fixed->dwFileFlags & fixed->dwFileFlagsMask) == 0,
        "file flags 0x%lX of mask 0x%lX: a release is no debug, patched or pre-release build",
        fixed->dwFileFlags, fixed->dwFileFlagsMask);
  const WORD* translation = nullptr;
  if (!VerQueryValueA(data, "\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(const_cast<WORD**>(&translation)), &length) ||
      length < 2 * sizeof(WORD)) {
    printf("FAIL: no Translation entry\n");
    return 1;
  }
  snprintf(stringBlock, sizeof stringBlock, "%04X%04X", translation[0], translation[1]);
  printf("  Translation      language 0x%04X, code page %u: strings in block %s\n", translation[0],
         translation[1], stringBlock);
  const char* names[] = {"FileDescription", "FileVersion",  "ProductVersion",
                         "ProductName",     "InternalName", "OriginalFilename"};
  for (const char* name : names) {
    printf("  %-16s %s\n", name, VersionString(data, name));
  }
  CHECK(strcmp(VersionString(data, "ProductName"), p.name) == 0,
        "ProductName is not the name the host is told");
  CHECK(strcmp(VersionString(data, "FileVersion"), numbers) == 0, "FileVersion text differs");
  CHECK(strcmp(VersionString(data, "ProductVersion"), numbers) == 0, "ProductVersion text differs");
  CHECK(strcmp(VersionString(data, "OriginalFilename"), "Merrowdyne.dll") == 0,
        "OriginalFilename is not Merrowdyne.dll");
  CHECK(strcmp(VersionString(data, "InternalName"), "Merrowdyne") == 0,
        "InternalName is not Merrowdyne");
  CHECK(VersionString(data, "FileDescription")[0] != '\0', "no FileDescription");
  return 0;
}

// --- Bad input, straight to the entry points. The real host never does any
// of this: it queries before it loads, passes its one record to both, gives
// every plugin a messaging service from 1.7.1 on, accepts a well-formed
// registration and sends only its own nine message types. A friendlier host
// of our own, without the stand-in, shows what the plugin does all the same.

typedef bool(__cdecl* QueryFn)(const void* skse, void* info);
typedef bool(__cdecl* LoadFn)(const void* skse);
typedef void(__cdecl* ListenerFn)(void* message);

struct Direct {
  bool giveMessaging = true, acceptListener = true;
  int registrations = 0;
  uint32_t handle = 0;
  char sender[16] = {};
  ListenerFn listener = nullptr;
} direct;

constexpr uint32_t kDirectHandle = 0x4D520017;

bool __cdecl DirectRegisterListener(uint32_t handle, const char* sender, ListenerFn listener) {
  ++direct.registrations;
  direct.handle = handle;
  lstrcpynA(direct.sender, sender != nullptr ? sender : "(null)", sizeof direct.sender);
  direct.listener = listener;
  return direct.acceptListener;
}

uint32_t directMessaging[2] = {2, reinterpret_cast<uint32_t>(&DirectRegisterListener)};

void* __cdecl DirectQueryInterface(uint32_t id) {
  return id == 5 && direct.giveMessaging ? directMessaging : nullptr;
}

uint32_t __cdecl DirectGetPluginHandle() {
  return kDirectHandle;
}

uint32_t directRecord[6] = {0x01070030,
                            0x09200000,
                            0,
                            0,
                            reinterpret_cast<uint32_t>(&DirectQueryInterface),
                            reinterpret_cast<uint32_t>(&DirectGetPluginHandle)};

void Send(uint32_t type, uint32_t sender = reinterpret_cast<uint32_t>("SKSE")) {
  uint32_t message[4] = {sender, type, 0, 0};
  direct.listener(message);
}

int BadInput(DWORD_PTR start) {
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%sData\\SKSE\\Plugins\\%s", gameFolder, kPluginFile);
  HMODULE module = LoadLibraryA(path);
  CHECK(module != nullptr, "cannot load %s: error %lu", path, GetLastError());
  if (module == nullptr)
    return 1;
  auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "SKSEPlugin_Query")));
  auto load =
      reinterpret_cast<LoadFn>(reinterpret_cast<void*>(GetProcAddress(module, "SKSEPlugin_Load")));
  if (query == nullptr || load == nullptr)
    return 1;

  CHECK(!load(directRecord), "a load before any query answered true");
  CHECK(query(nullptr, nullptr), "a query with no records answered false");
  CHECK(!load(directRecord), "a load after a query with no host interface answered true");
  direct.giveMessaging = false;
  CHECK(query(directRecord, nullptr), "a query with no info record answered false");
  CHECK(!load(directRecord), "a load without a messaging service answered true");
  CHECK(direct.registrations == 0, "%d registrations without a service", direct.registrations);

  direct.giveMessaging = true;
  direct.acceptListener = false;
  uint32_t info[4] = {kCanary, kCanary, kCanary, kCanary};
  CHECK(query(directRecord, info), "query answered false");
  CHECK(info[0] == 1 && info[2] == 1 && info[3] == kCanary, "info {%lu, -, %lu, 0x%lX}", U(info[0]),
        U(info[2]), U(info[3]));
  CHECK(!load(directRecord), "a load whose listener was refused answered true");
  direct.acceptListener = true;
  uint32_t other[8] = {};  // would crash if the load called into it
  CHECK(load(other), "a load with another record answered false");
  CHECK(direct.registrations == 2 && direct.handle == kDirectHandle &&
            strcmp(direct.sender, "SKSE") == 0 &&
            InImage(module, reinterpret_cast<void*>(direct.listener)),
        "registered %d times, last at 0x%08lX for \"%s\"", direct.registrations, U(direct.handle),
        direct.sender);
  printf("direct: loads before a query, without records or a service, or refused: declined\n");
  if (direct.listener == nullptr)
    return 1;

  const uint32_t others[] = {0, 1, 4, 8, 9, 0xFFFFFFFF};
  direct.listener(nullptr);
  for (uint32_t type : others) Send(type);
  ExpectMask("after a null message and types 0, 1, 4, 8, 9, 0xFFFFFFFF", start);
  Send(3);
  ExpectMask("after a post-load with nothing saved", start);
  // A pre-load whose other entries are garbage acts as any pre-load.
  uint32_t garbage[8] = {0x10,       2,          0xDEADBEEF, 0xDEADBEEF,
                         0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
  direct.listener(garbage);
  ExpectMask("after a garbage pre-load", 1);
  direct.listener(nullptr);
  for (uint32_t type : others) Send(type, 0x10);
  ExpectMask("after more bad messages while loading", 1);
  garbage[1] = 3;
  direct.listener(garbage);
  ExpectMask("after a garbage post-load", start);
  return 0;
}

// --- Scenarios.

struct Scenario {
  const char* name;
  int (*run)(DWORD_PTR start);
  bool ownStartMask;    // moves to a processor set of its own before the host starts
  const char* release;  // the host's release, or null for 1.7.3
  bool withHost;
};

const Scenario kScenarios[] = {
    {"identity", Identity, false, nullptr, true},
    {"load-cycle", LoadCycle, true, nullptr, true},
    {"nested-load", NestedLoad, true, nullptr, true},
    {"read-fails", ReadFails, true, nullptr, true},
    {"odd-masks", OddMasks, false, nullptr, true},
    {"release-1.7.0", Release170, false, "1.7.0", true},
    {"version", Version, false, nullptr, true},
    {"bad-input", BadInput, true, nullptr, false},
    {"many-plugins", ManyPlugins, true, nullptr, true},
    {"two-copies", TwoCopies, true, nullptr, true},
    {"demo", Demo, false, nullptr, true},
};

// A crash says so and ends the game with a failure, before Wine's debugger
// can end it with any other code.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* e) {
  printf("FAIL: crashed: exception 0x%08lX at %p\n", e->ExceptionRecord->ExceptionCode,
         e->ExceptionRecord->ExceptionAddress);
  TerminateProcess(GetCurrentProcess(), 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

int Run(const Scenario& s) {
  DWORD_PTR start = 0;
  if (s.ownStartMask) {
    start = ChooseStartMask();
    if (start == 0) {
      printf("skip: the process may run on processor 0 only, so there is nothing to narrow\n");
      return kSkip;
    }
    if (!SetMask(start))
      return 1;
    printf("the player's own processor set: 0x%lX\n", U(start));
  }
  if (!s.withHost)
    return s.run(start);
  SetEnvironmentVariableA(STAND_IN_RELEASE_VARIABLE, s.release);
  HMODULE module = LoadLibraryA("stand_in_host.dll");
  auto api = reinterpret_cast<StandInHostApiFn>(
      module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, "StandInHostApi"))
                        : nullptr);
  if (api == nullptr) {
    printf("FAIL: cannot load the stand-in host: error %lu\n", GetLastError());
    return 1;
  }
  host = api();
  return s.run(start);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  SetUnhandledExceptionFilter(OnCrash);
  char observe[MAX_PATH];
  if (argc == 4 && strcmp(argv[2], "--observe") == 0) {
    snprintf(observe, sizeof observe, "%s%s", argv[3][0] == '/' ? "Z:" : "", argv[3]);
    for (char* c = observe; *c; ++c) {
      if (*c == '/')
        *c = '\\';
    }
    observeDir = observe;
  } else if (argc != 2) {
    printf("usage: game <scenario> [--observe <dir>]\n");
    return 2;
  }
  DWORD n = GetModuleFileNameA(nullptr, gameFolder, MAX_PATH);
  while (n > 0 && gameFolder[n - 1] != '\\') --n;
  gameFolder[n] = '\0';
  for (const Scenario& s : kScenarios) {
    if (strcmp(argv[1], s.name) != 0)
      continue;
    printf("== %s, in %s\n", s.name, gameFolder);
    int rc = Run(s);
    if (rc == kSkip)
      return kSkip;
    if (rc != 0 || failures != 0) {
      printf("FAILED (%d mismatches)\n", failures);
      return 1;
    }
    printf("ok\n");
    return 0;
  }
  printf("unknown scenario %s\n", argv[1]);
  return 2;
}
