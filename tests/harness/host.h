// The stand-in host: SKSE's records laid out word by word, the host services
// the plugin calls, and helpers to load the plugin and drive it.
#pragma once

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

extern int failures;

// Counts a mismatch and says where; the run goes on so that one run shows all.
#define CHECK(cond, ...)                          \
  do {                                            \
    if (!(cond)) {                                \
      ++failures;                                 \
      printf("FAIL %s:%d: ", __FILE__, __LINE__); \
      printf(__VA_ARGS__);                        \
      printf("\n");                               \
    }                                             \
  } while (0)

// The host's records as 32-bit entries, so every position is explicit and
// nothing is shared with the plugin's own declarations.
constexpr uint32_t kHandle = 0x4D520017;
constexpr uint32_t kInterfaceMessaging = 5;
constexpr uint32_t kPreLoadGame = 2;
constexpr uint32_t kPostLoadGame = 3;
constexpr uintptr_t kCanary = 0xCCCCCCCC;

typedef void(__cdecl* Listener)(void* message);
typedef bool(__cdecl* QueryFn)(const void* skse, void* info);
typedef bool(__cdecl* LoadFn)(const void* skse);

// What the plugin did to the host.
struct HostState {
  uintptr_t* info = nullptr;  // the info record while the query runs
  bool infoFilledBeforeHostCall = true;
  int handleCalls = 0;
  int serviceQueries = 0;
  uint32_t serviceId = 0;
  bool giveMessaging = true;
  bool acceptListener = true;
  int registrations = 0;
  uint32_t registeredHandle = 0;
  char registeredSender[16] = {};
  Listener listener = nullptr;
  int traps = 0;
};
extern HostState host;

// The host interface record; the messaging record it hands out.
extern uintptr_t skseRecord[8];
extern uintptr_t messagingRecord[4];

struct Plugin {
  HMODULE module;
  uintptr_t imageStart, imageEnd;
  QueryFn query;
  LoadFn load;
};

// A path starting with '/' is taken through Wine's Z: drive.
void ToWindowsPath(const char* path, char* out, size_t size);
bool InImage(const Plugin& p, const void* at);
// Loads the DLL and finds the entry points.
bool LoadPlugin(const char* path, Plugin* p);
// Queries with a fresh info record and checks the identity it reads back.
void QueryAndCheckIdentity(const Plugin& p);
// Loads and checks the registration; false when there is no listener to use.
bool LoadAndCheckRegistration(const Plugin& p, const void* loadArgument);
// Both, with a load argument other than the query's.
bool QueryAndLoad(const Plugin& p);

DWORD_PTR ProcessMask();
DWORD_PTR SystemMask();
// Neither "all" nor processor 0: up to two processors from 1 upwards; 0 when
// the machine has one processor only.
DWORD_PTR ChooseStartMask();
bool SetStartMask(DWORD_PTR mask);
// Delivers one host message to the registered listener; the record's first
// entry is the sender.
void Send(uint32_t type, uintptr_t sender = reinterpret_cast<uintptr_t>("SKSE"));
void ExpectMask(const char* when, DWORD_PTR want);
