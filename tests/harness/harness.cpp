// A stand-in for SKSE: loads the plugin DLL, calls its two entry points with
// records laid out word by word as the host lays them out, and delivers host
// messages to the listener it registered. Prints what it sees; exits 1 on any
// mismatch and 77 when the machine cannot show the check (one processor).
//
//   harness <plugin.dll> <scenario> [--observe <dir>]
//
// Paths starting with '/' are taken through Wine's Z: drive. With --observe,
// the harness stops twice, once narrowed and once restored, so that a program
// outside can look at the process; it writes <dir>/narrowed or
// <dir>/restored and waits for <dir>/continue-narrowed or <dir>/continue-restored.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tests/harness/host.h"

namespace {

// main hands this value on as the exit code, so a test runner can tell a skipped scenario from a
// passed (0) or a failed one (1).
constexpr int kSkip = 77;

// Points into a buffer of main's that outlives the scenario. While it is null, Pause does nothing.
const char* observeDir = nullptr;

// Lets an outside program look at the process, then goes on.
void Pause(const char* stage, DWORD_PTR mask) {
  if (observeDir == nullptr)
    return;
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s\\%s", observeDir, stage);
  // CREATE_ALWAYS replaces a marker left by an earlier run. Share mode 0 keeps other Windows
  // programs from opening the file until it is closed, by which time the mask is in it.
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    printf("FAIL: cannot write %s\n", path);
    ++failures;
    return;
  }
  char text[32];
  DWORD written = 0;
  // n is the length without the terminating zero, which is the byte count WriteFile needs: mask 6
  // gives "0x6" and a newline, so 4 bytes.
  int n = snprintf(text, sizeof text, "0x%lX\n", static_cast<unsigned long>(mask));
  WriteFile(f, text, n, &written, nullptr);
  CloseHandle(f);
  snprintf(path, sizeof path, "%s\\continue-%s", observeDir, stage);
  // 3000 looks with 10 ms between them make the wait about 30 seconds at least. A continue file
  // that is already there ends it at the first look.
  for (int i = 0; i < 3000; ++i) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
      return;
    Sleep(10);
  }
  printf("FAIL: nobody looked at the %s process\n", stage);
  ++failures;
}

// --- Import patching: swaps the DLL's own imports, leaving the harness's alone.

void** FindImport(HMODULE module, const char* dll, const char* name) {
  // A module handle is the address the image is loaded at, and the offsets in its headers count
  // from there.
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(
      base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // The descriptor table carries no count; an entry whose Name is zero ends it.
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name;
       ++d) {
    if (lstrcmpiA(reinterpret_cast<char*>(base + d->Name), dll) != 0)
      continue;
    // Two parallel arrays: one keeps the names, the other holds the addresses the loader filled
    // in. They must advance together, so that the entry whose name matches leads to its own slot.
    // Without a separate name table, FirstThunk is the only one to read.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(
        base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal has no name, so its value must not be followed as an offset to one.
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal))
        continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (strcmp(reinterpret_cast<char*>(byName->Name), name) == 0) {
        // The answer is the address of the slot, not of the function in it, so that PatchImport
        // can read and replace the content.
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

// Redirects the calls the DLL makes through this import from now on and returns the function that
// was there, for a replacement to forward to. A missing import counts as a failure and answers
// null.
void* PatchImport(HMODULE module, const char* name, void* replacement) {
  void** slot = FindImport(module, "KERNEL32.dll", name);
  CHECK(slot != nullptr, "the DLL does not import %s", name);
  if (slot == nullptr)
    return nullptr;
  DWORD old = 0;
  // Import slots can lie in read-only pages once the DLL is loaded, so the page is made writable
  // for the swap and gets its former protection back afterwards.
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  void* previous = *slot;
  *slot = replacement;
  VirtualProtect(slot, sizeof *slot, old, &old);
  return previous;
}

// What the two replacements below record. ReadFails patches them in after its good load, so the
// counts cover only the messages that follow.
int failedReads = 0;
int masksSet = 0;
DWORD_PTR lastMaskSet = 0;
decltype(&SetProcessAffinityMask) realSetProcessAffinityMask = nullptr;

// Fails as the real call can, but also leaves junk in both results. A plugin that ignored the
// return value would take 0xBAD0BAD0 for a mask, and a later attempt to set it would show in
// masksSet.
BOOL WINAPI FailingGetProcessAffinityMask(HANDLE, PDWORD_PTR process, PDWORD_PTR system) {
  ++failedReads;
  *process = 0xBAD0BAD0;  // what a failed call may leave behind
  *system = 0xBAD0BAD0;
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// Records the call before forwarding it, so even a mask the system rejects is counted.
// realSetProcessAffinityMask must be filled in before the DLL calls this.
BOOL WINAPI CountingSetProcessAffinityMask(HANDLE process, DWORD_PTR mask) {
  ++masksSet;
  lastMaskSet = mask;
  return realSetProcessAffinityMask(process, mask);
}

// --- Scenarios.

// Queries, loads and moves the process to a starting mask of its own. 0 to go
// on, kSkip on a one-processor machine, 1 when the plugin could not be set up.
int StartOnOwnMask(const Plugin& p, DWORD_PTR* start) {
  *start = ChooseStartMask();
  if (*start == 0) {
    printf("skip: one processor only, nothing to narrow\n");
    return kSkip;
  }
  // The conditional applies to the whole && expression: 0 only if both steps succeed. With system
  // mask 0xF the start is 0x6, which differs from both the narrowed mask 1 and the full one, so a
  // wrong restore shows.
  return QueryAndLoad(p) && SetStartMask(*start) ? 0 : 1;
}

// Works from whatever mask the process already has, so unlike the scenarios that use
// StartOnOwnMask it also runs on one processor.
int Identity(const Plugin& p) {
  QueryAndCheckIdentity(p);
  // The load gets a null record here, so it can succeed only if the plugin relies on what it kept
  // from the query.
  if (!LoadAndCheckRegistration(p, nullptr))
    return 1;
  CHECK(host.traps == 0, "the plugin called %d entries it must not use", host.traps);
  DWORD_PTR start = ProcessMask();
  ExpectMask("before the load", start);
  Send(kPreLoadGame);
  ExpectMask("while loading", 1);
  Send(kPostLoadGame);
  ExpectMask("after the load", start);
  return 0;
}

// Keeps the second thread alive but idle until LoadCycle sets the event, so it exists during both
// pauses.
DWORD WINAPI Idle(void* stop) {
  WaitForSingleObject(stop, INFINITE);
  return 0;
}

int LoadCycle(const Plugin& p) {
  DWORD_PTR start = 0;
  // Any nonzero result, skip or failure, ends the scenario here; only 0 goes on.
  if (int rc = StartOnOwnMask(p, &start)) {
    return rc;
  }
  // A second thread, to show that the mask holds for every thread of the process.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE worker = CreateThread(nullptr, 0, Idle, stop, 0, nullptr);
  CHECK(worker != nullptr, "cannot start a second thread");
  ExpectMask("before the load", start);
  Send(kPreLoadGame);
  ExpectMask("while loading", 1);
  // Has to come before the post-load message, while the process is still narrowed.
  Pause("narrowed", 1);
  Send(kPostLoadGame);
  ExpectMask("after the load", start);
  Pause("restored", start);
  SetEvent(stop);
  WaitForSingleObject(worker, INFINITE);
  return 0;
}

// At the second pre-load the process mask is already 1. If the plugin saved that over the first
// value, the post-load would leave the process on 1 instead of the start mask.
int RepeatedPreLoad(const Plugin& p) {
  DWORD_PTR start = 0;
  if (int rc = StartOnOwnMask(p, &start)) {
    return rc;
  }
  Send(kPreLoadGame);
  Send(kPreLoadGame);
  ExpectMask("after two pre-loads", 1);
  Send(kPostLoadGame);
  ExpectMask("after the post-load", start);
  Send(kPostLoadGame);
  ExpectMask("after a second post-load", start);
  return 0;
}

int ReadFails(const Plugin& p) {
  DWORD_PTR start = 0;
  if (int rc = StartOnOwnMask(p, &start)) {
    return rc;
  }
  // A good load first, so there is a saved mask the failure must drop.
  Send(kPreLoadGame);
  Send(kPostLoadGame);
  ExpectMask("after a good load", start);

  realSetProcessAffinityMask = reinterpret_cast<decltype(&SetProcessAffinityMask)>(
      PatchImport(p.module, "SetProcessAffinityMask",
                  reinterpret_cast<void*>(&CountingSetProcessAffinityMask)));
  void* realGet = PatchImport(p.module, "GetProcessAffinityMask",
                              reinterpret_cast<void*>(&FailingGetProcessAffinityMask));
  // Both patches are needed: without the real setter the counting replacement would call through a
  // null pointer.
  if (realSetProcessAffinityMask == nullptr || realGet == nullptr)
    return 1;
  printf("patched the DLL's GetProcessAffinityMask to fail\n");

  // Takes the processors outside the start mask: with system mask 0xF and start 0x6, moved is 0x9.
  // As it differs from start, restoring the mask of the earlier load would be noticed.
  DWORD_PTR moved = SystemMask() & ~start;  // the player moves the game meanwhile
  if (moved == 0)
    moved = 1;
  // This goes through the harness's own import, so it does not add to masksSet.
  if (!SetStartMask(moved))
    return 1;
  Send(kPreLoadGame);
  CHECK(failedReads == 1, "the failing read was called %d times", failedReads);
  CHECK(masksSet == 0, "pre-load set a mask (0x%lX) after a failed read",
        static_cast<unsigned long>(lastMaskSet));
  ExpectMask("after the failed pre-load", moved);
  Send(kPostLoadGame);
  CHECK(masksSet == 0, "post-load set 0x%lX after a failed read",
        static_cast<unsigned long>(lastMaskSet));
  ExpectMask("after the post-load", moved);
  return 0;
}

// The load before any query has to come first, because a query would already have given the plugin
// something to keep. Without messaging the query must still answer true; it is the load that
// refuses, and neither load may reach RegisterListener.
int NoMessaging(const Plugin& p) {
  bool answer = p.load(skseRecord);
  printf("load before any query: answered %s\n", answer ? "true" : "false");
  CHECK(!answer, "load without a query answered true");
  host.giveMessaging = false;
  uintptr_t info[3] = {kCanary, kCanary, kCanary};
  answer = p.query(skseRecord, info);
  printf("query without a messaging service: answered %s\n", answer ? "true" : "false");
  CHECK(answer, "query answered false");
  answer = p.load(skseRecord);
  printf("load without a messaging service: answered %s\n", answer ? "true" : "false");
  CHECK(!answer, "load without a messaging service answered true");
  CHECK(host.registrations == 0, "RegisterListener called %d times", host.registrations);
  return 0;
}

int Refused(const Plugin& p) {
  host.acceptListener = false;
  QueryAndCheckIdentity(p);
  bool answer = p.load(skseRecord);
  printf("load with the listener refused: answered %s\n", answer ? "true" : "false");
  CHECK(!answer, "load answered true though the listener was refused");
  CHECK(host.registrations == 1, "RegisterListener called %d times", host.registrations);
  return 0;
}

int BadMessages(const Plugin& p) {
  DWORD_PTR start = ChooseStartMask();
  // One processor is no reason to skip here: the scenario goes on with the current mask, though
  // narrowing then changes nothing visible.
  if (start == 0)
    start = ProcessMask();
  if (!QueryAndLoad(p) || !SetStartMask(start))
    return 1;
  const uint32_t others[] = {0, 1, 4, 0xFFFFFFFF};
  // Called directly because Send always builds a record and so cannot deliver a null message.
  host.listener(nullptr);
  for (uint32_t type : others) Send(type);
  ExpectMask("after a null message and types 0, 1, 4, 0xFFFFFFFF", start);
  // The post-load before any pre-load has nothing to restore.
  Send(kPostLoadGame);
  ExpectMask("after a post-load with nothing saved", start);

  // A pre-load whose other entries are garbage acts as any pre-load.
  uintptr_t garbage[8] = {0x00000010, kPreLoadGame, 0xDEADBEEF, 0xDEADBEEF,
                          0xDEADBEEF, 0xDEADBEEF,   0xDEADBEEF, 0xDEADBEEF};
  host.listener(garbage);
  ExpectMask("after a garbage pre-load", 1);
  host.listener(nullptr);
  // The sender 0x10 is not a readable address, so a listener that read it as text would crash
  // here.
  for (uint32_t type : others) Send(type, 0x00000010);
  ExpectMask("after more bad messages while loading", 1);
  // Only the type changes; the other entries stay garbage for the post-load too.
  garbage[1] = kPostLoadGame;
  host.listener(garbage);
  ExpectMask("after a garbage post-load", start);
  return 0;
}

// Reads the version resource back as Windows shows it in the file's Properties,
// and holds it against what the plugin tells the host.
const char* VersionString(void* data, const char* name) {
  char key[64];
  snprintf(key, sizeof key, "\\StringFileInfo\\040904B0\\%s", name);
  char* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data, key, reinterpret_cast<void**>(&value), &length) || length == 0) {
    // A missing entry reads as empty text, so callers can compare or print the result without a
    // null check. Otherwise the result points into data and is valid only as long as that buffer.
    return "";
  }
  return value;
}

int Version(const Plugin& p) {
  uintptr_t info[3] = {kCanary, kCanary, kCanary};
  CHECK(p.query(skseRecord, info), "query answered false");
  char path[MAX_PATH];
  GetModuleFileNameA(p.module, path, sizeof path);
  static char data[8192];
  DWORD size = GetFileVersionInfoSizeA(path, nullptr);
  CHECK(size > 0 && size <= sizeof data, "version resource of %lu bytes", size);
  // Tests the size again because CHECK only counts a mismatch and goes on.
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
  // Only the first of the four numbers is held against the version in the info record.
  CHECK(HIWORD(fixed->dwFileVersionMS) == info[2],
        "file version %s, but the plugin tells the host version %lu", numbers,
        static_cast<unsigned long>(info[2]));
  CHECK(fixed->dwProductVersionMS == fixed->dwFileVersionMS &&
            fixed->dwProductVersionLS == fixed->dwFileVersionLS,
        "product and file versions differ");
  CHECK(fixed->dwFileType == VFT_DLL, "file type %lu, want a DLL", fixed->dwFileType);
  const char* names[] = {"FileDescription", "FileVersion",  "ProductVersion",
                         "ProductName",     "InternalName", "OriginalFilename"};
  for (const char* name : names) {
    printf("  %-16s %s\n", name, VersionString(data, name));
  }
  CHECK(strcmp(VersionString(data, "ProductName"), reinterpret_cast<const char*>(info[1])) == 0,
        "ProductName is not the name the host is told");
  // The texts must match all four numbers: "1.0" would not do for 1.0.0.0.
  CHECK(strcmp(VersionString(data, "FileVersion"), numbers) == 0, "FileVersion text differs");
  CHECK(strcmp(VersionString(data, "ProductVersion"), numbers) == 0, "ProductVersion text differs");
  CHECK(strcmp(VersionString(data, "OriginalFilename"), "Merrowdyne.dll") == 0,
        "OriginalFilename is not Merrowdyne.dll");
  CHECK(strcmp(VersionString(data, "InternalName"), "Merrowdyne") == 0,
        "InternalName is not Merrowdyne");
  CHECK(VersionString(data, "FileDescription")[0] != '\0', "no FileDescription");
  return 0;
}

struct Scenario {
  const char* name;
  // Answers 0, 1 or kSkip. A 0 means only that the scenario ran to its end; mismatches on the way
  // are in failures.
  int (*run)(const Plugin&);
};

const Scenario kScenarios[] = {
    {"identity", Identity},
    {"load-cycle", LoadCycle},
    {"repeated-preload", RepeatedPreLoad},
    {"read-fails", ReadFails},
    {"no-messaging", NoMessaging},
    {"refused", Refused},
    {"bad-messages", BadMessages},
    {"version", Version},
};

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered output, so that what was printed before a crash in the plugin is not lost.
  setvbuf(stdout, nullptr, _IONBF, 0);
  char observe[MAX_PATH];
  // argc counts the program name too: 3 for the plain call, 5 with --observe and its folder.
  if (argc == 5 && strcmp(argv[3], "--observe") == 0) {
    ToWindowsPath(argv[4], observe, sizeof observe);
    observeDir = observe;
  } else if (argc != 3) {
    printf("usage: harness <plugin.dll> <scenario> [--observe <dir>]\n");
    return 2;
  }
  for (const Scenario& s : kScenarios) {
    if (strcmp(argv[2], s.name) != 0)
      continue;
    // One process runs one scenario, so the DLL, the host state and the counters start fresh each
    // time.
    Plugin plugin;
    if (!LoadPlugin(argv[1], &plugin))
      return 1;
    printf("== %s: %s\n", s.name, argv[1]);
    int rc = s.run(plugin);
    if (rc == kSkip)
      return kSkip;
    // Both are needed: a scenario can return 0 although a CHECK failed on the way.
    if (rc != 0 || failures != 0) {
      printf("FAILED (%d mismatches)\n", failures);
      return 1;
    }
    printf("ok\n");
    return 0;
  }
  printf("unknown scenario %s\n", argv[2]);
  // 2 means a wrong command line, as with the usage message, and sets it apart from a failed
  // check.
  return 2;
}
