// Other DLLs of a player's plugin folder, one file for every kind:
//   OTHER_LISTENS         an SKSE plugin that listens to the host's messages and
//                         keeps them (export Received); it registers a
//                         second listener under its handle, which the host drops
//   OTHER_LISTENS_TO_ALL  an SKSE plugin that listens with no sender: to every
//                         plugin but the host, so it hears nothing of the host's
//   OTHER_REFUSES         an SKSE plugin that declines at its query
//   OTHER_CALLS_FIRST     one that asks the host for its handle before it
//                         fills its info, then declines
//   OTHER_CALLS_BEFORE_NAME  one that fills its versions, asks the host for its
//                         handle, and only then names itself; then declines
//   OTHER_WRITES_MESSAGE  one that listens to the host and writes into each
//                         message record it is given: its type, then its data
//                         length, then its data
//   OTHER_REGISTERS_NEXT  one that registers at the next handle, no plugin's
//                         yet, which the host refuses, and keeps its answer
//                         (export NextHandleAnswer); loaded, it listens to nothing
//   OTHER_DECLINES_EMPTY  one that declines at its query without filling its info
//   OTHER_NO_NAME         one that answers its query with no name
//   OTHER_NOT_A_PLUGIN    a DLL without the host's entry points
// OTHER_NAME is the name it tells the host. A kind it does not know is no
// plugin of any of these kinds, so it stops the build.
#include "tests/harness/stand_in.h"

#if !defined(OTHER_LISTENS) && !defined(OTHER_LISTENS_TO_ALL) && !defined(OTHER_REFUSES) &&      \
    !defined(OTHER_DECLINES_EMPTY) && !defined(OTHER_NO_NAME) && !defined(OTHER_NOT_A_PLUGIN) && \
    !defined(OTHER_CALLS_FIRST) && !defined(OTHER_CALLS_BEFORE_NAME) &&                          \
    !defined(OTHER_WRITES_MESSAGE) && !defined(OTHER_REGISTERS_NEXT)
#error "other_plugin.cpp is built as one of its kinds, and this is none"
#endif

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

HeardMessage received[64];
int receivedCount = 0;

void Keep(uint32_t type, const uint32_t* message) {
  if (receivedCount == 64)
    return;
  HeardMessage& h = received[receivedCount++];
  h.type = type;
  h.dataLength = message[2];
  h.data = message[3];
  uint32_t n = 0;
  if (h.dataLength > 1 && h.data != 0) {
    const char* text = reinterpret_cast<const char*>(h.data);
    for (; n < h.dataLength && n + 1 < sizeof h.text; ++n) h.text[n] = text[n];
  }
  h.text[n] = '\0';
}

void __cdecl Listen(const uint32_t* message) {
  Keep(message[1], message);
#if defined(OTHER_WRITES_MESSAGE)
  // Where the host's record is not its own: the post-load's type, the
  // post-post-load's data length, every later message's data.
  uint32_t word = message[1] <= kMsgPostPostLoad ? 1 + message[1] : 3;
  const_cast<uint32_t*>(message)[word] ^= 0x5A;
#endif
}

#if !defined(OTHER_LISTENS_TO_ALL) && !defined(OTHER_WRITES_MESSAGE) && \
    !defined(OTHER_REGISTERS_NEXT)
// Registered second under the same handle: the host keeps the first only.
void __cdecl ListenAgain(const uint32_t* message) {
  Keep(0x100 | message[1], message);
}
#endif

#if defined(OTHER_REGISTERS_NEXT)
// The host's answer at the next handle: -1 until asked.
int nextHandleAnswer = -1;
#endif

}  // namespace

extern "C" __declspec(dllexport) bool __cdecl SKSEPlugin_Query(const Skse* skse, Info* info) {
#if defined(OTHER_CALLS_FIRST)
  skse->GetPluginHandle();
#else
  (void)skse;
#endif
#if defined(OTHER_DECLINES_EMPTY)
  (void)info;
  return false;
#else
  info->infoVersion = 1;
  info->version = 1;
#if defined(OTHER_CALLS_BEFORE_NAME)
  skse->GetPluginHandle();
#endif
#if defined(OTHER_NO_NAME)
  info->name = nullptr;
#else
  info->name = OTHER_NAME;
#endif
#if defined(OTHER_REFUSES) || defined(OTHER_CALLS_FIRST) || defined(OTHER_CALLS_BEFORE_NAME)
  return false;
#else
  return true;
#endif
#endif
}

extern "C" __declspec(dllexport) bool __cdecl SKSEPlugin_Load(const Skse* skse) {
  auto* messaging = static_cast<Messaging*>(skse->QueryInterface(5));
  if (messaging == nullptr)
    return false;
  uint32_t handle = skse->GetPluginHandle();
#if defined(OTHER_LISTENS_TO_ALL)
  return messaging->RegisterListener(handle, nullptr, Listen);
#elif defined(OTHER_WRITES_MESSAGE)
  return messaging->RegisterListener(handle, "SKSE", Listen);
#elif defined(OTHER_REGISTERS_NEXT)
  // Loaded whatever the answer, so that the scenario can read it.
  nextHandleAnswer = messaging->RegisterListener(handle + 1, "SKSE", Listen);
  return true;
#else
  bool first = messaging->RegisterListener(handle, "SKSE", Listen);
  bool again = messaging->RegisterListener(handle, "SKSE", ListenAgain);
  return first && again;
#endif
}

// The messages heard so far, in order.
extern "C" __declspec(dllexport) const HeardMessage* __cdecl Received(int* count) {
  *count = receivedCount;
  return received;
}

#if defined(OTHER_REGISTERS_NEXT)
extern "C" __declspec(dllexport) int __cdecl NextHandleAnswer() {
  return nextHandleAnswer;
}
#endif

#endif
