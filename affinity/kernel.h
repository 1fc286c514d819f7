// The three KERNEL32 calls the affinity switch makes. Declared here rather than
// through <windows.h> so the same sources also build against the test fake.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define KERNEL_CALL __declspec(dllimport) __stdcall
#else
#define KERNEL_CALL
#endif

// One bit per logical processor; pointer width, as the kernel defines it.
typedef uintptr_t AffinityMask;

extern "C" {
KERNEL_CALL void* GetCurrentProcess(void);
KERNEL_CALL int GetProcessAffinityMask(void* process, AffinityMask* processMask,
                                       AffinityMask* systemMask);
KERNEL_CALL int SetProcessAffinityMask(void* process, AffinityMask processMask);
}
