// Scenarios of other hosts and other folders: a host without messaging, a
// player's plugin folder shared with other plugins and odd files, and two
// copies of the plugin side by side.
#include "tests/harness/game.h"

#include <string.h>

#include "tests/harness/image.h"

namespace {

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

// The message types another plugin of the folder heard, against want.
void ExpectHeard(const char* plugin, const uint32_t* want, int wantCount) {
  typedef const uint32_t*(__cdecl * ReceivedFn)(int* count);
  auto received = reinterpret_cast<ReceivedFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(plugin), "Received")));
  CHECK(received != nullptr, "%s is not loaded", plugin);
  if (received == nullptr)
    return;
  int count = 0;
  const uint32_t* types = received(&count);
  bool same = count == wantCount;
  for (int i = 0; same && i < count; ++i) same = types[i] == want[i];
  CHECK(same, "%s heard %d messages, not the %d it should", plugin, count, wantCount);
}

}  // namespace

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
  ExpectChecking(kPluginFile);
  ExpectLine("unknown QueryInterface 00000005");
  ExpectOutcome(kPluginFile, "00000001 Halvenstrom 00000001",
                "reported as incompatible during load");
  ExpectLine("init complete");
  CheckLog("at the start");

  DWORD_PTR own = ReadMask();
  Expectation e = {"while the game loads", own};
  host->loadSavedGame("untouched", true, LookWhileLoading, &e);
  ExpectMask("after the load", own);
  ExpectLoadLines("untouched", false);
  CheckLog("after a load, which sends no messages in this release");
  CHECK(r.delivered == 0, "%d messages delivered with no listener", r.delivered);
  return 0;
}

// A player's folder, as the directory lists it:
//   Almsivi.dll    listens, before ours, and registers twice      handle 1
//   Boethiah.dll   listens with no sender: hears none of the host  handle 2
//   Clockwork.dll  no SKSE plugin
//   Dagon.dll      no DLL at all
//   Merrowdyne.dll ours                                            handle 3
//   Namira.dll     no name
//   Vaermina.dll   declines at its query, its info left as it was
//   Zenithar.dll   declines at its query
int ManyPlugins(DWORD_PTR start) {
  const HostReport& r = *host->report;
  CHECK(r.triedCount == 8 && r.plugins == 3, "the host tried %d plugins and kept %d, want 8 and 3",
        r.triedCount, r.plugins);
  ExpectOurPlugin(3);
  CHECK(r.listenerCount == 3 && r.listeners[0].handle == 1 && r.listeners[1].handle == 2 &&
            r.listeners[2].handle == 3,
        "%d listeners, want Almsivi's at 1, Boethiah's at 2 and ours at 3", r.listenerCount);
  listening[1] = 3;
  listeningCount = 2;
  char path[MAX_PATH];
  ExpectChecking("Almsivi.dll");
  ExpectRegistration("SKSE", 1);
  ExpectRegistration("SKSE", 1);
  ExpectOutcome("Almsivi.dll", "00000001 Almsivi 00000001", "loaded correctly");
  ExpectChecking("Boethiah.dll");
  ExpectRegistration("(null)", 2);
  ExpectOutcome("Boethiah.dll", "00000001 Boethiah 00000001", "loaded correctly");
  ExpectChecking("Clockwork.dll");
  PluginPath(path, sizeof path, "Clockwork.dll");
  ExpectLine("plugin %s does not appear to be an SKSE plugin", path);
  ExpectChecking("Dagon.dll");
  PluginPath(path, sizeof path, "Dagon.dll");
  ExpectLine("couldn't load plugin %s (Error 193)", path);
  ExpectPluginLines(kPluginFile, 3);
  ExpectChecking("Namira.dll");
  ExpectOutcome("Namira.dll", "00000001 <NULL> 00000001", "disabled, no name specified");
  ExpectChecking("Vaermina.dll");
  ExpectOutcome("Vaermina.dll", "00000000 <NULL> 00000000",
                "reported as incompatible during query");
  ExpectChecking("Zenithar.dll");
  ExpectOutcome("Zenithar.dll", "00000001 Zenithar 00000001",
                "reported as incompatible during query");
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

  // Almsivi heard each message once, before ours (the log above shows the
  // order): the host kept its first listener only. Boethiah heard none.
  const uint32_t all[] = {0, 1, 2, 3, 2, 3, 4};
  ExpectHeard("Almsivi.dll", all, 7);
  ExpectHeard("Boethiah.dll", nullptr, 0);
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
  ExpectPluginLines("Merrowdyne - Copy.dll", 1);
  ExpectPluginLines(kPluginFile, 2);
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
