// Bad input, straight to the entry points. The real host never does any of
// this: it queries before it loads, passes its one record to both, gives
// every plugin a messaging service from 1.7.1 on, accepts a well-formed
// registration and sends only its own nine message types. A friendlier host
// of our own, without the stand-in, shows what the plugin does all the same.
#include "tests/harness/game.h"

#include <string.h>

#include "tests/harness/image.h"

namespace {

typedef bool(__cdecl* QueryFn)(const void* skse, void* info);
typedef bool(__cdecl* LoadFn)(const void* skse);
typedef void(__cdecl* ListenerFn)(void* message);

struct Direct {
  bool giveMessaging = true, acceptListener = true;
  int registrations = 0;
  uint32_t handle = 0;
  char sender[16] = {};
  ListenerFn listener = nullptr;
} direct;

constexpr uint32_t kDirectHandle = 0x4D520017;

bool __cdecl DirectRegisterListener(uint32_t handle, const char* sender, ListenerFn listener) {
  ++direct.registrations;
  direct.handle = handle;
  lstrcpynA(direct.sender, sender != nullptr ? sender : "(null)", sizeof direct.sender);
  direct.listener = listener;
  return direct.acceptListener;
}

uint32_t directMessaging[2] = {2, reinterpret_cast<uint32_t>(&DirectRegisterListener)};

void* __cdecl DirectQueryInterface(uint32_t id) {
  return id == kInterfaceMessaging && direct.giveMessaging ? directMessaging : nullptr;
}

uint32_t __cdecl DirectGetPluginHandle() {
  return kDirectHandle;
}

uint32_t directRecord[6] = {0x01070030,
                            0x09200000,
                            0,
                            0,
                            reinterpret_cast<uint32_t>(&DirectQueryInterface),
                            reinterpret_cast<uint32_t>(&DirectGetPluginHandle)};

void Send(uint32_t type, uint32_t sender = reinterpret_cast<uint32_t>("SKSE")) {
  uint32_t message[4] = {sender, type, 0, 0};
  direct.listener(message);
}

}  // namespace

int BadInput(const Setup& s) {
  const DWORD_PTR start = s.start;
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%sData\\SKSE\\Plugins\\%s", gameFolder, kPluginFile);
  HMODULE module = LoadLibraryA(path);
  CHECK(module != nullptr, "cannot load %s: error %lu", path, GetLastError());
  if (module == nullptr)
    return 1;
  auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "SKSEPlugin_Query")));
  auto load =
      reinterpret_cast<LoadFn>(reinterpret_cast<void*>(GetProcAddress(module, "SKSEPlugin_Load")));
  if (query == nullptr || load == nullptr)
    return 1;

  CHECK(!load(directRecord), "a load before any query answered true");
  CHECK(query(nullptr, nullptr), "a query with no records answered false");
  CHECK(!load(directRecord), "a load after a query with no host interface answered true");
  direct.giveMessaging = false;
  CHECK(query(directRecord, nullptr), "a query with no info record answered false");
  CHECK(!load(directRecord), "a load without a messaging service answered true");
  CHECK(direct.registrations == 0, "%d registrations without a service", direct.registrations);

  direct.giveMessaging = true;
  direct.acceptListener = false;
  uint32_t info[4] = {kCanary, kCanary, kCanary, kCanary};
  CHECK(query(directRecord, info), "query answered false");
  CHECK(info[0] == 1 && info[2] == PluginVersion() && info[3] == kCanary,
        "info {%lu, -, %lu, 0x%lX}", U(info[0]), U(info[2]), U(info[3]));
  CHECK(!load(directRecord), "a load whose listener was refused answered true");
  direct.acceptListener = true;
  uint32_t other[8] = {};  // would crash if the load called into it
  CHECK(load(other), "a load with another record answered false");
  CHECK(direct.registrations == 2 && direct.handle == kDirectHandle &&
            strcmp(direct.sender, "SKSE") == 0 &&
            InImage(module, reinterpret_cast<void*>(direct.listener)),
        "registered %d times, last at 0x%08lX for \"%s\"", direct.registrations, U(direct.handle),
        direct.sender);
  printf("direct: loads before a query, without records or a service, or refused: declined\n");
  if (direct.listener == nullptr)
    return 1;

  const uint32_t others[] = {0, 1, 4, 8, 9, 0xFFFFFFFF};
  direct.listener(nullptr);
  for (uint32_t type : others) Send(type);
  ExpectMask("after a null message and types 0, 1, 4, 8, 9, 0xFFFFFFFF", start);
  Send(3);
  ExpectMask("after a post-load with nothing saved", start);
  // A pre-load whose other entries are garbage acts as any pre-load.
  uint32_t garbage[8] = {0x10,       2,          0xDEADBEEF, 0xDEADBEEF,
                         0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
  direct.listener(garbage);
  ExpectMask("after a garbage pre-load", kPromisedLoadMask);
  direct.listener(nullptr);
  for (uint32_t type : others) Send(type, 0x10);
  ExpectMask("after more bad messages while loading", kPromisedLoadMask);
  garbage[1] = 3;
  direct.listener(garbage);
  ExpectMask("after a garbage post-load", start);
  // No sender at all: the type alone decides, as the handler reads nothing else.
  Send(kMsgPreLoadGame, 0);
  ExpectMask("after a pre-load with no sender", kPromisedLoadMask);
  Send(kMsgPostLoadGame, 0);
  ExpectMask("after a post-load with no sender", start);
  return 0;
}
