// Between the files of the test game: the checks, the process observation,
// what the scenarios expect of the host, import patching, and the scenarios.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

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

// --- The process, as the game observes it (observe.cpp).
DWORD_PTR ReadMask();  // ProcessMask, with a failed read counted
void ExpectMask(const char* when, DWORD_PTR want);
DWORD_PTR ChooseStartMask();
bool SetMask(DWORD_PTR mask);
void Pause(const char* stage, DWORD_PTR mask);

// --- The plugin and the host's log as the scenarios expect them (expect.cpp).
HMODULE PluginModule();
void PluginPath(char* out, size_t size, const char* file = kPluginFile);
void ExpectLine(const char* format, ...);
void CheckLog(const char* when);
void PrintLog();
void PrintIdentity(const PluginRecord& p);

// The handles listening to the host's messages, in the order they registered.
extern uint32_t listening[4];
extern int listeningCount;

uint64_t Now();
void ExpectHostStart(const char* release, uint64_t loadedAfter);
void ExpectDispatch(uint32_t type);
void ExpectChecking(const char* file);
void ExpectRegistration(const char* sender, uint32_t handle);
void ExpectOutcome(const char* file, const char* info, const char* status);
void ExpectPluginLines(const char* file, uint32_t handle);
void ExpectStartMessages();
bool ExpectLoadedByHost();
void ExpectCleanDeliveries();
void ExpectLoadStart(const char* save, bool sends = true);
void ExpectLoadEnd(bool sends = true);
void ExpectLoadLines(const char* save, bool sends = true);
void LoadAndLook(const char* save, bool succeeds, DWORD_PTR during, DWORD_PTR after);

struct Expectation {
  const char* when;
  DWORD_PTR mask;
};
void LookWhileLoading(void* context);

// --- Import patching (import_patch.cpp): swaps one of the plugin's own
// KERNEL32 imports, leaving the game's alone. Answers the import it replaced.
void* PatchImport(const char* name, void* replacement);

// --- Scenarios, each answering 0, 1 or kSkip.
int Identity(DWORD_PTR start);     // scenarios_loads.cpp
int LoadCycle(DWORD_PTR start);    // scenarios_loads.cpp
int NestedLoad(DWORD_PTR start);   // scenarios_loads.cpp
int Demo(DWORD_PTR start);         // scenarios_loads.cpp
int ReadFails(DWORD_PTR start);    // scenarios_kernel.cpp
int OddMasks(DWORD_PTR start);     // scenarios_kernel.cpp
int Release170(DWORD_PTR start);   // scenarios_folders.cpp
int ManyPlugins(DWORD_PTR start);  // scenarios_folders.cpp
int TwoCopies(DWORD_PTR start);    // scenarios_folders.cpp
int Version(DWORD_PTR start);      // scenario_version.cpp
int BadInput(DWORD_PTR start);     // bad_input.cpp
