// The three KERNEL32 calls the affinity switch makes. Declared here rather than
// through <windows.h> so the same sources also build against the test fake.
#pragma once

#include <stdint.h>

// Written as the Windows SDK writes them: the import attribute before the
// return type, the convention right before the name (cl.exe takes no other).
#if defined(_WIN32)
#define KERNEL_IMPORT __declspec(dllimport)
#define KERNEL_CALL __stdcall
#else
#define KERNEL_IMPORT
#define KERNEL_CALL
#endif

// One bit per logical processor; pointer width, as the kernel defines it.
typedef uintptr_t AffinityMask;

extern "C" {
KERNEL_IMPORT void* KERNEL_CALL GetCurrentProcess(void);
KERNEL_IMPORT int KERNEL_CALL GetProcessAffinityMask(void* process, AffinityMask* processMask,
                                                     AffinityMask* systemMask);
KERNEL_IMPORT int KERNEL_CALL SetProcessAffinityMask(void* process, AffinityMask processMask);
}
