// The stand-in host: a DLL that treats plugins as the real SKSE does. Its own
// DllMain loads every *.dll in Data\SKSE\Plugins\ below the program's folder,
// under the loader lock, queries and loads each with the host's records,
// unloads a plugin that refuses, and sends the post-load messages. Its
// messaging service checks what the real one checks, and it writes the real
// host's log lines (host_log.h) to skse.log in the program's folder (the real
// host writes to Documents, which a test folder of its own keeps apart).
#include <windows.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tests/harness/host_log.h"
#include "tests/harness/image.h"
#include "tests/harness/stand_in.h"

namespace {

HostReport report;
HANDLE logFile = INVALID_HANDLE_VALUE;
bool logging = true;
int logLines = 0;
CRITICAL_SECTION loadSection;
PluginRecord* loading = nullptr;  // the plugin whose query or load runs now
char documents[MAX_PATH];         // the Documents folder, where the saves are
char deletedName[MAX_PATH];       // the host's copy of a deleted save's name

__attribute__((format(printf, 1, 2))) void Log(const char* format, ...) {
  if (!logging)
    return;
  char line[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line - 2, format, args);
  va_end(args);
  if (n < 0)
    return;
  if (n > static_cast<int>(sizeof line) - 3)
    n = sizeof line - 3;
  line[n++] = '\r';
  line[n++] = '\n';
  DWORD written = 0;
  WriteFile(logFile, line, n, &written, nullptr);
  ++logLines;
}

// The loader lock is the PEB's LoaderLock critical section.
bool HoldsLoaderLock() {
  char* peb = nullptr;
  asm("movl %%fs:0x30, %0" : "=r"(peb));
  auto* lock = *reinterpret_cast<CRITICAL_SECTION**>(peb + 0xA0);
  return lock != nullptr && reinterpret_cast<DWORD_PTR>(lock->OwningThread) == GetCurrentThreadId();
}

// Every call a plugin makes into the host while its query runs must find the
// info record already filled: the record's layout version 1, a name, and a
// version of the plugin's own, whatever it is (the host zeroed it).
void NoteHostCall() {
  if (loading == nullptr)
    return;
  const uint32_t* info = loading->info;
  if (info[0] != 1 || info[1] == 0 || info[2] == 0)
    loading->infoFilledBeforeHostCall = false;
  if (!HoldsLoaderLock())
    report.loaderLockHeldInEntryPoints = false;
}

// --- The interface record's services.

// The senders a listener may name: the host itself, or a loaded plugin.
bool KnownSender(const char* sender) {
  if (lstrcmpiA(sender, "SKSE") == 0)
    return true;
  for (int i = 0; i < report.triedCount; ++i) {
    if (report.tried[i].loaded && lstrcmpiA(sender, report.tried[i].name) == 0)
      return true;
  }
  return false;
}

bool __cdecl RegisterListener(uint32_t handle, const char* sender, void* callback) {
  ++report.registrations;
  // The plugin being loaded counts already; the log counts the host's own slot too.
  uint32_t count = report.plugins + (loading != nullptr ? 1 : 0);
  Log(kLogRegistering, sender != nullptr ? sender : "(null)", static_cast<unsigned long>(handle),
      static_cast<unsigned long>(count + 1));
  if (handle > count || callback == nullptr || (sender != nullptr && !KnownSender(sender))) {
    ++report.refusedRegistrations;
    return false;
  }
  const char* wanted = sender != nullptr ? sender : "";
  for (int i = 0; i < report.listenerCount; ++i) {
    const Listener& l = report.listeners[i];
    // Handles are compared, not handlers: a second handler is not stored.
    if (l.handle == handle && lstrcmpiA(l.sender, wanted) == 0)
      return true;
  }
  if (report.listenerCount == kMaxListeners)
    return false;
  Listener& l = report.listeners[report.listenerCount++];
  l.handle = handle;
  lstrcpynA(l.sender, wanted, sizeof l.sender);
  l.callback = callback;
  return true;
}

bool __cdecl Dispatch(uint32_t, uint32_t, void*, uint32_t, const char*) {
  ++report.untouchedCalls;
  return false;
}

void* __cdecl GetEventDispatcher(uint32_t) {
  ++report.untouchedCalls;
  return nullptr;
}

// Interface version 2, then RegisterListener, Dispatch, GetEventDispatcher.
uint32_t messagingRecord[4] = {2, reinterpret_cast<uint32_t>(&RegisterListener),
                               reinterpret_cast<uint32_t>(&Dispatch),
                               reinterpret_cast<uint32_t>(&GetEventDispatcher)};

void* __cdecl QueryInterface(uint32_t id) {
  NoteHostCall();
  ++report.serviceQueries;
  report.lastServiceId = id;
  // Release 1.7.0 has no messaging service; the others are not ours to give.
  bool known = id >= 1 && id <= (report.release170 ? 4 : kInterfaceMessaging);
  if (!known)
    Log(kLogUnknownInterface, static_cast<unsigned long>(id));
  if (id == kInterfaceMessaging && known)
    return messagingRecord;
  return nullptr;
}

uint32_t __cdecl GetPluginHandle() {
  NoteHostCall();
  ++report.handleCalls;
  return loading != nullptr ? loading->handle : 0xFFFFFFFF;
}

uint32_t __cdecl GetReleaseIndex() {
  ++report.untouchedCalls;
  return 48;
}

// Release 1.7.3 as it reports itself: skse version, runtime version, editor
// version, is-editor, then the three services. Release 1.7.0 differs only in
// its version and in having no messaging service.
uint32_t skseRecord[7] = {0x01070030,
                          0x09200000,
                          0,
                          0,
                          reinterpret_cast<uint32_t>(&QueryInterface),
                          reinterpret_cast<uint32_t>(&GetPluginHandle),
                          reinterpret_cast<uint32_t>(&GetReleaseIndex)};

}  // namespace

namespace {

// Delivers one of the host's own messages to every listener for it, in the
// order they registered, with the record on the host's stack. Release 1.7.0
// has no messaging at all.
void Deliver(uint32_t type, void* data, uint32_t dataLength) {
  if (report.release170)
    return;
  Log(kLogDispatch, static_cast<unsigned long>(type));
  // The host sizes its lists at the first registration, refused or not.
  if (report.registrations == 0) {
    Log(kLogNoListeners);
    return;
  }
  for (int i = 0; i < report.listenerCount; ++i) {
    Listener& l = report.listeners[i];
    // A listener with no sender hears every plugin but the host itself.
    if (lstrcmpiA(l.sender, "SKSE") != 0)
      continue;
    Log(kLogSending, static_cast<unsigned long>(type), static_cast<unsigned long>(l.handle));
    uint32_t message[4] = {reinterpret_cast<uint32_t>("SKSE"), type, dataLength,
                           reinterpret_cast<uint32_t>(data)};
    const uint32_t sent[4] = {message[0], message[1], message[2], message[3]};
    uint32_t arg = reinterpret_cast<uint32_t>(message);
    int popped = 0;
    CheckedCall(l.callback, &arg, 1, &popped);
    ++report.delivered;
    if (popped > report.listenerPoppedMax)
      report.listenerPoppedMax = popped;
    // Every word of the record: its sender, type, data length and data.
    for (int w = 0; w < 4; ++w) {
      if (message[w] != sent[w])
        l.wroteWords |= 1u << w;
    }
  }
  Log(kLogDispatched);
}

// What the host writes before a load's or a save's message: the save's name
// and the path of its co-save.
void LogSavePath(const char* saveName) {
  char coSave[MAX_PATH];
  SaveFile(coSave, documents, saveName, ".skse");
  Log(kLogSaveName, saveName);
  Log(kLogFullSavePath, coSave);
}

void LoadSavedGame(const char* saveName, bool succeeds, GameLoad gameLoad, void* context) {
  EnterCriticalSection(&loadSection);
  LogSavePath(saveName);
  Deliver(kMsgPreLoadGame, const_cast<char*>(saveName), lstrlenA(saveName));
  // The game's load, which reads the co-save beside the save.
  Log(kLogLoadingCoSave);
  if (gameLoad != nullptr)
    gameLoad(context);
  // The load's result itself, not a pointer to it.
  Deliver(kMsgPostLoadGame, reinterpret_cast<void*>(succeeds ? 1 : 0), 1);
  Log(kLogClearedSavePath);
  LeaveCriticalSection(&loadSection);
}

// A save takes no lock: a load on another thread does not hold it back.
void SaveGame(const char* saveName) {
  LogSavePath(saveName);
  Deliver(kMsgSaveGame, const_cast<char*>(saveName), lstrlenA(saveName));
  // The game's save, which writes the co-save beside the save.
  Log(kLogCreatingCoSave);
  Log(kLogClearedSavePath);
}

// The message goes out before the game deletes the .ess, with the host's own
// copy of the name, gone once the message is sent. The co-save follows the
// .ess when the .ess cannot be opened for reading any more, gone or not. No
// save lines, no lock.
void DeleteGame(const char* saveName, GameDelete gameDelete, void* context) {
  lstrcpynA(deletedName, saveName, sizeof deletedName);
  Deliver(kMsgDeleteGame, deletedName, lstrlenA(deletedName));
  memset(deletedName, 0, sizeof deletedName);
  if (gameDelete != nullptr)
    gameDelete(context);
  char save[MAX_PATH], coSave[MAX_PATH];
  SaveFile(save, documents, saveName, ".ess");
  SaveFile(coSave, documents, saveName, ".skse");
  HANDLE ess = CreateFileA(save, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ess == INVALID_HANDLE_VALUE) {
    Log(kLogDeletingCoSave, coSave);
    DeleteFileA(coSave);
  } else {
    CloseHandle(ess);
    Log(kLogSkippedCoSaveDelete, coSave);
  }
}

// The data is the record's address, a pointer's size long.
void NewGame(const void* gameRecord) {
  Deliver(kMsgNewGame, const_cast<void*>(gameRecord), sizeof gameRecord);
}

void SendEvent(uint32_t type) {
  Deliver(type, nullptr, 0);
}

void SetLogging(bool on) {
  logging = on;
}

const StandInApi api = {&report, LoadSavedGame, SaveGame,    DeleteGame,
                        NewGame, SendEvent,     CheckedCall, SetLogging};

// status: one of the outcome formats of host_log.h.
void LogOutcome(const PluginRecord& p, const char* status) {
  Log(status, p.path, static_cast<unsigned long>(p.info[0]), p.info[1] != 0 ? p.name : "<NULL>",
      static_cast<unsigned long>(p.info[2]));
}

void LoadPlugin(const char* folder, const char* file) {
  if (report.triedCount == kMaxPlugins)
    return;
  PluginRecord& p = report.tried[report.triedCount++];
  // The real host joins folder and name with one more backslash.
  snprintf(p.path, sizeof p.path, "%s\\%s", folder, file);
  Log(kLogChecking, p.path);
  p.handle = report.plugins + 1;
  HMODULE module = LoadLibraryA(p.path);
  if (module == nullptr) {
    // Release 1.7.0 and older do not say why.
    if (report.release170)
      Log(kLogCouldNotLoadOld, p.path);
    else
      Log(kLogCouldNotLoad, p.path, GetLastError());
    return;
  }
  const void* query = reinterpret_cast<const void*>(GetProcAddress(module, "SKSEPlugin_Query"));
  const void* load = reinterpret_cast<const void*>(GetProcAddress(module, "SKSEPlugin_Load"));
  if (query == nullptr || load == nullptr) {
    Log(kLogNotAPlugin, p.path);
    FreeLibrary(module);
    return;
  }

  // The host zeroes the record; the canary after it shows a write past its end.
  p.info[0] = p.info[1] = p.info[2] = 0;
  p.info[3] = kCanary;
  p.infoFilledBeforeHostCall = true;
  loading = &p;
  if (!HoldsLoaderLock())
    report.loaderLockHeldInEntryPoints = false;
  uint32_t args[2] = {reinterpret_cast<uint32_t>(skseRecord), reinterpret_cast<uint32_t>(p.info)};
  p.queryAnswer = (CheckedCall(query, args, 2, &p.queryPopped) & 0xFF) != 0;
  const char* name = reinterpret_cast<const char*>(p.info[1]);
  if (name != nullptr) {
    p.nameInsideImage = InImage(module, name);
    lstrcpynA(p.name, p.nameInsideImage ? name : "<outside the plugin>", sizeof p.name);
  }

  const char* status = kLogLoaded;
  if (!p.queryAnswer) {
    status = kLogIncompatibleAtQuery;
  } else if (name == nullptr) {
    status = kLogNoName;
  } else {
    p.loadCalled = true;
    p.loadAnswer = (CheckedCall(load, args, 1, &p.loadPopped) & 0xFF) != 0;
    if (!p.loadAnswer)
      status = kLogIncompatibleAtLoad;
  }
  loading = nullptr;
  LogOutcome(p, status);
  if (p.queryAnswer && name != nullptr && p.loadAnswer) {
    p.loaded = true;
    ++report.plugins;
  } else {
    // Forgotten: nothing of it is called again, and the next one reuses its handle.
    FreeLibrary(module);
  }
}

// The host's own lines before the plugins: its release, the game's, the time
// it started and the system's version; where the game is, its ini (read
// before the plugins load) and its plugins.
void LogStart(const char* gameFolder) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  report.startTime = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  OSVERSIONINFOA os = {};
  os.dwOSVersionInfoSize = sizeof os;
  GetVersionExA(&os);
  Log(kLogInitialize, report.release170 ? "1.7.0" : "1.7.3",
      static_cast<unsigned long>(skseRecord[1]), now.dwHighDateTime, now.dwLowDateTime,
      os.dwMajorVersion, os.dwMinorVersion, os.dwBuildNumber);
  Log(kLogImageBase,
      static_cast<unsigned long>(reinterpret_cast<uint32_t>(GetModuleHandleA(nullptr))));
  Log(kLogRuntimeRoot, gameFolder);
  Log(kLogConfigPath, gameFolder);
  Log(kLogPluginDirectory, gameFolder);
  report.startLines = logLines;
}

void LoadPlugins() {
  char gameFolder[MAX_PATH];
  ProgramFolder(gameFolder);
  char logPath[MAX_PATH];
  snprintf(logPath, sizeof logPath, "%sskse.log", gameFolder);
  logFile = CreateFileA(logPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  snprintf(documents, sizeof documents, "%s%s", gameFolder, kDocumentsFolder);
  char folder[MAX_PATH];
  snprintf(folder, sizeof folder, "%sData\\SKSE\\Plugins\\", gameFolder);
  LogStart(gameFolder);

  char pattern[MAX_PATH];
  snprintf(pattern, sizeof pattern, "%s*.dll", folder);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    // A folder named *.dll is tried as a file is.
    do {
      LoadPlugin(folder, found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  Deliver(kMsgPostLoad, nullptr, 0);
  Deliver(kMsgPostPostLoad, nullptr, 0);
  Log(kLogInitComplete);
}

}  // namespace

extern "C" __declspec(dllexport) const StandInApi* StandInHostApi() {
  return &api;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH)
    return TRUE;
  char release[16] = {};
  GetEnvironmentVariableA(STAND_IN_RELEASE_VARIABLE, release, sizeof release);
  report.release170 = strcmp(release, "1.7.0") == 0;
  if (report.release170)
    skseRecord[0] = 0x01070000;
  report.loaderLockHeldInEntryPoints = true;
  InitializeCriticalSection(&loadSection);
  LoadPlugins();
  return TRUE;
}
