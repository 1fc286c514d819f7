#include "tests/unit/fake_kernel.h"

FakeKernel kernel;

void ResetKernel(AffinityMask mask, AffinityMask system) {
  kernel = FakeKernel{};
  kernel.processMask = mask;
  kernel.systemMask = system;
}

std::vector<AffinityMask> MasksSet() {
  std::vector<AffinityMask> masks;
  for (const KernelCallRecord& r : kernel.calls) {
    if (r.call == KernelCall::SetProcessAffinityMask) {
      masks.push_back(r.mask);
    }
  }
  return masks;
}

extern "C" void* GetCurrentProcess(void) {
  kernel.calls.push_back({KernelCall::GetCurrentProcess, nullptr, 0, nullptr, nullptr});
  return kFakeProcess;
}

extern "C" int GetProcessAffinityMask(void* process, AffinityMask* processOut,
                                      AffinityMask* systemOut) {
  kernel.calls.push_back({KernelCall::GetProcessAffinityMask, process, 0, processOut, systemOut});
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
  kernel.calls.push_back({KernelCall::SetProcessAffinityMask, process, mask, nullptr, nullptr});
  // The real kernel refuses an empty mask or one outside the system's processors.
  if (kernel.setFails || process != kFakeProcess || mask == 0 || (mask & ~kernel.systemMask) != 0) {
    return 0;
  }
  kernel.processMask = mask;
  return 1;
}
