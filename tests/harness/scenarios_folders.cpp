// Scenarios of other hosts and other folders: a host without messaging, a
// player's plugin folder shared with other plugins and odd files, two copies
// of the plugin side by side, and a folder of one plugin whose only
// registration the host refuses. Each folder is a list of scenarios.h.
#include <string.h>

#include "tests/harness/game.h"
#include "tests/harness/image.h"

namespace {

const PluginRecord* OurRecord() {
  const HostReport& r = *host->report;
  for (int i = 0; i < r.triedCount; ++i) {
    const char* file = strrchr(r.tried[i].path, '\\') + 1;
    if (strcmp(file, kPluginFile) == 0)
      return &r.tried[i];
  }
  printf("FAIL: the host did not try %s\n", kPluginFile);
  ++failures;
  return nullptr;
}

// The host tried every entry of the folder and kept those with a handle,
// each listening at its handle, in the folder's order, but the one whose only
// registration is at the next handle: the host refused it and stored nothing.
void ExpectFolderKept(const Folder& f) {
  const HostReport& r = *host->report;
  int kept = 0, listeners = 0;
  bool inOrder = true;
  for (int i = 0; i < f.count; ++i) {
    if (f.handles[i] == 0)
      continue;
    ++kept;
    if (f.entries[i]->kind == kRegistersNext) {
      typedef int(__cdecl * AnswerFn)();
      auto answer = reinterpret_cast<AnswerFn>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleA(f.entries[i]->file), "NextHandleAnswer")));
      int said = answer != nullptr ? answer() : -2;
      CHECK(said == 0,
            "%s: the host answered %d to a registration at the next handle, want 0 (refused)",
            f.entries[i]->file, said);
      continue;
    }
    inOrder =
        inOrder && listeners < r.listenerCount && r.listeners[listeners].handle == f.handles[i];
    ++listeners;
  }
  CHECK(r.triedCount == f.count && r.plugins == kept,
        "the host tried %d plugins and kept %d, want %d and %d", r.triedCount, r.plugins, f.count,
        kept);
  CHECK(r.listenerCount == listeners && inOrder,
        "%d listeners, want %d: one for each kept plugin that registers at its handle, there",
        r.listenerCount, listeners);
  // The host marks a plugin that called it before filling its info: the one
  // that asks first, the one that asks before it names itself, and none of
  // the others it queried.
  for (int i = 0; i < r.triedCount && i < f.count; ++i) {
    EntryKind k = f.entries[i]->kind;
    if (k == kNotAPlugin || k == kNoDll || k == kDirectory)
      continue;
    bool first = k == kCallsFirst || k == kCallsBeforeName;
    CHECK(r.tried[i].infoFilledBeforeHostCall != first,
          "%s: the host saw its info filled before it called the host: %d, want %d",
          f.entries[i]->file, r.tried[i].infoFilledBeforeHostCall, !first);
  }
}

// Our plugin as the host left it in a folder with others: its record, and its
// one listener inside the DLL at its handle.
void ExpectOurPlugin(uint32_t handle) {
  const HostReport& r = *host->report;
  const PluginRecord* ours = OurRecord();
  if (ours == nullptr)
    return;
  PrintIdentity(*ours);
  CHECK(ours->loaded && ours->handle == handle && ours->nameInsideImage &&
            strcmp(ours->name, PluginName()) == 0,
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

// A message another plugin should hear: its type, and the text its data
// points to (the save's name) or the value it is (the load's result, the new
// game's record).
struct Heard {
  uint32_t type;
  const char* text;
  uint32_t value;
};

// The post-load's data is the load's result itself, one byte long; the new
// game's is a pointer; the others' a save's name, or nothing.
uint32_t DataLength(const Heard& w) {
  if (w.text != nullptr)
    return strlen(w.text);
  if (w.type == kMsgPostLoadGame)
    return 1;
  return w.type == kMsgNewGame ? sizeof(void*) : 0;
}

// The messages another plugin of the folder heard, against want.
void ExpectHeard(const char* plugin, const Heard* want, int wantCount) {
  typedef const HeardMessage*(__cdecl * ReceivedFn)(int* count);
  auto received = reinterpret_cast<ReceivedFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(plugin), "Received")));
  CHECK(received != nullptr, "%s is not loaded", plugin);
  if (received == nullptr)
    return;
  int count = 0;
  const HeardMessage* heard = received(&count);
  CHECK(count == wantCount, "%s heard %d messages, not the %d it should", plugin, count, wantCount);
  for (int i = 0; i < count && i < wantCount; ++i) {
    const HeardMessage& h = heard[i];
    const Heard& w = want[i];
    bool same = h.type == w.type && h.dataLength == DataLength(w) &&
                (w.text != nullptr ? strcmp(h.text, w.text) == 0 : h.data == w.value);
    CHECK(same, "%s heard message %d as type %lu, %lu bytes of data 0x%08lX \"%s\"", plugin, i,
          U(h.type), U(h.dataLength), U(h.data), h.text);
    // A delete's name is the host's own copy, not the game's, and gone once
    // it was sent: a plugin that keeps the pointer cannot read the name.
    if (same && w.type == kMsgDeleteGame) {
      const char* kept = reinterpret_cast<const char*>(h.data);
      CHECK(kept != w.text && strncmp(kept, w.text, strlen(w.text) + 1) != 0,
            "%s heard a delete whose data %s the name after the message", plugin,
            kept == w.text ? "is the game's own, which still holds" : "still holds");
    }
  }
}

// Every plugin of the folder that listens to the host heard want; one that
// listens with no sender heard nothing.
void ExpectFolderHeard(const Folder& f, const Heard* want, int wantCount) {
  for (int i = 0; i < f.count; ++i) {
    if (f.entries[i]->kind == kListens)
      ExpectHeard(f.entries[i]->file, want, wantCount);
    if (f.entries[i]->kind == kListensToAll)
      ExpectHeard(f.entries[i]->file, nullptr, 0);
  }
}

// The host's start in a shared folder: every entry kept or refused as the
// host does, ours loaded, the log so far, and the player's mask untouched.
bool FolderStarted(const Setup& s) {
  ExpectFolderKept(s.folder);
  ExpectOurPlugin(s.folder.ours);
  ExpectFolderStart(s.folder);
  CheckLog("at the start");
  if (failures != 0)
    return false;
  ExpectMask("after the host's start", s.start);
  return true;
}

}  // namespace

// Release 1.7.0 has no messaging service: the plugin declines at load, the
// host unloads it, and loads leave the affinity alone. So do the other
// plugins that need the service; files it cannot load it names without a
// reason.
int Release170(const Setup& s) {
  const HostReport& r = *host->report;
  CHECK(r.release170, "the host is not acting as release 1.7.0");
  ExpectFolderKept(s.folder);
  const PluginRecord* p = OurRecord();
  if (p == nullptr)
    return 1;
  PrintIdentity(*p);
  CHECK(p->queryAnswer, "query answered false");
  CHECK(p->loadCalled && !p->loadAnswer, "the load did not decline");
  CHECK(!p->loaded, "the host kept the plugin");
  CHECK(r.registrations == 0, "%d registrations", r.registrations);
  CHECK(PluginModule() == nullptr, "the DLL is still in the process");
  printf("plugin DLL in the process afterwards: %s\n", PluginModule() ? "yes" : "no");

  // Each query asks for the messaging service, which this release does not know.
  ExpectFolderStart(s.folder);
  CheckLog("at the start");

  DWORD_PTR own = ReadMask();
  Expectation e = {"while the game loads", own};
  host->loadSavedGame("untouched", true, LookWhileLoading, &e);
  ExpectMask("after the load", own);
  ExpectLoadLines(s.folder, "untouched");
  CheckLog("after a load, which sends no messages in this release");
  CHECK(r.delivered == 0, "%d messages delivered with no listener", r.delivered);
  return 0;
}

// A player's folder, as the directory lists it (scenarios.h): a plugin before
// ours that registers twice, one that calls the host before it fills its
// info, one that listens with no sender and so hears none of the host's
// messages, a DLL that is no SKSE plugin, a file that is no DLL, a folder
// named like one, one that calls the host before it names itself, one that
// registers only at the next handle, ours to be, which the host refuses, ours,
// one that writes into the host's message records, and three more that the
// host refuses.
int ManyPlugins(const Setup& s) {
  const Folder& f = s.folder;
  if (!FolderStarted(s))
    return 1;
  const char* loaded = "among others";
  const char* broken = "among others, broken";
  const char* saved = "among others, saved";
  LoadAndLook(f, loaded, true, kPromisedLoadMask, s.start);
  LoadAndLook(f, broken, false, kPromisedLoadMask, s.start);
  SaveGame(f, saved);

  // Each plugin that listens to the host heard each message once, in the
  // order the log shows, with the save's name or the load's result: the host
  // kept its first listener only. One that listens with no sender heard none.
  const Heard all[] = {{kMsgPostLoad, nullptr, 0},   {kMsgPostPostLoad, nullptr, 0},
                       {kMsgPreLoadGame, loaded, 0}, {kMsgPostLoadGame, nullptr, 1},
                       {kMsgPreLoadGame, broken, 0}, {kMsgPostLoadGame, nullptr, 0},
                       {kMsgSaveGame, saved, 0}};
  ExpectFolderHeard(f, all, sizeof all / sizeof all[0]);
  ExpectCleanDeliveries(s.folder);
  return 0;
}

// The host's events of a player's session, in the folder shared with other
// plugins: input and data loaded, a save deleted with its .ess and one whose
// .ess the game kept, a new game, then a load. The plugin before ours hears
// each with its data; ours ignores them all, keeping the player's mask, and
// then narrows the load as ever.
int EventsHeard(const Setup& s) {
  const Folder& f = s.folder;
  if (!FolderStarted(s))
    return 1;
  const char* deleted = "deleted";
  const char* kept = "kept by the game";
  const char* loaded = "after the events";
  static const char record[] = "the game's new character";
  HostEvent(f, kMsgInputLoaded, s.start);
  HostEvent(f, kMsgDataLoaded, s.start);
  DeleteSave(f, deleted, kTakesSave, s.start);
  DeleteSave(f, kept, kKeepsSave, s.start);
  NewGame(f, record, s.start);
  LoadAndLook(f, loaded, true, kPromisedLoadMask, s.start);

  const Heard all[] = {{kMsgPostLoad, nullptr, 0},
                       {kMsgPostPostLoad, nullptr, 0},
                       {kMsgInputLoaded, nullptr, 0},
                       {kMsgDataLoaded, nullptr, 0},
                       {kMsgDeleteGame, deleted, 0},
                       {kMsgDeleteGame, kept, 0},
                       {kMsgNewGame, nullptr, reinterpret_cast<uint32_t>(record)},
                       {kMsgPreLoadGame, loaded, 0},
                       {kMsgPostLoadGame, nullptr, 1}};
  ExpectFolderHeard(f, all, sizeof all / sizeof all[0]);
  ExpectCleanDeliveries(s.folder);
  return 0;
}

namespace {

// A save's delete in the shared folder, as its own run: the game's delete
// keeps the .ess, or keeps it open for itself, and the plugin before ours
// hears the delete with the host's copy of the name.
int DeleteOnly(const Setup& s, SaveDelete how, const char* save) {
  const Folder& f = s.folder;
  if (!FolderStarted(s))
    return 1;
  DeleteSave(f, save, how, s.start);
  const Heard all[] = {
      {kMsgPostLoad, nullptr, 0}, {kMsgPostPostLoad, nullptr, 0}, {kMsgDeleteGame, save, 0}};
  ExpectFolderHeard(f, all, sizeof all / sizeof all[0]);
  ExpectCleanDeliveries(f);
  return 0;
}

}  // namespace

int DeleteKept(const Setup& s) {
  return DeleteOnly(s, kKeepsSave, "kept by the game");
}

int DeleteHeld(const Setup& s) {
  return DeleteOnly(s, kHoldsSave, "held open by the game");
}

// Two copies of the plugin: the copy, first in the folder, and ours hear
// every message in that order. The copy narrows, ours finds the load mask and
// leaves the restore to it: the player's set comes back.
int TwoCopies(const Setup& s) {
  const Folder& f = s.folder;
  const HostReport& r = *host->report;
  ExpectFolderKept(f);
  ExpectOurPlugin(f.ours);
  const char* copyFile = f.entries[0]->file;
  HMODULE copy = GetModuleHandleA(copyFile);
  CHECK(f.entries[0]->kind == kCopy && copy != nullptr && copy != PluginModule(),
        "the copy is not a module of its own");
  CHECK(r.listenerCount >= 1 && InImage(copy, r.listeners[0].callback),
        "the copy's listener is not the first");
  ExpectFolderStart(f);
  CheckLog("at the start");
  if (failures != 0)
    return 1;

  ExpectMask("after the host's start", s.start);
  LoadAndLook(f, "first", true, kPromisedLoadMask, s.start);
  LoadAndLook(f, "broken", false, kPromisedLoadMask, s.start);
  LoadAndLook(f, "third", true, kPromisedLoadMask, s.start);
  ExpectCleanDeliveries(s.folder);
  return 0;
}

// A folder whose one plugin registers only at the next handle, which the host
// refuses, and ours is absent: no listener is stored, yet a plugin called
// RegisterListener, so every dispatch goes to nobody rather than finding no
// listeners registered.
int OnlyRefused(const Setup& s) {
  ExpectFolderKept(s.folder);
  ExpectFolderStart(s.folder);
  CheckLog("at the start");
  return 0;
}
