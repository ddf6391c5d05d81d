/*
 * Exercises the 16-bit global memory calls on a simulated machine: lock counts, cleared and
 * uncleared blocks, resizing, handle values and failed allocations. The Global calls take no
 * machine argument, so a test opens a TestMachine first and asserts that it opened before it
 * allocates. Failures are produced in two ways: through the win16 failure hooks, and through a
 * memory limit in the machine's settings text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "test_machine.h"
#include "win16/kernel.h"

TEST(GlobalMemory, LockCountsAndFree) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 100);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GlobalSize(h), 100u);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0);
  EXPECT_TRUE(GlobalFlags(h) & GMEM_DDESHARE);
  char* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2);
  EXPECT_EQ(GlobalFree(h), h);  // locked blocks are not freed
  // Two locks are held here. The first unlock takes the count from 2 to 1 and returns true because
  // a lock remains; the second reaches 0 and returns false.
  EXPECT_TRUE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_FALSE(GlobalUnlock(h));  // no lock left to release
  EXPECT_EQ(GlobalFree(h), 0);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalFree(0), 0);
}

TEST(GlobalMemory, ContentsAndSizes) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  HGLOBAL z = GlobalAlloc(GHND, 200000);  // more than 64 KB, addressed flat
  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 64);
  ASSERT_NE(z, 0);
  ASSERT_NE(f, 0);
  auto* pz = static_cast<uint8_t*>(GlobalLock(z));
  auto* pf = static_cast<uint8_t*>(GlobalLock(f));
  for (size_t i = 0; i < 200000; i++) ASSERT_EQ(pz[i], 0) << i;
  // One nonzero byte among the 64 is enough to pass.
  bool allZero = true;
  for (int i = 0; i < 64; i++) allZero = allZero && pf[i] == 0;
  EXPECT_FALSE(allZero) << "memory without GMEM_ZEROINIT should not look cleared";
  EXPECT_EQ(GlobalFlags(f) & GMEM_LOCKCOUNT, 0);  // fixed blocks keep no count
  // A moveable block of no bytes exists but cannot be locked; a fixed one fails.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  EXPECT_NE(empty, 0);
  EXPECT_EQ(GlobalLock(empty), nullptr);
  EXPECT_TRUE(GlobalFlags(empty) & GMEM_DISCARDED);
  EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 0), 0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0x1000000), 0);
  // Resizing keeps the contents.
  std::memset(pz, 7, 10);
  GlobalUnlock(z);
  // The block shrinks to 10 bytes and then grows to 20, so bytes 0 to 9 keep their 7s while bytes
  // 10 to 19 are new and must be zero.
  ASSERT_EQ(GlobalReAlloc(z, 10, GMEM_MOVEABLE), z);
  ASSERT_EQ(GlobalReAlloc(z, 20, GMEM_MOVEABLE | GMEM_ZEROINIT), z);
  pz = static_cast<uint8_t*>(GlobalLock(z));
  EXPECT_EQ(pz[9], 7);
  EXPECT_EQ(pz[10], 0);
  EXPECT_EQ(GlobalSize(z), 20u);
}

TEST(GlobalMemory, HandlesAreDistinct16BitValues) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  std::set<HGLOBAL> seen;
  // The blocks stay allocated until the loop ends, so a repeated handle cannot be explained by
  // reuse after a free.
  for (int i = 0; i < 3000; i++) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1);
    ASSERT_NE(h, 0);
    EXPECT_TRUE(seen.insert(h).second);
    // The value survives the trip through a DDE lParam's high word.
    EXPECT_EQ(HIWORD(MAKELONG(0, h)), h);
  }
  for (HGLOBAL h : seen) EXPECT_EQ(GlobalFree(h), 0);
}

TEST(GlobalMemory, ChosenAllocationsFail) {
  TestMachine m;
  ASSERT_TRUE(m.opened());
  // The count starts at 1: with 3, two allocations succeed and the third fails.
  win16::FailAllocationAfter(3);
  EXPECT_NE(GlobalAlloc(GHND, 10), 0);
  EXPECT_NE(GlobalAlloc(GHND, 10), 0);
  EXPECT_EQ(GlobalAlloc(GHND, 10), 0);
  EXPECT_NE(GlobalAlloc(GHND, 10), 0);  // only the chosen one
  win16::SetAllocationFailureHook([](uint32_t size) { return size > 1000; });
  EXPECT_EQ(GlobalAlloc(GHND, 1001), 0);
  EXPECT_NE(GlobalAlloc(GHND, 1000), 0);
  win16::SetAllocationFailureHook(nullptr);
  EXPECT_NE(GlobalAlloc(GHND, 1001), 0);
}

TEST(GlobalMemory, MachineMemoryLimit) {
  TestMachine m("[Drives]\nC = c\n[Machine]\nMemory = 10000\n");
  ASSERT_TRUE(m.opened()) << m.error();
  HGLOBAL a = GlobalAlloc(GHND, 6000);
  ASSERT_NE(a, 0);
  // 6000 + 6000 exceeds the limit of 10000, and the same request succeeds once the first block is
  // freed.
  EXPECT_EQ(GlobalAlloc(GHND, 6000), 0);
  EXPECT_EQ(GlobalFree(a), 0);
  EXPECT_NE(GlobalAlloc(GHND, 6000), 0);
}
