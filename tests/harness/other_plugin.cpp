// Other DLLs of a player's plugin folder, one file for all three kinds:
//   OTHER_LISTENS       an SKSE plugin that listens to the host's messages and
//                       keeps their types (export Received); it registers a
//                       second listener under its handle, which the host drops
//   OTHER_REFUSES       an SKSE plugin that declines at its query
//   OTHER_NOT_A_PLUGIN  a DLL without the host's entry points
// OTHER_NAME is the name it tells the host.
#include <stdint.h>

#if defined(OTHER_NOT_A_PLUGIN)

extern "C" __declspec(dllexport) int __cdecl Helper() {
  return 0;
}

#else

namespace {

struct Info {
  uint32_t infoVersion;
  const char* name;
  uint32_t version;
};

typedef void(__cdecl* Listener)(const uint32_t* message);

struct Skse {
  uint32_t unread[4];
  void*(__cdecl* QueryInterface)(uint32_t id);
  uint32_t(__cdecl* GetPluginHandle)();
};

struct Messaging {
  uint32_t version;
  bool(__cdecl* RegisterListener)(uint32_t handle, const char* sender, Listener listener);
};

uint32_t received[64];
int receivedCount = 0;

void __cdecl Listen(const uint32_t* message) {
  if (receivedCount < 64)
    received[receivedCount++] = message[1];
}

// Registered second under the same handle: the host keeps the first only.
void __cdecl ListenAgain(const uint32_t* message) {
  if (receivedCount < 64)
    received[receivedCount++] = 0x100 | message[1];
}

}  // namespace

extern "C" __declspec(dllexport) bool __cdecl SKSEPlugin_Query(const Skse*, Info* info) {
  info->infoVersion = 1;
  info->name = OTHER_NAME;
  info->version = 1;
#if defined(OTHER_REFUSES)
  return false;
#else
  return true;
#endif
}

extern "C" __declspec(dllexport) bool __cdecl SKSEPlugin_Load(const Skse* skse) {
  auto* messaging = static_cast<Messaging*>(skse->QueryInterface(5));
  if (messaging == nullptr)
    return false;
  uint32_t handle = skse->GetPluginHandle();
  bool first = messaging->RegisterListener(handle, "SKSE", Listen);
  bool again = messaging->RegisterListener(handle, "SKSE", ListenAgain);
  return first && again;
}

// The message types heard so far, in order.
extern "C" __declspec(dllexport) const uint32_t* __cdecl Received(int* count) {
  *count = receivedCount;
  return received;
}

#endif
