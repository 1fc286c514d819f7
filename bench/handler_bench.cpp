// Handler cost: a saved-game load's pre-load + post-load pair through the
// stand-in host and the plugin's listener, against the same kernel calls made
// directly, interleaved in one process so that both see the same machine.
// Runs in a game folder, as the test game does. Prints both medians and their
// ratio.
//
//   handler_bench [rounds] [pairs per round]
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "tests/harness/stand_in.h"

namespace {

LARGE_INTEGER frequency;
const StandInApi* host = nullptr;

double Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// What the plugin does for one load, written out by hand.
void DirectPair() {
  DWORD_PTR saved = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &saved, &system)) {
    SetProcessAffinityMask(GetCurrentProcess(), 1);
  }
  if (saved != 0) {
    SetProcessAffinityMask(GetCurrentProcess(), saved);
  }
}

void PluginPair() {
  host->loadSavedGame("bench", true, nullptr, nullptr);
}

// Seconds per pair for one batch.
double Batch(void (*pair)(), int pairs) {
  double start = Now();
  for (int i = 0; i < pairs; ++i) {
    pair();
  }
  return (Now() - start) / pairs;
}

int ByValue(const void* a, const void* b) {
  double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  return (x > y) - (x < y);
}

double Median(double* v, int n) {
  qsort(v, n, sizeof *v, ByValue);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 1001;
  int pairs = argc > 2 ? atoi(argv[2]) : 10;
  if (rounds < 1 || rounds > 10000 || pairs < 1) {
    printf("usage: handler_bench [rounds, 1 to 10000] [pairs per round, at least 1]\n");
    return 2;
  }
  QueryPerformanceFrequency(&frequency);
  host = LoadStandInHost();
  if (host == nullptr || host->report->listenerCount != 1) {
    printf("the stand-in host did not load the plugin's listener\n");
    return 1;
  }
  // The log lines of every dispatch are the host's cost, not the plugin's.
  host->setLogging(false);
  char dll[MAX_PATH];
  GetModuleFileNameA(GetModuleHandleA("Merrowdyne.dll"), dll, sizeof dll);
  DWORD_PTR before = ProcessMask();
  static double viaPlugin[10000], direct[10000], paired[10000];
  Batch(PluginPair, pairs);  // warm up both paths
  Batch(DirectPair, pairs);
  for (int r = 0; r < rounds; ++r) {
    // Alternate which goes first, so neither always follows the other.
    if (r % 2 == 0) {
      viaPlugin[r] = Batch(PluginPair, pairs);
      direct[r] = Batch(DirectPair, pairs);
    } else {
      direct[r] = Batch(DirectPair, pairs);
      viaPlugin[r] = Batch(PluginPair, pairs);
    }
  }
  // Each round's own ratio too: neighbouring batches share the machine's mood.
  for (int r = 0; r < rounds; ++r) {
    paired[r] = viaPlugin[r] / direct[r];
  }
  double m = Median(paired, rounds);
  double p = Median(viaPlugin, rounds), d = Median(direct, rounds);
  printf("%s\n", dll);
  printf("  %d rounds x %d pairs, the host's log writes off, start mask 0x%lX, after 0x%lX\n",
         rounds, pairs, static_cast<unsigned long>(before),
         static_cast<unsigned long>(ProcessMask()));
  printf("  through the plugin  %9.2f us per pre+post pair (median)\n", p * 1e6);
  printf("  kernel calls alone  %9.2f us per pre+post pair (median)\n", d * 1e6);
  printf("  ratio of medians    %9.3f   (goal: at most 1.05)\n", p / d);
  printf("  per-round ratio     %9.3f   median, %.3f to %.3f middle half\n", m, paired[rounds / 4],
         paired[rounds - 1 - rounds / 4]);
  return ProcessMask() == before ? 0 : 1;
}
