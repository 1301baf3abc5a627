// The token table behind 32-bit block handles: tokens stay small, pins keep
// an address still, and a freed token names nothing until it is reused.
#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace qx::platform
