#pragma once

// The Model's contours as loops: the settings that measure them in mesh units, the loops of the
// current contour kept for what is drawn every frame, and the per-contour outputs of the store.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "slice/contour_loops.h"
#include "slice/contour_outputs.h"
#include "slice/section_properties.h"

namespace planecut {

// Whether two arrays hold the same values bit for bit, so that a point that is not a number
// compares equal to itself: a cached result stays valid only for the contour it was made from.
template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

class Model;

// The current contour: the Model's own scale and corner (mesh units) and its plane's right and
// up axes.
LoopSettings currentLoopSettings(const Model& m);
// Stored contour k: the second and third stored axes as right and up (right, up for contours of
// plane files; a contour stored by write-current keeps up before right, so its 2-D coordinates
// come out exchanged).
LoopSettings storedLoopSettings(const Model& m, std::size_t k);

// The loops of the Model's current contour for what is drawn every frame (the overlay line,
// open loops in the contour drawing): found again only when the contour or the axes it is
// measured in changed.
class CurrentLoops {
 public:
  const ContourLoops& of(const Model& m);
  // Counts the times the loops were found again: a cache built on them compares it.
  unsigned long generation() const { return generation_; }

 private:
  std::vector<double> key_;
  std::vector<double> scratch_;
  std::vector<float> verts_;
  std::vector<std::int32_t> edges_;
  ContourLoopFinder finder_;
  ContourLoops loops_;
  bool valid_ = false;
  unsigned long generation_ = 0;
};
// The viewer's one cache.
CurrentLoops& currentLoops();

// The section properties of the current contour (its loops from currentLoops), computed again
// only when those loops were; and whether the window draws the section's centroid and principal
// axes on the plane.
class CurrentSection {
 public:
  const SectionResult& of(const Model& m);
  bool shown = false;

 private:
  SectionCalculator calc_;
  SectionResult result_;
  unsigned long generation_ = 0;
  bool valid_ = false;
};
CurrentSection& currentSection();

// Every stored contour to the chosen outputs, in store order, between begin and finish; false
// after a message when a file could not be written.
bool writeStoreOutputs(Model& m, const ContourOutputChoice& choice);

}  // namespace planecut
