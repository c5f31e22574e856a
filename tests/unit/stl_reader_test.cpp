/*
 * Builds STL meshes as byte strings in memory, passes them through the reader, and compares the
 * vertices, triangles, counts and printed text with values worked out independently. The mesh
 * helpers supply corner positions, which the test rows either pack as binary STL or spell out as
 * ASCII text, and one shared helper runs the reader and collects what it delivers and prints.
 * Broken input must end in one located message and an empty mesh. Other tests compare the number
 * parser with strtof, check cropping, and load temporary files through the model to follow a
 * welded mesh as far as its plane contour.
 */
#include "io/stl_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "model/model.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

// Box limits are fractions of the mesh's extent on each axis, not coordinates: 0 to 1 spans the
// whole mesh, and 0.5 on an axis running from -1 to 1 puts the limit at 0.
const Vec3 kAll0(0, 0, 0);
const Vec3 kAll1(1, 1, 1);

// The counts and the edge start at -1, a value no test expects, so a result that was never filled
// in cannot pass for the zeros that a failed read must give.
struct Result {
  bool failed = true;
  bool binary = false;
  int nVerts = -1;
  int nTris = -1;
  std::vector<float> verts;
  std::vector<std::int32_t> tris;
  float corner[3] = {0, 0, 0};
  float edge = -1;
  std::string out;
};

// Runs one read from start to end with stdout captured. The geometry is fetched after a failed
// read too, because the tests for bad files check that it comes back empty. The inner block
// destroys the reader before the capture ends, so whatever it prints during its lifetime lands in
// out.
Result readStl(const std::string& bytes, const Vec3& lo = kAll0, const Vec3& hi = kAll1) {
  Result r;
  testing::internal::CaptureStdout();
  {
    StlReader reader("mesh.stl", bytes, lo, hi);
    r.failed = reader.failed();
    r.binary = reader.isBinary();
    r.nVerts = reader.vertexCount();
    r.nTris = reader.triangleCount();
    std::vector<VertexCell> cells;
    std::vector<std::uint8_t> b1, b2, b3;
    std::vector<std::int32_t> quads;
    reader.getGeometry(r.verts, cells, b1, r.tris, b2, quads, b3);
    r.edge = reader.getBoundingCube(r.corner);
    // STL holds nothing but triangles, so the other outputs must stay empty for good and bad files
    // alike.
    EXPECT_TRUE(cells.empty() && b1.empty() && b2.empty() && b3.empty() && quads.empty());
  }
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

using Tri = std::vector<std::vector<float>>;  // three corners

// The cube [-1, 1]^3 as 12 outward triangles of corner positions.
std::vector<Tri> cubeTriangles() {
  // The index of a corner spells its position in bits: bit 0 is x, bit 1 is y and bit 2 is z, with
  // a set bit meaning +1. Corner 5, binary 101, is (1, -1, 1).
  const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                         {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
  // Two triangles per face, in the order z = -1, z = 1, y = -1, y = 1, x = -1, x = 1. Keep this
  // order: the ASCII text in the welding test spells out the first three triangles corner by
  // corner.
  const int t[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                        {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  std::vector<Tri> out;
  for (const auto& tri : t) {
    Tri x;
    for (int i : tri) x.push_back({c[i][0], c[i][1], c[i][2]});
    out.push_back(x);
  }
  return out;
}

// Packs triangles as binary STL: 80 bytes of header, a 4-byte count and 50 bytes per triangle, so
// 12 triangles give 84 + 600 = 684 bytes. A count of 0 or more replaces the true number in the
// file without changing the triangles written, which lets a test make the header disagree with the
// size.
std::string binaryStl(const std::vector<Tri>& tris, const std::string& header,
                      int count = -1) {
  std::string s = header;
  // Pads a short header with spaces and would cut a long one, since the count has to start at byte
  // 80.
  s.resize(80, ' ');
  // Fields are appended one at a time, so no struct padding can creep in between them. The bytes
  // are copied as they lie in memory, which gives the little-endian order of STL on a
  // little-endian machine.
  auto put = [&s](const void* p, std::size_t n) { s.append(static_cast<const char*>(p), n); };
  const std::uint32_t n = count < 0 ? static_cast<std::uint32_t>(tris.size()) : count;
  put(&n, 4);
  for (const Tri& t : tris) {
    const float normal[3] = {0, 0, 7};  // wrong on purpose: the reader ignores it
    put(normal, 12);
    for (const auto& p : t) put(p.data(), 12);
    const std::uint16_t attr = 0;
    put(&attr, 2);
  }
  return s;
}

// What welding must give: positions numbered in order of first appearance (with -0 == +0),
// triangles in file order.
void expectWelded(const Result& r, const std::vector<Tri>& tris) {
  std::vector<float> verts;
  std::vector<std::int32_t> idx;
  std::map<std::vector<float>, int> seen;
  for (const Tri& t : tris)
    for (auto p : t) {
      // The loop variable p is a copy, so the caller's triangles keep their -0. The test x == 0
      // holds for both zeros.
      for (float& x : p) x = x == 0 ? 0.0f : x;
      auto it = seen.find(p);
      if (it == seen.end()) {
        // The size is taken before the insertion, so the first new position gets number 0, the
        // next 1, and so on, matching its place in verts.
        it = seen.emplace(p, static_cast<int>(seen.size())).first;
        verts.insert(verts.end(), p.begin(), p.end());
      }
      idx.push_back(it->second);
    }
  EXPECT_EQ(r.nVerts, static_cast<int>(verts.size() / 3));
  EXPECT_EQ(r.nTris, static_cast<int>(tris.size()));
  EXPECT_EQ(r.verts, verts);
  EXPECT_EQ(r.tris, idx);
}

TEST(StlReader, BinaryAndAsciiFilesAreToldApartAndWelded) {
  const std::vector<Tri> cube = cubeTriangles();
  // Two triangles that touch at the origin, once written as -0.
  const std::vector<Tri> signedZero = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                       {{-0.0f, 0, -0.0f}, {0, 1, 0}, {-1, 0, 0}}};
  // Enough triangles for many blocks of the binary reader: a 60 x 60 grid in scrambled order,
  // and a soup of separate triangles, whose vertices outgrow the table's first size.
  std::vector<Tri> grid, soup;
  // Gives 7200 triangles over 61 x 61 = 3721 distinct corners, so most corners are shared and
  // welding has much to join.
  for (int i = 0; i < 60; ++i)
    for (int j = 0; j < 60; ++j) {
      const float x = static_cast<float>(i), y = static_cast<float>(j);
      grid.push_back({{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}});
      grid.push_back({{x, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}});
    }
  std::uint32_t seed = 7;
  // A shuffle from the back: element i changes places with one from 0 to i. It scatters triangles
  // that share a corner across the file. The fixed seed repeats the same order on each run,
  // unsigned overflow wraps by definition, and the shift drops the low bits, which vary least in
  // this kind of generator.
  for (std::size_t i = grid.size() - 1; i > 0; --i) {
    seed = seed * 1664525u + 1013904223u;
    std::swap(grid[i], grid[(seed >> 8) % (i + 1)]);
  }
  // No two triangles share an x, so nothing welds and 9000 separate vertices remain.
  for (int i = 0; i < 3000; ++i) {
    const float x = static_cast<float>(i);
    soup.push_back({{x, 0, 0}, {x, 1, 0}, {x, 0, 1}});
  }
  // The same three triangles as cube[0] to cube[2]. The nan normal must do no harm because normals
  // are ignored, -1.0e0 and 1e0 must weld with -1 and 1, and the last facet stands on a single
  // line, so line breaks count as plain spacing.
  const std::string cubeAscii =
      "\r\n  solid  cube exported\r\n"
      "facet normal 0 0 -1\r\n outer loop\r\n\tvertex -1 -1 -1\r\n\tvertex -1 1 -1\r\n"
      "\tvertex 1   1  -1\r\n endloop\r\nendfacet\r\n"
      "  FACET NORMAL nan nan nan\r\n  OUTER LOOP\r\n"
      "vertex -1.0e0 -1 -1\r\nvertex 1 1 -1\r\nvertex 1e0 -1 -1\r\n  ENDLOOP\r\n  ENDFACET\r\n"
      "endsolid cube exported\r\n"
      "solid second\n"
      "facet normal 0 0 1 outer loop vertex -1 -1 1 vertex 1 -1 1 vertex 1 1 1 endloop endfacet\n"
      "endsolid\n";
  struct Row {
    const char* name;
    std::string bytes;
    bool binary;
    std::vector<Tri> tris;
  };
  // The first row shows that the word solid at the start does not make a file ASCII. Files without
  // triangles or without a closing endsolid are valid and must not fail.
  const Row rows[] = {
      {"binary whose header begins with solid", binaryStl(cube, "solid cube from a CAD tool"),
       true, cube},
      {"binary, -0 welded to +0", binaryStl(signedZero, "signed zeros"), true, signedZero},
      {"binary without triangles", binaryStl({}, "empty"), true, {}},
      {"binary grid in scrambled order", binaryStl(grid, "grid"), true, grid},
      {"binary soup of separate triangles", binaryStl(soup, "soup"), true, soup},
      {"ASCII with CRLF, odd spacing, capitals, two solids",
       cubeAscii,
       false,
       {cube[0], cube[1], cube[2]}},
      {"ASCII with CR line ends and a named solid",
       "solid part one\rfacet normal 0 0 1\r outer loop\r  vertex 0 0 0\r  vertex 1 0 0\r"
       "  vertex 0 1 0\r endloop\rendfacet\rendsolid part one\r",
       false,
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}},
      {"ASCII without endsolid",
       "solid x\nfacet normal 0 0 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex -0 1 -0\n"
       "endloop\nendfacet\n",
       false,
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result r = readStl(row.bytes);
    // Leaves the whole test, not just this row, as the later checks mean nothing after a failed
    // read.
    ASSERT_FALSE(r.failed) << r.out;
    EXPECT_EQ(r.binary, row.binary);
    expectWelded(r, row.tris);
    const char* kind = row.binary ? "Binary STL: " : "ASCII STL: ";
    // A search with rfind from position 0 can match only at the very start, so this asks that the
    // summary be the first thing printed.
    EXPECT_EQ(r.out.rfind(kind + std::to_string(row.tris.size()) + " triangles, " +
                              std::to_string(r.nVerts) + " vertices after welding\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("Triangles in the box: " + std::to_string(row.tris.size()) + "\n"),
              std::string::npos);
  }
}

TEST(StlReader, BadFilesFailWithOneMessageAndDeliverNothing) {
  const std::vector<Tri> cube = cubeTriangles();
  std::vector<Tri> withNan = cube;
  // Index 4 is the fifth triangle, and messages count from 1, hence "triangle 5" below.
  withNan[4][1][2] = std::nanf("");
  const std::string facet =
      "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
      "endfacet\n";
  struct Row {
    const char* name;
    std::string bytes;
    const char* message;  // after "Error reading mesh.stl, "
  };
  // Sizes follow 84 + 50 per triangle, so a count of 13 asks for 734 bytes. CR, LF and CRLF each
  // end one line in the numbering. The value 1e39 is a well-formed number but exceeds the float
  // range, so it is reported as not finite. The UTF-16 row passes its length of 14 because the
  // zero bytes would otherwise end the string early.
  const Row rows[] = {
      {"binary count larger than the file", binaryStl(cube, "x", 13),
       "header: binary STL of 13 triangles takes 734 bytes, but the file has 684"},
      {"binary with bytes after the last triangle", binaryStl(cube, "x") + "\n",
       "header: binary STL of 12 triangles takes 684 bytes, but the file has 685"},
      {"too short and no solid", "OFF\n", "header: too short for binary STL"},
      {"binary NaN coordinate", binaryStl(withNan, "x"),
       "triangle 5: a coordinate that is not a finite number"},
      {"ASCII facet without endloop",
       "solid s\n" + facet + "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                             "vertex 0 1 0\nendfacet\nendsolid s\n",
       "line 14: expected 'endloop', found 'endfacet'"},
      {"ASCII facet of two vertices",
       "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\n",
       "line 6: expected 'vertex', found 'endloop'"},
      {"ASCII malformed number", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0.5.1 0\n",
       "line 4: a vertex needs three numbers, found '0.5.1'"},
      {"ASCII NaN coordinate", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 nan 0\n",
       "line 4: a coordinate that is not a finite number"},
      {"ASCII overflowing coordinate", "solid s\r\nfacet normal 0 0 1\r\nouter loop\r\nvertex 1e39 0 0\r\n",
       "line 4: a coordinate that is not a finite number"},
      {"ASCII ending inside a facet", "solid s\n" + facet.substr(0, 40),
       "line 4: a vertex needs three numbers, found the end of the file"},
      {"ASCII text after endsolid", "solid s\n" + facet + "endsolid s\ngarbage\n",
       "line 10: expected 'solid' or the end after 'endsolid', found 'garbage'"},
      {"ASCII something else than a facet", "solid s\nvertex 0 0 0\n",
       "line 2: expected 'facet' or 'endsolid', found 'vertex'"},
      {"ASCII with CR line ends, a defect on line 3", "solid s\rfacet normal 0 0 1\rvertex 0 0 0\r",
       "line 3: expected 'outer', found 'vertex'"},
      {"UTF-16 text", std::string("\xFF\xFEs\0o\0l\0i\0d\0\n\0", 14),
       "line 1: the file is UTF-16 text; save it as UTF-8 or ASCII"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result r = readStl(row.bytes);
    EXPECT_TRUE(r.failed);
    EXPECT_NE(r.out.find(std::string("Error reading mesh.stl, ") + row.message), std::string::npos)
        << r.out;
    // The first and the last occurrence coincide only if there is a single one; the check above
    // already made sure that there is one.
    EXPECT_EQ(r.out.find("Error reading"), r.out.rfind("Error reading")) << r.out;
    EXPECT_EQ(r.out.find("Triangles in the box"), std::string::npos) << r.out;
    EXPECT_EQ(r.nVerts, 0);
    EXPECT_EQ(r.nTris, 0);
    EXPECT_TRUE(r.verts.empty() && r.tris.empty());
    EXPECT_EQ(r.edge, 0.0f);
  }
}

// Text coordinates take a fast path for the forms exporters print; it must round exactly as the
// general reading does, or equal corners written differently would not weld.
TEST(StlReader, NumbersReadAsTheGeneralParserReadsThem) {
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const char* formats[] = {"%e", "%.3e", "%.7E", "%f", "%.9f", "%g", "%+.5e"};
  for (int i = 0; i < 20000; ++i) {
    // A value from -0.5 up to 0.5 times a power of ten from -6 to 6. The remainder is cast to int
    // before 6 is subtracted, since in unsigned arithmetic 0 - 6 would wrap to a huge exponent.
    const double x = (static_cast<double>(next()) / 4294967296.0 - 0.5) *
                     std::pow(10.0, static_cast<int>(next() % 13) - 6);
    for (const char* f : formats) {
      char text[64];
      const int n = std::snprintf(text, sizeof text, f, x);
      float fast = 0, general = 0;
      // The token is given as a begin and end pointer. The longest text, such as
      // -499999.123456789, fits the buffer easily, so n is its true length.
      ASSERT_TRUE(parseFloatToken(text, text + n, fast)) << text;
      general = std::strtof(text, nullptr);
      // Exact equality on purpose: a difference in the last bit would already keep two equal
      // corners apart.
      ASSERT_EQ(fast, general) << text;
    }
  }
}

TEST(StlReader, CropBoxKeepsTrianglesInsideAndCentresTheCube) {
  // x from -1 to 0 of the cube: only the two triangles of the face x = -1 lie inside.
  const Result r = readStl(binaryStl(cubeTriangles(), "x"), kAll0, Vec3(0.5f, 1, 1));
  ASSERT_FALSE(r.failed);
  // Cropping drops triangles but keeps all vertices, so the indices of the remaining triangles
  // stay valid.
  EXPECT_EQ(r.nVerts, 8);
  ASSERT_EQ(r.nTris, 2);
  for (std::int32_t i : r.tris) EXPECT_EQ(r.verts[3 * static_cast<std::size_t>(i)], -1.0f);
  // The box is 1 x 2 x 2, and the cube takes its longest side, 2, about the same centre. In x the
  // centre is -0.5, so the corner lies at -0.5 - 1 = -1.5; in y and z it is 0 - 1 = -1.
  EXPECT_EQ(r.edge, 2.0f);
  EXPECT_EQ(r.corner[0], -1.5f);
  EXPECT_EQ(r.corner[1], -1.0f);
  EXPECT_EQ(r.corner[2], -1.0f);

  // The whole box keeps every triangle, also when one coordinate dwarfs the others: low + (high
  // - low) rounds to 0 here, below the high corner 1.
  const Result huge = readStl(binaryStl({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                         {{1, 0, 0}, {1, 1, 0}, {-1.7e38f, 1, 0}}},
                                        "x"));
  ASSERT_FALSE(huge.failed);
  EXPECT_EQ(huge.nTris, 2);
}

// The contour of the plane z = 0 through the welded cube: without welding every triangle would
// be its own piece and the contour a set of loose segments; welded, it is one closed square.
TEST(StlReader, WeldedCubeIsCutInOneClosedSquare) {
  const std::string path = test::tempPath("Cube.STL");  // the extension in capitals on purpose
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the model opens it.
  std::ofstream(path, std::ios::binary) << binaryStl(cubeTriangles(), "solid cube");
  testing::internal::CaptureStdout();
  Model m(path, kAll0, kAll1);
  const std::string out = testing::internal::GetCapturedStdout();
  // Removed before the first assertion, so a failing test leaves no file behind.
  std::remove(path.c_str());
  ASSERT_TRUE(m.loaded) << out;
  EXPECT_EQ(out.rfind("STL File Format.\n", 0), 0u) << out;
  EXPECT_EQ(m.nVerts, 8);
  EXPECT_EQ(m.nTris, 12);
  const std::size_t n = m.curVerts.size() / 3;
  // The plane crosses the four upright edges at the corners of the square, and also the diagonals
  // of the side faces. This check also makes the access to point 0 below valid.
  ASSERT_GE(n, 4u);
  ASSERT_EQ(m.curEdges.size(), 2 * n);  // a single cycle has as many edges as points
  std::vector<std::vector<int>> next(n);
  for (std::size_t e = 0; e < m.curEdges.size(); e += 2) {
    // Each edge is entered at both of its ends, so the walk below does not depend on the direction
    // in which edges are stored.
    next[static_cast<std::size_t>(m.curEdges[e])].push_back(m.curEdges[e + 1]);
    next[static_cast<std::size_t>(m.curEdges[e + 1])].push_back(m.curEdges[e]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = &m.curVerts[3 * i];
    EXPECT_EQ(next[i].size(), 2u) << "point " << i;
    EXPECT_NEAR(p[2], 0.0f, 1e-6);
    // On the square's outline: the cube fills the display cube [-1.5, 1.5]^3.
    EXPECT_NEAR(std::max(std::fabs(p[0]), std::fabs(p[1])), 1.5f, 1e-5) << "point " << i;
  }
  // Walking from point 0 visits every point before it comes back.
  std::size_t prev = 0, cur = static_cast<std::size_t>(next[0][0]), steps = 1;
  // Two neighbours per point do not prove a single loop: two separate squares would pass that
  // check with n = 8, but this walk would be back at point 0 after 4 steps. The bound on steps
  // ends a walk that never returns to 0.
  while (cur != 0 && steps <= n) {
    // Of the two neighbours, takes the one the walk did not just come from.
    const std::size_t to = static_cast<std::size_t>(next[cur][0]) == prev
                               ? static_cast<std::size_t>(next[cur][1])
                               : static_cast<std::size_t>(next[cur][0]);
    prev = cur;
    cur = to;
    ++steps;
  }
  EXPECT_EQ(steps, n);
}

TEST(StlReader, UnreadableMainMeshLeavesTheModelUnloaded) {
  const std::string path = test::tempPath("broken.stl");
  // The header announces 11 triangles while 12 follow, so the file is 50 bytes longer than its
  // count allows.
  std::ofstream(path, std::ios::binary) << binaryStl(cubeTriangles(), "x", 11);
  testing::internal::CaptureStdout();
  Model m(path, kAll0, kAll1);
  const std::string out = testing::internal::GetCapturedStdout();
  std::remove(path.c_str());
  // A failed read must leave a usable object with zero counts, reported through loaded.
  EXPECT_FALSE(m.loaded);
  EXPECT_NE(out.find("Error reading " + path + ", header: "), std::string::npos) << out;
  EXPECT_EQ(m.nVerts, 0);
  EXPECT_EQ(m.nTris, 0);
}

}  // namespace
}  // namespace planecut
