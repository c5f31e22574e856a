#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace planecut {

class Model;

// The contour store in one vertex buffer: the points of every stored contour one after the
// other and one index list of their edges, drawn as lines in the store's order, so that any
// number of stored contours takes one draw call (or a few, when drawn in parts). Rebuilt only when
// the store changes. Needs a current context.
class StoredContourBuffer {
 public:
  StoredContourBuffer();
  ~StoredContourBuffer();
  StoredContourBuffer(const StoredContourBuffer&) = delete;
  StoredContourBuffer& operator=(const StoredContourBuffer&) = delete;

  // Brings the buffer up to date with the model's store. False when the graphics library has no
  // buffers or they cannot hold the store: the caller then draws it in immediate mode.
  bool sync(const Model& m);
  // The number of line ends (two per edge) of the store as last synced.
  std::size_t lineEnds() const;
  // Changes whenever the buffer is rebuilt.
  std::uint64_t serial() const;
  // Draws line ends [first, end) (even numbers) with the current state, as the immediate-mode
  // loop over the store would send them.
  void draw(std::size_t first, std::size_t end) const;

  void release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace planecut
