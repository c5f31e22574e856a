#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace planecut {

class Model;

// Work on another thread over the display mesh's arrays where they lie (verts, vertNormals, tris),
// without copying them: the reduced set of a large mesh is built this way while the window goes
// on drawing. The Model hands the arrays over to a running job before it replaces or frees them
// (Model::handOverMeshArrays), so the job never reads freed memory, and neither the Model's
// change, its end nor the end of the process waits for it: the job frees what it was handed when
// it is done, or the process ends with it still running. Its result belongs to the arrays it was
// started on: once they changed (another generation, address or size) it is never given out.
class MeshJob {
 public:
  // What the work reads; the pointers stay valid while it runs.
  struct Arrays {
    const float* verts = nullptr;
    const float* normals = nullptr;  // null when the mesh has no normal per vertex
    const std::int32_t* tris = nullptr;
    std::size_t nVerts = 0, nTris = 0;
  };
  // Returns the result; may throw std::bad_alloc, which fails the job.
  using Work = std::function<std::vector<std::uint32_t>(const Arrays&)>;

  MeshJob();
  ~MeshJob();
  MeshJob(const MeshJob&) = delete;
  MeshJob& operator=(const MeshJob&) = delete;

  // Starts `work` on m's arrays on a new thread (or runs it here when no thread can be had). A
  // job still running is left to finish: call only when !running().
  void start(Model& m, Work work);
  // Whether the work has been started on the arrays m has now (running, done or failed).
  bool startedFor(const Model& m) const;
  // Whether a job is still running (on these or older arrays).
  bool running() const;
  // The result of the work started on the arrays m has now, once done; else null.
  const std::vector<std::uint32_t>* result(const Model& m) const;
  // The work on m's arrays ended without a result.
  bool failed(const Model& m) const;
  // Forgets the job (a running one finishes on its own).
  void reset();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace planecut
