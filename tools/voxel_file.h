#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/voxel_volume.h"

namespace planecut {

// Checks, before a volume is allocated, that the rest of f holds at least half of the `total`
// voxels of its header's grid, each `bytes` wide. A few missing rows are a truncated scan and are
// padded by readVoxelRows; a header whose grid the file cannot nearly fill describes some other
// file, and padding it would let a few hundred bytes claim gigabytes of memory. Prints one line
// naming the file when it refuses.
inline bool holdsEnoughVoxels(std::FILE* f, const std::string& name, int bytes, long long total) {
  struct stat st;
  const long pos = std::ftell(f);
  long long held = 0;
  if (pos >= 0 && fstat(fileno(f), &st) == 0 && st.st_size > pos)
    held = (static_cast<long long>(st.st_size) - pos) / bytes;
  if (held >= total - total / 2) return true;
  std::printf("%s holds %lld of %lld voxels, less than half its grid; nothing read.\n",
              name.c_str(), held, total);
  return false;
}

// Reads the voxels of `volume` from f in file order (x fastest, then y, then z), each
// `bytes` wide and turned into a value by decode(const unsigned char*). A file that ends early
// leaves the missing voxels at the lowest value read (zero can be a real value of a scan) and
// prints one line naming the file and how many voxels it held.
template <typename Decode>
void readVoxelRows(std::FILE* f, const std::string& name, int bytes, VoxelVolume& volume,
                   Decode decode) {
  const int nx = volume.nx(), ny = volume.ny(), nz = volume.nz();
  const long long total = static_cast<long long>(nx) * ny * nz;
  std::vector<unsigned char> row(static_cast<std::size_t>(nx) * static_cast<std::size_t>(bytes));
  long long read = 0;
  double lowest = 0.0;
  bool ended = false;
  for (int z = 0; z < nz && !ended; ++z) {
    for (int y = 0; y < ny && !ended; ++y) {
      const std::size_t got = std::fread(row.data(), 1, row.size(), f);
      ended = got != row.size();
      const int voxels = static_cast<int>(got / static_cast<std::size_t>(bytes));
      for (int x = 0; x < voxels; ++x) {
        const double v =
            decode(&row[static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes)]);
        if (read == 0 || v < lowest) lowest = v;
        volume.set(x, y, z, v);
        ++read;
      }
    }
  }
  if (read == total) return;
  for (long long i = read; i < total; ++i)
    volume.set(static_cast<int>(i % nx), static_cast<int>(i / nx % ny),
               static_cast<int>(i / nx / ny), lowest);
  std::printf("%s holds %lld of %lld voxels; the missing ones take the lowest value.\n",
              name.c_str(), read, total);
}

}  // namespace planecut
