// The test game: it sits in a game folder whose Data folder is the release
// zip unpacked, sets itself up as a player's game would be (its own processor
// set, the host's release), loads the stand-in host, which loads the plugin as
// the real host does, and then plays saved-game loads through the host while
// it looks at the process. Prints what it sees; exits 1 on any mismatch and 77
// when the machine cannot show the check.
//
//   game <scenario> [--observe <dir>]
//
// With --observe, the game stops twice, once narrowed and once restored, so
// that a program outside can look at the process; it writes <dir>/narrowed or
// <dir>/restored and waits for <dir>/continue-narrowed or
// <dir>/continue-restored. A <dir> starting with '/' is taken through Z:.
//
// This file holds the scenarios' table and the game's main; each scenario is
// in the file its declaration in game.h names.
#include "tests/harness/game.h"

#include <string.h>

const char kPluginFile[] = "Merrowdyne.dll";
int failures = 0;
const StandInApi* host = nullptr;
const char* observeDir = nullptr;
char gameFolder[MAX_PATH];

namespace {

struct Scenario {
  const char* name;
  int (*run)(DWORD_PTR start);
  bool ownStartMask;    // moves to a processor set of its own before the host starts
  const char* release;  // the host's release, or null for 1.7.3
  bool withHost;
};

const Scenario kScenarios[] = {
    {"identity", Identity, false, nullptr, true},
    {"load-cycle", LoadCycle, true, nullptr, true},
    {"nested-load", NestedLoad, true, nullptr, true},
    {"read-fails", ReadFails, true, nullptr, true},
    {"odd-masks", OddMasks, false, nullptr, true},
    {"release-1.7.0", Release170, false, "1.7.0", true},
    {"version", Version, false, nullptr, true},
    {"bad-input", BadInput, true, nullptr, false},
    {"many-plugins", ManyPlugins, true, nullptr, true},
    {"two-copies", TwoCopies, true, nullptr, true},
    {"demo", Demo, false, nullptr, true},
};

// A crash says so and ends the game with a failure, before Wine's debugger
// can end it with any other code.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* e) {
  printf("FAIL: crashed: exception 0x%08lX at %p\n", e->ExceptionRecord->ExceptionCode,
         e->ExceptionRecord->ExceptionAddress);
  TerminateProcess(GetCurrentProcess(), 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

int Run(const Scenario& s) {
  DWORD_PTR start = 0;
  if (s.ownStartMask) {
    start = ChooseStartMask();
    if (start == 0) {
      printf("skip: the process may run on processor 0 only, so there is nothing to narrow\n");
      return kSkip;
    }
    if (!SetMask(start))
      return 1;
    printf("the player's own processor set: 0x%lX\n", U(start));
  }
  if (!s.withHost)
    return s.run(start);
  SetEnvironmentVariableA(STAND_IN_RELEASE_VARIABLE, s.release);
  uint64_t loadedAfter = Now();
  host = LoadStandInHost();
  if (host == nullptr)
    return 1;
  ExpectHostStart(s.release != nullptr ? s.release : "1.7.3", loadedAfter);
  return s.run(start);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  SetUnhandledExceptionFilter(OnCrash);
  char observe[MAX_PATH];
  if (argc == 4 && strcmp(argv[2], "--observe") == 0) {
    snprintf(observe, sizeof observe, "%s%s", argv[3][0] == '/' ? "Z:" : "", argv[3]);
    for (char* c = observe; *c; ++c) {
      if (*c == '/')
        *c = '\\';
    }
    observeDir = observe;
  } else if (argc != 2) {
    printf("usage: game <scenario> [--observe <dir>]\n");
    return 2;
  }
  ProgramFolder(gameFolder);
  for (const Scenario& s : kScenarios) {
    if (strcmp(argv[1], s.name) != 0)
      continue;
    printf("== %s, in %s\n", s.name, gameFolder);
    int rc = Run(s);
    if (rc == kSkip)
      return kSkip;
    if (rc != 0 || failures != 0) {
      printf("FAILED (%d mismatches)\n", failures);
      return 1;
    }
    printf("ok\n");
    return 0;
  }
  printf("unknown scenario %s\n", argv[1]);
  return 2;
}
