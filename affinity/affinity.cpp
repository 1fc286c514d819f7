#include "affinity/affinity.h"

// Constant-initialised: with no C runtime in the DLL, a dynamic initialiser
// would never run.
AffinitySwitchState affinitySwitch = {0, false};

static void OnPreLoadGame() {
  // A second pre-load before the post-load would read back our own mask 1 and
  // lose the player's: keep the first one and stay narrowed.
  if (affinitySwitch.narrowed) {
    return;
  }
  AffinityMask& saved = affinitySwitch.savedProcessMask;
  AffinityMask systemMask = 0;  // reported alongside; the switch has no use for it
  // Nothing changes, and nothing is left to restore, when
  // - the read fails, or succeeds with no mask (a process spread over more
  //   than one processor group), or
  // - the process already is on the load mask: another copy of the plugin
  //   narrowed first, or the player chose processor 0. Only whoever narrowed
  //   gives the mask back.
  if (GetProcessAffinityMask(GetCurrentProcess(), &saved, &systemMask) == 0 || saved == 0 ||
      saved == kLoadAffinityMask) {
    saved = 0;
    return;
  }
  SetProcessAffinityMask(GetCurrentProcess(), kLoadAffinityMask);
  affinitySwitch.narrowed = true;
}

static void OnPostLoadGame() {
  // The saved mask is kept, so a repeated post-load restores it again.
  affinitySwitch.narrowed = false;
  if (affinitySwitch.savedProcessMask != 0) {
    SetProcessAffinityMask(GetCurrentProcess(), affinitySwitch.savedProcessMask);
  }
}

// The host's listener shape takes a non-const record, so the parameter stays as it is.
// cppcheck-suppress constParameterPointer
void HOST_CALL HandleHostMessage(SKSEMessagingInterface::Message* msg) {
  if (msg == nullptr) {
    return;
  }
  switch (msg->type) {
    case kMessage_PreLoadGame:
      OnPreLoadGame();
      break;
    case kMessage_PostLoadGame:
      OnPostLoadGame();
      break;
    default:
      break;
  }
}
