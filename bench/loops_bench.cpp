// Measuring a contour (chaining it into loops, nesting and measuring them) and computing its
// section properties (from those loops) against extracting it, per plane, on the generated closed surface at 1.42 M and 5.69 M triangles. Each iteration
// takes the next plane of the protocol sweep that cuts the mesh; extraction uses the index, as
// re-slicing does.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "bench_meshes.h"
#include "slice/contour_loops.h"
#include "slice/section_properties.h"
#include "slice/slice_plane.h"

namespace planecut {
namespace {

struct Fixture {
  BenchMesh mesh;
  SlicePlane plane;
  std::vector<BenchPlane> planes;  // those that cut
  std::vector<std::vector<float>> points;
  std::vector<std::vector<std::int32_t>> edges;
};

const float kRight[3] = {1, 0, 0}, kUp[3] = {0, 1, 0};

// Levels of the bumpy surface: 2 -> 1.42 M triangles, 3 -> 5.68 M.
Fixture& fixtureFor(int levels) {
  static std::map<int, std::unique_ptr<Fixture>> cache;
  auto it = cache.find(levels);
  if (it != cache.end()) return *it->second;
  cache.clear();  // one large mesh at a time
  auto f = std::make_unique<Fixture>();
  f->mesh = makeBenchSurface(levels);
  f->plane.setMethod(SliceMethod::Index);
  f->plane.attachMesh(f->mesh.vertexCount(), f->mesh.verts.data(), f->mesh.triangleCount(),
                      f->mesh.tris.data());
  f->plane.buildIndex();
  std::vector<float> p;
  std::vector<std::int32_t> e;
  for (const BenchPlane& pl : protocolPlanes(100)) {
    f->plane.setFrame(pl.center, pl.normal, kRight, kUp);
    f->plane.extractContour(p, e);
    if (e.empty()) continue;
    f->planes.push_back(pl);
    f->points.push_back(p);
    f->edges.push_back(e);
  }
  return *cache.emplace(levels, std::move(f)).first->second;
}

LoopSettings settingsFor() {
  // The generated surface is already in display coordinates; measure in them.
  const float corner[3] = {-1.5f, -1.5f, -1.5f};
  return LoopSettings::forMesh(DisplayCube(corner, 3.0f), kRight, kUp);
}

void counters(benchmark::State& state, const Fixture& f, std::size_t points) {
  state.counters["triangles"] = f.mesh.triangleCount();
  state.counters["points/plane"] =
      static_cast<double>(points) /
      static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

void BM_ExtractPerPlane(benchmark::State& state) {
  Fixture& f = fixtureFor(static_cast<int>(state.range(0)));
  std::vector<float> pts;
  std::vector<std::int32_t> edges;
  std::size_t i = 0, points = 0;
  for (auto _ : state) {
    const BenchPlane& pl = f.planes[i++ % f.planes.size()];
    f.plane.setFrame(pl.center, pl.normal, kRight, kUp);
    f.plane.extractContour(pts, edges);
    points += pts.size() / 3;
    benchmark::DoNotOptimize(pts.data());
  }
  counters(state, f, points);
}

void BM_MeasurePerPlane(benchmark::State& state) {
  Fixture& f = fixtureFor(static_cast<int>(state.range(0)));
  const LoopSettings s = settingsFor();
  ContourLoopFinder finder;
  ContourLoops loops;
  std::size_t i = 0, points = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % f.planes.size();
    finder.find(f.points[k].data(), f.points[k].size() / 3, f.edges[k].data(),
                f.edges[k].size() / 2, s, loops);
    points += f.points[k].size() / 3;
    benchmark::DoNotOptimize(loops.area);
  }
  counters(state, f, points);
}

// Section properties of the loops found (every region's areas, moments, principal axes, moduli
// and wall thickness, and the plane's): what --sections adds to --measure per plane.
void BM_SectionPerPlane(benchmark::State& state) {
  Fixture& f = fixtureFor(static_cast<int>(state.range(0)));
  const LoopSettings s = settingsFor();
  std::vector<ContourLoops> loops(f.planes.size());
  {
    ContourLoopFinder finder;
    for (std::size_t k = 0; k < f.planes.size(); ++k)
      finder.find(f.points[k].data(), f.points[k].size() / 3, f.edges[k].data(),
                  f.edges[k].size() / 2, s, loops[k]);
  }
  SectionCalculator calc;
  SectionResult section;
  std::size_t i = 0, points = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % f.planes.size();
    calc.compute(f.points[k].data(), loops[k], s, section);
    points += f.points[k].size() / 3;
    benchmark::DoNotOptimize(section.total.J);
  }
  counters(state, f, points);
}

// One mesh at a time: the cases of a size run before the next size is built.
BENCHMARK(BM_ExtractPerPlane)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasurePerPlane)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionPerPlane)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractPerPlane)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasurePerPlane)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionPerPlane)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace planecut

BENCHMARK_MAIN();
