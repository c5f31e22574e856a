// Contour store throughput: a type-2 plane sweep (key r) and writing its contours (key y) over a
// generated torus of 1.41 M triangles.
//
//   store_bench [--benchmark_repetitions=5]
//
// The mesh and the plane file are written once to a temporary directory, which is the working
// directory while the benchmarks run and is removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

#include "model/model.h"

namespace planecut {
namespace {

namespace fs = std::filesystem;

constexpr int kRing = 840;    // 840 x 840 quads, split into 1 411 200 triangles
constexpr int kPlanes = 100;  // planes of the sweep
constexpr double kPi = 3.14159265358979323846;

// Swallows the store's messages so that the sweep measures the work, not the terminal.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class QuietCout {
 public:
  QuietCout() : old_(std::cout.rdbuf(&null_)) {}
  ~QuietCout() { std::cout.rdbuf(old_); }

 private:
  NullBuffer null_;
  std::streambuf* old_;
};

// A torus of radii 350 and 150 about (500, 500, 500): its bounding cube is 1000 units wide, the
// frame that type-2 plane files are written in.
void writeTorus(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) std::abort();
  std::fprintf(f, "OFF\n%d %d 0\n", kRing * kRing, 2 * kRing * kRing);
  for (int i = 0; i < kRing; ++i) {
    const double u = 2 * kPi * i / kRing;
    for (int j = 0; j < kRing; ++j) {
      const double v = 2 * kPi * j / kRing;
      const double w = 350 + 150 * std::cos(v);
      std::fprintf(f, "%.4f %.4f %.4f\n", 500 + w * std::cos(u), 500 + w * std::sin(u),
                   500 + 150 * std::sin(v));
    }
  }
  for (int i = 0; i < kRing; ++i) {
    for (int j = 0; j < kRing; ++j) {
      const int a = i * kRing + j, b = ((i + 1) % kRing) * kRing + j;
      const int c = ((i + 1) % kRing) * kRing + (j + 1) % kRing, d = i * kRing + (j + 1) % kRing;
      std::fprintf(f, "3 %d %d %d\n3 %d %d %d\n", a, b, c, a, c, d);
    }
  }
  std::fclose(f);
}

// Vertical planes turning about the torus axis while their centre walks across the hole and
// the tube: every plane cuts the mesh, with contours of a few thousand points.
void writeSweep(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) std::abort();
  std::fprintf(f, "2 %d\n", kPlanes);
  for (int k = 0; k < kPlanes; ++k) {
    const double t = kPi * k / kPlanes;
    const double nx = std::cos(t), ny = std::sin(t);
    const double offset = (k - kPlanes / 2) * 8.0;
    std::fprintf(f, "%f %f 0\n%f %f 0\n0 0 1\n%f %f 500\n", nx, ny, -ny, nx, 500 + nx * offset,
                 500 + ny * offset);
  }
  std::fclose(f);
}

// The mesh, the plane file and the Model, made once for all benchmarks.
struct Scene {
  fs::path dir, oldDir;
  std::unique_ptr<Model> model;

  Scene() {
    oldDir = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "planecut-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    fs::current_path(dir);
    writeTorus("torus.off");
    writeSweep("plane.txt");
    model = std::make_unique<Model>("torus.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
    if (!model->loaded || model->nTris != 2 * kRing * kRing) std::abort();
  }
  ~Scene() {
    model.reset();
    fs::current_path(oldDir);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

// Key r: one full extraction per plane, each contour copied into the store, the echo file.
void BM_LoadPlanesType2Sweep(benchmark::State& state) {
  Model& m = *scene().model;
  QuietCout quiet;
  for (auto _ : state) {
    m.loadPlanes();
    if (!m.storeOpOk || m.contourVerts.size() != kPlanes) state.SkipWithError("load failed");
  }
  std::size_t points = 0;
  for (const auto& v : m.contourVerts) points += v.size() / 3;
  state.counters["planes"] = kPlanes;
  state.counters["points_per_plane"] = static_cast<double>(points) / kPlanes;
  state.counters["time_per_plane"] = benchmark::Counter(
      kPlanes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadPlanesType2Sweep)->Unit(benchmark::kMillisecond)->UseRealTime();

// One plane of the sweep through reslice alone: what the load costs beyond extraction.
void BM_ResliceOnePlane(benchmark::State& state) {
  Model& m = *scene().model;
  {
    QuietCout quiet;
    m.loadPlanes();  // leaves the slice plane at the last plane of the sweep
  }
  for (auto _ : state) {
    m.reslice();
    benchmark::DoNotOptimize(m.curVerts.data());
  }
  state.counters["points"] = static_cast<double>(m.curVerts.size() / 3);
}
BENCHMARK(BM_ResliceOnePlane)->Unit(benchmark::kMillisecond)->UseRealTime();

// Key y: the 100 stored contours written to "1" .. "100".
void BM_WriteAllSweep(benchmark::State& state) {
  Model& m = *scene().model;
  QuietCout quiet;
  m.loadPlanes();
  for (auto _ : state) {
    m.writeAllContours();
    if (!m.storeOpOk) state.SkipWithError("write failed");
  }
  state.counters["time_per_file"] = benchmark::Counter(
      kPlanes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WriteAllSweep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace planecut

BENCHMARK_MAIN();
