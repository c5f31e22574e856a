// The Model's contour store: plane-file loads, selection and removal, and the contour files
// written from the store and from the current contour. The file formats are slice/'s.
#include <algorithm>
#include <cassert>
#include <iostream>
#include <new>
#include <string>

#include "base/progress.h"
#include "io/atomic_file.h"
#include "model/model.h"
#include "slice/contour_outputs.h"
#include "slice/contour_writer.h"
#include "slice/plane_file.h"

namespace planecut {

namespace {

// Capacity for n more elements, growing geometrically so that many small additions stay cheap.
template <typename T>
void makeRoom(std::vector<T>& v, std::size_t n) {
  if (v.capacity() - v.size() >= n) return;
  v.reserve(std::max(v.size() + n, 2 * v.capacity()));
}

}  // namespace

void Model::loadPlanes() { loadPlaneFile("plane.txt"); }

void Model::loadPlaneFile(const std::string& path) {
  storeOpOk = false;
  contourVerts.clear();
  contourEdges.clear();
  contourFrames.clear();
  contourPlanes.clear();
  selectedContour = -1;

  ProgressTask progress("planes of " + path);
  PlaneFile planes;
  if (!planes.read(path, displayCube())) return;
  const std::vector<PlaneFrame>& frames = planes.frames();
  bool stored = false;
  try {
    for (const PlaneFrame& f : frames)
      for (const float* axis : {f.normal, f.right, f.up})
        contourFrames.insert(contourFrames.end(), axis, axis + 3);
    stored = storeContours(frames);
  } catch (const std::bad_alloc&) {
    contourFrames.clear();  // the store was emptied above and stays so
    throw;
  }
  // With no plane loaded the slice plane still holds the old frame, and so does the Model.
  if (!frames.empty()) {
    const PlaneFrame& last = frames.back();
    planeNormal = Vec3(last.normal[0], last.normal[1], last.normal[2]);
    planeRight = Vec3(last.right[0], last.right[1], last.right[2]);
    planeUp = Vec3(last.up[0], last.up[1], last.up[2]);
    planeCenter = Vec3(last.center[0], last.center[1], last.center[2]);
  }
  planes.writeEcho();
  if (!contourVerts.empty()) selectedContour = 0;
  storeOpOk = stored && planes.complete();
}

// Extracts the contours of the planes read (on both cores: they are independent of each
// other), stores them in file order and leaves the slice plane and the current contour at the
// last plane, exactly as extracting them one after the other would.
bool Model::storeContours(const std::vector<PlaneFrame>& frames) {
  if (frames.empty()) return true;
  // The plane ends at the last of the frames; the one it leaves can be gone back to.
  planeHistory.record(planeCenter, planeNormal, planeRight, planeUp);
  std::vector<std::vector<float>> points;
  std::vector<std::vector<std::int32_t>> edges;
  if (!contourSink) {
    slicePlane.extractContours(frames, points, edges);
    // Room for all of them first: running out of memory then leaves the store as it was.
    makeRoom(contourVerts, frames.size());
    makeRoom(contourEdges, frames.size());
    makeRoom(contourPlanes, frames.size());
    std::vector<float> lastVerts = points.back();
    std::vector<std::int32_t> lastEdges = edges.back();
    const PlaneFrame& last = frames.back();
    slicePlane.setFrame(last.center, last.normal, last.right, last.up);
    curVerts.swap(lastVerts);
    curEdges.swap(lastEdges);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      contourVerts.push_back(std::move(points[i]));
      contourEdges.push_back(std::move(edges[i]));
      contourPlanes.push_back(frames[i]);
      if (storeProgress) storeProgress(static_cast<int>(i + 1), static_cast<int>(frames.size()));
    }
    return true;
  }
  // Streamed: a chunk of planes at a time keeps both cores busy while only the chunk's
  // contours are held. The readers appended the planes' axis records to contourFrames already.
  constexpr std::size_t kChunk = 64;
  const std::size_t base = contourFrames.size() / 9 - frames.size();
  auto cut = [&](std::size_t start) {
    const std::vector<PlaneFrame> chunk(
        frames.begin() + static_cast<std::ptrdiff_t>(start),
        frames.begin() + static_cast<std::ptrdiff_t>(std::min(frames.size(), start + kChunk)));
    slicePlane.extractContours(chunk, points, edges);
    return chunk;
  };
  if (contourPrepass) {
    ProgressTask measuring("measuring the contours", static_cast<long long>(frames.size()));
    for (std::size_t start = 0; start < frames.size(); start += kChunk) {
      const std::size_t count = cut(start).size();
      for (std::size_t i = 0; i < count; ++i)
        contourPrepass(start + i, &contourFrames[9 * (base + start + i)], points[i], edges[i]);
      measuring.update(static_cast<long long>(start + count));
    }
  }
  bool ok = true;
  std::size_t done = 0;
  // The chunks are too short for the cut's own count: the planes are counted here.
  ProgressTask writing("cutting and writing the contours", static_cast<long long>(frames.size()));
  for (std::size_t start = 0; start < frames.size() && ok; start += kChunk) {
    const std::vector<PlaneFrame> chunk = cut(start);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      const std::size_t k = start + i;
      if (!contourSink(k, chunk[i], &contourFrames[9 * (base + k)], points[i], edges[i])) {
        ok = false;
        break;
      }
      done = k + 1;
      slicePlane.setFrame(chunk[i].center, chunk[i].normal, chunk[i].right, chunk[i].up);
      curVerts.swap(points[i]);
      curEdges.swap(edges[i]);
      if (storeProgress) storeProgress(static_cast<int>(done), static_cast<int>(frames.size()));
    }
    writing.update(static_cast<long long>(done));
  }
  contourFrames.resize(9 * base);
  return ok;
}

void Model::selectNextContour() {
  const int n = static_cast<int>(contourVerts.size());
  // The selection is -1 or a valid index, so -1 moves to 0 and the last wraps to 0.
  selectedContour = n == 0 ? -1 : (selectedContour + 1) % n;
  storeOpOk = true;
}

void Model::removeSelectedContour() {
  std::cout << "to remove " << selectedContour << "th contour" << std::endl;
  const int n = static_cast<int>(contourVerts.size());
  assert(contourEdges.size() == contourVerts.size() && contourFrames.size() == 9u * n);
  if (selectedContour < 0 || selectedContour >= n) {
    std::cout << "The selected contour does not exist! Error!" << std::endl;
    storeOpOk = false;
    return;
  }
  const auto k = static_cast<std::size_t>(selectedContour);
  contourVerts.erase(contourVerts.begin() + static_cast<std::ptrdiff_t>(k));
  contourEdges.erase(contourEdges.begin() + static_cast<std::ptrdiff_t>(k));
  contourFrames.erase(contourFrames.begin() + static_cast<std::ptrdiff_t>(9 * k),
                      contourFrames.begin() + static_cast<std::ptrdiff_t>(9 * k + 9));
  if (k < contourPlanes.size())
    contourPlanes.erase(contourPlanes.begin() + static_cast<std::ptrdiff_t>(k));
  // The selection steps past the removed contour: removing k from the middle selects the
  // contour that stood at k + 2; removing the last one wraps to 0.
  const int m = n - 1;
  if (m == 0)
    selectedContour = -1;
  else if (selectedContour > m - 1)
    selectedContour = 0;
  else
    selectedContour = (selectedContour + 1) % m;
  storeOpOk = true;
}

bool Model::writeStoredContour(std::FILE* f, int k) {
  if (!f) return false;
  if (k < 0 || static_cast<std::size_t>(k) >= contourVerts.size()) {
    std::fclose(f);
    return false;
  }
  const auto i = static_cast<std::size_t>(k);
  return writeContourList(f, &contourFrames[9 * i], contourVerts[i], contourEdges[i],
                          boundsCorner);
}

bool Model::writeNumberedContour(int number, const float* axes, const std::vector<float>& pts,
                                 const std::vector<std::int32_t>& edges) {
  return writeNumberedContourFile(number, axes, pts, edges, boundsCorner);
}

void Model::writeAllContours() {
  storeOpOk = false;
  FolderLock lock;
  if (!lockContourFolder(lock)) return;
  std::cout << "Start writing all ...." << std::endl;
  const int n = static_cast<int>(contourVerts.size());
  ProgressTask progress("writing contour files", n);
  // Synced to the disk in groups: a sync per file took most of the time of many small files.
  CommitGroup group;
  for (int k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (!writeNumberedContour(k + 1, &contourFrames[9 * i], contourVerts[i], contourEdges[i]) ||
        !group.flushIfFull())
      return;
    if (storeProgress) storeProgress(k + 1, n);
    progress.update(k + 1);
  }
  if (!group.flush()) return;
  std::cout << "done!" << std::endl;
  storeOpOk = true;
}

void Model::writeCurrentContour() {
  storeOpOk = false;
  FolderLock lock;
  if (!lockContourFolder(lock)) return;
  if (!writeNextContourFile(slicePlane.normal, slicePlane.up, slicePlane.right, curVerts, curEdges,
                            boundsCorner, boundsExtent))
    return;
  contourVerts.push_back(curVerts);
  contourEdges.push_back(curEdges);
  for (const float* axis : {slicePlane.normal, slicePlane.up, slicePlane.right})
    contourFrames.insert(contourFrames.end(), axis, axis + 3);
  PlaneFrame cut;
  for (int k = 0; k < 3; ++k) {
    cut.center[k] = slicePlane.center[k];
    cut.normal[k] = slicePlane.normal[k];
    cut.right[k] = slicePlane.right[k];
    cut.up[k] = slicePlane.up[k];
  }
  contourPlanes.push_back(cut);
  if (selectedContour == -1) selectedContour = 0;
  storeOpOk = true;
}

void Model::writeContourText() { storeOpOk = writeContourTextFile(curVerts, curEdges); }

void Model::readContourText() { storeOpOk = readContourTextFile("1.txt", curVerts, curEdges); }

}  // namespace planecut
