// Re-slicing benchmark: the protocol of 100 parallel planes through a mesh, timed for the full
// scan and for the index, with the index's set-up time and memory. The lists of both methods are
// compared for every plane, so a figure is only printed for identical results.
//
//   slice_bench                     generated surfaces of 1.42 M and 5.68 M triangles
//   slice_bench --generate LEVELS   the generated surface split LEVELS times (0: 88 752 triangles)
//   slice_bench MESH.off|MESH.ply   a mesh file, normalised as the viewer does
//   --planes N                      N planes instead of 100
//   --reps R                        time each plane R times and keep the median (default 5)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_meshes.h"
#include "slice/slice_plane.h"

namespace planecut {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// CPU time of this thread in ms: on a shared machine it moves far less than the wall clock.
double cpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const auto i = static_cast<std::size_t>(pos);
  const double f = pos - static_cast<double>(i);
  return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

struct Times {
  // Median over the repetitions, for the planes that cut: wall clock and thread CPU time.
  std::vector<double> perPlane;
  std::vector<double> cpuPerPlane;
};

// Median time of `reps` extractions of each plane; planes whose contour is empty are left out.
Times timePlanes(SlicePlane& sp, const std::vector<BenchPlane>& planes, int reps, bool fullScan,
                 std::vector<std::vector<float>>& pts,
                 std::vector<std::vector<std::int32_t>>& edges) {
  Times t;
  const float r[3] = {1, 0, 0}, u[3] = {0, 1, 0};
  std::vector<float> p;
  std::vector<std::int32_t> e;
  pts.assign(planes.size(), {});
  edges.assign(planes.size(), {});
  for (std::size_t i = 0; i < planes.size(); ++i) {
    sp.setFrame(planes[i].center, planes[i].normal, r, u);
    std::vector<double> rep, cpu;
    for (int k = 0; k < reps; ++k) {
      auto t0 = Clock::now();
      double c0 = cpuMs();
      if (fullScan)
        sp.extractContourFullScan(p, e);
      else
        sp.extractContour(p, e);
      cpu.push_back(cpuMs() - c0);
      rep.push_back(msSince(t0));
    }
    pts[i] = p;
    edges[i] = e;
    if (!e.empty()) {
      t.perPlane.push_back(percentile(rep, 0.5));
      t.cpuPerPlane.push_back(percentile(cpu, 0.5));
    }
  }
  return t;
}

void printTimes(const char* name, const Times& t) {
  std::printf("  %-10s per plane: median %.3f ms  (10%% %.3f, 90%% %.3f, min %.3f, max %.3f)\n",
              name, percentile(t.perPlane, 0.5), percentile(t.perPlane, 0.1),
              percentile(t.perPlane, 0.9), percentile(t.perPlane, 0.0),
              percentile(t.perPlane, 1.0));
  std::printf("  %-10s CPU time:  median %.3f ms  (10%% %.3f, 90%% %.3f)\n", "",
              percentile(t.cpuPerPlane, 0.5), percentile(t.cpuPerPlane, 0.1),
              percentile(t.cpuPerPlane, 0.9));
}

int run(const std::string& label, const BenchMesh& m, int nPlanes, int reps) {
  const int nt = m.triangleCount();
  std::printf("%s: %d triangles, %d vertices\n", label.c_str(), nt, m.vertexCount());
  const std::vector<BenchPlane> planes = protocolPlanes(nPlanes);

  SlicePlane scan;
  scan.setMethod(SliceMethod::FullScan);
  scan.attachMesh(m.vertexCount(), m.verts.data(), nt, m.tris.data());
  std::vector<std::vector<float>> scanPts, indexPts;
  std::vector<std::vector<std::int32_t>> scanEdges, indexEdges;
  // The scan's first call allocates its per-vertex buffers; time it as its set-up.
  {
    const float r[3] = {1, 0, 0}, u[3] = {0, 1, 0};
    scan.setFrame(planes[0].center, planes[0].normal, r, u);
    std::vector<float> p;
    std::vector<std::int32_t> e;
    auto t0 = Clock::now();
    scan.extractContourFullScan(p, e);
    std::printf("  full scan  set-up (first call, buffers): %.1f ms\n", msSince(t0));
  }
  Times scanTimes = timePlanes(scan, planes, std::max(1, reps / 2), true, scanPts, scanEdges);

  SlicePlane indexed;
  indexed.setMethod(SliceMethod::Index);
  std::vector<double> builds, buildsCpu;
  for (int b = 0; b < 3; ++b) {
    indexed.attachMesh(m.vertexCount(), m.verts.data(), nt, m.tris.data());
    auto t0 = Clock::now();
    double c0 = cpuMs();
    indexed.buildIndex();
    buildsCpu.push_back(cpuMs() - c0);
    builds.push_back(msSince(t0));
  }
  const std::size_t bytes = indexed.indexMemoryBytes();
  std::printf("  index      set-up: %.1f ms, CPU %.1f ms (median of 3 builds; first %.1f ms)\n",
              percentile(builds, 0.5), percentile(buildsCpu, 0.5), builds[0]);
  std::printf("  index      memory: %.1f MiB, %.1f bytes per triangle\n",
              static_cast<double>(bytes) / (1 << 20), nt ? static_cast<double>(bytes) / nt : 0.0);
  Times indexTimes = timePlanes(indexed, planes, reps, false, indexPts, indexEdges);

  // How many triangles the tree hands over per plane, against those the plane really cuts.
  {
    SliceIndex index;
    index.build(m.vertexCount(), m.verts.data(), nt, m.tris.data());
    SliceIndex::Workspace ws;
    std::vector<float> p;
    std::vector<std::int32_t> e;
    double cand = 0, cut = 0;
    for (const BenchPlane& pl : planes) {
      index.extract(pl.center, pl.normal, ws, p, e);
      cand += static_cast<double>(ws.candidateCount);
      cut += static_cast<double>(ws.cutCount);
    }
    std::printf("  index      per plane: %.0f triangles tested, %.0f cut\n", cand / nPlanes,
                cut / nPlanes);
  }

  int mismatches = 0;
  for (std::size_t i = 0; i < planes.size(); ++i) {
    bool same = scanEdges[i] == indexEdges[i] && scanPts[i].size() == indexPts[i].size() &&
                (scanPts[i].empty() || std::memcmp(scanPts[i].data(), indexPts[i].data(),
                                                   scanPts[i].size() * sizeof(float)) == 0);
    mismatches += !same;
  }
  std::printf("  planes cutting the mesh: %zu of %d; lists identical for %d of %d planes\n",
              scanTimes.perPlane.size(), nPlanes, nPlanes - mismatches, nPlanes);
  printTimes("full scan", scanTimes);
  printTimes("index", indexTimes);
  std::printf(
      "  speed-up of the median: %.1fx\n",
      percentile(scanTimes.perPlane, 0.5) / std::max(1e-9, percentile(indexTimes.perPlane, 0.5)));
  return mismatches == 0 ? 0 : 1;
}

}  // namespace
}  // namespace planecut

int main(int argc, char** argv) {
  using namespace planecut;
  int nPlanes = 100, reps = 5;
  std::vector<int> levels;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--planes" && i + 1 < argc) {
      nPlanes = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--generate" && i + 1 < argc) {
      levels.push_back(std::clamp(std::atoi(argv[++i]), 0, 4));
    } else if (!a.empty() && a[0] != '-') {
      path = a;
    } else {
      std::printf(
          "usage: slice_bench [MESH.off|MESH.ply | --generate LEVELS] [--planes N] [--reps R]\n");
      return 2;
    }
  }
  int status = 0;
  if (!path.empty()) {
    BenchMesh m;
    if (!loadBenchMesh(path, m)) {
      std::printf("Cannot read %s as a mesh.\n", path.c_str());
      return 1;
    }
    status |= run(path, m, nPlanes, reps);
  } else {
    if (levels.empty()) levels = {2, 3};
    for (int l : levels) {
      auto t0 = Clock::now();
      BenchMesh m = makeBenchSurface(l);
      char label[96];
      std::snprintf(label, sizeof label, "generated surface, %d split(s) (made in %.0f ms)", l,
                    msSince(t0));
      status |= run(label, m, nPlanes, reps);
    }
  }
  return status;
}
