// A stand-in for the three KERNEL32 calls, linked in place of the real ones.
// It keeps one process mask, answers as the kernel does, and keeps every mask
// it was asked to set.
#pragma once

#include <vector>

#include "affinity/kernel.h"

struct FakeKernel {
  AffinityMask processMask = 0xF;
  AffinityMask systemMask = 0xF;
  bool readFails = false;
  bool setFails = false;
  // What a failing read leaves in the caller's out-slots.
  AffinityMask failedReadLeaves = 0xBAD0BAD0;
  // Every mask passed to SetProcessAffinityMask, taken or refused, in order.
  std::vector<AffinityMask> masksSet;
};

extern FakeKernel kernel;

// The pseudo-handle the fake hands out, as the real kernel's (HANDLE)-1; the
// affinity calls answer as for a bad handle to any other.
void* const kFakeProcess = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));

// Gives the process `mask` out of `system`, and forgets the masks set.
void ResetKernel(AffinityMask mask, AffinityMask system);
// The masks asked to be set since the last reset or ForgetMasksSet().
std::vector<AffinityMask> MasksSet();
void ForgetMasksSet();
