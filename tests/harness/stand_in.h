// Between the stand-in host DLL and the programs that load it (the test game,
// the benchmark): what the host saw the plugins do, and how a game drives it.
// Nothing here is shared with the plugin's own declarations.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

// The host's message types, as it numbers them.
enum : uint32_t {
  kMsgPostLoad = 0,
  kMsgPostPostLoad = 1,
  kMsgPreLoadGame = 2,
  kMsgPostLoadGame = 3,
  kMsgSaveGame = 4,
  kMsgDeleteGame = 5,
  kMsgInputLoaded = 6,
  kMsgNewGame = 7,
  kMsgDataLoaded = 8,
};

// Set by the game before it loads the host: which release the host acts as.
// "1.7.0" has no messaging service; anything else is release 1.7.3.
#define STAND_IN_RELEASE_VARIABLE "STAND_IN_HOST_RELEASE"

// Where the stand-in's Documents folder is, below the game's folder: the real
// host's is the user's, and a test's files stay in its own folder.
constexpr char kDocumentsFolder[] = "Documents\\";

// A save's file below the Documents folder, as the host names it: the saves
// folder and the file name joined with one more backslash. extension: ".ess"
// for the game's save, ".skse" for the host's co-save.
inline void SaveFile(char (&path)[MAX_PATH], const char* documents, const char* save,
                     const char* extension) {
  snprintf(path, MAX_PATH, "%sMy Games\\Skyrim\\Saves\\\\%s%s", documents, save, extension);
}

// The host's service id of its messaging service.
constexpr uint32_t kInterfaceMessaging = 5;
// Written where nothing should be: a plugin that writes past a record, or a
// record entry nobody filled, shows it.
constexpr uint32_t kCanary = 0xCCCCCCCC;

constexpr int kMaxPlugins = 16;
constexpr int kMaxListeners = 16;

struct PluginRecord {
  char path[260];
  uint32_t handle;
  bool queryAnswer, loadAnswer, loadCalled, loaded;
  uint32_t info[4];  // the three entries the plugin fills, then a canary
  char name[64];     // copied after the query returned
  bool nameInsideImage;
  bool infoFilledBeforeHostCall;
  int queryPopped, loadPopped;  // bytes of arguments the entry popped itself
};

struct Listener {
  uint32_t handle;
  char sender[64];  // "" for every sender
  void* callback;
  uint32_t wroteWords;  // bit i: the listener changed word i of a message record
};

struct HostReport {
  bool release170;
  uint64_t startTime;  // the FILETIME its first log line shows
  int startLines;      // its own lines before the first plugin's
  int plugins;         // loaded and kept
  PluginRecord tried[kMaxPlugins];
  int triedCount;
  // Calls into the host, from any plugin.
  int handleCalls, serviceQueries, registrations, refusedRegistrations;
  uint32_t lastServiceId;
  int untouchedCalls;  // GetReleaseIndex, Dispatch, GetEventDispatcher
  bool loaderLockHeldInEntryPoints;
  Listener listeners[kMaxListeners];
  int listenerCount;
  // Deliveries to listeners, and whether any listener popped its argument.
  int delivered;
  int listenerPoppedMax;
};

// A saved-game load as the host runs it: under its critical section, the
// pre-load message with the save's name, the game's own load, then the
// post-load message with the load's result. gameLoad may be null.
typedef void (*GameLoad)(void* context);
// The game's own delete of a save's .ess file, which may leave it there.
typedef void (*GameDelete)(void* context);

// A message as another plugin of a folder heard it (other_plugin.cpp): its
// type, data length and data, and the text the data points to when it is
// longer than one byte.
struct HeardMessage {
  uint32_t type, dataLength, data;
  char text[32];
};

// What the host offers the program that loaded it, from its one export
// StandInHostApi. A game loads the host with LoadLibrary, as the launcher
// would, so it can set itself up first.
struct StandInApi {
  const HostReport* report;
  void (*loadSavedGame)(const char* saveName, bool succeeds, GameLoad gameLoad, void* context);
  // A save as the host runs it: the save's lines and the save message.
  void (*saveGame)(const char* saveName);
  // A save deleted as the host sees it: the delete message with the save's
  // name, the game's own delete, then the co-save deleted if the .ess is gone.
  void (*deleteGame)(const char* saveName, GameDelete gameDelete, void* context);
  // A new game, once the game has made it: the message with its record.
  void (*newGame)(const void* gameRecord);
  // Input loaded or data loaded, the host's messages that carry no data.
  void (*sendEvent)(uint32_t type);
  // CheckedCall below: 0 bytes popped for cdecl, 4 per argument for
  // stdcall. Answers what the callee left in EAX.
  uint32_t (*checkedCall)(const void* fn, const uint32_t* args, uint32_t count, int* popped);
  // Turns the host's log writes off and on, for a benchmark of the plugin
  // rather than of the host's log.
  void (*setLogging)(bool on);
};
typedef const StandInApi* (*StandInHostApiFn)();

// Calls fn with count 32-bit arguments, pushed right to left, and reports in
// *popped how many bytes of them the callee removed itself (checked_call.cpp).
extern "C" uint32_t CheckedCall(const void* fn, const uint32_t* args, uint32_t count, int* popped);

// The folder of the running program, with its trailing backslash: the game's folder.
inline void ProgramFolder(char (&folder)[MAX_PATH]) {
  DWORD n = GetModuleFileNameA(nullptr, folder, MAX_PATH);
  while (n > 0 && folder[n - 1] != '\\') --n;
  folder[n] = '\0';
}

// The process's own affinity mask; 0 when it cannot be read.
inline DWORD_PTR ProcessMask() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    return 0;
  return process;
}

// Loads the stand-in host beside the program, as the game's launcher would,
// which loads the plugins from its DllMain. Null, having said why, when it
// cannot.
inline const StandInApi* LoadStandInHost() {
  HMODULE module = LoadLibraryA("stand_in_host.dll");
  auto api = reinterpret_cast<StandInHostApiFn>(
      module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, "StandInHostApi"))
                        : nullptr);
  if (api == nullptr) {
    printf("FAIL: cannot load the stand-in host: error %lu\n", GetLastError());
    return nullptr;
  }
  return api();
}
