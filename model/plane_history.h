#pragma once

#include <cstddef>
#include <deque>

#include "base/vec3.h"
#include "slice/slice_plane.h"

namespace planecut {

// Whether two frames hold the same numbers, float for float: a restored frame cuts exactly as
// the one it was taken from.
bool sameFrame(const PlaneFrame& a, const PlaneFrame& b);

// The frames the cutting plane had before its last changes, for undo and redo. Frames are kept
// whole, so going back gives the earlier frame exactly rather than a reversed motion with its
// rounding. At most kCapacity frames are kept each way; the oldest is forgotten first.
class PlaneHistory {
 public:
  // A frame is 48 bytes: a thousand steps back cost nothing worth counting and cover a long
  // session of key presses.
  static constexpr std::size_t kCapacity = 1000;

  // Remembers the frame before a change and forgets what could be redone. A frame equal to the
  // one remembered last is not kept twice. Within a group only the group's first change is
  // remembered, so a mouse drag of many small turns goes back in one step.
  void record(const PlaneFrame& before);
  void record(const Vec3& center, const Vec3& normal, const Vec3& right, const Vec3& up) {
    record(makePlaneFrame(center, normal, right, up));
  }
  void beginGroup();
  void endGroup();

  // The frame to go back to from `current`, which redo then returns to; false when there is
  // none. Remembered frames equal to `current` are skipped: going back to them would change
  // nothing.
  bool undo(const PlaneFrame& current, PlaneFrame& out);
  // The frame that the last undo left, with `current` going back on the undo side.
  bool redo(const PlaneFrame& current, PlaneFrame& out);

  std::size_t undoCount() const { return undo_.size(); }
  std::size_t redoCount() const { return redo_.size(); }
  void clear();

 private:
  static void push(std::deque<PlaneFrame>& list, const PlaneFrame& f);

  std::deque<PlaneFrame> undo_;  // oldest first
  std::deque<PlaneFrame> redo_;  // oldest first: the next redo is the back
  bool grouping_ = false;        // between beginGroup and endGroup
  bool groupRecorded_ = false;   // the open group has remembered its frame
};

}  // namespace planecut
