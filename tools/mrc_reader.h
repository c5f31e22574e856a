#pragma once

#include <memory>
#include <string>

#include "tools/volume_reader.h"

namespace planecut {

// Reads an MRC density map: a 1024-byte header of 4-byte words, then the voxels with the column
// index fastest, then the row, then the section. Modes 0 (signed 8-bit), 1 (signed 16-bit) and
// 2 (32-bit float); the complex modes 3 and above are refused. Voxel (column, row, section)
// becomes volume point (x, y, z) = (column, row, section), so a map of any shape samples with
// x along its columns.
//
// Messages: "Dimension: %d %d %d", "Mode: %d", "Density: from %f to %f, mean at %f, rms at %f",
// "Cell size: %f %f %f" (the spacings), "Cell angles: %f %f %f"; "Complex mode not supported."
// and "Error reading MRC file %s." for maps that cannot be read.
class MrcReader : public VolumeReader {
 public:
  // A map in the machine's byte order.
  explicit MrcReader(const std::string& path);

  // Null, with a message, when the reader failed or the map does not open.
  std::unique_ptr<VoxelVolume> readVolume() override;
  // Cell length / (n - 1) per axis; 1 along an axis of a single voxel.
  void getSpacing(float& sx, float& sy, float& sz) override;

  int mode() const { return mode_; }

 protected:
  // swapped: every 4-byte header word and every multi-byte voxel is byte-reversed.
  MrcReader(const std::string& path, bool swapped);

 private:
  std::string path_;
  bool swapped_ = false;
  int nx_ = 0;
  int ny_ = 0;
  int nz_ = 0;
  int mode_ = 0;
  float spacing_[3] = {1.0f, 1.0f, 1.0f};
};

// A map written in the other byte order; after the first seven words it also prints
// "%d %d %d" with the start column, row and section.
class SwappedMrcReader : public MrcReader {
 public:
  explicit SwappedMrcReader(const std::string& path) : MrcReader(path, true) {}
};

// Picks the reader by the first word (the column count): read in the machine's order it is a
// plausible count (1..1024) for a native map ("Calling MRCreader."); otherwise, if reversed it
// is one, the map is swapped ("Calling inverse MRCreader."). Null, after "Error reading MRC file
// %s.", when the map does not open or its header cannot be read.
std::unique_ptr<VolumeReader> openMrcReader(const std::string& path);

}  // namespace planecut
