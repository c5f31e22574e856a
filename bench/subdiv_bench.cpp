// Volumetric subdivision: one refineLevel call and the whole driver (Model::subdivide) at levels
// 2, 3 and 4, on the bracket sample and on a generated block of about 10 000 tetrahedra; and the
// edge numbering of one level through EdgeHash against a table that hashes only the low byte of
// each index.
//
// Counters: peak_MiB is the largest amount of heap memory held at once during an iteration, over
// what was held when it started (operator new is counted below, so std::vector storage is seen
// exactly); cells and verts are the sizes of the result.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "io/sub_reader.h"
#include "model/model.h"
#include "slice/edge_hash.h"
#include "subdiv/cell_tables.h"
#include "subdiv/refinement.h"

namespace {

std::atomic<std::size_t> gHeldBytes{0};
std::atomic<std::size_t> gPeakBytes{0};

void* countedAlloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t held = gHeldBytes += malloc_usable_size(p);
  std::size_t peak = gPeakBytes.load();
  while (held > peak && !gPeakBytes.compare_exchange_weak(peak, held)) {
  }
  return p;
}

void countedFree(void* p) {
  if (!p) return;
  gHeldBytes -= malloc_usable_size(p);
  std::free(p);
}

// Measures the heap peak of a stretch of code, above what was held when it started.
class PeakScope {
 public:
  PeakScope() : base_(gHeldBytes.load()) { gPeakBytes = base_; }
  double mib() const { return double(gPeakBytes.load() - base_) / (1024.0 * 1024.0); }

 private:
  std::size_t base_;
};

}  // namespace

void* operator new(std::size_t n) { return countedAlloc(n); }
void* operator new[](std::size_t n) { return countedAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return countedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return countedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }

namespace planecut {
namespace {

// A block of n x n x n cubes, each cut into six tetrahedra around its main diagonal; the boundary
// faces are crease faces, the block's twelve edges crease edges and its corners crease vertices.
VolumeMesh makeBlock(int n) {
  VolumeMesh m;
  const int s = n + 1;
  auto id = [s](int x, int y, int z) { return (z * s + y) * s + x; };
  for (int z = 0; z < s; ++z)
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x)
        m.orivertl.insert(m.orivertl.end(), {float(x), float(y), float(z)});

  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        for (const auto& p : perms) {
          int c[3] = {x, y, z};
          std::int32_t t[4];
          t[0] = id(c[0], c[1], c[2]);
          for (int k = 0; k < 3; ++k) {
            ++c[p[k]];
            t[k + 1] = id(c[0], c[1], c[2]);
          }
          // Odd permutations walk the diagonal the other way round.
          const bool odd =
              (p[0] == 0 && p[1] == 2) || (p[0] == 1 && p[1] == 0) || (p[0] == 2 && p[1] == 1);
          if (odd) std::swap(t[2], t[3]);
          m.tetl.insert(m.tetl.end(), t, t + 4);
        }

  // Boundary faces: used by one tetrahedron; wound outwards (the face table points inwards).
  std::map<std::vector<std::int32_t>, int> uses;
  auto key = [](std::int32_t a, std::int32_t b, std::int32_t c) {
    std::vector<std::int32_t> k = {a, b, c};
    std::sort(k.begin(), k.end());
    return k;
  };
  const std::size_t nTets = m.tetl.size() / 4;
  for (std::size_t t = 0; t < nTets; ++t)
    for (const auto& f : tetFaceTable)
      ++uses[key(m.tetl[4 * t + f[0]], m.tetl[4 * t + f[1]], m.tetl[4 * t + f[2]])];
  for (std::size_t t = 0; t < nTets; ++t)
    for (const auto& f : tetFaceTable) {
      const std::int32_t a = m.tetl[4 * t + f[0]], b = m.tetl[4 * t + f[1]],
                         c = m.tetl[4 * t + f[2]];
      if (uses[key(a, b, c)] == 1) m.crtril.insert(m.crtril.end(), {a, c, b});
    }

  for (int i = 0; i < n; ++i) {
    const int e[12][6] = {{i, 0, 0, i + 1, 0, 0}, {i, n, 0, i + 1, n, 0}, {i, 0, n, i + 1, 0, n},
                          {i, n, n, i + 1, n, n}, {0, i, 0, 0, i + 1, 0}, {n, i, 0, n, i + 1, 0},
                          {0, i, n, 0, i + 1, n}, {n, i, n, n, i + 1, n}, {0, 0, i, 0, 0, i + 1},
                          {n, 0, i, n, 0, i + 1}, {0, n, i, 0, n, i + 1}, {n, n, i, n, n, i + 1}};
    for (const auto& q : e)
      m.credgel.insert(m.credgel.end(), {id(q[0], q[1], q[2]), id(q[3], q[4], q[5])});
  }
  for (int c = 0; c < 8; ++c) m.crvertl.push_back(id(c & 1 ? n : 0, c & 2 ? n : 0, c & 4 ? n : 0));

  m.nOriVerts = int(m.orivertl.size() / 3);
  m.nCrVerts = int(m.crvertl.size());
  m.nCrEdges = int(m.credgel.size() / 2);
  m.nCrTris = int(m.crtril.size() / 3);
  m.nTets = int(m.tetl.size() / 4);
  m.nOcts = 0;
  return m;
}

// The control meshes: 0 the bracket sample, 1 the generated block (12^3 cubes, 10 368 cells).
const VolumeMesh* controlMesh(int which) {
  static VolumeMesh bracket, block;
  static bool bracketRead = false, blockMade = false;
  if (which == 0) {
    if (!bracketRead) {
      SubReader reader(PLANECUT_SAMPLES_DIR "/bracket.sub");
      if (reader.failed()) return nullptr;
      reader.readVolumeMesh(bracket);
      bracketRead = true;
    }
    return &bracket;
  }
  if (!blockMade) {
    block = makeBlock(12);
    blockMade = true;
  }
  return &block;
}

const char* meshName(int which) { return which == 0 ? "bracket" : "block10k"; }

VolumeMesh refined(const VolumeMesh& m, int levels) {
  VolumeMesh out = m;
  std::vector<std::int32_t> tf(std::size_t(out.nTets), 0), of(std::size_t(out.nOcts), 0);
  for (int l = 0; l < levels; ++l) refineLevel(out, tf, of, 3);
  return out;
}

// One refineLevel call that produces level `level` from level `level` - 1.
void BM_RefineLevel(benchmark::State& state) {
  const int which = int(state.range(0)), level = int(state.range(1));
  const VolumeMesh* control = controlMesh(which);
  if (!control) {
    state.SkipWithError("sample not readable");
    return;
  }
  state.SetLabel(meshName(which));
  const VolumeMesh input = refined(*control, level - 1);
  double peak = 0;
  VolumeMesh m;
  for (auto _ : state) {
    state.PauseTiming();
    m = input;
    std::vector<std::int32_t> tf(std::size_t(m.nTets), 0), of(std::size_t(m.nOcts), 0);
    state.ResumeTiming();
    PeakScope scope;
    refineLevel(m, tf, of, 3);
    peak = std::max(peak, scope.mib());
    benchmark::DoNotOptimize(m.orivertl.data());
  }
  state.counters["peak_MiB"] = peak;
  state.counters["cells"] = double(m.nTets) + m.nOcts;
  state.counters["verts"] = m.nOriVerts;
}

// The whole driver at a level: refinement, centroids, flags, display faces, re-attach, re-slice.
void BM_Subdivide(benchmark::State& state) {
  const int which = int(state.range(0)), level = int(state.range(1));
  const VolumeMesh* control = controlMesh(which);
  if (!control) {
    state.SkipWithError("sample not readable");
    return;
  }
  state.SetLabel(meshName(which));
  Model model(*control);
  model.subdivLevel = level;
  double peak = 0;
  for (auto _ : state) {
    PeakScope scope;
    model.subdivide();
    peak = std::max(peak, scope.mib());
  }
  state.counters["peak_MiB"] = peak;
  state.counters["cells"] = double(model.cellTetCount) + model.cellOctCount;
  state.counters["display_tris"] = model.nTris;
}

// The edge pairs that one level numbers, in its order.
std::vector<std::int32_t> levelPairs(const VolumeMesh& m) {
  std::vector<std::int32_t> pairs;
  for (std::size_t t = 0; t < std::size_t(m.nTets); ++t)
    for (const auto& e : tetmap)
      pairs.insert(pairs.end(), {m.tetl[4 * t + e[0]], m.tetl[4 * t + e[1]]});
  for (std::size_t o = 0; o < std::size_t(m.nOcts); ++o)
    for (const auto& e : octmap)
      pairs.insert(pairs.end(), {m.octl[6 * o + e[0]], m.octl[6 * o + e[1]]});
  return pairs;
}

// A fixed table of 65536 chains whose bucket is the low byte of each index, one node allocated
// per key: the first-cut edge table that EdgeHash replaced, kept here to show the difference.
class LowByteTable {
 public:
  LowByteTable() : heads_(65536, nullptr) {}
  ~LowByteTable() {
    for (Node* h : heads_)
      while (h) {
        Node* next = h->next;
        delete h;
        h = next;
      }
  }
  std::int32_t findOrAdd(std::int32_t a, std::int32_t b, std::int32_t value) {
    if (a > b) std::swap(a, b);
    Node*& head = heads_[std::size_t((std::uint32_t(a) & 0xFF) << 8 | (std::uint32_t(b) & 0xFF))];
    for (Node* n = head; n; n = n->next)
      if (n->lo == a && n->hi == b) return n->index;
    head = new Node{a, b, value, head};
    return value;
  }

 private:
  struct Node {
    std::int32_t lo, hi, index;
    Node* next;
  };
  std::vector<Node*> heads_;
};

template <class Table>
void BM_EdgeNumbering(benchmark::State& state) {
  const int which = int(state.range(0)), level = int(state.range(1));
  const VolumeMesh* control = controlMesh(which);
  if (!control) {
    state.SkipWithError("sample not readable");
    return;
  }
  state.SetLabel(meshName(which));
  const VolumeMesh input = refined(*control, level - 1);
  const std::vector<std::int32_t> pairs = levelPairs(input);
  std::int32_t next = 0;
  for (auto _ : state) {
    Table table;
    next = input.nOriVerts;
    for (std::size_t i = 0; i < pairs.size(); i += 2)
      if (table.findOrAdd(pairs[i], pairs[i + 1], next) == next) ++next;
    benchmark::DoNotOptimize(next);
  }
  state.counters["calls"] = double(pairs.size() / 2);
  state.counters["edges"] = double(next - input.nOriVerts);
  state.counters["time_per_call"] =
      benchmark::Counter(double(pairs.size() / 2), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void levels(benchmark::internal::Benchmark* b) {
  for (int which : {0, 1})
    for (int level : {2, 3, 4}) b->Args({which, level});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RefineLevel)->Apply(levels);
BENCHMARK(BM_Subdivide)->Apply(levels);
BENCHMARK_TEMPLATE(BM_EdgeNumbering, EdgeHash)
    ->Args({0, 3})
    ->Args({1, 3})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// At level 4 of the block the low-byte table needs minutes; level 3 already shows the trend.
BENCHMARK_TEMPLATE(BM_EdgeNumbering, LowByteTable)
    ->Args({0, 3})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace planecut

BENCHMARK_MAIN();
