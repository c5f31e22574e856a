// Work on another thread over the display mesh's arrays (see mesh_job.h).
#include "model/mesh_job.h"

#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "model/model.h"

namespace planecut {

namespace {

// What the arrays were when the job started.
struct ArraysKey {
  std::uint64_t generation = ~std::uint64_t(0);
  const void* ptr[3] = {};
  std::size_t size[3] = {};
  bool operator==(const ArraysKey& o) const {
    return generation == o.generation && std::memcmp(ptr, o.ptr, sizeof ptr) == 0 &&
           std::memcmp(size, o.size, sizeof size) == 0;
  }
};

ArraysKey arraysKey(const Model& m) {
  ArraysKey k;
  k.generation = m.drawGeneration;
  k.ptr[0] = m.verts.data();
  k.ptr[1] = m.vertNormals.data();
  k.ptr[2] = m.tris.data();
  k.size[0] = m.verts.size();
  k.size[1] = m.vertNormals.size();
  k.size[2] = m.tris.size();
  return k;
}

}  // namespace

struct MeshJob::State {
  ArraysKey key;
  std::mutex mutex;
  bool done = false, failed = false;
  std::vector<std::uint32_t> result;
  // The arrays the Model handed over while the work still read them.
  std::vector<float> keptVerts, keptNormals;
  std::vector<std::int32_t> keptTris;

  void run(const Work& work, const Arrays& a) {
    std::vector<std::uint32_t> out;
    bool ok = true;
    try {
      out = work(a);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    std::vector<float> verts, normals;
    std::vector<std::int32_t> tris;
    {
      std::lock_guard<std::mutex> lock(mutex);
      result = std::move(out);
      failed = !ok;
      done = true;
      // Freed below, outside the lock.
      verts.swap(keptVerts);
      normals.swap(keptNormals);
      tris.swap(keptTris);
    }
  }
};

MeshJob::MeshJob() = default;
MeshJob::~MeshJob() = default;

void MeshJob::start(Model& m, Work work) {
  auto state = std::make_shared<State>();
  state->key = arraysKey(m);
  const std::size_t nv = static_cast<std::size_t>(m.nVerts);
  Arrays a;
  a.nVerts = m.verts.size() >= 3 * nv ? nv : m.verts.size() / 3;
  a.nTris = m.tris.size() / 3;
  a.verts = m.verts.data();
  a.normals = m.vertNormals.size() >= 3 * a.nVerts ? m.vertNormals.data() : nullptr;
  a.tris = m.tris.data();
  state_ = state;
  // Until the work is done the Model hands its arrays to it instead of freeing them. The running
  // work holds the state, so the hand-over works after the MeshJob has gone too; once the work is
  // done the Model no longer keeps its result alive.
  const std::weak_ptr<State> weak = state;
  m.meshArraysReader = [weak](Model& model) {
    const std::shared_ptr<State> held = weak.lock();
    if (!held) return;
    std::lock_guard<std::mutex> lock(held->mutex);
    if (held->done || model.verts.data() != held->key.ptr[0] ||
        model.vertNormals.data() != held->key.ptr[1] || model.tris.data() != held->key.ptr[2])
      return;
    held->keptVerts = std::move(model.verts);
    held->keptNormals = std::move(model.vertNormals);
    held->keptTris = std::move(model.tris);
    model.verts.clear();
    model.vertNormals.clear();
    model.tris.clear();
  };
  try {
    std::thread([state, work, a] { state->run(work, a); }).detach();
  } catch (const std::system_error&) {
    // No second thread to be had: the work is done now, as before it had a thread of its own.
    state->run(work, a);
  }
}

bool MeshJob::startedFor(const Model& m) const { return state_ && state_->key == arraysKey(m); }

bool MeshJob::running() const {
  if (!state_) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return !state_->done;
}

const std::vector<std::uint32_t>* MeshJob::result(const Model& m) const {
  if (!startedFor(m)) return nullptr;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->done && !state_->failed ? &state_->result : nullptr;
}

bool MeshJob::failed(const Model& m) const {
  if (!startedFor(m)) return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->done && state_->failed;
}

void MeshJob::reset() { state_.reset(); }

}  // namespace planecut
