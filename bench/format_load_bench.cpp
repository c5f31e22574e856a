// Load time of STL (binary and ASCII) and OBJ files of the benchmark surfaces (1.42 M and 5.68 M
// triangles), against Assimp reading the same files with aiProcess_JoinIdenticalVertices, in the
// same run: each repetition loads every file with both, one after the other, so both see the same
// machine load and the same page cache. Ours is the reader's construction and getGeometry (read,
// weld, crop box), as the Model does it.
//
//   format_load_bench [--levels 2,3] [--reps N] [--dir DIR] [--keep]
//
// The files are written to DIR (default: the temporary folder) and removed afterwards unless
// --keep is given. Prints a Markdown table: medians with the lowest and highest time, wall clock
// and CPU time of the loading thread (the machine may be shared).

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_meshes.h"
#include "io/obj_reader.h"
#include "io/stl_reader.h"

namespace planecut {
namespace {

using Clock = std::chrono::steady_clock;

double cpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

struct Times {
  std::vector<double> wall, cpu;
  void add(double w, double c) {
    wall.push_back(w);
    cpu.push_back(c);
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

std::string spread(const std::vector<double>& v) {
  char s[96];
  std::snprintf(s, sizeof s, "%.0f (%.0f–%.0f)", median(v), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
  return s;
}

// Ours: the reader's two passes; returns the vertex and triangle counts.
template <class Reader>
void loadOurs(const std::string& path, long& nv, long& nt) {
  Reader r(path, Vec3(0, 0, 0), Vec3(1, 1, 1));
  std::vector<float> v;
  std::vector<VertexCell> c;
  std::vector<std::uint8_t> cp, tp, qp;
  std::vector<std::int32_t> t, q;
  r.getGeometry(v, c, cp, t, tp, q, qp);
  nv = r.failed() ? -1 : static_cast<long>(v.size() / 3);
  nt = static_cast<long>(t.size() / 3);
}

void loadAssimp(const std::string& path, long& nv, long& nt) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices);
  nv = nt = 0;
  if (!scene) {
    nv = -1;
    return;
  }
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    nv += scene->mMeshes[i]->mNumVertices;
    nt += scene->mMeshes[i]->mNumFaces;
  }
}

struct Format {
  const char* name;
  const char* ext;
  bool (*write)(const BenchMesh&, const std::string&);
  void (*ours)(const std::string&, long&, long&);
};

int run(int argc, char** argv) {
  std::vector<int> levels = {2, 3};
  int reps = 5;
  std::string dir = std::filesystem::temp_directory_path().string();
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--levels" && i + 1 < argc) {
      levels.clear();
      for (const char* p = argv[++i]; *p;) {
        levels.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p) ++p;
      }
    } else if (a == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: format_load_bench [--levels 2,3] [--reps N] [--dir DIR] [--keep]\n");
      return 2;
    }
  }
  // Every large allocation is a fresh mapping, so each repetition pays the page faults of a
  // first load, as the program does.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const Format formats[] = {
      {"binary STL", "stl", writeBinaryStl, loadOurs<StlReader>},
      {"ASCII STL", "stl", writeAsciiStl, loadOurs<StlReader>},
      {"OBJ", "obj", writeObj, loadOurs<ObjReader>},
  };
  std::printf("| format | triangles | file MB | planecut ms wall | Assimp ms wall | planecut ms CPU "
              "| Assimp ms CPU | Assimp / planecut (CPU) |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (int level : levels) {
    const BenchMesh mesh = makeBenchSurface(level);
    for (const Format& f : formats) {
      const std::string path = dir + "/planecut_format_bench_" + std::to_string(getpid()) + "_" +
                               std::to_string(level) + "_" + (f.write == writeAsciiStl ? "ascii" : "bin") +
                               "." + f.ext;
      if (!f.write(mesh, path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
      const double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
      Times ours, theirs;
      long ov = 0, ot = 0, av = 0, at = 0;
      // Stdout of the readers goes nowhere while timing.
      std::fflush(stdout);
      const int saved = dup(1);
      for (int r = 0; r < reps; ++r) {
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        auto w0 = Clock::now();
        double c0 = cpuMs();
        f.ours(path, ov, ot);
        ours.add(std::chrono::duration<double, std::milli>(Clock::now() - w0).count(), cpuMs() - c0);
        w0 = Clock::now();
        c0 = cpuMs();
        loadAssimp(path, av, at);
        theirs.add(std::chrono::duration<double, std::milli>(Clock::now() - w0).count(),
                   cpuMs() - c0);
        std::fflush(stdout);
        dup2(saved, 1);
      }
      close(saved);
      if (ov != av || ot != at || ot != mesh.triangleCount())
        std::fprintf(stderr, "%s level %d: counts differ: planecut %ld vertices %ld triangles, Assimp %ld %ld\n",
                     f.name, level, ov, ot, av, at);
      std::printf("| %s | %d | %.0f | %s | %s | %s | %s | %.1f× |\n", f.name, mesh.triangleCount(), mb,
                  spread(ours.wall).c_str(), spread(theirs.wall).c_str(), spread(ours.cpu).c_str(),
                  spread(theirs.cpu).c_str(), median(theirs.cpu) / median(ours.cpu));
      std::fflush(stdout);
      if (!keep) std::filesystem::remove(path);
    }
  }
  return 0;
}

}  // namespace
}  // namespace planecut

int main(int argc, char** argv) { return planecut::run(argc, argv); }
