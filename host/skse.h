// The host's records, as this plugin uses them. The host publishes the real
// ones; only the entries we touch are named, and their positions are fixed.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The host's calling convention for plugin entry points and listeners.
#if defined(_WIN32)
#define HOST_CALL __cdecl
#else
#define HOST_CALL
#endif

typedef uint32_t PluginHandle;
constexpr PluginHandle kPluginHandle_Invalid = 0xFFFFFFFF;

// Service id of the messaging service, for SKSEInterface::QueryInterface.
constexpr uint32_t kInterface_Messaging = 5;

// The layout of PluginInfo that the host reads.
constexpr uint32_t kPluginInfoVersion = 1;

struct PluginInfo {
  uint32_t infoVersion;
  const char* name;
  uint32_t version;
};

struct SKSEInterface {
  uint32_t unread[4];
  void*(HOST_CALL* QueryInterface)(uint32_t id);
  PluginHandle(HOST_CALL* GetPluginHandle)(void);
};

struct SKSEMessagingInterface {
  struct Message {
    const char* sender;
    uint32_t type;
  };

  typedef void(HOST_CALL* EventCallback)(Message* msg);

  uint32_t unread;
  bool(HOST_CALL* RegisterListener)(PluginHandle listener, const char* sender,
                                    EventCallback handler);
};

// In the 32-bit process every entry is one 32-bit word.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PluginInfo) == 3 * 4, "PluginInfo layout");
static_assert(offsetof(SKSEInterface, QueryInterface) == 4 * 4, "QueryInterface is 5th");
static_assert(offsetof(SKSEInterface, GetPluginHandle) == 5 * 4, "GetPluginHandle is 6th");
static_assert(offsetof(SKSEMessagingInterface, RegisterListener) == 1 * 4,
              "RegisterListener is 2nd");
static_assert(offsetof(SKSEMessagingInterface::Message, type) == 1 * 4, "message type is 2nd");
#endif
