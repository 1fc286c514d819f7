#include "tests/harness/host.h"

#include <stdio.h>
#include <string.h>

int failures = 0;
HostState host;

namespace {

void NoteHostCall() {
  const uintptr_t* info = host.info;
  if (info != nullptr && (info[0] != 1 || info[1] == kCanary || info[2] != 1)) {
    host.infoFilledBeforeHostCall = false;
  }
}

// Sits in every entry the plugin must not call.
void __cdecl Trap() {
  ++host.traps;
}

void* __cdecl QueryInterface(uint32_t id) {
  NoteHostCall();
  ++host.serviceQueries;
  host.serviceId = id;
  return id == kInterfaceMessaging && host.giveMessaging ? messagingRecord : nullptr;
}

uint32_t __cdecl GetPluginHandle() {
  NoteHostCall();
  ++host.handleCalls;
  return kHandle;
}

bool __cdecl RegisterListener(uint32_t handle, const char* sender, Listener listener) {
  ++host.registrations;
  host.registeredHandle = handle;
  lstrcpynA(host.registeredSender, sender != nullptr ? sender : "(null)",
            sizeof host.registeredSender);
  host.listener = listener;
  return host.acceptListener;
}

}  // namespace

// Entry 1 is not the plugin's to read; entry 2 is RegisterListener.
uintptr_t messagingRecord[4] = {0x5E00000A, reinterpret_cast<uintptr_t>(&RegisterListener),
                                reinterpret_cast<uintptr_t>(&Trap),
                                reinterpret_cast<uintptr_t>(&Trap)};

// Entries 1-4 are the host's versions and kind, which the plugin must not
// read: distinct sentinels. Entries 5 and 6 are QueryInterface and
// GetPluginHandle; later ones are traps.
uintptr_t skseRecord[8] = {0x5E000001,
                           0x5E000002,
                           0x5E000003,
                           0x5E000004,
                           reinterpret_cast<uintptr_t>(&QueryInterface),
                           reinterpret_cast<uintptr_t>(&GetPluginHandle),
                           reinterpret_cast<uintptr_t>(&Trap),
                           reinterpret_cast<uintptr_t>(&Trap)};

bool InImage(const Plugin& p, const void* at) {
  uintptr_t a = reinterpret_cast<uintptr_t>(at);
  return a >= p.imageStart && a < p.imageEnd;
}

void ToWindowsPath(const char* path, char* out, size_t size) {
  snprintf(out, size, "%s%s", path[0] == '/' ? "Z:" : "", path);
  for (char* c = out; *c; ++c) {
    if (*c == '/')
      *c = '\\';
  }
}

bool LoadPlugin(const char* path, Plugin* p) {
  char winPath[MAX_PATH];
  ToWindowsPath(path, winPath, sizeof winPath);
  p->module = LoadLibraryA(winPath);
  if (p->module == nullptr) {
    printf("FAIL: LoadLibrary(%s): error %lu\n", winPath, GetLastError());
    return false;
  }
  auto* base = reinterpret_cast<BYTE*>(p->module);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(
      base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  p->imageStart = reinterpret_cast<uintptr_t>(base);
  p->imageEnd = p->imageStart + nt->OptionalHeader.SizeOfImage;
  p->query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(p->module, "SKSEPlugin_Query")));
  p->load = reinterpret_cast<LoadFn>(
      reinterpret_cast<void*>(GetProcAddress(p->module, "SKSEPlugin_Load")));
  CHECK(p->query != nullptr, "no export SKSEPlugin_Query");
  CHECK(p->load != nullptr, "no export SKSEPlugin_Load");
  return p->query != nullptr && p->load != nullptr;
}

// Queries with a fresh info record and checks the identity it reads back.
void QueryAndCheckIdentity(const Plugin& p) {
  uintptr_t info[4] = {kCanary, kCanary, kCanary, kCanary};
  host.info = info;
  bool answer = p.query(skseRecord, info);
  host.info = nullptr;
  CHECK(answer, "query answered false");
  CHECK(host.infoFilledBeforeHostCall, "info record filled only after calling the host");
  CHECK(info[3] == kCanary, "query wrote past the three-entry info record");
  // Read the name only now that the call has returned: it must still be valid.
  const char* name = reinterpret_cast<const char*>(info[1]);
  bool nameOk = info[1] != kCanary && InImage(p, name) && strcmp(name, "Halvenstrom") == 0;
  printf("query: answered %s; info {%lu, \"%s\", %lu}%s\n", answer ? "true" : "false",
         static_cast<unsigned long>(info[0]), nameOk ? name : "?",
         static_cast<unsigned long>(info[2]), nameOk ? ", name inside the DLL" : "");
  CHECK(info[0] == 1, "info version %lu, want 1", static_cast<unsigned long>(info[0]));
  CHECK(nameOk, "name is not the static text \"Halvenstrom\" inside the DLL");
  CHECK(info[2] == 1, "version %lu, want 1", static_cast<unsigned long>(info[2]));
  CHECK(host.handleCalls == 1, "GetPluginHandle called %d times", host.handleCalls);
  CHECK(host.serviceQueries == 1 && host.serviceId == kInterfaceMessaging,
        "QueryInterface called %d times, last with id %lu", host.serviceQueries,
        static_cast<unsigned long>(host.serviceId));
}

// Loads with a record other than the query's, which the plugin must not need.
bool LoadAndCheckRegistration(const Plugin& p, const void* loadArgument) {
  bool answer = p.load(loadArgument);
  printf("load: answered %s; registered handle 0x%08lX, sender \"%s\", listener %p%s\n",
         answer ? "true" : "false", static_cast<unsigned long>(host.registeredHandle),
         host.registeredSender, reinterpret_cast<void*>(host.listener),
         InImage(p, reinterpret_cast<void*>(host.listener)) ? " (inside the DLL)" : "");
  CHECK(answer, "load answered false");
  CHECK(host.registrations == 1, "RegisterListener called %d times", host.registrations);
  CHECK(host.registeredHandle == kHandle, "registered handle 0x%08lX, want 0x%08lX",
        static_cast<unsigned long>(host.registeredHandle), static_cast<unsigned long>(kHandle));
  CHECK(strcmp(host.registeredSender, "SKSE") == 0, "registered for sender \"%s\"",
        host.registeredSender);
  CHECK(InImage(p, reinterpret_cast<void*>(host.listener)), "listener is not inside the DLL");
  return answer && host.listener != nullptr && InImage(p, reinterpret_cast<void*>(host.listener));
}

bool QueryAndLoad(const Plugin& p) {
  QueryAndCheckIdentity(p);
  uintptr_t otherRecord[8] = {};  // would crash if the load called into it
  return LoadAndCheckRegistration(p, otherRecord);
}

DWORD_PTR ProcessMask() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    printf("FAIL: GetProcessAffinityMask: error %lu\n", GetLastError());
    ++failures;
  }
  return process;
}

DWORD_PTR SystemMask() {
  DWORD_PTR process = 0, system = 0;
  GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
  return system;
}

// A starting mask that is neither "all" nor processor 0: up to two
// processors from 1 upwards. 0 when the machine has one processor only.
DWORD_PTR ChooseStartMask() {
  DWORD_PTR rest = SystemMask() & ~static_cast<DWORD_PTR>(1);
  DWORD_PTR start = rest & (0 - rest);  // lowest processor above 0
  DWORD_PTR next = rest & ~start;
  return start | (next & (0 - next));  // and the one after it
}

bool SetStartMask(DWORD_PTR mask) {
  if (!SetProcessAffinityMask(GetCurrentProcess(), mask)) {
    printf("FAIL: SetProcessAffinityMask(0x%lX): error %lu\n", static_cast<unsigned long>(mask),
           GetLastError());
    ++failures;
    return false;
  }
  return true;
}

// Delivers one host message; the record's first entry is the sender.
void Send(uint32_t type, uintptr_t sender) {
  uintptr_t message[4] = {sender, type, 0, 0};
  host.listener(message);
}

void ExpectMask(const char* when, DWORD_PTR want) {
  DWORD_PTR have = ProcessMask();
  printf("affinity %s: 0x%lX\n", when, static_cast<unsigned long>(have));
  CHECK(have == want, "affinity %s is 0x%lX, want 0x%lX", when, static_cast<unsigned long>(have),
        static_cast<unsigned long>(want));
}
