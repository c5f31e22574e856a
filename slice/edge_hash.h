#pragma once

#include <cstdint>
#include <vector>

namespace planecut {

// Gives every distinct edge, named by two vertex indices, one integer number.
//
// Numbering contract: a caller keeps a counter n and calls findOrAdd(a, b, n). A result equal to
// n means the edge is new (the caller creates what n stands for and increments n); any other
// result is the number the edge got earlier. There is no pure lookup: looking up an absent key
// adds it with the proposed value.
//
// The table starts with 65536 buckets and, unlike a fixed-size chained table, grows when chains
// get long, so meshes with millions of edges stay at constant time per call. Nodes live in one
// contiguous pool, so building and destroying a table costs a few allocations, not one per edge.
class EdgeHash {
 public:
  static constexpr int kInitialBuckets = 65536;

  EdgeHash();

  // The original 16-bit bucket of a key: the low byte of each index, (first & 0xFF) * 256 +
  // (second & 0xFF), on the two's-complement bit patterns.
  static int edgeBucket(std::int32_t first, std::int32_t second);

  // Key is the unordered pair {a, b}; returns the stored value or stores and returns `value`.
  std::int32_t findOrAdd(std::int32_t a, std::int32_t b, std::int32_t value);
  // Same, but (a, b) and (b, a) are different keys.
  std::int32_t findOrAddDirected(std::int32_t a, std::int32_t b, std::int32_t value);

  // Number of keys stored.
  std::size_t size() const { return nodes_.size(); }
  // Forgets every key but keeps the memory, for callers that rebuild a table per operation.
  void clear();

 private:
  struct EdgeNode {
    std::int32_t lo;
    std::int32_t hi;
    std::int32_t index;
    std::int32_t next;  // next node of the same bucket, -1 ends the chain
  };

  std::int32_t findOrInsert(std::int32_t lo, std::int32_t hi, std::int32_t value);
  std::size_t bucketOf(std::int32_t lo, std::int32_t hi) const;
  void grow();

  std::vector<std::int32_t> heads_;  // first node of each bucket, -1 when empty
  std::vector<EdgeNode> nodes_;
  std::size_t mask_;
};

}  // namespace planecut
