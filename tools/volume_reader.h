#pragma once

#include <memory>

#include "tools/voxel_volume.h"

namespace planecut {

// A reader of one voxel file (Analyze image, MRC map). A reader whose header could not be read
// has printed why and reports failed(); its readVolume() then returns null.
class VolumeReader {
 public:
  virtual ~VolumeReader() = default;

  // A new volume owned by the caller, or null (with a message) when the voxels cannot be read.
  virtual std::unique_ptr<VoxelVolume> readVolume() = 0;
  // The voxel spacing of the file.
  virtual void getSpacing(float& sx, float& sy, float& sz) = 0;

  bool failed() const { return failed_; }

 protected:
  bool failed_ = false;
};

}  // namespace planecut
