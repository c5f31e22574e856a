// Load time of a large ASCII OFF file (about 1.42 M triangles) through the OFF reader.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "io/off_reader.h"

namespace {

// A bumpy torus of nu x nv quads split into triangles: 2 * nu * nv triangles.
std::string writeTorusOff(int nu, int nv) {
  std::string path = "/tmp/planecut_bench_torus_" + std::to_string(nu) + "x" +
                     std::to_string(nv) + ".off";
  // A file left by an earlier run is reused as it is. Its name holds only nu and nv, so after a
  // change to the shape below, the old file must be deleted for the change to show.
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    std::fclose(f);
    return path;
  }
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "OFF\n%d %d 0\n", nu * nv, 2 * nu * nv);
  const double kPi = 3.14159265358979323846;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      double u = 2 * kPi * i / nu, v = 2 * kPi * j / nv;
      // Whole numbers of ripples in u and v make the tube radius, 0.38 to 0.42, match where the
      // grid closes.
      double r = 0.4 + 0.02 * std::sin(7 * u) * std::cos(5 * v);
      std::fprintf(f, "%.6f %.6f %.6f\n", (1 + r * std::cos(v)) * std::cos(u),
                   (1 + r * std::cos(v)) * std::sin(u), r * std::sin(v));
    }
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      // The modulo joins the last row and column to the first, which closes the torus. With 1000 x
      // 710, the quad at i = 999, j = 709 gets a = 709999, b = 709, c = 0, d = 709290.
      int a = i * nv + j, b = ((i + 1) % nu) * nv + j, c = ((i + 1) % nu) * nv + (j + 1) % nv,
          d = i * nv + (j + 1) % nv;
      std::fprintf(f, "3 %d %d %d\n3 %d %d %d\n", a, b, c, a, c, d);
    }
  std::fclose(f);
  return path;
}

void BM_LoadAsciiOff(benchmark::State& state) {
  const int nu = static_cast<int>(state.range(0)), nv = static_cast<int>(state.range(1));
  std::string path = writeTorusOff(nu, nv);
  // The reader's progress lines would drown the report: silence stdout while timing.
  std::fflush(stdout);
  // The saved descriptor is the way back to the real stdout once descriptor 1 points at /dev/null.
  int saved = dup(1);
  int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 1);
  for (auto _ : state) {
    planecut::OffReader r(path, planecut::Vec3(0, 0, 0), planecut::Vec3(1, 1, 1));
    std::vector<float> v;
    std::vector<planecut::VertexCell> c;
    std::vector<std::uint8_t> cp, tp, qp;
    std::vector<std::int32_t> t, q;
    r.getGeometry(v, c, cp, t, tp, q, qp);
    benchmark::DoNotOptimize(t.data());
  }
  // Text still buffered must be flushed before descriptor 1 is restored, or it would land in the
  // report.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(devnull);
  state.counters["triangles"] = 2.0 * nu * nv;
}
BENCHMARK(BM_LoadAsciiOff)->Args({1000, 710})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
