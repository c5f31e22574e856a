// One re-slice (extractContour for one plane) on a generated closed surface, with the full scan
// and with the index, on a small mesh and on one of 1.42 M triangles; and the index build.
// Each iteration takes the next plane of the protocol sweep that cuts the mesh.

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "bench_meshes.h"
#include "slice/slice_plane.h"

namespace planecut {
namespace {

// Splits of the bumpy surface: 0 -> 88 752 triangles, 2 -> 1.42 M. The small case is a coarser
// surface of 4 800 triangles (k = 20), below the size at which the index pays.
const BenchMesh& meshFor(int size) {
  static std::map<int, BenchMesh> cache;
  auto it = cache.find(size);
  if (it != cache.end()) return it->second;
  BenchMesh m;
  if (size < 0) {
    m = makeBumpySurface(20);
    normaliseIntoDisplayCube(m);
  } else {
    m = makeBenchSurface(size);
  }
  return cache.emplace(size, std::move(m)).first->second;
}

std::vector<BenchPlane> cuttingPlanes(SlicePlane& sp) {
  std::vector<BenchPlane> out;
  const float r[3] = {1, 0, 0}, u[3] = {0, 1, 0};
  std::vector<float> p;
  std::vector<std::int32_t> e;
  for (const BenchPlane& pl : protocolPlanes(100)) {
    sp.setFrame(pl.center, pl.normal, r, u);
    sp.extractContourFullScan(p, e);
    if (!e.empty()) out.push_back(pl);
  }
  return out;
}

void extractPerPlane(benchmark::State& state, SliceMethod method) {
  const BenchMesh& m = meshFor(static_cast<int>(state.range(0)));
  SlicePlane sp;
  sp.setMethod(method);
  sp.attachMesh(m.vertexCount(), m.verts.data(), m.triangleCount(), m.tris.data());
  sp.buildIndex();
  const std::vector<BenchPlane> planes = cuttingPlanes(sp);
  const float r[3] = {1, 0, 0}, u[3] = {0, 1, 0};
  std::vector<float> pts;
  std::vector<std::int32_t> edges;
  std::size_t i = 0, points = 0;
  for (auto _ : state) {
    const BenchPlane& pl = planes[i++ % planes.size()];
    sp.setFrame(pl.center, pl.normal, r, u);
    sp.extractContour(pts, edges);
    points += pts.size() / 3;
    benchmark::DoNotOptimize(pts.data());
  }
  state.counters["triangles"] = m.triangleCount();
  state.counters["points/plane"] =
      static_cast<double>(points) /
      static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["index_bytes/triangle"] =
      static_cast<double>(sp.indexMemoryBytes()) / m.triangleCount();
}

void BM_ReslicePerPlane_FullScan(benchmark::State& state) {
  extractPerPlane(state, SliceMethod::FullScan);
}
void BM_ReslicePerPlane_Index(benchmark::State& state) {
  extractPerPlane(state, SliceMethod::Index);
}

void BM_IndexBuild(benchmark::State& state) {
  const BenchMesh& m = meshFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    SliceIndex index;
    index.build(m.vertexCount(), m.verts.data(), m.triangleCount(), m.tris.data());
    benchmark::DoNotOptimize(index.memoryBytes());
  }
  state.counters["triangles"] = m.triangleCount();
}

// Argument: -1 the small surface (4 800 triangles), 2 the surface of 1.42 M triangles.
BENCHMARK(BM_ReslicePerPlane_FullScan)->Arg(-1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReslicePerPlane_Index)->Arg(-1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBuild)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace planecut

BENCHMARK_MAIN();
