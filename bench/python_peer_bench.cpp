// The C++ side of bench/python_bench.py: the same load and the same sections as the Python
// module's planecut.load and Mesh.section, through the core directly, with the working memory
// kept from plane to plane as the batch tool keeps it.
//   python_peer_bench MESH PLANES LOADS REPEATS
// PLANES: one plane a line, "x y z nx ny nz" in mesh coordinates. Prints "load WALL CPU" for each
// load (CPU: of the process, all threads) and "plane I WALL CPU POINTS AREA" for each section of
// each repeat (CPU: of the thread), in seconds.
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "model/model.h"
#include "model/plane_placement.h"
#include "slice/contour_loops.h"
#include "slice/section_properties.h"

using namespace planecut;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpu(clockid_t clock) {
  timespec t;
  ::clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s MESH PLANES LOADS REPEATS\n", argv[0]);
    return 2;
  }
  std::vector<std::array<double, 6>> planes;
  std::ifstream in(argv[2]);
  for (std::array<double, 6> p; in >> p[0] >> p[1] >> p[2] >> p[3] >> p[4] >> p[5];)
    planes.push_back(p);
  const int loads = std::atoi(argv[3]), repeats = std::atoi(argv[4]);

  std::unique_ptr<Model> model;
  for (int i = 0; i < loads; ++i) {
    model.reset();
    // The reader's messages go to a file of their own, as the module's do.
    std::fflush(stdout);
    const int saved = ::dup(1), messages = ::memfd_create("messages", MFD_CLOEXEC);
    ::dup2(messages, 1);
    const double t0 = now(), c0 = cpu(CLOCK_PROCESS_CPUTIME_ID);
    model = std::make_unique<Model>(argv[1], Vec3(0, 0, 0), Vec3(1, 1, 1));
    const double t1 = now(), c1 = cpu(CLOCK_PROCESS_CPUTIME_ID);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(messages);
    if (!model->loaded) return 1;
    std::printf("load %.9f %.9f\n", t1 - t0, c1 - c0);
  }
  // The index the module waits for too before the planes are timed (both build it in the
  // background while the first contours come from the full scan).
  model->slicePlane.buildIndex();

  ContourLoopFinder finder;
  SectionCalculator calc;
  ContourLoops loops;
  SectionResult result;
  std::vector<float> points;
  std::vector<std::int32_t> edges;
  for (int r = 0; r < repeats; ++r)
    for (std::size_t i = 0; i < planes.size(); ++i) {
      const std::array<double, 6>& p = planes[i];
      const double t0 = now(), c0 = cpu(CLOCK_THREAD_CPUTIME_ID);
      PlaneFrame f;
      if (!planeAtFrame(*model, {p[0], p[1], p[2]}, {p[3], p[4], p[5]}, f)) return 1;
      model->slicePlane.setFrame(f.center, f.normal, f.right, f.up);
      model->slicePlane.extractContour(points, edges);
      const LoopSettings s = LoopSettings::forMesh(model->displayCube(), f.right, f.up);
      finder.find(points.data(), points.size() / 3, edges.data(), edges.size() / 2, s, loops);
      calc.compute(points.data(), loops, s, result);
      const double t1 = now(), c1 = cpu(CLOCK_THREAD_CPUTIME_ID);
      std::printf("plane %zu %.9f %.9f %zu %.9g\n", i, t1 - t0, c1 - c0, points.size() / 3,
                  loops.area);
    }
  return 0;
}
