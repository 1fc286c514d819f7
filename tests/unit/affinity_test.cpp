#include "affinity/affinity.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include "tests/unit/fake_kernel.h"

namespace {

// Read during static initialisation, before any test has touched the switch.
// This shows the values, not how they got there: a dynamic initialiser would
// also have run here, but in the DLL, with no C runtime, it would never run.
// The definition says it is constant-initialised, and the host scenarios run
// the DLL itself.
const AffinitySwitchState atLoad = affinitySwitch;

constexpr AffinityMask kPlayerMask = 0b0110;  // processors 1 and 2, not all of them
constexpr AffinityMask kSystemMask = 0b1111;

void Send(uint32_t type) {
  SKSEMessagingInterface::Message msg{"SKSE", type};
  HandleHostMessage(&msg);
}

class AffinitySwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    affinitySwitch = {};
    ResetKernel(kPlayerMask, kSystemMask);
  }
};

TEST(AffinitySwitchAtLoad, StartsWithNothingSaved) {
  EXPECT_EQ(atLoad.savedProcessMask, 0u);
  EXPECT_FALSE(atLoad.narrowed);
}

// One load, pre-load then post-load, on a process with no history: the masks
// the kernel was asked to set, the mask during and after the load, and what
// the switch keeps. A set the kernel refuses still counts as asked.
struct LoadCase {
  const char* name;
  AffinityMask process, system;
  bool readFails, setFails;
  std::vector<AffinityMask> set;
  AffinityMask during, after, saved;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class OneLoad : public AffinitySwitch, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(OneLoad, SetsWhatItShouldAndKeepsWhatItShould) {
  const LoadCase& c = GetParam();
  ResetKernel(c.process, c.system);
  kernel.readFails = c.readFails;
  kernel.setFails = c.setFails;

  Send(kMessage_PreLoadGame);
  EXPECT_EQ(kernel.processMask, c.during);
  EXPECT_EQ(affinitySwitch.narrowed, c.saved != 0);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(MasksSet(), c.set);
  EXPECT_EQ(kernel.processMask, c.after);
  EXPECT_EQ(affinitySwitch.savedProcessMask, c.saved);
  EXPECT_FALSE(affinitySwitch.narrowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneLoad,
    ::testing::Values(
        LoadCase{"PlayersMask",
                 kPlayerMask,
                 kSystemMask,
                 false,
                 false,
                 {1, kPlayerMask},
                 1,
                 kPlayerMask,
                 kPlayerMask},
        // Processors 16 to 31 of a 32-processor machine come back after the load.
        LoadCase{"HighProcessors",
                 0x80010006,
                 0xFFFFFFFF,
                 false,
                 false,
                 {1, 0x80010006},
                 1,
                 0x80010006,
                 0x80010006},
        LoadCase{"AllButProcessor0",
                 0xFFFFFFFE,
                 0xFFFFFFFF,
                 false,
                 false,
                 {1, 0xFFFFFFFE},
                 1,
                 0xFFFFFFFE,
                 0xFFFFFFFE},
        LoadCase{"Processor16Only",
                 0x00010000,
                 0x0001FFFF,
                 false,
                 false,
                 {1, 0x00010000},
                 1,
                 0x00010000,
                 0x00010000},
        // A player whose own mask is the load mask keeps it, and nothing is set.
        LoadCase{"AlreadyOnProcessor0", 1, kSystemMask, false, false, {}, 1, 1, 0},
        // Mended: a read can succeed with a zero mask (a process spread over
        // more than one processor group); narrowing would leave nothing to restore.
        LoadCase{"ZeroMask", 0, 0, false, false, {}, 0, 0, 0},
        LoadCase{
            "ReadFails", kPlayerMask, kSystemMask, true, false, {}, kPlayerMask, kPlayerMask, 0},
        LoadCase{"SetFails",
                 kPlayerMask,
                 kSystemMask,
                 false,
                 true,
                 {1, kPlayerMask},
                 kPlayerMask,
                 kPlayerMask,
                 kPlayerMask}),
    [](const ::testing::TestParamInfo<LoadCase>& p) { return std::string(p.param.name); });

TEST_F(AffinitySwitch, PostLoadRestoresTheSavedMask) {
  Send(kMessage_PreLoadGame);
  ASSERT_EQ(kernel.processMask, 1u);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(MasksSet(), (std::vector<AffinityMask>{1, kPlayerMask}));
  EXPECT_EQ(kernel.processMask, kPlayerMask);
  EXPECT_EQ(affinitySwitch.savedProcessMask, kPlayerMask) << "kept for a repeated post-load";
}

TEST_F(AffinitySwitch, PostLoadBeforeAnyPreLoadDoesNothing) {
  Send(kMessage_PostLoadGame);
  EXPECT_TRUE(MasksSet().empty());
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

TEST_F(AffinitySwitch, SecondPostLoadSetsTheSameMaskAgain) {
  Send(kMessage_PreLoadGame);
  Send(kMessage_PostLoadGame);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(MasksSet(), (std::vector<AffinityMask>{1, kPlayerMask, kPlayerMask}));
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

// Mended: the second pre-load would otherwise save our own mask 1 and the
// player's processors would be gone for the rest of the session.
TEST_F(AffinitySwitch, RepeatedPreLoadKeepsThePlayersMask) {
  Send(kMessage_PreLoadGame);
  ForgetMasksSet();

  Send(kMessage_PreLoadGame);
  EXPECT_TRUE(MasksSet().empty());
  EXPECT_EQ(kernel.processMask, 1u);
  EXPECT_EQ(affinitySwitch.savedProcessMask, kPlayerMask);

  Send(kMessage_PostLoadGame);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

// Mended: a read that would fail at the repeated notice must not drop the
// original either.
TEST_F(AffinitySwitch, FailingReadAtRepeatedPreLoadKeepsThePlayersMask) {
  Send(kMessage_PreLoadGame);
  kernel.readFails = true;
  Send(kMessage_PreLoadGame);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(affinitySwitch.savedProcessMask, kPlayerMask);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

TEST_F(AffinitySwitch, NextCycleAfterRestoreSavesAfresh) {
  Send(kMessage_PreLoadGame);
  Send(kMessage_PostLoadGame);
  kernel.processMask = 0b1000;  // the player moved the game in between
  Send(kMessage_PreLoadGame);
  EXPECT_EQ(affinitySwitch.savedProcessMask, 0b1000u);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(kernel.processMask, 0b1000u);
}

TEST_F(AffinitySwitch, FailingReadLeavesAffinityAloneAndRestoresNothing) {
  // An earlier load saved a mask; the failing read must still drop it.
  Send(kMessage_PreLoadGame);
  Send(kMessage_PostLoadGame);
  ForgetMasksSet();
  kernel.readFails = true;

  Send(kMessage_PreLoadGame);
  EXPECT_EQ(affinitySwitch.savedProcessMask, 0u) << "whatever the failed read left behind";
  EXPECT_EQ(kernel.processMask, kPlayerMask);

  kernel.processMask = 0b1000;  // the player moves the game meanwhile
  Send(kMessage_PostLoadGame);
  EXPECT_TRUE(MasksSet().empty());
  EXPECT_EQ(kernel.processMask, 0b1000u);
}

TEST_F(AffinitySwitch, FailingSetIsNotFatal) {
  kernel.setFails = true;
  Send(kMessage_PreLoadGame);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
  EXPECT_EQ(affinitySwitch.savedProcessMask, kPlayerMask);

  Send(kMessage_PostLoadGame);
  EXPECT_EQ(MasksSet(), (std::vector<AffinityMask>{1, kPlayerMask}));
  EXPECT_EQ(kernel.processMask, kPlayerMask);

  // Once the kernel takes masks again, the next load is narrowed as usual.
  kernel.setFails = false;
  Send(kMessage_PreLoadGame);
  EXPECT_EQ(kernel.processMask, 1u);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

// Mended: a second copy of the plugin hears the pre-load after the first one
// narrowed. Saving that 1 and setting it after the first copy's restore would
// keep the game on processor 0 for the rest of the session.
TEST_F(AffinitySwitch, PreLoadAfterAnotherCopyNarrowedLeavesTheRestoreToIt) {
  Send(kMessage_PreLoadGame);  // an earlier load saved the player's mask here
  Send(kMessage_PostLoadGame);
  ForgetMasksSet();

  kernel.processMask = 1;  // the other copy saved the player's mask and narrowed
  Send(kMessage_PreLoadGame);
  EXPECT_EQ(affinitySwitch.savedProcessMask, 0u) << "the earlier saved mask is forgotten";
  kernel.processMask = kPlayerMask;  // the other copy gives it back
  Send(kMessage_PostLoadGame);
  EXPECT_TRUE(MasksSet().empty());
  EXPECT_EQ(kernel.processMask, kPlayerMask);

  // The next load of our own narrows and restores as before.
  Send(kMessage_PreLoadGame);
  EXPECT_EQ(kernel.processMask, 1u);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

// Mended: a read can succeed with a zero mask (a process spread over more than
// one processor group). Narrowing then would leave nothing to restore.
TEST_F(AffinitySwitch, ReadWithZeroMaskCountsAsAFailedRead) {
  Send(kMessage_PreLoadGame);  // an earlier load saved the player's mask
  Send(kMessage_PostLoadGame);
  ResetKernel(0, 0);

  Send(kMessage_PreLoadGame);
  EXPECT_EQ(affinitySwitch.savedProcessMask, 0u);
  EXPECT_TRUE(MasksSet().empty());
  Send(kMessage_PostLoadGame);
  EXPECT_TRUE(MasksSet().empty());
  EXPECT_EQ(kernel.processMask, 0u);
}

TEST_F(AffinitySwitch, NullMessageIsIgnored) {
  HandleHostMessage(nullptr);
  EXPECT_TRUE(MasksSet().empty());
  Send(kMessage_PreLoadGame);
  ForgetMasksSet();
  HandleHostMessage(nullptr);
  EXPECT_TRUE(MasksSet().empty());
  EXPECT_EQ(kernel.processMask, 1u);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

class OtherMessageTypes : public AffinitySwitch, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(OtherMessageTypes, ChangeNothingInsideOrOutsideALoad) {
  Send(GetParam());
  EXPECT_TRUE(MasksSet().empty());
  EXPECT_EQ(affinitySwitch.savedProcessMask, 0u);

  Send(kMessage_PreLoadGame);
  ForgetMasksSet();
  Send(GetParam());
  EXPECT_TRUE(MasksSet().empty());
  EXPECT_EQ(affinitySwitch.savedProcessMask, kPlayerMask);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

INSTANTIATE_TEST_SUITE_P(Types, OtherMessageTypes,
                         ::testing::Values(0u, 1u, 4u, 5u, 8u, 0x100u, 0x80000002u, 0xFFFFFFFFu));

// The handler reads the type alone: a garbage sender and trailing entries do
// not matter.
TEST_F(AffinitySwitch, ReadsNothingOfTheMessageButItsType) {
  struct {
    SKSEMessagingInterface::Message msg;
    uint32_t junk[4];
  } record{{reinterpret_cast<const char*>(0x10), kMessage_PreLoadGame},
           {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF}};
  HandleHostMessage(&record.msg);
  EXPECT_EQ(kernel.processMask, 1u);
  record.msg.type = kMessage_PostLoadGame;
  HandleHostMessage(&record.msg);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

// Random notices, kernel failures and player changes against a plain model of
// the mask the process should have: the first pre-load of a load keeps the
// mask the process had, the post-load puts it back, and nothing else moves it.
TEST_F(AffinitySwitch, RandomSequencesFollowTheModel) {
  std::mt19937 rng(20261218);
  for (int run = 0; run < 200; ++run) {
    SetUp();
    kernel.failedReadLeaves = 0b1001;  // a mask the kernel would accept
    AffinityMask expected = kPlayerMask;
    AffinityMask restoreTo = 0;  // what a post-load puts back; 0 for nothing
    bool inLoad = false;
    for (int step = 0; step < 60; ++step) {
      kernel.readFails = rng() % 6 == 0;
      kernel.setFails = rng() % 8 == 0;
      switch (rng() % 6) {
        case 0:
        case 1:
          if (!inLoad) {
            // Nothing is narrowed or kept when the read fails or finds the load mask.
            inLoad = !kernel.readFails && expected != 1;
            restoreTo = inLoad ? expected : 0;
            if (inLoad && !kernel.setFails) {
              expected = 1;
            }
          }
          Send(kMessage_PreLoadGame);
          break;
        case 2:
        case 3:
          inLoad = false;
          if (restoreTo != 0 && !kernel.setFails) {
            expected = restoreTo;
          }
          Send(kMessage_PostLoadGame);
          break;
        case 4:
          Send(static_cast<uint32_t>(rng() | 4));  // never 2 or 3
          break;
        case 5:
          // The player picks other processors between loads.
          if (!inLoad) {
            expected = 1 + rng() % kSystemMask;
            kernel.processMask = expected;
          }
          break;
      }
      ASSERT_EQ(kernel.processMask, expected) << "run " << run << " step " << step;
    }
  }
}

}  // namespace
