// A stand-in for the three KERNEL32 calls, linked in place of the real ones.
// It keeps one process mask and logs every call with its arguments.
#pragma once

#include <vector>

#include "affinity/kernel.h"

enum class KernelCall { GetCurrentProcess, GetProcessAffinityMask, SetProcessAffinityMask };

struct KernelCallRecord {
  KernelCall call;
  void* process;
  AffinityMask mask;  // the mask set, for SetProcessAffinityMask
  AffinityMask* processOut;
  AffinityMask* systemOut;
};

struct FakeKernel {
  AffinityMask processMask = 0xF;
  AffinityMask systemMask = 0xF;
  bool readFails = false;
  bool setFails = false;
  // What a failing read leaves in the caller's out-slots.
  AffinityMask failedReadLeaves = 0xBAD0BAD0;
  std::vector<KernelCallRecord> calls;
};

extern FakeKernel kernel;

// The pseudo-handle the fake hands out, as the real kernel's (HANDLE)-1.
void* const kFakeProcess = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));

// Forgets the log and gives the process `mask` out of `system`.
void ResetKernel(AffinityMask mask, AffinityMask system);
// Masks passed to SetProcessAffinityMask since the last reset, in order.
std::vector<AffinityMask> MasksSet();
