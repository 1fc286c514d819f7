// What the scenarios expect of the host: its log, line for line, and the
// plugin as the host left it after loading it.
#include "tests/harness/game.h"

#include <stdarg.h>
#include <string.h>

#include "tests/harness/image.h"

HMODULE PluginModule() {
  return GetModuleHandleA(kPluginFile);
}

// A plugin file as the host's log names it: folder and file joined with one
// more backslash.
void PluginPath(char* out, size_t size, const char* file) {
  snprintf(out, size, "%sData\\SKSE\\Plugins\\\\%s", gameFolder, file);
}

// --- The host's log.

// The log as the scenario expects it so far.
char expectedLog[32768];

void ExpectLine(const char* format, ...) {
  size_t used = strlen(expectedLog);
  va_list args;
  va_start(args, format);
  vsnprintf(expectedLog + used, sizeof expectedLog - used - 2, format, args);
  va_end(args);
  strcat(expectedLog, "\r\n");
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

uint64_t Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// The host's own lines before the plugins. Its start time must lie between
// the game's loading it and now.
void ExpectHostStart(const char* release, uint64_t loadedAfter) {
  uint64_t started = host->report->startTime;
  CHECK(loadedAfter <= started && started <= Now(), "the host's start time is not its start");
  OSVERSIONINFOA os = {};
  os.dwOSVersionInfoSize = sizeof os;
  GetVersionExA(&os);
  ExpectLine("SKSE runtime: initialize (version = %s 09200000 %08lX%08lX, os = %lu.%lu (%lu))",
             release, U(started >> 32), U(started & 0xFFFFFFFF), os.dwMajorVersion,
             os.dwMinorVersion, os.dwBuildNumber);
  ExpectLine("imagebase = %08lX", U(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr))));
  ExpectLine("runtime root = %s", gameFolder);
  ExpectLine("plugin directory = %sData\\SKSE\\Plugins\\", gameFolder);
}

uint32_t listening[4] = {1};
int listeningCount = 1;

// What one of the host's own messages adds to its log.
void ExpectDispatch(uint32_t type) {
  ExpectLine("dispatch message (%lu) to plugin listeners", U(type));
  for (int i = 0; i < listeningCount; ++i)
    ExpectLine("sending message type %lu to plugin %lu", U(type), U(listening[i]));
  ExpectLine("dispatched message.");
}

void ExpectChecking(const char* file) {
  char path[MAX_PATH];
  PluginPath(path, sizeof path, file);
  ExpectLine("checking plugin %s", path);
}

// A registration names the plugin count so far, plus one for the host's own slot.
void ExpectRegistration(const char* sender, uint32_t handle) {
  ExpectLine("registering plugin listener for %s at %lu of %lu", sender, U(handle), U(handle + 1));
}

// info: the plugin's record as the host logs it, "00000001 Halvenstrom 00000001".
void ExpectOutcome(const char* file, const char* info, const char* status) {
  char path[MAX_PATH];
  PluginPath(path, sizeof path, file);
  ExpectLine("plugin %s (%s) %s", path, info, status);
}

// A copy of our plugin, loaded at handle and listening to the host.
void ExpectPluginLines(const char* file, uint32_t handle) {
  ExpectChecking(file);
  ExpectRegistration("SKSE", handle);
  ExpectOutcome(file, "00000001 Halvenstrom 00000001", "loaded correctly");
}

// The host's start once its plugins are loaded: the post-load pair, and the end.
void ExpectStartMessages() {
  ExpectDispatch(kMsgPostLoad);
  ExpectDispatch(kMsgPostPostLoad);
  ExpectLine("init complete");
}

void PrintIdentity(const PluginRecord& p) {
  printf("host: plugin handle %lu, query answered %s, info {%lu, \"%s\", %lu}, load %s\n",
         U(p.handle), p.queryAnswer ? "true" : "false", U(p.info[0]), p.name, U(p.info[2]),
         !p.loadCalled  ? "not called"
         : p.loadAnswer ? "answered true"
                        : "answered false");
}

// What every host-driven scenario starts from: the plugin queried and loaded
// by a release 1.7.3 host, listening to the host's messages. The host zeroed
// the info record, so each 1 is the plugin's own.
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
  CHECK(r.serviceQueries == 1 && r.lastServiceId == kInterfaceMessaging,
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

  ExpectPluginLines(kPluginFile, 1);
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

void LookWhileLoading(void* context) {
  const auto* e = static_cast<const Expectation*>(context);
  ExpectMask(e->when, e->mask);
  Pause("narrowed", e->mask);
}

// The first half of a load in the host's log, up to the game's own load.
void ExpectLoadStart(const char* save, bool sends) {
  ExpectLine("save name is %s", save);
  ExpectLine("full save path: %sSaves\\%s.skse", gameFolder, save);
  if (sends)
    ExpectDispatch(kMsgPreLoadGame);
  ExpectLine("loading co-save");
}

// The rest, after the game's own load.
void ExpectLoadEnd(bool sends) {
  if (sends)
    ExpectDispatch(kMsgPostLoadGame);
  ExpectLine("cleared save path");
}

// A load as the host logs it; sends is false for a host with no messaging.
void ExpectLoadLines(const char* save, bool sends) {
  ExpectLoadStart(save, sends);
  ExpectLoadEnd(sends);
}

// One load through the host; the game's own load looks at the mask.
void LoadAndLook(const char* save, bool succeeds, DWORD_PTR during, DWORD_PTR after) {
  Expectation e = {"while the game loads", during};
  printf("load \"%s\" (%s):\n", save, succeeds ? "succeeds" : "fails");
  host->loadSavedGame(save, succeeds, LookWhileLoading, &e);
  ExpectMask("after the load", after);
  ExpectLoadLines(save);
  CheckLog("after the load");
}
