// The load-time affinity switch: the host listener and the masks it keeps.
#pragma once

#include "affinity/kernel.h"
#include "host/skse.h"

constexpr uint32_t kMessage_PreLoadGame = 2;
constexpr uint32_t kMessage_PostLoadGame = 3;

// Applied while a saved game loads: the first logical processor only.
constexpr AffinityMask kLoadAffinityMask = 1;

// Mask read at the last pre-load notice that narrowed; 0 means nothing to restore.
extern AffinityMask savedProcessMask;
// Reported by the kernel alongside the process mask; kept, never read.
extern AffinityMask systemMask;
// True from a pre-load that narrowed the process until the next post-load.
extern bool narrowed;

void HOST_CALL HandleHostMessage(SKSEMessagingInterface::Message* msg);
