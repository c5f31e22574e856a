// CT values per level-4 cell of a volume mesh: sampling, the ".hu" and ".den" files, and the
// per-cell colours of the current level.

#include "tools/ct_cells.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "base/vec3.h"
#include "io/atomic_file.h"
#include "io/mapped_file.h"
#include "subdiv/cell_tables.h"
#include "subdiv/refinement.h"
#include "tools/analyze_reader.h"

namespace planecut {

namespace {

using std::size_t;

// The level the CT data sets are kept at, whatever level is shown.
constexpr int kCtLevel = 4;
// The HU window of the colours: air below, dense bone above.
constexpr float kHuLow = -900.0f;
constexpr float kHuHigh = 1024.0f;
// Scales both ways: windowed divides by it and writeCtColors multiplies by it, so the two must go
// on using the same bounds.
constexpr float kHuRange = kHuHigh - kHuLow;  // 1924

using CellSet = CtCellSet;

// For base "scan", suffix ".hu" and level 4 this gives "scan_4.hu".
std::string cellFileName(const char* base, const char* suffix, int level) {
  return std::string(base) + "_" + std::to_string(level) + suffix;
}

// A cell without weight, such as one that sampling skipped, counts as -900 instead of dividing by
// zero. Negative weights need no special case, as the sign cancels: sum -200 over weight -2 gives
// 100.
float meanOf(float sum, float weight) { return weight == 0.0f ? kHuLow : sum / weight; }

// Clamping before scaling keeps the result in 0..1: a mean of 62 gives 962 / 1924 = 0.5, and 3000
// gives 1.
float windowed(float mean) { return (std::clamp(mean, kHuLow, kHuHigh) - kHuLow) / kHuRange; }

// Sums and weights of one set aggregated down to `level`, the level-4 arrays when level is 4.
bool aggregateSet(const CellSet& set, int level, CellSet& out) {
  // Works on a copy, so the caller's level-4 set stays as it is and can be aggregated again for
  // another level.
  out = set;
  // One pass per level: level 2 takes two passes. A level above 4 takes none and leaves the
  // level-4 arrays, which the caller has to check against its own cell counts.
  for (int i = kCtLevel; i > level; --i) {
    CellSet parent;
    // Sums and weights are added up separately and divided only later, in meanOf. That makes a
    // parent's mean weighted by volume; averaging the child means would give a small child as much
    // say as a large one.
    if (!aggregateCells(out.tetSums, out.octSums, parent.tetSums, parent.octSums) ||
        !aggregateCells(out.tetWeights, out.octWeights, parent.tetWeights, parent.octWeights))
      return false;
    out = std::move(parent);
  }
  return true;
}

// Reads the lines of a ".hu" file: the sum and weight of every level-4 tetrahedron, then of
// every octahedron. Prints what went wrong and returns false for a missing or short file.
bool readCellFile(const std::string& name, int tets, int octs, CellSet& set, double& totalSum,
                  double& totalWeight) {
  std::string why;
  std::FILE* f = openRegularFileStream(name, why);
  if (!f) {
    std::printf("Unable to open file %s. (%s)\n", name.c_str(), why.c_str());
    return false;
  }
  std::printf("Reading file %s...", name.c_str());
  set.tetSums.resize(static_cast<size_t>(tets));
  set.tetWeights.resize(static_cast<size_t>(tets));
  set.octSums.resize(static_cast<size_t>(octs));
  set.octWeights.resize(static_cast<size_t>(octs));
  totalSum = totalWeight = 0.0;
  const int lines = tets + octs;
  for (int i = 0; i < lines; ++i) {
    float* sum = i < tets ? &set.tetSums[static_cast<size_t>(i)]
                          : &set.octSums[static_cast<size_t>(i - tets)];
    float* weight = i < tets ? &set.tetWeights[static_cast<size_t>(i)]
                             : &set.octWeights[static_cast<size_t>(i - tets)];
    // Text that is not a number stops the reading just as the end of the file does. The set is
    // then partly filled, so the caller must not use it after false.
    if (std::fscanf(f, "%f %f", sum, weight) != 2) {
      std::fclose(f);
      std::printf("failed: %s ends after %d of %d lines; nothing loaded.\n", name.c_str(), i,
                  lines);
      return false;
    }
    // Added up in double, since a float total over many cells would lose the small contributions.
    totalSum += *sum;
    totalWeight += *weight;
  }
  std::fclose(f);
  std::printf("Done.\n");
  std::printf("Voxels: %f HU: %f Density: %f\n", totalWeight, totalSum,
              totalWeight != 0.0 ? totalSum / totalWeight : 0.0);
  return true;
}

// The level-4 counts of the control mesh, or false with a message when they overflow.
bool ctCounts(const VolumeMesh& control, int& tets, int& octs) {
  // On failure tets and octs keep the values they had.
  if (refinedCellCounts(control.nTets, control.nOcts, kCtLevel, tets, octs)) return true;
  std::printf("This mesh has too many cells for CT data at level %d.\n", kCtLevel);
  return false;
}

}  // namespace

// With corners (0,0,0), (1,0,0), (0,1,0), (0,0,1): c - d is (0,1,-1), the cross product is
// (0,0,1), and the result is -1/6. Swapping two corners flips the sign, so corner order matters to
// callers that add up several pieces.
float tetVolume(const float* p0, const float* p1, const float* p2, const float* p3) {
  const Vec3 a(p0[0], p0[1], p0[2]), b(p1[0], p1[1], p1[2]), c(p2[0], p2[1], p2[2]),
      d(p3[0], p3[1], p3[2]);
  return dot(c - d, cross(b - a, c - b)) / 6.0f;
}

// One tetrahedron grows to 4 and 1, then 24 and 10, 176 and 84, and at level 4 to 1376 tetrahedra
// and 680 octahedra.
bool refinedCellCounts(int tets, int octs, int levels, int& outTets, int& outOcts) {
  std::int64_t t = tets, o = octs;
  for (int i = 0; i < levels; ++i) {
    // Both new counts come from the old pair, so neither t nor o may be overwritten before both
    // are computed.
    const std::int64_t nt = 4 * t + 8 * o, no = t + 6 * o;
    t = nt;
    o = no;
    // Tested at every level, not just at the end: each count is back within int range before the
    // next multiplication, so the 64-bit arithmetic cannot overflow.
    if (t > INT_MAX || o > INT_MAX) return false;
  }
  outTets = static_cast<int>(t);
  outOcts = static_cast<int>(o);
  return true;
}

bool aggregateCells(const std::vector<float>& childTets, const std::vector<float>& childOcts,
                    std::vector<float>& parentTets, std::vector<float>& parentOcts) {
  const auto t = static_cast<std::int64_t>(childTets.size());
  const auto o = static_cast<std::int64_t>(childOcts.size());
  // Solves t = 4T + 8O, o = T + 6O for the parents: 24 and 10 give T = 32 / 8 = 4 and O = 16 / 16
  // = 1. Integer division drops remainders, so the counts are multiplied out again below: 5 and 1
  // give T = 1, O = 0, which would need 4 child tetrahedra, and are refused.
  const std::int64_t T = (3 * t - 4 * o) / 8, O = (4 * o - t) / 16;
  if (T < 0 || O < 0 || 4 * T + 8 * O != t || T + 6 * O != o) return false;
  // The outputs are cleared before the children are read, so they must not be the same vectors as
  // the inputs.
  parentTets.assign(static_cast<size_t>(T), 0.0f);
  parentOcts.assign(static_cast<size_t>(O), 0.0f);
  // Both loops share these cursors. With 4 parent tetrahedra and 1 parent octahedron, the first
  // loop ends at k = 16, j = 4, and the octahedron takes child tetrahedra 16..23 and child
  // octahedra 4..9.
  size_t k = 0, j = 0;
  for (float& p : parentTets) {
    p = childTets[k] + childTets[k + 1] + childTets[k + 2] + childTets[k + 3] + childOcts[j];
    k += 4;
    j += 1;
  }
  for (float& p : parentOcts) {
    float s = 0.0f;
    for (int c = 0; c < 8; ++c) s += childTets[k++];
    for (int c = 0; c < 6; ++c) s += childOcts[j++];
    p = s;
  }
  return true;
}

bool sampleCtVolume(const char* path, const VolumeMesh& control, int currentTet,
                    const DisplayCube& cube, CtCellSet& out, int& outTets, int& outOcts,
                    float& total) {
  AnalyzeReader reader(path);
  if (reader.failed()) return false;
  std::unique_ptr<VoxelVolume> volume = reader.readVolume();
  if (!volume) return false;
  const int nx = volume->nx(), ny = volume->ny(), nz = volume->nz();
  const float spacing[3] = {volume->sx(), volume->sy(), volume->sz()};

  // These totals over the raw voxels are only printed, for comparison with the totals over the
  // cells further down.
  double voxelSum = 0.0, voxelCount = 0.0;
  for (double v : volume->data())
    if (v > kHuLow) {
      voxelSum += v;
      voxelCount += 1.0;
    }
  std::printf("Total sum: %f, voxels: %f\n", voxelSum, voxelCount);
  std::printf("dimensions: %d %d %d\n", nx, ny, nz);
  std::printf("spacing: %f %f %f\n", spacing[0], spacing[1], spacing[2]);
  // The corners are divided by the spacing below. Written as a negated comparison so that NaN is
  // refused too.
  for (float s : spacing) {
    if (!(s > 0.0f) || !std::isfinite(s)) {
      std::printf("The voxel spacing of %s is not positive; nothing sampled.\n", path);
      return false;
    }
  }

  // Checked before refining, so a mesh whose counts would overflow is turned down before any
  // memory is spent on it.
  int tetCount = 0, octCount = 0;
  if (!ctCounts(control, tetCount, octCount)) return false;
  VolumeMesh work;
  try {
    work = control;
    // One flag per control cell, handed on from level to level by refineLevel. A currentTet
    // outside the mesh, such as -1, leaves them all zero.
    std::vector<std::int32_t> tetFlagsWork(static_cast<size_t>(work.nTets), 0);
    std::vector<std::int32_t> octFlagsWork(static_cast<size_t>(work.nOcts), 0);
    if (currentTet >= 0 && currentTet < work.nTets)
      tetFlagsWork[static_cast<size_t>(currentTet)] = 1;
    for (int l = 0; l < kCtLevel; ++l) refineLevel(work, tetFlagsWork, octFlagsWork, 3);
  } catch (const std::bad_alloc&) {
    std::printf("Not enough memory to refine the mesh to level %d.\n", kCtLevel);
    return false;
  }

  // Corners in voxel coordinates: undo the display normalisation, divide by the voxel size.
  std::vector<float>& q = work.orivertl;
  // Coordinates are interleaved x, y, z, so i % 3 picks the axis. With extent 300, corner 10 and
  // spacing 2, a display coordinate of 0 becomes 1.5 / 0.01 + 10 = 160, then voxel coordinate 80.
  // As q refers to work.orivertl, the mesh itself is now in voxel units, and the cell volumes
  // below count voxels.
  if (cube.floatWorks()) {
    const float k = 3.0f / numbers::narrow(cube.extent);
    for (size_t i = 0; i < q.size(); ++i)
      q[i] = ((q[i] + 1.5f) / k + numbers::narrow(cube.corner[i % 3])) / spacing[i % 3];
  } else {
    for (size_t i = 0; i < q.size(); ++i)
      q[i] =
          numbers::narrow(((q[i] + 1.5) * cube.extent / 3.0 + cube.corner[i % 3]) / spacing[i % 3]);
  }

  // resize fills with zeros, which is what a cell skipped below keeps as its sum and weight.
  CellSet set;
  set.tetSums.resize(static_cast<size_t>(work.nTets));
  set.tetWeights.resize(static_cast<size_t>(work.nTets));
  set.octSums.resize(static_cast<size_t>(work.nOcts));
  set.octWeights.resize(static_cast<size_t>(work.nOcts));
  float totalSum = 0.0f, totalWeight = 0.0f;
  int outside = 0;
  // The voxel holding the centre: truncation toward zero, as voxel (0, 0, 0) covers [0, 1)^3.
  // A centre outside the grid has no voxel and takes the lowest value of the scan.
  auto voxelAt = [&](const float c[3]) {
    // This test has to come before the casts: a cast alone would turn -0.5 into index 0 and pick a
    // voxel the centre is not in.
    if (!volume->contains(c[0], c[1], c[2])) {
      ++outside;
      return volume->lowest();
    }
    return volume->value(static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]));
  };
  auto corner = [&q](std::int32_t v) { return &q[3 * static_cast<size_t>(v)]; };

  for (size_t t = 0; t < static_cast<size_t>(work.nTets); ++t) {
    const std::int32_t* v = &work.tetl[4 * t];
    float c[3] = {0, 0, 0};
    for (int j = 0; j < 4; ++j)
      for (int a = 0; a < 3; ++a) c[a] += corner(v[j])[a] / 4.0f;
    const auto s = static_cast<float>(voxelAt(c));
    // A cell below the window keeps weight 0, so it does not pull down the mean of its parent; if
    // all children are skipped, meanOf gives the parent -900.
    if (s < kHuLow) continue;
    const float w = tetVolume(corner(v[0]), corner(v[1]), corner(v[2]), corner(v[3]));
    set.tetSums[t] = s * w;
    set.tetWeights[t] = w;
    totalSum += s * w;
    totalWeight += w;
  }
  for (size_t o = 0; o < static_cast<size_t>(work.nOcts); ++o) {
    const std::int32_t* v = &work.octl[6 * o];
    float c[3] = {0, 0, 0};
    for (int j = 0; j < 6; ++j)
      for (int a = 0; a < 3; ++a) c[a] += corner(v[j])[a] / 6.0f;
    const auto s = static_cast<float>(voxelAt(c));
    if (s < kHuLow) continue;
    // The octahedron's volume is put together from one tetrahedron per entry of octFaceTable, each
    // with the centre c as its last corner. The faces must be wound alike, or their signed volumes
    // would cancel.
    float w = 0.0f;
    for (const auto& face : octFaceTable)
      w += tetVolume(corner(v[face[0]]), corner(v[face[1]]), corner(v[face[2]]), c);
    set.octSums[o] = s * w;
    set.octWeights[o] = w;
    totalSum += s * w;
    totalWeight += w;
  }
  std::printf("Total voxels: %f HU: %f Density: %f\n", totalWeight, totalSum,
              totalWeight != 0.0f ? totalSum / totalWeight : 0.0f);
  if (outside > 0)
    std::printf("%d cells lie outside the CT volume and take its lowest value.\n", outside);

  // The outputs are set only here, so every earlier return leaves the caller's previous set,
  // counts and total in place.
  out = std::move(set);
  outTets = tetCount;
  outOcts = octCount;
  total = totalSum;
  return true;
}

bool readCtCells(const char* base, const VolumeMesh& control, CtCellSet& out, int& tets,
                 int& octs) {
  // The counts are stored before the file is read, so they change even when reading then fails;
  // out is replaced only on success.
  if (!ctCounts(control, tets, octs)) return false;
  CellSet set;
  double sum = 0.0, weight = 0.0;
  if (!readCellFile(cellFileName(base, ".hu", kCtLevel), tets, octs, set, sum, weight))
    return false;
  out = std::move(set);
  return true;
}

void writeCtSums(const char* base, const std::vector<float>& tetSums,
                 const std::vector<float>& tetWeights, const std::vector<float>& octSums,
                 const std::vector<float>& octWeights) {
  const std::string name = cellFileName(base, ".hu", kCtLevel);
  std::printf("Writing to %s.\n", name.c_str());
  AtomicFile out(name);
  if (out.open()) {
    std::FILE* const f = out.stream();
    // The tetrahedra come first because readCellFile tells the two kinds apart by line number
    // alone. Each weight array must be as long as its sums.
    for (size_t i = 0; i < tetSums.size(); ++i)
      std::fprintf(f, "%f\t%f\n", tetSums[i], tetWeights[i]);
    for (size_t i = 0; i < octSums.size(); ++i)
      std::fprintf(f, "%f\t%f\n", octSums[i], octWeights[i]);
    if (!out.commit())
      std::printf("Error writing file %s. (%s)\n", name.c_str(), out.error().c_str());
  } else {
    std::printf("Can't open file %s to write. (%s)\n", name.c_str(), out.error().c_str());
  }
}

void writeCtColors(const char* base, int level, const std::vector<float>& tetColors,
                   const std::vector<float>& octColors) {
  const std::string name = cellFileName(base, ".den", level);
  std::printf("Writing to %s.\n", name.c_str());
  AtomicFile out(name);
  if (out.open()) {
    std::FILE* const f = out.stream();
    // Undoes windowed: 0.5 becomes 0.5 * 1924 - 900 = 62. Means that were clamped come back as
    // -900 or 1024, not as their original value.
    for (float c : tetColors) std::fprintf(f, "%f\n", c * kHuRange + kHuLow);
    for (float c : octColors) std::fprintf(f, "%f\n", c * kHuRange + kHuLow);
    if (!out.commit())
      std::printf("Error writing file %s. (%s)\n", name.c_str(), out.error().c_str());
  } else {
    std::printf("Can't open file %s to write. (%s)\n", name.c_str(), out.error().c_str());
  }
}

bool ctCellColors(int cellValueMode, const CtCellSet& setA, const CtCellSet& setB, int ctTetCount,
                  int ctOctCount, int subdivLevel, int cellTetCount, int cellOctCount,
                  std::vector<float>& tetColors, std::vector<float>& octColors) {
  const bool useA = cellValueMode == 0 || cellValueMode == 2;
  const bool useB = cellValueMode == 1 || cellValueMode == 2;
  CellSet a, b;
  // Compares all four arrays with the level-4 counts, so a set that was never loaded is refused
  // unless the counts are zero.
  auto fits = [&](const CellSet& s) {
    return s.tetSums.size() == static_cast<size_t>(ctTetCount) &&
           s.tetWeights.size() == s.tetSums.size() &&
           s.octSums.size() == static_cast<size_t>(ctOctCount) &&
           s.octWeights.size() == s.octSums.size();
  };
  // The aggregated cells must be the cells the driver has just made, or the colours would be
  // drawn at the wrong centroids.
  auto matches = [&](const CellSet& s) {
    // The sums suffice here: fits has shown the weights to be equally long, and aggregation keeps
    // them so.
    return s.tetSums.size() == static_cast<size_t>(cellTetCount) &&
           s.octSums.size() == static_cast<size_t>(cellOctCount);
  };
  // The order within each test matters: sizes are checked first, then aggregateSet fills a or b,
  // and only then can the result be compared with the current level.
  if ((useA && (!fits(setA) || !aggregateSet(setA, subdivLevel, a) || !matches(a))) ||
      (useB && (!fits(setB) || !aggregateSet(setB, subdivLevel, b) || !matches(b)))) {
    std::printf("The CT cell data do not fit the cells of this mesh; no cell colours.\n");
    return false;
  }
  // Only supplies the number of cells. In mode 2 either set would do, as both have passed matches.
  const CellSet& shown = useA ? a : b;
  auto colour = [&](const std::vector<float>& sumsA, const std::vector<float>& weightsA,
                    const std::vector<float>& sumsB, const std::vector<float>& weightsB,
                    const std::vector<float>& sums, std::vector<float>& out) {
    out.resize(sums.size());
    for (size_t i = 0; i < out.size(); ++i) {
      // The difference is taken between unclamped means: 1000 and 38 give 962 / 1924 = 0.5, while
      // 3000 and 0 give more than 1.
      if (cellValueMode == 2)
        out[i] =
            std::fabs(meanOf(sumsA[i], weightsA[i]) - meanOf(sumsB[i], weightsB[i])) / kHuRange;
      else if (cellValueMode == 0)
        out[i] = windowed(meanOf(sumsA[i], weightsA[i]));
      else
        out[i] = windowed(meanOf(sumsB[i], weightsB[i]));
    }
  };
  colour(a.tetSums, a.tetWeights, b.tetSums, b.tetWeights, shown.tetSums, tetColors);
  colour(a.octSums, a.octWeights, b.octSums, b.octWeights, shown.octSums, octColors);
  return true;
}

}  // namespace planecut
