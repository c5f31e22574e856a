// Work on another thread over the display mesh's arrays (model/mesh_job.h): the arrays it reads
// stay whole when the Model replaces or frees them meanwhile, and a result of arrays that have
// gone is never given out.
#include "model/mesh_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include "model/model.h"
#include "test_support.h"

namespace planecut {
namespace {

using test::captured;

// What the work read: its counts and every bit of its arrays, folded.
std::vector<std::uint32_t> digest(const float* verts, const float* normals,
                                  const std::int32_t* tris, std::size_t nVerts, std::size_t nTris) {
  std::uint32_t h = 2166136261u;
  const auto fold = [&h](const void* p, std::size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 16777619u;
  };
  fold(verts, 3 * nVerts * sizeof(float));
  if (normals) fold(normals, 3 * nVerts * sizeof(float));
  fold(tris, 3 * nTris * sizeof(std::int32_t));
  return {static_cast<std::uint32_t>(nVerts), static_cast<std::uint32_t>(nTris), h};
}
std::vector<std::uint32_t> digest(const Model& m) {
  return digest(m.verts.data(), m.vertNormals.data(), m.tris.data(), m.verts.size() / 3,
                m.tris.size() / 3);
}

// Work that waits until the test lets it go, then digests the arrays and says it is done.
struct HeldWork {
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  std::promise<std::vector<std::uint32_t>> read;
  std::future<std::vector<std::uint32_t>> readResult = read.get_future();
  MeshJob::Work work() {
    return [this](const MeshJob::Arrays& a) {
      released.wait();
      std::vector<std::uint32_t> d = digest(a.verts, a.normals, a.tris, a.nVerts, a.nTris);
      read.set_value(d);
      return d;
    };
  }
};

std::unique_ptr<Model> subdividedTet(int level) {
  std::unique_ptr<Model> m;
  captured([&] {
    m = std::make_unique<Model>(test::unitTet());
    m->subdivLevel = level;
    m->resubdivide();
  });
  return m;
}

TEST(MeshJob, ArraysReplacedWhileItRunsStayWholeForItAndItsResultIsNotGivenOut) {
  auto m = subdividedTet(1);
  ASSERT_GT(m->nVerts, 0);
  const std::vector<std::uint32_t> before = digest(*m);
  MeshJob job;
  HeldWork held;
  job.start(*m, held.work());
  EXPECT_TRUE(job.running());
  EXPECT_TRUE(job.startedFor(*m));
  EXPECT_EQ(job.result(*m), nullptr);

  // A rebuild replaces the arrays (and bumps the generation) while the work waits.
  captured([&] {
    m->subdivLevel = 2;
    m->resubdivide();
  });
  ASSERT_NE(digest(*m), before);
  EXPECT_FALSE(job.startedFor(*m));
  held.go.set_value();
  EXPECT_EQ(held.readResult.get(), before);
  // Done, but for arrays that have gone.
  EXPECT_EQ(job.result(*m), nullptr);
  EXPECT_FALSE(job.failed(*m));

  // A generation bump alone (the arrays changed in place) makes a result stale too.
  HeldWork again;
  job.start(*m, again.work());
  again.go.set_value();
  const std::vector<std::uint32_t> now = digest(*m);
  EXPECT_EQ(again.readResult.get(), now);
  while (job.running()) std::this_thread::yield();
  ASSERT_NE(job.result(*m), nullptr);
  EXPECT_EQ(*job.result(*m), now);
  ++m->drawGeneration;
  EXPECT_EQ(job.result(*m), nullptr);
}

TEST(MeshJob, TheModelAndTheJobMayGoWhileTheWorkRuns) {
  // As when the viewer quits during the build: the Model is deleted, then the job's owner; the
  // work goes on with the arrays it was handed and nothing waits for it.
  auto m = subdividedTet(2);
  const std::vector<std::uint32_t> before = digest(*m);
  auto job = std::make_unique<MeshJob>();
  HeldWork held;
  job->start(*m, held.work());
  m.reset();
  job.reset();
  held.go.set_value();
  EXPECT_EQ(held.readResult.get(), before);
}

TEST(MeshJob, FailedWorkGivesNoResult) {
  auto m = subdividedTet(1);
  MeshJob job;
  job.start(*m,
            [](const MeshJob::Arrays&) -> std::vector<std::uint32_t> { throw std::bad_alloc(); });
  while (job.running()) std::this_thread::yield();
  EXPECT_TRUE(job.failed(*m));
  EXPECT_EQ(job.result(*m), nullptr);
}

}  // namespace
}  // namespace planecut
