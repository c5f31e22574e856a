#include "tools/analyze_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/mapped_file.h"
#include "tools/voxel_file.h"

namespace planecut {

namespace {

constexpr int kHeaderSize = 348;
// Above this many voxels (8 GiB of doubles) a header is taken to be corrupt rather than a scan.
constexpr long long kMaxVoxels = 1LL << 30;

// The raw header, numbers read in the machine's byte order once swapHeader has run.
struct HeaderBytes {
  unsigned char b[kHeaderSize];

  std::int16_t i16(int offset) const {
    std::int16_t v;
    std::memcpy(&v, b + offset, sizeof v);
    return v;
  }
  std::int32_t i32(int offset) const {
    std::int32_t v;
    std::memcpy(&v, b + offset, sizeof v);
    return v;
  }
  float f32(int offset) const {
    float v;
    std::memcpy(&v, b + offset, sizeof v);
    return v;
  }
  // A text field up to its first zero byte and at most `width` characters.
  std::string text(int offset, int width) const {
    const auto* p = reinterpret_cast<const char*>(b + offset);
    return std::string(p, strnlen(p, static_cast<std::size_t>(width)));
  }
};

void reverse(unsigned char* p, int n) { std::reverse(p, p + n); }

// Reverses every numeric field. The shorts at 56..68, funused3 and the integers of data_history
// are swapped as well: the header dump prints them, and unswapped they would print as garbage.
void swapHeader(HeaderBytes& h) {
  reverse(h.b + 0, 4);   // sizeof_hdr
  reverse(h.b + 32, 4);  // extents
  reverse(h.b + 36, 2);  // session_error
  for (int o = 40; o <= 74; o += 2)
    reverse(h.b + o, 2);  // dim[8], unused8..14, datatype, bitpix, dim_un0
  for (int o = 76; o <= 144; o += 4) reverse(h.b + o, 4);   // pixdim[8] .. glmin
  for (int o = 316; o <= 344; o += 4) reverse(h.b + o, 4);  // views .. smin
}

bool readHeader(const std::string& path, HeaderBytes& h) {
  std::string why;
  std::FILE* f = openRegularFileStream(path, why);
  if (!f) {
    std::fprintf(stderr, "Can't open:<%s> (%s)\n", path.c_str(), why.c_str());
    return false;
  }
  const std::size_t got = std::fread(h.b, 1, kHeaderSize, f);
  std::fclose(f);
  if (got != kHeaderSize) {
    std::printf("%s is not an Analyze header: it holds %zu of %d bytes.\n", path.c_str(), got,
                kHeaderSize);
    return false;
  }
  // dim[0] is the number of dimensions, at most 15 in this format: a value outside 0..15 can
  // only be a header written in the other byte order.
  const std::int16_t dim0 = h.i16(40);
  if (dim0 < 0 || dim0 > 15) swapHeader(h);
  return true;
}

int bytesPerVoxel(int datatype) {
  switch (datatype) {
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 4;
    case 16:
      return 4;
    default:
      return 0;
  }
}

// One little-endian voxel, through a float as the format's readers have always stored it.
float decodeVoxel(const unsigned char* p, int datatype) {
  const std::uint32_t w = static_cast<std::uint32_t>(p[0]) |
                          (datatype == 2 ? 0u : static_cast<std::uint32_t>(p[1]) << 8);
  switch (datatype) {
    case 2:
      return static_cast<float>(p[0]);
    case 4:
      return static_cast<float>(static_cast<std::int16_t>(w));
    default:
      break;
  }
  const std::uint32_t u =
      w | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  if (datatype == 8) return static_cast<float>(static_cast<std::int32_t>(u));
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace

std::string analyzeImagePath(const std::string& headerPath) {
  return headerPath.substr(0, headerPath.size() < 4 ? 0 : headerPath.size() - 4) + ".img";
}

AnalyzeReader::AnalyzeReader(const std::string& headerPath) {
  HeaderBytes h;
  if (!readHeader(headerPath, h)) {
    failed_ = true;
    return;
  }
  nx_ = h.i16(42);
  ny_ = h.i16(44);
  nz_ = h.i16(46);
  sx_ = h.f32(80);
  sy_ = h.f32(84);
  sz_ = h.f32(88);
  datatype_ = h.i16(70);
  imagePath_ = analyzeImagePath(headerPath);
  std::printf("Dimensions: %d %d %d, Datatype: %d, ImgFile: %s\n", nx_, ny_, nz_, datatype_,
              imagePath_.c_str());
}

void AnalyzeReader::getSpacing(float& sx, float& sy, float& sz) {
  sx = sx_;
  sy = sy_;
  sz = sz_;
}

std::unique_ptr<VoxelVolume> AnalyzeReader::readVolume() {
  if (failed_) return nullptr;
  const int bytes = bytesPerVoxel(datatype_);
  if (bytes == 0) {
    std::printf("Datatype %d of %s is not supported (2, 4, 8 or 16).\n", datatype_,
                imagePath_.c_str());
    return nullptr;
  }
  const long long total = static_cast<long long>(nx_) * ny_ * nz_;
  if (nx_ <= 0 || ny_ <= 0 || nz_ <= 0 || total > kMaxVoxels) {
    std::printf("Image %s has an unusable grid of %d x %d x %d voxels.\n", imagePath_.c_str(), nx_,
                ny_, nz_);
    return nullptr;
  }
  std::string why;
  std::FILE* f = openRegularFileStream(imagePath_, why);
  if (!f) {
    std::fprintf(stderr, "Can't open:<%s> (%s)\n", imagePath_.c_str(), why.c_str());
    return nullptr;
  }
  if (!holdsEnoughVoxels(f, "Image " + imagePath_, bytes, total)) {
    std::fclose(f);
    return nullptr;
  }
  auto volume = std::make_unique<VoxelVolume>(nx_, ny_, nz_);
  readVoxelRows(f, "Image " + imagePath_, bytes, *volume,
                [this](const unsigned char* p) { return decodeVoxel(p, datatype_); });
  std::fclose(f);
  volume->setSpacing(sx_, sy_, sz_);
  return volume;
}

void dumpAnalyzeHeader(const std::string& path) {
  HeaderBytes h;
  if (!readHeader(path, h)) return;
  auto text = [&h](const char* label, int offset, int width) {
    std::printf("%s: <%s> \n", label, h.text(offset, width).c_str());
  };
  auto integer = [&h](const char* label, int offset) {
    std::printf("%s: <%d> \n", label, h.i32(offset));
  };
  auto real = [&h](const char* label, int offset) {
    std::printf("%s: <%6.4f> \n", label, h.f32(offset));
  };
  std::printf("Analyze Header Dump of: <%s> \n", path.c_str());
  integer("sizeof_hdr", 0);
  text("data_type", 4, 10);
  text("db_name", 14, 18);
  integer("extents", 32);
  std::printf("session_error: <%d> \n", h.i16(36));
  std::printf("regular: <%c> \n", h.b[38]);
  std::printf("hkey_un0: <%c> \n", h.b[39]);
  for (int i = 0; i < 8; ++i) std::printf("dim[%d]: <%d> \n", i, h.i16(40 + 2 * i));
  std::printf("datatype: <%d> \n", h.i16(70));
  std::printf("bitpix: <%d> \n", h.i16(72));
  for (int i = 0; i < 8; ++i) std::printf("pixdim[%d]: <%6.4f> \n", i, h.f32(76 + 4 * i));
  real("vox_offset", 108);
  real("funused1", 112);
  real("funused2", 116);
  real("funused3", 120);
  real("cal_max", 124);
  real("cal_min", 128);
  real("compressed", 132);
  real("verified", 136);
  integer("glmax", 140);
  integer("glmin", 144);
  text("descrip", 148, 80);
  text("aux_file", 228, 24);
  std::printf("orient: <%d> \n", static_cast<signed char>(h.b[252]));
  text("originator", 253, 10);
  text("generated", 263, 10);
  text("scannum", 273, 10);
  text("patient_id", 283, 10);
  text("exp_date", 293, 10);
  text("exp_time", 303, 10);
  // hist_un0 is three bytes wide; ten would print the first bytes of `views` as characters.
  text("hist_un0", 313, 3);
  integer("views", 316);
  integer("vols_added", 320);
  std::printf("start_field:<%d> \n", h.i32(324));
  integer("field_skip", 328);
  integer("omax", 332);
  integer("omin", 336);
  integer("smax", 340);
  integer("smin", 344);
}

}  // namespace planecut
