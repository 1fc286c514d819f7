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
  // A read that fails, or succeeds with no mask (a process spread over more
  // than one processor group), leaves nothing to restore, so nothing changes.
  if (GetProcessAffinityMask(GetCurrentProcess(), &savedProcessMask, &systemMask) == 0 ||
      savedProcessMask == 0) {
    savedProcessMask = 0;
    return;
  }
  // Already on the load mask: another copy of the plugin narrowed first, or
  // the player chose processor 0. Only whoever narrowed gives the mask back.
  if (savedProcessMask == kLoadAffinityMask) {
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
