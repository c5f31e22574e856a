// The recipe of docs/formats.md, followed as a user would: find the mesh's bounding cube, write a
// plane list through a vertex of the mesh, run planecut-batch, and read the contour file back into
// mesh coordinates. The contour must pass through the vertex.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "io/ply_reader.h"
#include "test_support.h"

namespace planecut {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
using P3 = std::array<double, 3>;

const std::string kSamples = PLANECUT_SAMPLES_DIR;

std::string batchPath() {
  if (const char* env = std::getenv("PLANECUT_BATCH")) return env;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "app" / "planecut-batch").string();
}

// Runs planecut-batch in the current directory; returns its exit status, stdout in `out`.
int runBatch(const std::string& args, std::string& out) {
  const std::string cmd = "'" + batchPath() + "' " + args + " >batch.out 2>batch.err";
  const int ws = std::system(cmd.c_str());
  out = readFile("batch.out");
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

// The block of docs/formats.md that follows the marker line, without its fence.
std::string docExample(const std::string& marker) {
  std::istringstream doc(readFile(kSamples + "/../docs/formats.md"));
  std::string line, block;
  bool seen = false, inside = false;
  while (std::getline(doc, line)) {
    if (!seen) {
      seen = line.find(marker) != std::string::npos;
    } else if (!inside) {
      inside = line.rfind("```", 0) == 0;
    } else if (line.rfind("```", 0) == 0) {
      return block;
    } else {
      block += line + "\n";
    }
  }
  return "";
}

struct Cube {
  P3 corner;
  double edge;
};

// The bounding cube of an OFF file as the document tells it: the low corner of the box of all
// vertices and the box's longest side.
Cube offCube(const std::string& path, std::vector<P3>* vertsOut = nullptr) {
  std::ifstream in(path);
  std::string magic;
  long nv = 0, nf = 0, x = 0;
  in >> magic >> nv >> nf >> x;
  P3 lo{}, hi{};
  for (long i = 0; i < nv; ++i) {
    P3 p;
    in >> p[0] >> p[1] >> p[2];
    if (vertsOut) vertsOut->push_back(p);
    for (int k = 0; k < 3; ++k) {
      lo[k] = i == 0 ? p[k] : std::min(lo[k], p[k]);
      hi[k] = i == 0 ? p[k] : std::max(hi[k], p[k]);
    }
  }
  return {lo, std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]})};
}

// The cube of a PLY file, from the box the tool prints ("Low corner: ... High corner ...") and
// the crop fractions: centred on the crop box, edge its longest side.
Cube plyCube(const std::string& out, const P3& cropLo, const P3& cropHi) {
  std::smatch m;
  const std::regex re("Low corner: (\\S+) (\\S+) (\\S+) +High corner (\\S+) (\\S+) (\\S+)");
  if (!std::regex_search(out, m, re)) return {{0, 0, 0}, 0};
  P3 lo, hi, boxLo, boxHi;
  for (int k = 0; k < 3; ++k) {
    boxLo[k] = std::stod(m[1 + k]);
    boxHi[k] = std::stod(m[4 + k]);
    lo[k] = boxLo[k] + (boxHi[k] - boxLo[k]) * cropLo[k];
    hi[k] = boxLo[k] + (boxHi[k] - boxLo[k]) * cropHi[k];
  }
  const double e = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  Cube c{{}, e};
  for (int k = 0; k < 3; ++k) c.corner[k] = (lo[k] + hi[k]) / 2 - e / 2;
  return c;
}

P3 toK1000(const P3& p, const Cube& c) {
  P3 r;
  for (int k = 0; k < 3; ++k) r[k] = c.corner[k] + (p[k] - c.corner[k]) * 1000 / c.edge;
  return r;
}

P3 fromK1000(const P3& p, const Cube& c) {
  P3 r;
  for (int k = 0; k < 3; ++k) r[k] = c.corner[k] + (p[k] - c.corner[k]) * c.edge / 1000;
  return r;
}

// A contour file as the document describes it: three axes, then the points.
struct ContourFile {
  std::vector<P3> axes, points;
  int edges = 0;
};

ContourFile readContour(const std::string& name) {
  const std::string text = readFile(name);
  ContourFile f;
  const std::regex triple("\\{(-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+)\\}");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), triple);
       it != std::sregex_iterator(); ++it) {
    P3 p{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])};
    (f.axes.size() < 3 ? f.axes : f.points).push_back(p);
  }
  const std::regex pair("\\{([0-9]+),([0-9]+)\\}");
  f.edges = static_cast<int>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), pair), std::sregex_iterator()));
  return f;
}

double nearest(const std::vector<P3>& pts, const P3& v) {
  double best = 1e300;
  for (const P3& p : pts) best = std::min(best, std::hypot(p[0] - v[0], p[1] - v[1], p[2] - v[2]));
  return best;
}

std::string fmt(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", x);
  return buf;
}

std::string vec(const P3& p) { return fmt(p[0]) + " " + fmt(p[1]) + " " + fmt(p[2]) + "\n"; }

class FormatsDoc : public test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    ASSERT_TRUE(fs::exists(batchPath())) << batchPath() << " is missing: build planecut-batch";
  }
};

// Vertex 322 of samples/torus.off, the vertex of the document's example (a triangle of the mesh).
const P3 kVertex{-0.907107, -0.907107, 0.282843};

TEST_F(FormatsDoc, TheDocumentsExamplePlaneCutsThroughItsVertex) {
  const std::string plane = docExample("example: plane-through-vertex");
  ASSERT_FALSE(plane.empty()) << "the example block of docs/formats.md is missing";
  writeFile("plane.txt", plane);
  fs::copy_file(kSamples + "/torus.off", "torus.off");
  std::string out;
  ASSERT_EQ(runBatch("torus.off", out), 0) << out;

  std::vector<P3> verts;
  const Cube cube = offCube("torus.off", &verts);
  // The document names the vertex by its line; make sure it is the one it says.
  ASSERT_EQ(verts.size(), 512u);
  EXPECT_EQ(verts[322], kVertex);
  EXPECT_NEAR(cube.edge, 2.8, 1e-12);

  const ContourFile f = readContour("1");
  ASSERT_EQ(f.axes.size(), 3u);
  EXPECT_EQ(f.axes[0], (P3{0.6, 0, 0.8}));  // normal, right, up as written in the list
  EXPECT_EQ(f.axes[2], (P3{-0.8, 0, 0.6}));
  ASSERT_FALSE(f.points.empty());
  // The document counts the contour's points ("one of the N points of the contour").
  const std::string doc = readFile(kSamples + "/../docs/formats.md");
  const std::size_t said = doc.find("one of the ");
  ASSERT_NE(said, std::string::npos);
  EXPECT_EQ(std::to_string(f.points.size()) + " points",
            doc.substr(said + 11, std::to_string(f.points.size()).size() + 7));
  std::vector<P3> mesh;
  for (const P3& p : f.points) mesh.push_back(fromK1000(p, cube));
  EXPECT_LT(nearest(mesh, kVertex), 1e-5);
  // Every point lies on the plane through the vertex, in mesh coordinates.
  for (const P3& p : mesh)
    EXPECT_NEAR(0.6 * (p[0] - kVertex[0]) + 0.8 * (p[2] - kVertex[2]), 0.0, 1e-5);
}

// The recipe for other meshes, normals and the two cube rules (OFF corner, PLY centred on the
// crop box), and type 1 in plain mesh coordinates.
TEST_F(FormatsDoc, APlaneThroughAVertexGivesAContourThroughIt) {
  struct Case {
    const char* mesh;
    const char* crop;  // crop fractions after the mesh, or ""
    P3 cropLo, cropHi;
    P3 normal, right;
    int type;
  };
  const double s = 1 / std::sqrt(14.0);
  const Case cases[] = {
      {"torus.off",
       "",
       {0, 0, 0},
       {1, 1, 1},
       {s, 2 * s, 3 * s},
       {2 / std::sqrt(5.0), -1 / std::sqrt(5.0), 0},
       2},
      {"torus.ply", "", {0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}, 2},
      {"torus.ply", "0 0 0 0.5 0.5 1", {0, 0, 0}, {0.5, 0.5, 1}, {0.6, 0, 0.8}, {0, 1, 0}, 2},
      {"torus.off", "", {0, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mesh) + " " + c.crop + " type " + std::to_string(c.type));
    for (const char* old : {"1", "plane.txt", "plane1.txt", "plane2.txt"}) fs::remove(old);
    fs::remove(c.mesh);
    fs::copy_file(kSamples + "/" + c.mesh, c.mesh);

    // The vertex as the file holds it (the PLY torus stores the same vertices in binary).
    P3 v = kVertex;
    if (std::string(c.mesh).find(".ply") != std::string::npos) {
      PlyReader reader(c.mesh, Vec3(0, 0, 0), Vec3(1, 1, 1));
      std::vector<float> verts;
      std::vector<VertexCell> cells;
      std::vector<std::uint8_t> cellFlags, triFlags, quadFlags;
      std::vector<std::int32_t> tris, quads;
      reader.getGeometry(verts, cells, cellFlags, tris, triFlags, quads, quadFlags);
      ASSERT_GE(verts.size(), 3u * 323);
      v = {verts[3 * 322], verts[3 * 322 + 1], verts[3 * 322 + 2]};
      ASSERT_NEAR(v[0], kVertex[0], 1e-5);
    }

    // The cube: for a PLY file from the box the tool prints (a first run without planes).
    std::string out;
    Cube cube = offCube(c.mesh);
    if (std::string(c.mesh).find(".ply") != std::string::npos) {
      ASSERT_EQ(runBatch(std::string("-n ") + c.mesh + " " + c.crop, out), 0) << out;
      cube = plyCube(out, c.cropLo, c.cropHi);
      ASSERT_GT(cube.edge, 0) << out;
    }

    if (c.type == 1) {
      writeFile("plane.txt", "1 1\n" + vec(v));
    } else {
      const P3& n = c.normal;
      const P3& r = c.right;
      const P3 up{n[1] * r[2] - n[2] * r[1], n[2] * r[0] - n[0] * r[2], n[0] * r[1] - n[1] * r[0]};
      writeFile("plane.txt", "2 1\n" + vec(n) + vec(r) + vec(up) + vec(toK1000(v, cube)));
    }
    ASSERT_EQ(runBatch(std::string(c.mesh) + " " + c.crop, out), 0) << out;
    const ContourFile f = readContour("1");
    ASSERT_GT(f.edges, 0) << readFile("1");
    std::vector<P3> mesh;
    for (const P3& p : f.points) mesh.push_back(fromK1000(p, cube));
    EXPECT_LT(nearest(mesh, v), 1e-5);
  }
}

}  // namespace
}  // namespace planecut
