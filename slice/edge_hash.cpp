#include "slice/edge_hash.h"

#include <algorithm>
#include <utility>

namespace planecut {

EdgeHash::EdgeHash() : heads_(kInitialBuckets, -1), mask_(kInitialBuckets - 1) {}

int EdgeHash::edgeBucket(std::int32_t first, std::int32_t second) {
  auto a = static_cast<std::uint32_t>(first) & 0xFFu;
  auto b = static_cast<std::uint32_t>(second) & 0xFFu;
  return static_cast<int>(a * 256u + b);
}

std::size_t EdgeHash::bucketOf(std::int32_t lo, std::int32_t hi) const {
  // Hashing only the low bytes puts every edge of a large mesh whose indices agree modulo 256
  // into one chain; mixing all bits keeps chains short at any mesh size.
  std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(lo)) << 32) |
                      static_cast<std::uint32_t>(hi);
  key *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(key >> 32) & mask_;
}

void EdgeHash::clear() {
  std::fill(heads_.begin(), heads_.end(), -1);
  nodes_.clear();
}

void EdgeHash::grow() {
  std::size_t buckets = heads_.size() * 2;
  heads_.assign(buckets, -1);
  mask_ = buckets - 1;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    std::size_t b = bucketOf(nodes_[i].lo, nodes_[i].hi);
    nodes_[i].next = heads_[b];
    heads_[b] = static_cast<std::int32_t>(i);
  }
}

std::int32_t EdgeHash::findOrInsert(std::int32_t lo, std::int32_t hi, std::int32_t value) {
  std::size_t b = bucketOf(lo, hi);
  for (std::int32_t i = heads_[b]; i >= 0; i = nodes_[i].next) {
    if (nodes_[i].lo == lo && nodes_[i].hi == hi) return nodes_[i].index;
  }
  nodes_.push_back({lo, hi, value, heads_[b]});
  heads_[b] = static_cast<std::int32_t>(nodes_.size() - 1);
  // Keep the load factor at most 1 so a chain holds about one node on average.
  if (nodes_.size() > heads_.size()) grow();
  return value;
}

std::int32_t EdgeHash::findOrAdd(std::int32_t a, std::int32_t b, std::int32_t value) {
  if (a > b) std::swap(a, b);
  return findOrInsert(a, b, value);
}

std::int32_t EdgeHash::findOrAddDirected(std::int32_t a, std::int32_t b, std::int32_t value) {
  return findOrInsert(a, b, value);
}

}  // namespace planecut
