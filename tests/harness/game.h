// Between the files of the test game: the checks, the process observation,
// what the scenarios expect of the host, import patching, and the scenarios.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include "tests/harness/promise.h"
#include "tests/harness/stand_in.h"

constexpr int kSkip = 77;
extern const char kPluginFile[];  // "Merrowdyne.dll"

// --- Checks (game.cpp): a mismatch is counted and said; the run goes on so
// that one run shows all.
extern int failures;

#define CHECK(cond, ...)                          \
  do {                                            \
    if (!(cond)) {                                \
      ++failures;                                 \
      printf("FAIL %s:%d: ", __FILE__, __LINE__); \
      printf(__VA_ARGS__);                        \
      printf("\n");                               \
    }                                             \
  } while (0)

extern const StandInApi* host;
extern const char* observeDir;
extern char gameFolder[MAX_PATH];  // with its trailing backslash

inline unsigned long U(uintptr_t v) {
  return static_cast<unsigned long>(v);
}

// --- The scenarios' table (scenarios.h), as the game reads it.
enum StartSet { kStays, kOwnSet, kFullSet };
enum HostRelease { kHost173, kHost170, kNoHost };
enum FolderName { kAlone, kManyPlugins, kTwoCopies, kOnlyRefused };
enum EntryKind {
  kOurs,
  kCopy,
  kListens,
  kListensToAll,
  kNotAPlugin,
  kNoDll,
  kDirectory,
  kNoName,
  kDeclinesEmpty,
  kRefuses,
  kCallsFirst,
  kCallsBeforeName,
  kWritesMessage,
  kRegistersNext,
};

struct FolderEntry {
  FolderName folder;
  const char* file;
  EntryKind kind;
};

// A scenario's plugin folder as the host finds it, and the handles its
// entries get from a host of that release.
struct Folder {
  const FolderEntry* entries[kMaxPlugins];
  int count;
  bool release170;
  uint32_t handles[kMaxPlugins];    // 0 for an entry the host does not keep
  uint32_t listening[kMaxPlugins];  // the handles listening to the host, in order
  int listeningCount;
  bool anyRegistration;  // some entry calls RegisterListener
  uint32_t ours;         // our plugin's handle, 0 when not kept
};

// What a scenario is given: its start set and its plugin folder.
struct Setup {
  DWORD_PTR start;  // 0 for kStays
  Folder folder;
  uint64_t hostLoadedAfter;  // a time before the game loaded the host
};

// --- The process, as the game observes it (observe.cpp).
DWORD_PTR ReadMask();  // ProcessMask, with a failed read counted
void ExpectMask(const char* when, DWORD_PTR want);
DWORD_PTR ChooseStartMask(StartSet set);
bool SetMask(DWORD_PTR mask);
void Pause(const char* stage, DWORD_PTR mask);

// --- The plugin and the host's log as the scenarios expect them (expect.cpp).
HMODULE PluginModule();
void PluginPath(char* out, size_t size, const char* file = kPluginFile);
void ExpectLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CheckLog(const char* when);
void CheckLogComparison();
void PrintLog();
void PrintIdentity(const PluginRecord& p);
const char* PluginName();  // the name CMake gives the plugin
uint32_t PluginVersion();  // the version CMake gives it

// Fills in the handles of a folder's entries, as a host of its release gives them.
void FolderHandles(Folder& f);
uint64_t Now();
void ExpectHostStart(const Setup& s);
void ExpectDispatch(const Folder& f, uint32_t type);
void ExpectFolderStart(const Folder& f);
bool ExpectLoadedByHost(const Folder& f);
void ExpectCleanDeliveries(const Folder& f);
void ExpectLoadStart(const Folder& f, const char* save);
void ExpectLoadEnd(const Folder& f);
void ExpectLoadLines(const Folder& f, const char* save);
void LoadAndLook(const Folder& f, const char* save, bool succeeds, DWORD_PTR during,
                 DWORD_PTR after);
void SaveGame(const Folder& f, const char* save);
// The host's events between loads; each must leave the player's mask alone.
// A save's delete: the game's takes the .ess, keeps it, or keeps it open
// without sharing it for reading; the co-save must go unless the host can
// still open the .ess for reading.
enum SaveDelete { kTakesSave, kKeepsSave, kHoldsSave };
void DeleteSave(const Folder& f, const char* save, SaveDelete how, DWORD_PTR mask);
void NewGame(const Folder& f, const void* record, DWORD_PTR mask);
// Input loaded or data loaded, which carry nothing.
void HostEvent(const Folder& f, uint32_t type, DWORD_PTR mask);

struct Expectation {
  const char* when;
  DWORD_PTR mask;
};
void LookWhileLoading(void* context);

// --- Import patching (import_patch.cpp): swaps one of the plugin's own
// KERNEL32 imports, leaving the game's alone. Answers the import it replaced.
void* PatchImport(const char* name, void* replacement);

// --- Scenarios, each answering 0, 1 or kSkip.
int Identity(const Setup& s);     // scenarios_loads.cpp
int LoadCycle(const Setup& s);    // scenarios_loads.cpp
int NestedLoad(const Setup& s);   // scenarios_loads.cpp
int Demo(const Setup& s);         // scenarios_loads.cpp
int ReadFails(const Setup& s);    // scenarios_kernel.cpp
int OddMasks(const Setup& s);     // scenarios_kernel.cpp
int Release170(const Setup& s);   // scenarios_folders.cpp
int ManyPlugins(const Setup& s);  // scenarios_folders.cpp
int TwoCopies(const Setup& s);    // scenarios_folders.cpp
int EventsHeard(const Setup& s);  // scenarios_folders.cpp
int DeleteKept(const Setup& s);   // scenarios_folders.cpp
int DeleteHeld(const Setup& s);   // scenarios_folders.cpp
int OnlyRefused(const Setup& s);  // scenarios_folders.cpp
int Version(const Setup& s);      // scenarios_version.cpp
int BadInput(const Setup& s);     // scenarios_bad_input.cpp
