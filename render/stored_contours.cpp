// The contour store in one vertex buffer (see stored_contours.h).
#include "render/stored_contours.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "model/model.h"

namespace planecut {

namespace {

// An edge to a point its contour does not have would read past the contour's points: it is left
// out (immediate mode would draw whatever lies there).
bool edgeInside(const std::vector<std::int32_t>& edges, std::size_t k, std::size_t count) {
  // count is the contour's own number of points, so the test has to come before the contour's
  // offset is added: with 4 points the edge (3, 4) is refused, although 4 plus the offset would
  // name a point of the next contour.
  return edges[k] >= 0 && edges[k + 1] >= 0 && static_cast<std::size_t>(edges[k]) < count &&
         static_cast<std::size_t>(edges[k + 1]) < count;
}

}  // namespace

struct StoredContourBuffer::Impl {
  int support = -1;  // -1 unknown, 0 none, 1 buffers
  // What the store was when it was uploaded: every contour's arrays by address and size.
  std::vector<const void*> key, probe;
  // failed remembers that the store described by key could not be uploaded, so that sync() does
  // not try the same upload again on each call.
  bool valid = false, failed = false;
  GLuint points = 0, indices = 0;
  std::size_t ends = 0;
  std::uint64_t serial = 0;

  // Writes the number of contours and then four entries for each, so two contours give 9. The
  // sizes are cast to pointers just to share the vector and are not dereferenced.
  void storeKey(const Model& m, std::vector<const void*>& k) {
    k.clear();
    const std::size_t n = std::min(m.contourVerts.size(), m.contourEdges.size());
    k.reserve(4 * n + 1);
    k.push_back(reinterpret_cast<const void*>(n));
    for (std::size_t c = 0; c < n; ++c) {
      k.push_back(m.contourVerts[c].data());
      k.push_back(reinterpret_cast<const void*>(m.contourVerts[c].size()));
      k.push_back(m.contourEdges[c].data());
      k.push_back(reinterpret_cast<const void*>(m.contourEdges[c].size()));
    }
  }

  // Counts first, allocates exact sizes, then fills the mapped buffers in a second pass. Both
  // passes must apply the same edge test, or the indices written would not match nEnds.
  bool build(const Model& m) {
    const std::size_t n = std::min(m.contourVerts.size(), m.contourEdges.size());
    std::size_t nPoints = 0, nEnds = 0;
    for (std::size_t c = 0; c < n; ++c) {
      const std::size_t count = m.contourVerts[c].size() / 3;
      nPoints += count;
      const std::vector<std::int32_t>& edges = m.contourEdges[c];
      for (std::size_t k = 0; k + 1 < edges.size(); k += 2)
        if (edgeInside(edges, k, count)) nEnds += 2;
    }
    // Indices are 32 bits wide.
    if (nPoints > 0xffffffffu) return false;
    // Errors left by earlier GL calls are taken out first, so that the checks below speak of this
    // upload alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!points) glGenBuffers(1, &points);
    if (!indices) glGenBuffers(1, &indices);
    glBindBuffer(GL_ARRAY_BUFFER, points);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(nPoints * 3 * sizeof(float)), nullptr,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(nEnds * sizeof(std::uint32_t)),
                 nullptr, GL_STATIC_DRAW);
    bool ok = glGetError() == GL_NO_ERROR;
    // Mapping an empty range is a GL error, so a store without points or edges keeps null here and
    // the test below does not count that as a failure.
    auto* pointsOut =
        ok && nPoints
            ? static_cast<float*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, nPoints * 3 * sizeof(float),
                                                   GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT))
            : nullptr;
    auto* indicesOut = ok && nEnds ? static_cast<std::uint32_t*>(glMapBufferRange(
                                         GL_ELEMENT_ARRAY_BUFFER, 0, nEnds * sizeof(std::uint32_t),
                                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT))
                                   : nullptr;
    ok = ok && (pointsOut || !nPoints) && (indicesOut || !nEnds);
    if (ok) {
      std::size_t base = 0, e = 0;
      for (std::size_t c = 0; c < n; ++c) {
        const std::vector<float>& pts = m.contourVerts[c];
        const std::vector<std::int32_t>& edges = m.contourEdges[c];
        const std::size_t count = pts.size() / 3;
        if (count) std::memcpy(pointsOut + 3 * base, pts.data(), 3 * count * sizeof(float));
        for (std::size_t k = 0; k + 1 < edges.size(); k += 2) {
          if (!edgeInside(edges, k, count)) continue;
          // The contour's point numbers become numbers in the joined buffer: after a first contour
          // of 4 points, edge (0, 2) of the second is written as 4 and 6.
          indicesOut[e++] = static_cast<std::uint32_t>(base + static_cast<std::size_t>(edges[k]));
          indicesOut[e++] =
              static_cast<std::uint32_t>(base + static_cast<std::size_t>(edges[k + 1]));
        }
        base += count;
      }
    }
    // The unmap call stands before ok in the condition so that it runs even after a failure.
    // GL_FALSE means that the mapped contents were lost.
    if (pointsOut) ok = glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE && ok;
    if (indicesOut) ok = glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER) == GL_TRUE && ok;
    ok = ok && glGetError() == GL_NO_ERROR;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    ends = ok ? nEnds : 0;
    return ok;
  }
};

StoredContourBuffer::StoredContourBuffer() : impl_(new Impl) {}
StoredContourBuffer::~StoredContourBuffer() = default;

bool StoredContourBuffer::sync(const Model& m) {
  Impl& d = *impl_;
  if (d.support < 0)
    d.support =
        epoxy_gl_version() >= 30 || (epoxy_has_gl_extension("GL_ARB_vertex_buffer_object") &&
                                     epoxy_has_gl_extension("GL_ARB_map_buffer_range"))
            ? 1
            : 0;
  if (!d.support) return false;
  d.storeKey(m, d.probe);
  if (d.probe == d.key && (d.valid || d.failed)) return d.valid;
  std::swap(d.key, d.probe);
  ++d.serial;
  d.valid = d.build(m);
  d.failed = !d.valid;
  return d.valid;
}

std::size_t StoredContourBuffer::lineEnds() const { return impl_->ends; }
std::uint64_t StoredContourBuffer::serial() const { return impl_->serial; }

void StoredContourBuffer::draw(std::size_t first, std::size_t end) const {
  const Impl& d = *impl_;
  // With 10 line ends, draw(4, 100) is cut to [4, 10): 6 indices, starting at byte 16 of the index
  // buffer.
  if (!d.valid || end > d.ends) end = d.ends;
  if (first >= end) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, d.points);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indices);
  glDrawElements(GL_LINES, static_cast<GLsizei>(end - first), GL_UNSIGNED_INT,
                 reinterpret_cast<const void*>(first * sizeof(std::uint32_t)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glPopClientAttrib();
}

// Needs the context current, as it deletes GL objects. Clearing the key and flags makes the next
// sync() build again, while serial keeps its count and so does not return to an earlier value.
void StoredContourBuffer::release() {
  Impl& d = *impl_;
  if (d.points) glDeleteBuffers(1, &d.points);
  if (d.indices) glDeleteBuffers(1, &d.indices);
  d.points = d.indices = 0;
  d.valid = d.failed = false;
  d.key.clear();
  d.ends = 0;
}

}  // namespace planecut
