/*
 * Keeps undo and redo as two bounded lists of plane frames, newest at the back. Recording a change
 * empties the redo list; undo and redo each take a frame from one list and push the caller's
 * current frame on the other, leaving the caller to install the frame returned.
 */
#include "model/plane_history.h"

namespace planecut {

bool sameFrame(const PlaneFrame& a, const PlaneFrame& b) {
  for (int k = 0; k < 3; ++k)
    if (a.center[k] != b.center[k] || a.normal[k] != b.normal[k] || a.right[k] != b.right[k] ||
        a.up[k] != b.up[k])
      return false;
  return true;
}

void PlaneHistory::push(std::deque<PlaneFrame>& list, const PlaneFrame& f) {
  list.push_back(f);
  if (list.size() > kCapacity) list.pop_front();
}

void PlaneHistory::record(const PlaneFrame& before) {
  if (grouping_) {
    if (groupRecorded_) return;
    groupRecorded_ = true;
  }
  redo_.clear();
  if (!undo_.empty() && sameFrame(undo_.back(), before)) return;
  push(undo_, before);
}

void PlaneHistory::beginGroup() {
  grouping_ = true;
  groupRecorded_ = false;
}

void PlaneHistory::endGroup() {
  grouping_ = false;
  groupRecorded_ = false;
}

bool PlaneHistory::undo(const PlaneFrame& current, PlaneFrame& out) {
  while (!undo_.empty() && sameFrame(undo_.back(), current)) undo_.pop_back();
  // Entries equal to `current` are already dropped here, so a call that returns false may still
  // have shortened the list; `out` is left untouched.
  if (undo_.empty()) return false;
  out = undo_.back();
  undo_.pop_back();
  push(redo_, current);
  return true;
}

bool PlaneHistory::redo(const PlaneFrame& current, PlaneFrame& out) {
  while (!redo_.empty() && sameFrame(redo_.back(), current)) redo_.pop_back();
  if (redo_.empty()) return false;
  out = redo_.back();
  redo_.pop_back();
  push(undo_, current);
  return true;
}

void PlaneHistory::clear() {
  undo_.clear();
  redo_.clear();
  groupRecorded_ = false;
}

}  // namespace planecut
