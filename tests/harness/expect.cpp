// What the scenarios expect of the host: its log, line for line, and the
// plugin as the host left it after loading it.
#include "tests/harness/game.h"

#include <stdarg.h>
#include <string.h>

#include "tests/harness/host_log.h"
#include "tests/harness/image.h"

HMODULE PluginModule() {
  return GetModuleHandleA(kPluginFile);
}

// A plugin file as the host's log names it: folder and file joined with one
// more backslash.
void PluginPath(char* out, size_t size, const char* file) {
  snprintf(out, size, "%sData\\SKSE\\Plugins\\\\%s", gameFolder, file);
}

// The name CMake gives the plugin.
const char* PluginName() {
  return PLUGIN_NAME;
}

// The version the plugin tells the host: project()'s major, as CMake gives it.
uint32_t PluginVersion() {
  return PLUGIN_VERSION;
}

// --- The host's log.

// The log as the scenario expects it so far.
char expectedLog[32768];

// A line that does not fit would leave the comparison a shortened log.
void ExpectLine(const char* format, ...) {
  size_t used = strlen(expectedLog);
  va_list args;
  va_start(args, format);
  int n = vsnprintf(expectedLog + used, sizeof expectedLog - used, format, args);
  va_end(args);
  if (n < 0 || used + n + 3 > sizeof expectedLog) {
    expectedLog[used] = '\0';
    CHECK(false, "the expected log outgrew its %u bytes",
          static_cast<unsigned>(sizeof expectedLog));
    return;
  }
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
    // Lines past what was read would go unseen.
    CHECK(GetFileSize(f, nullptr) == size, "the host log is longer than the %lu bytes read",
          U(size));
    CloseHandle(f);
  }
  text[size] = '\0';
  return text;
}

namespace {

// The line, counted from 1, where a log first differs from the expected
// lines; 0 when they agree to the end. A line more or less at the end differs too.
int FirstDifferentLine(const char* have, const char* want) {
  int line = 1;
  for (size_t i = 0; have[i] == want[i]; ++i) {
    if (have[i] == '\0')
      return 0;
    if (have[i] == '\n')
      ++line;
  }
  return line;
}

}  // namespace

// The host's log must hold exactly the expected lines; on a mismatch both are shown.
void CheckLog(const char* when) {
  const char* text = ReadLog();
  int line = FirstDifferentLine(text, expectedLog);
  CHECK(line == 0, "the host log %s differs from line %d on; it is\n%swant\n%s", when, line, text,
        expectedLog);
}

// The comparison on logs it must find different at their ends, each made from the
// lines expected so far: its last line once more, or cut off, or left
// unended. The log as the host wrote it must agree.
void CheckLogComparison() {
  static char longer[sizeof expectedLog + 1024], shorter[sizeof expectedLog],
      unended[sizeof expectedLog];
  size_t n = strlen(expectedLog);
  int lines = 0;
  size_t last = 0;  // where the last line starts
  for (size_t i = 0; i < n; ++i) {
    if (expectedLog[i] == '\n') {
      ++lines;
      if (i + 1 < n)
        last = i + 1;
    }
  }
  CHECK(lines > 1, "too few lines expected to try the comparison on");
  if (lines <= 1)
    return;
  snprintf(longer, sizeof longer, "%s%s", expectedLog, expectedLog + last);
  snprintf(shorter, sizeof shorter, "%.*s", static_cast<int>(last), expectedLog);
  snprintf(unended, sizeof unended, "%.*s", static_cast<int>(n - 2), expectedLog);
  const struct {
    const char* what;
    const char* log;
    int line;
  } rows[] = {
      {"as the host wrote it", ReadLog(), 0},
      {"with its last line twice", longer, lines + 1},
      {"without its last line", shorter, lines},
      {"with its last line unended", unended, lines},
  };
  for (const auto& r : rows) {
    int line = FirstDifferentLine(r.log, expectedLog);
    CHECK(line == r.line, "the log comparison: a log %s differs at line %d, want %d", r.what, line,
          r.line);
  }
}

void PrintLog() {
  printf("host log:\n%s", ReadLog());
}

uint64_t Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// The host's own lines before the plugins, checked by one scenario. Its
// start time must lie between the game's loading it and now.
void ExpectHostStart(const Setup& s) {
  uint64_t started = host->report->startTime;
  CHECK(s.hostLoadedAfter <= started && started <= Now(), "the host's start time is not its start");
  OSVERSIONINFOA os = {};
  os.dwOSVersionInfoSize = sizeof os;
  GetVersionExA(&os);
  ExpectLine(kLogInitialize, s.folder.release170 ? "1.7.0" : "1.7.3", 0x09200000ul,
             U(started >> 32), U(started & 0xFFFFFFFF), os.dwMajorVersion, os.dwMinorVersion,
             os.dwBuildNumber);
  ExpectLine(kLogImageBase, U(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr))));
  ExpectLine(kLogRuntimeRoot, gameFolder);
  ExpectLine(kLogConfigPath, gameFolder);
  ExpectLine(kLogPluginDirectory, gameFolder);
}

// The other scenarios take the host's start lines as it wrote them, as many
// as its report counts.
void TakeHostStartAsGiven() {
  const char* text = ReadLog();
  const char* end = text;
  for (int i = 0; i < host->report->startLines && end != nullptr; ++i) {
    end = strstr(end, "\r\n");
    if (end != nullptr)
      end += 2;
  }
  CHECK(end != nullptr, "the log has fewer than the host's %d start lines",
        host->report->startLines);
  if (end != nullptr)
    snprintf(expectedLog, sizeof expectedLog, "%.*s", static_cast<int>(end - text), text);
}

// --- A plugin folder, as a host of its release treats it.

namespace {

// The kinds the host keeps, when it has a messaging service for them.
bool Kept(EntryKind k) {
  return k == kOurs || k == kCopy || k == kListens || k == kListensToAll || k == kWritesMessage ||
         k == kRegistersNext;
}

// The kinds that listen to the host's own messages.
bool ListensToHost(EntryKind k) {
  return k == kOurs || k == kCopy || k == kListens || k == kWritesMessage;
}

// "Almsivi.dll" -> "Almsivi": the name another plugin tells the host.
void OtherName(const char* file, char (&name)[64]) {
  snprintf(name, sizeof name, "%.*s", static_cast<int>(strlen(file) - 4), file);
}

}  // namespace

void FolderHandles(Folder& f) {
  uint32_t kept = 0;
  f.listeningCount = 0;
  f.anyRegistration = false;
  f.ours = 0;
  for (int i = 0; i < f.count; ++i) {
    EntryKind k = f.entries[i]->kind;
    f.handles[i] = 0;
    if (f.release170 || !Kept(k))
      continue;
    f.handles[i] = ++kept;
    f.anyRegistration = true;
    if (ListensToHost(k))
      f.listening[f.listeningCount++] = kept;
    if (k == kOurs)
      f.ours = kept;
  }
}

// What one of the host's own messages adds to its log.
void ExpectDispatch(const Folder& f, uint32_t type) {
  if (f.release170)
    return;
  ExpectLine(kLogDispatch, U(type));
  if (!f.anyRegistration) {
    ExpectLine(kLogNoListeners);
    return;
  }
  for (int i = 0; i < f.listeningCount; ++i) ExpectLine(kLogSending, U(type), U(f.listening[i]));
  ExpectLine(kLogDispatched);
}

// The host's start, from its first plugin to its end: each entry's lines,
// the post-load pair, and the end.
void ExpectFolderStart(const Folder& f) {
  if (expectedLog[0] == '\0')
    TakeHostStartAsGiven();
  // The handle a plugin is given: the plugins kept so far, plus one.
  uint32_t next = 1;
  for (int i = 0; i < f.count; ++i) {
    const FolderEntry& e = *f.entries[i];
    char path[MAX_PATH];
    PluginPath(path, sizeof path, e.file);
    char other[64];
    OtherName(e.file, other);
    bool ours = e.kind == kOurs || e.kind == kCopy;
    const char* name = ours ? PluginName() : other;
    // The record's layout version is 1 for every plugin; the others are version 1 too.
    unsigned long version = ours ? U(PluginVersion()) : 1ul;
    ExpectLine(kLogChecking, path);
    switch (e.kind) {
      case kOurs:
      case kCopy:
      case kListens:
      case kListensToAll:
      case kWritesMessage:
      case kRegistersNext:
        // Without a messaging service each of them declines at its load.
        if (f.release170) {
          ExpectLine(kLogUnknownInterface, U(kInterfaceMessaging));
          ExpectLine(kLogIncompatibleAtLoad, path, 1ul, name, version);
          break;
        }
        // A registration names the plugin count so far, plus the host's own
        // slot; the host logs it before it refuses the next handle.
        ExpectLine(kLogRegistering, e.kind == kListensToAll ? "(null)" : "SKSE",
                   U(e.kind == kRegistersNext ? next + 1 : next), U(next + 1));
        if (e.kind == kListens)
          ExpectLine(kLogRegistering, "SKSE", U(next), U(next + 1));
        ExpectLine(kLogLoaded, path, 1ul, name, version);
        ++next;
        break;
      case kNotAPlugin:
        ExpectLine(kLogNotAPlugin, path);
        break;
      case kNoDll:
      case kDirectory:
        // Not a Windows image, and access denied (as Wine answers for a folder).
        if (f.release170)
          ExpectLine(kLogCouldNotLoadOld, path);
        else
          ExpectLine(kLogCouldNotLoad, path, e.kind == kNoDll ? 193ul : 5ul);
        break;
      case kNoName:
        ExpectLine(kLogNoName, path, 1ul, "<NULL>", 1ul);
        break;
      case kDeclinesEmpty:
        ExpectLine(kLogIncompatibleAtQuery, path, 0ul, "<NULL>", 0ul);
        break;
      case kRefuses:
      case kCallsFirst:
      case kCallsBeforeName:
        ExpectLine(kLogIncompatibleAtQuery, path, 1ul, name, version);
        break;
    }
  }
  ExpectDispatch(f, kMsgPostLoad);
  ExpectDispatch(f, kMsgPostPostLoad);
  ExpectLine(kLogInitComplete);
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
// the info record, so each value in it is the plugin's own.
bool ExpectLoadedByHost(const Folder& f) {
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
  CHECK(p.nameInsideImage && strcmp(p.name, PluginName()) == 0,
        "name is not the static text \"%s\" inside the DLL", PluginName());
  CHECK(p.info[2] == PluginVersion(), "version %lu, want %lu", U(p.info[2]), U(PluginVersion()));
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

  ExpectFolderStart(f);
  CheckLog("at the start");
  return failures == 0;
}

// Every delivery so far went by the host's cdecl shape, and each listener
// left the record alone but the one that writes into it, which the host must
// have seen change its type, data length and data.
void ExpectCleanDeliveries(const Folder& f) {
  const HostReport& r = *host->report;
  CHECK(r.listenerPoppedMax == 0, "the listener popped %d bytes of its argument",
        r.listenerPoppedMax);
  for (int i = 0; i < r.listenerCount; ++i) {
    const Listener& l = r.listeners[i];
    uint32_t want = 0;
    for (int e = 0; e < f.count; ++e) {
      if (f.handles[e] == l.handle && f.entries[e]->kind == kWritesMessage)
        want = 0xE;
    }
    CHECK(l.wroteWords == want,
          "the listener at %lu changed the words 0x%lX of the host's message record, want 0x%lX",
          U(l.handle), U(l.wroteWords), U(want));
  }
}

// --- Saves on disk, in the game folder's own Documents.

namespace {

void SavePath(char (&path)[MAX_PATH], const char* save, const char* extension) {
  char documents[MAX_PATH];
  snprintf(documents, sizeof documents, "%s%s", gameFolder, kDocumentsFolder);
  SaveFile(path, documents, save, extension);
}

bool Exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// A file as an earlier save left it, with the folders above it.
void MakeSaveFile(const char* path) {
  char folder[MAX_PATH];
  for (const char* c = path + strlen(gameFolder); (c = strchr(c, '\\')) != nullptr; ++c) {
    snprintf(folder, sizeof folder, "%.*s", static_cast<int>(c - path), path);
    CreateDirectoryA(folder, nullptr);
  }
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  CHECK(f != INVALID_HANDLE_VALUE && WriteFile(f, path, strlen(path), &written, nullptr),
        "cannot write %s: error %lu", path, GetLastError());
  if (f != INVALID_HANDLE_VALUE)
    CloseHandle(f);
}

// The co-save, as the host's lines name it.
void CoSavePath(char (&path)[MAX_PATH], const char* save) {
  SavePath(path, save, ".skse");
}

}  // namespace

// --- Saved-game loads.

void LookWhileLoading(void* context) {
  const auto* e = static_cast<const Expectation*>(context);
  ExpectMask(e->when, e->mask);
  Pause("narrowed", e->mask);
}

// The first half of a load in the host's log, up to the game's own load.
void ExpectLoadStart(const Folder& f, const char* save) {
  char coSave[MAX_PATH];
  CoSavePath(coSave, save);
  ExpectLine(kLogSaveName, save);
  ExpectLine(kLogFullSavePath, coSave);
  ExpectDispatch(f, kMsgPreLoadGame);
  ExpectLine(kLogLoadingCoSave);
}

// The rest, after the game's own load.
void ExpectLoadEnd(const Folder& f) {
  ExpectDispatch(f, kMsgPostLoadGame);
  ExpectLine(kLogClearedSavePath);
}

void ExpectLoadLines(const Folder& f, const char* save) {
  ExpectLoadStart(f, save);
  ExpectLoadEnd(f);
}

// One load through the host; the game's own load looks at the mask.
void LoadAndLook(const Folder& f, const char* save, bool succeeds, DWORD_PTR during,
                 DWORD_PTR after) {
  Expectation e = {"while the game loads", during};
  printf("load \"%s\" (%s):\n", save, succeeds ? "succeeds" : "fails");
  host->loadSavedGame(save, succeeds, LookWhileLoading, &e);
  ExpectMask("after the load", after);
  ExpectLoadLines(f, save);
  CheckLog("after the load");
}

// A save through the host: its lines, and the save message with its name.
void SaveGame(const Folder& f, const char* save) {
  char coSave[MAX_PATH];
  CoSavePath(coSave, save);
  host->saveGame(save);
  ExpectLine(kLogSaveName, save);
  ExpectLine(kLogFullSavePath, coSave);
  ExpectDispatch(f, kMsgSaveGame);
  ExpectLine(kLogCreatingCoSave);
  ExpectLine(kLogClearedSavePath);
  CheckLog("after a save");
}

// --- The host's events between loads.

namespace {

struct GameDeletion {
  char save[MAX_PATH], coSave[MAX_PATH];
  SaveDelete how;
  HANDLE held;
  int deliveredBefore, listening;
  DWORD_PTR mask;
};

// The game's delete, after the host's message and before the host touches the
// co-save. It takes the .ess, or fails to, or keeps it open with no sharing,
// which Wine, as Windows, refuses the host's open for reading.
void GameDeletes(void* context) {
  auto* d = static_cast<GameDeletion*>(context);
  CHECK(host->report->delivered == d->deliveredBefore + d->listening,
        "the game deletes the save before the host's message went to its %d listeners",
        d->listening);
  CHECK(Exists(d->save) && Exists(d->coSave),
        "the save or its co-save went before the game's delete");
  ExpectMask("while the game deletes a save", d->mask);
  if (d->how == kTakesSave)
    CHECK(DeleteFileA(d->save), "cannot delete %s: error %lu", d->save, GetLastError());
  if (d->how != kHoldsSave)
    return;
  d->held = CreateFileA(d->save, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  CHECK(d->held != INVALID_HANDLE_VALUE, "cannot open %s: error %lu", d->save, GetLastError());
  HANDLE read =
      CreateFileA(d->save, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD error = GetLastError();
  CHECK(read == INVALID_HANDLE_VALUE && error == ERROR_SHARING_VIOLATION,
        "%s, held open with no sharing, opens for reading: error %lu", d->save, U(error));
  if (read != INVALID_HANDLE_VALUE)
    CloseHandle(read);
}

}  // namespace

void DeleteSave(const Folder& f, const char* save, SaveDelete how, DWORD_PTR mask) {
  static const char* const kHow[] = {"deletes", "keeps", "holds unshared"};
  GameDeletion d = {};
  SavePath(d.save, save, ".ess");
  CoSavePath(d.coSave, save);
  MakeSaveFile(d.save);
  MakeSaveFile(d.coSave);
  d.how = how;
  d.held = INVALID_HANDLE_VALUE;
  d.deliveredBefore = host->report->delivered;
  d.listening = f.listeningCount;
  d.mask = mask;
  printf("delete \"%s\" (the game %s its .ess):\n", save, kHow[how]);
  host->deleteGame(save, GameDeletes, &d);
  if (d.held != INVALID_HANDLE_VALUE)
    CloseHandle(d.held);
  ExpectMask("after a save's delete", mask);
  bool essStays = how != kTakesSave, coSaveStays = how == kKeepsSave;
  CHECK(Exists(d.save) == essStays, "the save's .ess is %s after the game's delete",
        Exists(d.save) ? "there" : "gone");
  CHECK(Exists(d.coSave) == coSaveStays, "the co-save is %s after a delete the game %s",
        Exists(d.coSave) ? "there" : "gone", kHow[how]);
  ExpectDispatch(f, kMsgDeleteGame);
  ExpectLine(coSaveStays ? kLogSkippedCoSaveDelete : kLogDeletingCoSave, d.coSave);
  CheckLog("after a save's delete");
}

void NewGame(const Folder& f, const void* record, DWORD_PTR mask) {
  host->newGame(record);
  ExpectMask("after a new game", mask);
  ExpectDispatch(f, kMsgNewGame);
  CheckLog("after a new game");
}

void HostEvent(const Folder& f, uint32_t type, DWORD_PTR mask) {
  host->sendEvent(type);
  char when[64];
  snprintf(when, sizeof when, "after the host's message %lu", U(type));
  ExpectMask(when, mask);
  ExpectDispatch(f, type);
  CheckLog(when);
}
