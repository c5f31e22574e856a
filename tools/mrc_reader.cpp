#include "tools/mrc_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "io/mapped_file.h"
#include "tools/voxel_file.h"

namespace planecut {

namespace {

constexpr int kHeaderBytes = 1024;
// Above this many voxels (8 GiB of doubles) a header is taken to be corrupt rather than a map.
constexpr long long kMaxVoxels = 1LL << 30;

std::uint32_t reversed(std::uint32_t w) {
  return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

// Header word i, counted from 1, in the machine's order after the optional reversal.
class HeaderWords {
 public:
  HeaderWords(const unsigned char* bytes, bool swapped) : b_(bytes), swapped_(swapped) {}
  std::int32_t i(int word) const { return static_cast<std::int32_t>(u(word)); }
  float f(int word) const {
    const std::uint32_t w = u(word);
    float v;
    std::memcpy(&v, &w, sizeof v);
    return v;
  }

 private:
  std::uint32_t u(int word) const {
    std::uint32_t w;
    std::memcpy(&w, b_ + 4 * (word - 1), sizeof w);
    return swapped_ ? reversed(w) : w;
  }
  const unsigned char* b_;
  bool swapped_;
};

int bytesPerVoxel(int mode) { return mode == 0 ? 1 : mode == 1 ? 2 : 4; }

bool plausibleColumns(std::int32_t n) { return n > 0 && n <= 1024; }

// `why` is the reason the file did not open, or empty when it opened but was too short.
void printReadError(const std::string& path, const std::string& why) {
  if (why.empty())
    std::printf("Error reading MRC file %s.\n", path.c_str());
  else
    std::printf("Error reading MRC file %s. (%s)\n", path.c_str(), why.c_str());
}

}  // namespace

MrcReader::MrcReader(const std::string& path) : MrcReader(path, false) {}

MrcReader::MrcReader(const std::string& path, bool swapped) : path_(path), swapped_(swapped) {
  unsigned char header[kHeaderBytes];
  std::string why;
  std::FILE* f = openRegularFileStream(path, why);
  const std::size_t got = f ? std::fread(header, 1, kHeaderBytes, f) : 0;
  if (f) std::fclose(f);
  if (got != kHeaderBytes) {
    printReadError(path, why);
    failed_ = true;
    return;
  }
  const HeaderWords w(header, swapped);
  nx_ = w.i(1);
  ny_ = w.i(2);
  nz_ = w.i(3);
  mode_ = w.i(4);
  if (swapped) std::printf("%d %d %d\n", w.i(5), w.i(6), w.i(7));
  const int n[3] = {nx_, ny_, nz_};
  for (int k = 0; k < 3; ++k) {
    // A single voxel along an axis has no spacing of its own; n - 1 would divide by zero.
    spacing_[k] = n[k] > 1 ? w.f(11 + k) / static_cast<float>(n[k] - 1) : 1.0f;
  }
  std::printf("Dimension: %d %d %d\n", nx_, ny_, nz_);
  std::printf("Mode: %d\n", mode_);
  std::printf("Density: from %f to %f, mean at %f, rms at %f\n", w.f(20), w.f(21), w.f(22),
              w.f(55));
  std::printf("Cell size: %f %f %f\n", spacing_[0], spacing_[1], spacing_[2]);
  std::printf("Cell angles: %f %f %f\n", w.f(14), w.f(15), w.f(16));
  // Complex voxels are pairs of numbers; read as single floats they would give a wrong map
  // whichever byte order the file has.
  if (mode_ >= 3) {
    std::printf("Complex mode not supported.\n");
    failed_ = true;
    return;
  }
  if (mode_ < 0) {
    std::printf("Mode %d of MRC file %s is not supported.\n", mode_, path.c_str());
    failed_ = true;
    return;
  }
  // Each size is below 2^31, so the product of two fits in 64 bits; the third is checked by
  // division so that three large sizes cannot wrap around into a small grid.
  const bool positive = nx_ > 0 && ny_ > 0 && nz_ > 0;
  if (!positive || static_cast<long long>(nx_) * ny_ > kMaxVoxels / nz_) {
    std::printf("MRC file %s has an unusable grid of %d x %d x %d voxels.\n", path.c_str(), nx_,
                ny_, nz_);
    failed_ = true;
  }
}

void MrcReader::getSpacing(float& sx, float& sy, float& sz) {
  sx = spacing_[0];
  sy = spacing_[1];
  sz = spacing_[2];
}

std::unique_ptr<VoxelVolume> MrcReader::readVolume() {
  if (failed_) return nullptr;
  std::string why;
  std::FILE* f = openRegularFileStream(path_, why);
  if (!f || std::fseek(f, kHeaderBytes, SEEK_SET) != 0) {
    if (f) std::fclose(f);
    printReadError(path_, why);
    return nullptr;
  }
  const int bytes = bytesPerVoxel(mode_);
  if (!holdsEnoughVoxels(f, "MRC file " + path_, bytes, static_cast<long long>(nx_) * ny_ * nz_)) {
    std::fclose(f);
    return nullptr;
  }
  auto volume = std::make_unique<VoxelVolume>(nx_, ny_, nz_);
  const int mode = mode_;
  const bool swapped = swapped_;
  readVoxelRows(f, "MRC file " + path_, bytes, *volume, [=](const unsigned char* p) -> double {
    unsigned char b[4];
    std::memcpy(b, p, static_cast<std::size_t>(bytes));
    if (swapped) std::reverse(b, b + bytes);
    if (mode == 0) return static_cast<signed char>(b[0]);
    if (mode == 1) {
      std::int16_t v;
      std::memcpy(&v, b, sizeof v);
      return v;
    }
    float v;
    std::memcpy(&v, b, sizeof v);
    return v;
  });
  std::fclose(f);
  volume->setSpacing(spacing_[0], spacing_[1], spacing_[2]);
  return volume;
}

std::unique_ptr<VolumeReader> openMrcReader(const std::string& path) {
  unsigned char first[12];
  std::string why;
  std::FILE* f = openRegularFileStream(path, why);
  const std::size_t got = f ? std::fread(first, 1, sizeof first, f) : 0;
  if (f) std::fclose(f);
  if (got != sizeof first) {
    printReadError(path, why);
    return nullptr;
  }
  const std::int32_t native = HeaderWords(first, false).i(1);
  const std::int32_t other = HeaderWords(first, true).i(1);
  // Up to 1024 columns in the machine's order is a native map. A larger count is still native
  // when the reversed word is no plausible count either, so big maps are not read backwards.
  std::unique_ptr<MrcReader> reader;
  if (plausibleColumns(native) || (native > 0 && !plausibleColumns(other))) {
    std::printf("Calling MRCreader.\n");
    reader = std::make_unique<MrcReader>(path);
  } else {
    std::printf("Calling inverse MRCreader.\n");
    reader = std::make_unique<SwappedMrcReader>(path);
  }
  if (reader->failed()) return nullptr;
  return reader;
}

}  // namespace planecut
