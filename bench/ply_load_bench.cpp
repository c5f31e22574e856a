// Load time of a PLY mesh of 1.42 million triangles (a 1000 x 710 torus grid, two triangles per
// cell), as binary little-endian, binary big-endian with normals, and ASCII: PlyReader
// construction plus getGeometry, from a file in the page cache.
//
// Every large allocation is a fresh mapping (the mmap threshold is pinned), so each iteration
// pays the page faults of a first load as the program does, instead of reusing warm memory.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "io/mapped_file.h"
#include "io/ply_reader.h"

namespace {

constexpr int kRing = 1000;  // cells around the torus
constexpr int kTube = 710;   // cells around the tube

enum class Kind { kBinaryLittle, kBinaryBigWithNormals, kAscii };

template <class T>
void put(std::FILE* f, T v, bool big) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  if (big)
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  std::fwrite(b, 1, sizeof(T), f);
}

std::string writeTorus(Kind kind) {
  const char* names[] = {"binary_le", "binary_be_normals", "ascii"};
  std::string path =
      (std::filesystem::temp_directory_path() / ("planecut_bench_" + std::to_string(getpid()) +
                                                 "_" + names[static_cast<int>(kind)] + ".ply"))
          .string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const bool big = kind == Kind::kBinaryBigWithNormals;
  const int nv = kRing * kTube, nf = 2 * kRing * kTube;
  std::fprintf(
      f, "ply\nformat %s 1.0\nelement vertex %d\n",
      kind == Kind::kAscii ? "ascii" : (big ? "binary_big_endian" : "binary_little_endian"), nv);
  std::fprintf(f, "property float x\nproperty float y\nproperty float z\n");
  if (big) std::fprintf(f, "property float nx\nproperty float ny\nproperty float nz\n");
  std::fprintf(f, "element face %d\nproperty list uchar int vertex_indices\nend_header\n", nf);
  for (int i = 0; i < kRing; ++i)
    for (int j = 0; j < kTube; ++j) {
      double u = 2 * M_PI * i / kRing, v = 2 * M_PI * j / kTube;
      float p[3] = {static_cast<float>((1 + 0.4 * std::cos(v)) * std::cos(u)),
                    static_cast<float>((1 + 0.4 * std::cos(v)) * std::sin(u)),
                    static_cast<float>(0.4 * std::sin(v))};
      if (kind == Kind::kAscii) {
        std::fprintf(f, "%.6f %.6f %.6f\n", p[0], p[1], p[2]);
        continue;
      }
      for (float c : p) put(f, c, big);
      if (big)
        for (float c : {std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)})
          put(f, static_cast<float>(c), big);
    }
  for (int i = 0; i < kRing; ++i)
    for (int j = 0; j < kTube; ++j) {
      int a = i * kTube + j, b = ((i + 1) % kRing) * kTube + j;
      int c = ((i + 1) % kRing) * kTube + (j + 1) % kTube, d = i * kTube + (j + 1) % kTube;
      const int tris[2][3] = {{a, b, c}, {a, c, d}};
      for (const auto& t : tris) {
        if (kind == Kind::kAscii) {
          std::fprintf(f, "3 %d %d %d\n", t[0], t[1], t[2]);
          continue;
        }
        put(f, std::uint8_t{3}, big);
        for (int k = 0; k < 3; ++k) put(f, t[k], big);
      }
    }
  std::fclose(f);
  return path;
}

// The generated files, written once and removed at exit.
struct Files {
  std::string path[3];
  const std::string& get(Kind k) {
    std::string& p = path[static_cast<int>(k)];
    if (p.empty()) p = writeTorus(k);
    return p;
  }
  ~Files() {
    for (const std::string& p : path)
      if (!p.empty()) std::remove(p.c_str());
  }
};
Files files;

// Sends the reader's progress lines to /dev/null while a load is timed.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

void loadPly(benchmark::State& state, Kind kind) {
  const std::string& path = files.get(kind);
  const planecut::Vec3 lo(0, 0, 0), hi(1, 1, 1);
  int tris = 0;
  for (auto _ : state) {
    std::vector<float> verts;
    std::vector<planecut::VertexCell> cells;
    std::vector<std::uint8_t> b1, b2, b3;
    std::vector<std::int32_t> triangles, quads;
    {
      QuietStdout quiet;
      planecut::PlyReader reader(path, lo, hi);
      reader.getGeometry(verts, cells, b1, triangles, b2, quads, b3);
      tris = reader.triangleCount();
    }
    benchmark::DoNotOptimize(verts.data());
    benchmark::DoNotOptimize(triangles.data());
  }
  if (tris != 2 * kRing * kTube) state.SkipWithError("the mesh did not load");
  state.counters["triangles"] = tris;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

// What any loader pays on this machine at this moment, without parsing: the binary file mapped
// and the output arrays touched in huge pages. The machine is shared and noisy, so compare the
// loads with this floor measured in the same run.
void mapAndTouchFloor(benchmark::State& state) {
  const std::string& path = files.get(Kind::kBinaryLittle);
  for (auto _ : state) {
    planecut::MappedFile file(path);
    std::vector<float> verts;
    std::vector<std::int32_t> tris;
    planecut::resizeHuge(verts, 3 * std::size_t{kRing} * kTube);
    planecut::resizeHuge(tris, 6 * std::size_t{kRing} * kTube);
    benchmark::DoNotOptimize(file.text().data());
    benchmark::DoNotOptimize(verts.data());
    benchmark::DoNotOptimize(tris.data());
  }
}

BENCHMARK(mapAndTouchFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(loadPly, binary_le, Kind::kBinaryLittle)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(loadPly, binary_be_normals, Kind::kBinaryBigWithNormals)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(loadPly, ascii, Kind::kAscii)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // A fixed threshold turns off glibc's growing one, which would otherwise serve later
  // iterations from memory the first one already faulted in.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
