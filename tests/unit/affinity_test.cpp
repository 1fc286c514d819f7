#include "affinity/affinity.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "tests/unit/fake_kernel.h"

namespace {

// Read during static initialisation, before any test has touched the switch.
const AffinityMask savedAtLoad = savedProcessMask;
const AffinityMask systemAtLoad = systemMask;
const bool narrowedAtLoad = narrowed;

constexpr AffinityMask kPlayerMask = 0b0110;  // processors 1 and 2, not all of them
constexpr AffinityMask kSystemMask = 0b1111;

void Send(uint32_t type) {
  SKSEMessagingInterface::Message msg{"SKSE", type};
  HandleHostMessage(&msg);
}

class AffinitySwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    savedProcessMask = 0;
    systemMask = 0;
    narrowed = false;
    ResetKernel(kPlayerMask, kSystemMask);
  }
};

TEST(AffinitySwitchAtLoad, StartsWithNothingSaved) {
  EXPECT_EQ(savedAtLoad, 0u);
  EXPECT_EQ(systemAtLoad, 0u);
  EXPECT_FALSE(narrowedAtLoad);
}

TEST_F(AffinitySwitch, PreLoadSavesTheMaskAndNarrowsToTheFirstProcessor) {
  Send(kMessage_PreLoadGame);

  // Each affinity call gets a freshly fetched pseudo-handle, and the read
  // lands straight in the saved masks.
  ASSERT_EQ(kernel.calls.size(), 4u);
  EXPECT_EQ(kernel.calls[0].call, KernelCall::GetCurrentProcess);
  EXPECT_EQ(kernel.calls[1].call, KernelCall::GetProcessAffinityMask);
  EXPECT_EQ(kernel.calls[1].process, kFakeProcess);
  EXPECT_EQ(kernel.calls[1].processOut, &savedProcessMask);
  EXPECT_EQ(kernel.calls[1].systemOut, &systemMask);
  EXPECT_EQ(kernel.calls[2].call, KernelCall::GetCurrentProcess);
  EXPECT_EQ(kernel.calls[3].call, KernelCall::SetProcessAffinityMask);
  EXPECT_EQ(kernel.calls[3].process, kFakeProcess);
  EXPECT_EQ(kernel.calls[3].mask, 1u);

  EXPECT_EQ(savedProcessMask, kPlayerMask);
  EXPECT_EQ(systemMask, kSystemMask);
  EXPECT_EQ(kernel.processMask, 1u);
}

TEST_F(AffinitySwitch, PostLoadRestoresTheSavedMask) {
  Send(kMessage_PreLoadGame);
  kernel.calls.clear();

  Send(kMessage_PostLoadGame);

  ASSERT_EQ(kernel.calls.size(), 2u);
  EXPECT_EQ(kernel.calls[0].call, KernelCall::GetCurrentProcess);
  EXPECT_EQ(kernel.calls[1].call, KernelCall::SetProcessAffinityMask);
  EXPECT_EQ(kernel.calls[1].process, kFakeProcess);
  EXPECT_EQ(kernel.calls[1].mask, kPlayerMask);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
  EXPECT_EQ(savedProcessMask, kPlayerMask);
}

TEST_F(AffinitySwitch, PostLoadBeforeAnyPreLoadDoesNothing) {
  Send(kMessage_PostLoadGame);
  EXPECT_TRUE(kernel.calls.empty());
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
  kernel.calls.clear();

  Send(kMessage_PreLoadGame);
  EXPECT_TRUE(kernel.calls.empty());
  EXPECT_EQ(kernel.processMask, 1u);
  EXPECT_EQ(savedProcessMask, kPlayerMask);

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
  EXPECT_EQ(savedProcessMask, kPlayerMask);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

TEST_F(AffinitySwitch, NextCycleAfterRestoreSavesAfresh) {
  Send(kMessage_PreLoadGame);
  Send(kMessage_PostLoadGame);
  kernel.processMask = 0b1000;  // the player moved the game in between
  Send(kMessage_PreLoadGame);
  EXPECT_EQ(savedProcessMask, 0b1000u);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(kernel.processMask, 0b1000u);
}

TEST_F(AffinitySwitch, FailingReadLeavesAffinityAloneAndRestoresNothing) {
  // An earlier load saved a mask; the failing read must still zero it.
  Send(kMessage_PreLoadGame);
  Send(kMessage_PostLoadGame);
  kernel.calls.clear();
  kernel.readFails = true;

  Send(kMessage_PreLoadGame);
  ASSERT_EQ(kernel.calls.size(), 2u);
  EXPECT_EQ(kernel.calls[1].call, KernelCall::GetProcessAffinityMask);
  EXPECT_EQ(savedProcessMask, 0u) << "whatever the failed read left behind";

  kernel.processMask = 0b1000;
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(kernel.calls.size(), 2u);
  EXPECT_EQ(kernel.processMask, 0b1000u);
}

TEST_F(AffinitySwitch, FailingSetIsNotFatal) {
  kernel.setFails = true;
  Send(kMessage_PreLoadGame);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
  EXPECT_EQ(savedProcessMask, kPlayerMask);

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

// A player whose own mask is the load mask keeps it, and nothing is set.
TEST_F(AffinitySwitch, ProcessAlreadyOnTheFirstProcessorIsLeftAlone) {
  kernel.processMask = 1;
  Send(kMessage_PreLoadGame);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(savedProcessMask, 0u);
  EXPECT_TRUE(MasksSet().empty());
  EXPECT_EQ(kernel.processMask, 1u);
}

// Mended: a second copy of the plugin hears the pre-load after the first one
// narrowed. Saving that 1 and setting it after the first copy's restore would
// keep the game on processor 0 for the rest of the session.
TEST_F(AffinitySwitch, PreLoadAfterAnotherCopyNarrowedLeavesTheRestoreToIt) {
  Send(kMessage_PreLoadGame);  // an earlier load saved the player's mask here
  Send(kMessage_PostLoadGame);
  kernel.calls.clear();

  kernel.processMask = 1;  // the other copy saved the player's mask and narrowed
  Send(kMessage_PreLoadGame);
  EXPECT_EQ(savedProcessMask, 0u) << "the earlier saved mask is forgotten";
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
  EXPECT_EQ(savedProcessMask, 0u);
  EXPECT_TRUE(MasksSet().empty());
  Send(kMessage_PostLoadGame);
  EXPECT_TRUE(MasksSet().empty());
  EXPECT_EQ(kernel.processMask, 0u);
}

// Processors 16 to 31 of a 32-processor machine come back after the load.
class WideMachine : public AffinitySwitch,
                    public ::testing::WithParamInterface<std::pair<AffinityMask, AffinityMask>> {};

TEST_P(WideMachine, HighProcessorsComeBackAfterTheLoad) {
  ResetKernel(GetParam().first, GetParam().second);
  Send(kMessage_PreLoadGame);
  EXPECT_EQ(kernel.processMask, 1u);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(MasksSet(), (std::vector<AffinityMask>{1, GetParam().first}));
  EXPECT_EQ(kernel.processMask, GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(Masks, WideMachine,
                         ::testing::Values(std::make_pair(0x80010006u, 0xFFFFFFFFu),
                                           std::make_pair(0xFFFFFFFEu, 0xFFFFFFFFu),
                                           std::make_pair(0x00010000u, 0x0001FFFFu)));

TEST_F(AffinitySwitch, NullMessageIsIgnored) {
  HandleHostMessage(nullptr);
  Send(kMessage_PreLoadGame);
  kernel.calls.clear();
  HandleHostMessage(nullptr);
  EXPECT_TRUE(kernel.calls.empty());
  EXPECT_EQ(kernel.processMask, 1u);
  Send(kMessage_PostLoadGame);
  EXPECT_EQ(kernel.processMask, kPlayerMask);
}

class OtherMessageTypes : public AffinitySwitch, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(OtherMessageTypes, ChangeNothingInsideOrOutsideALoad) {
  Send(GetParam());
  EXPECT_TRUE(kernel.calls.empty());

  Send(kMessage_PreLoadGame);
  kernel.calls.clear();
  Send(GetParam());
  EXPECT_TRUE(kernel.calls.empty());
  EXPECT_EQ(savedProcessMask, kPlayerMask);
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
