#include "host/plugin.h"

#include "affinity/affinity.h"

const char kHostSender[] = "SKSE";

PluginHandle pluginHandle = kPluginHandle_Invalid;
SKSEMessagingInterface* messaging = nullptr;

extern "C" bool HOST_CALL SKSEPlugin_Query(const SKSEInterface* skse, PluginInfo* info) {
  // Identity first, before anything of the host's runs.
  if (info != nullptr) {
    info->infoVersion = kPluginInfoVersion;
    info->name = kPluginName;
    info->version = kPluginVersion;
  }
  // Without a host interface there is nothing to keep; the load will decline.
  if (skse == nullptr) {
    pluginHandle = kPluginHandle_Invalid;
    messaging = nullptr;
    return true;
  }
  pluginHandle = skse->GetPluginHandle();
  messaging = static_cast<SKSEMessagingInterface*>(skse->QueryInterface(kInterface_Messaging));
  return true;
}

// Works from what the query kept; its own argument is not read.
extern "C" bool HOST_CALL SKSEPlugin_Load(const SKSEInterface*) {
  // No messaging service means no notices: tell the host we are not active.
  if (messaging == nullptr) {
    return false;
  }
  return messaging->RegisterListener(pluginHandle, kHostSender, HandleHostMessage);
}
