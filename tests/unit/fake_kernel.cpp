#include "tests/unit/fake_kernel.h"

FakeKernel kernel;

void ResetKernel(AffinityMask mask, AffinityMask system) {
  kernel = FakeKernel{};
  kernel.processMask = mask;
  kernel.systemMask = system;
}

std::vector<AffinityMask> MasksSet() {
  return kernel.masksSet;
}

void ForgetMasksSet() {
  kernel.masksSet.clear();
}

extern "C" void* GetCurrentProcess(void) {
  return kFakeProcess;
}

extern "C" int GetProcessAffinityMask(void* process, AffinityMask* processOut,
                                      AffinityMask* systemOut) {
  if (kernel.readFails || process != kFakeProcess) {
    *processOut = kernel.failedReadLeaves;
    *systemOut = kernel.failedReadLeaves;
    return 0;
  }
  *processOut = kernel.processMask;
  *systemOut = kernel.systemMask;
  return 1;
}

extern "C" int SetProcessAffinityMask(void* process, AffinityMask mask) {
  kernel.masksSet.push_back(mask);
  // The real kernel refuses an empty mask or one outside the system's processors.
  if (kernel.setFails || process != kFakeProcess || mask == 0 || (mask & ~kernel.systemMask) != 0) {
    return 0;
  }
  kernel.processMask = mask;
  return 1;
}
