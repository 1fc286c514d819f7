// The load-time affinity switch: the host listener and the masks it keeps.
#pragma once

#include "affinity/kernel.h"
#include "host/skse.h"

constexpr uint32_t kMessage_PreLoadGame = 2;
constexpr uint32_t kMessage_PostLoadGame = 3;

// Applied while a saved game loads: the first logical processor only.
constexpr AffinityMask kLoadAffinityMask = 1;

// All the switch keeps between messages, in one place. Zero is the state at
// library load: nothing saved, not narrowed.
struct AffinitySwitchState {
  // Mask read at the last pre-load notice that narrowed; 0 means nothing to restore.
  AffinityMask savedProcessMask;
  // True from a pre-load that narrowed the process until the next post-load.
  bool narrowed;
};
extern AffinitySwitchState affinitySwitch;

void HOST_CALL HandleHostMessage(SKSEMessagingInterface::Message* msg);
