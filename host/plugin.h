// The host binding: the two entry points the host calls by name, and the host
// services kept from the query for the load.
#pragma once

#include "host/skse.h"
#include "plugin_identity.h"

// The host sends its own messages under this sender name.
extern const char kHostSender[];

extern PluginHandle pluginHandle;
extern SKSEMessagingInterface* messaging;

extern "C" {
bool HOST_CALL SKSEPlugin_Query(const SKSEInterface* skse, PluginInfo* info);
bool HOST_CALL SKSEPlugin_Load(const SKSEInterface* skse);
}
