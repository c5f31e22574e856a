#pragma once

#include <memory>
#include <string>

#include "tools/volume_reader.h"

namespace planecut {

// Reads an Analyze 7.5 pair: a 348-byte header and a raw voxel file named like the header with
// its last four characters replaced by ".img". A header written in the other byte order (dim[0]
// outside 0..15) is swapped; the voxels are always taken little-endian. Datatypes 2 (unsigned
// 8-bit), 4 (signed 16-bit), 8 (signed 32-bit) and 16 (32-bit float); every value passes
// through a float on its way into the volume.
//
// Messages: "Dimensions: %d %d %d, Datatype: %d, ImgFile: %s" after the header is read;
// "Can't open:<%s>" on the error stream for a header or image that does not open.
class AnalyzeReader : public VolumeReader {
 public:
  explicit AnalyzeReader(const std::string& headerPath);

  // Null, with one line saying why, for an image that does not open, a datatype other than the
  // four, or a grid without voxels. An image shorter than the grid gives a volume whose missing
  // voxels hold the lowest value read, and one line saying how many voxels were read.
  std::unique_ptr<VoxelVolume> readVolume() override;
  void getSpacing(float& sx, float& sy, float& sz) override;

  const std::string& imagePath() const { return imagePath_; }
  int datatype() const { return datatype_; }

 private:
  std::string imagePath_;
  int nx_ = 0;
  int ny_ = 0;
  int nz_ = 0;
  int datatype_ = 0;
  float sx_ = 1.0f;
  float sy_ = 1.0f;
  float sz_ = 1.0f;
};

// The header path with its last four characters (all of it when shorter) replaced by ".img".
std::string analyzeImagePath(const std::string& headerPath);

// Prints "Analyze Header Dump of: <%s> " and then one line per header field, in header order.
void dumpAnalyzeHeader(const std::string& path);

}  // namespace planecut
