// The grid a voxel header declares, read the way the readers read it, so that the targets can
// leave out the grids the readers would allocate beyond kFuzzMaxVoxels: they accept up to 2^30
// voxels (8 GiB) from a header of a few hundred bytes, whatever the size of the voxel data, and
// every such input would otherwise end the run on the memory limit instead of exploring the
// parsing. Products are taken in 128 bits, so any three 32-bit sizes give their true product.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzfiles {

constexpr long long kFuzzMaxVoxels = 1 << 20;

inline std::uint32_t word(const std::uint8_t* p, bool swap) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return swap ? (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24) : w;
}

inline std::int16_t half(const std::uint8_t* p, bool swap) {
  std::uint16_t h;
  std::memcpy(&h, p, 2);
  if (swap) h = static_cast<std::uint16_t>((h >> 8) | (h << 8));
  return static_cast<std::int16_t>(h);
}

// Voxels of an Analyze header (at least 348 bytes), byte order detected from dim[0].
inline __int128 analyzeVoxels(const std::uint8_t* h) {
  const std::int16_t dim0 = half(h + 40, false);
  const bool swap = dim0 < 0 || dim0 > 15;
  return static_cast<__int128>(half(h + 42, swap)) * half(h + 44, swap) * half(h + 46, swap);
}

// Voxels of an MRC header (at least 12 bytes), byte order chosen as openMrcReader chooses it.
inline __int128 mrcVoxels(const std::uint8_t* h) {
  auto plausible = [](std::int32_t n) { return n > 0 && n <= 1024; };
  const auto native = static_cast<std::int32_t>(word(h, false));
  const auto other = static_cast<std::int32_t>(word(h, true));
  const bool swap = !(plausible(native) || (native > 0 && !plausible(other)));
  return static_cast<__int128>(static_cast<std::int32_t>(word(h, swap))) *
         static_cast<std::int32_t>(word(h + 4, swap)) *
         static_cast<std::int32_t>(word(h + 8, swap));
}

// True for a grid the readers would allocate (at most 2^30 voxels) that is larger than the fuzz
// targets allow.
inline bool tooBigToFuzz(__int128 voxels) {
  return voxels > kFuzzMaxVoxels && voxels <= (static_cast<__int128>(1) << 30);
}

}  // namespace fuzzfiles
