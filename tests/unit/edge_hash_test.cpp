/*
 * Checks the edge table: adding a key that is already there returns its first value, with vertex
 * order ignored by findOrAdd but kept by findOrAddDirected.
 */
#include "slice/edge_hash.h"

#include <gtest/gtest.h>

namespace planecut {
namespace {

TEST(EdgeHash, UnorderedKeyKeepsFirstValue) {
  EdgeHash h;
  EXPECT_EQ(h.findOrAdd(7, 3, 5), 5);
  EXPECT_EQ(h.findOrAdd(3, 7, 9), 5);
  EXPECT_EQ(h.size(), 1u);
  EXPECT_EQ(h.findOrAdd(4, 4, 1), 1);
  EXPECT_EQ(h.findOrAdd(4, 4, 2), 1);
}

TEST(EdgeHash, DirectedKeysAreDistinct) {
  EdgeHash h;
  EXPECT_EQ(h.findOrAddDirected(7, 3, 5), 5);
  EXPECT_EQ(h.findOrAddDirected(3, 7, 9), 9);
  EXPECT_EQ(h.findOrAddDirected(7, 3, 1), 5);
}

TEST(EdgeHash, BucketUsesLowBytes) {
  // The low byte of the first index times 256 plus that of the second: 257 and 514 give 1 * 256 +
  // 2 = 258.
  EXPECT_EQ(EdgeHash::edgeBucket(1, 2), 258);
  EXPECT_EQ(EdgeHash::edgeBucket(257, 514), 258);
  EXPECT_EQ(EdgeHash::edgeBucket(-1, 0), 0xFF00);
}

// Consecutive numbering over many keys survives the table's growth, and clear() forgets keys.
TEST(EdgeHash, NumberingContractAcrossGrowth) {
  EdgeHash h;
  std::int32_t n = 0;
  const int kKeys = 300000;  // several times the initial bucket count
  // A result equal to n marks a new key, since the numbers already stored are below n.
  for (int i = 0; i < kKeys; ++i)
    if (h.findOrAdd(i, i + 256, n) == n) ++n;
  EXPECT_EQ(n, kKeys);
  for (int i = 0; i < kKeys; i += 997) EXPECT_EQ(h.findOrAdd(i + 256, i, -1), i);
  h.clear();
  EXPECT_EQ(h.size(), 0u);
  EXPECT_EQ(h.findOrAdd(0, 256, 42), 42);
}

}  // namespace
}  // namespace planecut
