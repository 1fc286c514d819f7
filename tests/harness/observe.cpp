// The process as the game observes it: its processor set, and pauses in which
// a program outside looks at it.
#include "tests/harness/game.h"

DWORD_PTR ReadMask() {
  DWORD_PTR mask = ProcessMask();
  CHECK(mask != 0, "GetProcessAffinityMask: error %lu", GetLastError());
  return mask;
}

void ExpectMask(const char* when, DWORD_PTR want) {
  DWORD_PTR have = ReadMask();
  printf("affinity %s: 0x%lX\n", when, U(have));
  CHECK(have == want, "affinity %s is 0x%lX, want 0x%lX", when, U(have), U(want));
}

// The player's own set, as a launcher's affinity option leaves it: up to two
// processors of the process's own set, leaving processor 0 out, so that
// neither "all" nor the load's mask could pass for it. 0 when the process may
// run on processor 0 only.
DWORD_PTR ChooseStartMask() {
  DWORD_PTR rest = ReadMask() & ~static_cast<DWORD_PTR>(1);
  DWORD_PTR first = rest & (0 - rest);
  DWORD_PTR next = rest & ~first;
  return first | (next & (0 - next));
}

bool SetMask(DWORD_PTR mask) {
  if (!SetProcessAffinityMask(GetCurrentProcess(), mask)) {
    printf("FAIL: SetProcessAffinityMask(0x%lX): error %lu\n", U(mask), GetLastError());
    ++failures;
    return false;
  }
  return true;
}

// Lets an outside program look at the process, then goes on.
void Pause(const char* stage, DWORD_PTR mask) {
  if (observeDir == nullptr)
    return;
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s\\%s", observeDir, stage);
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    printf("FAIL: cannot write %s\n", path);
    ++failures;
    return;
  }
  char text[32];
  DWORD written = 0;
  int n = snprintf(text, sizeof text, "0x%lX\n", U(mask));
  WriteFile(f, text, n, &written, nullptr);
  CloseHandle(f);
  snprintf(path, sizeof path, "%s\\continue-%s", observeDir, stage);
  for (int i = 0; i < 3000; ++i) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
      return;
    Sleep(10);
  }
  printf("FAIL: nobody looked at the %s process\n", stage);
  ++failures;
}
