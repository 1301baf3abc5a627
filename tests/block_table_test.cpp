// The token table behind 32-bit block handles: tokens stay small, pins keep
// an address still, a freed token names nothing until it is reused, and
// threads allocating at once never get the same token.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace qx::platform {
namespace {

TEST(BlockTable, PinnedBlockKeepsItsAddressAndRefusesToResize) {
  const BlockHandle block = globalAlloc(8);
  ASSERT_NE(block, 0u);
  auto* first = static_cast<unsigned char*>(globalLock(block));
  ASSERT_NE(first, nullptr);
  std::memcpy(first, "ABCDEFGH", 8);
  EXPECT_EQ(globalLock(block), first);  // a second pin, same address
  EXPECT_EQ(globalReAlloc(block, 4096), 0u);
  globalUnlock(block);
  EXPECT_EQ(globalReAlloc(block, 4096), 0u);  // still pinned once
  globalUnlock(block);
  globalUnlock(block);  // one unlock too many changes nothing

  EXPECT_EQ(globalReAlloc(block, 4096), block);
  auto* moved = static_cast<unsigned char*>(globalLock(block));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(std::memcmp(moved, "ABCDEFGH", 8), 0);
  globalUnlock(block);
  globalFree(block);
}

TEST(BlockTable, FreedTokenNamesNothingUntilReused) {
  const BlockHandle block = globalAlloc(0);
  ASSERT_NE(block, 0u);
  globalFree(block);
  EXPECT_EQ(globalLock(block), nullptr);
  EXPECT_EQ(globalReAlloc(block, 16), 0u);
  globalFree(block);  // a stale token is ignored
  const BlockHandle again = globalAlloc(4);
  EXPECT_EQ(again, block);  // the slot is reused: tokens stay small
  EXPECT_NE(globalLock(again), nullptr);
  globalUnlock(again);
  globalFree(again);
}

TEST(BlockTable, UnknownTokensGiveNoAddress) {
  for (const BlockHandle token : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(globalLock(token), nullptr) << token;
    globalUnlock(token);
    globalFree(token);
  }
}

TEST(BlockTable, ThreadsAllocatingAtOnceNeverShareABlock) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  constexpr int kHeld = 3;  // blocks each thread holds at once, freed oldest first
  std::vector<std::atomic<bool>> live(1 << 16);
  std::atomic<int> faults{0};
  const auto work = [&](unsigned char mark) {
    BlockHandle held[kHeld] = {};
    for (int round = 0; round < kRounds; ++round) {
      BlockHandle& slot = held[round % kHeld];
      if (slot != 0) {
        const auto* bytes = static_cast<unsigned char*>(globalLock(slot));
        if (bytes == nullptr || bytes[0] != mark || bytes[63] != mark) ++faults;
        globalUnlock(slot);
        live[slot].store(false);
        globalFree(slot);
      }
      slot = globalAlloc(64);
      if (slot == 0 || slot >= live.size() || live[slot].exchange(true)) {
        ++faults;
        slot = 0;
        continue;
      }
      auto* bytes = static_cast<unsigned char*>(globalLock(slot));
      std::memset(bytes, mark, 64);
      globalUnlock(slot);
    }
    for (const BlockHandle slot : held) {
      if (slot == 0) continue;
      live[slot].store(false);
      globalFree(slot);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(work, static_cast<unsigned char>('a' + i));
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults.load(), 0);

  // Every token went back: the next is one of the few used so far (those held
  // at once, and one in each free).
  const BlockHandle after = globalAlloc(1);
  EXPECT_LE(after, static_cast<BlockHandle>(kThreads * (kHeld + 1)));
  globalFree(after);
}

}  // namespace
}  // namespace qx::platform
