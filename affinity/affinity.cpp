#include "affinity/affinity.h"

AffinityMask savedProcessMask = 0;
AffinityMask systemMask = 0;
bool narrowed = false;

static void OnPreLoadGame() {
  // A second pre-load before the post-load would read back our own mask 1 and
  // lose the player's: keep the first one and stay narrowed.
  if (narrowed) {
    return;
  }
  if (GetProcessAffinityMask(GetCurrentProcess(), &savedProcessMask, &systemMask) == 0) {
    savedProcessMask = 0;
    return;
  }
  SetProcessAffinityMask(GetCurrentProcess(), kLoadAffinityMask);
  narrowed = true;
}

static void OnPostLoadGame() {
  // The saved mask is kept, so a repeated post-load restores it again.
  narrowed = false;
  if (savedProcessMask != 0) {
    SetProcessAffinityMask(GetCurrentProcess(), savedProcessMask);
  }
}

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
