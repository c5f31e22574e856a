/*
 * Checks the OBJ reader on text held in memory, and once through Model on a real file. readObj
 * runs the reader and gathers its state, geometry and printed output into a Result, which the
 * table tests compare row by row. Good files must give the same five vertices however they are
 * written; bad ones must give one message naming the line, and no geometry.
 */
#include "io/obj_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

const Vec3 kAll0(0, 0, 0);
const Vec3 kAll1(1, 1, 1);

// The defaults are values no test expects of a finished read, so a field that was never filled
// cannot pass for a good one.
struct Result {
  bool failed = true;
  int nVerts = -1;
  int nTris = -1;
  std::vector<float> verts;
  std::vector<std::int32_t> tris;
  std::string out;
};

// The file name given to the reader serves its messages; the content comes from text. The default
// box spans 0 to 1 on each axis and holds all five vertices of kFive.
Result readObj(const std::string& text, const Vec3& lo = kAll0, const Vec3& hi = kAll1) {
  Result r;
  testing::internal::CaptureStdout();
  {
    ObjReader reader("mesh.obj", text, lo, hi);
    r.failed = reader.failed();
    r.nVerts = reader.vertexCount();
    r.nTris = reader.triangleCount();
    std::vector<VertexCell> cells;
    std::vector<std::uint8_t> b1, b2, b3;
    std::vector<std::int32_t> quads;
    reader.getGeometry(r.verts, cells, b1, r.tris, b2, quads, b3);
    // OBJ faces arrive as triangles only, so the quads, the cells and the three byte arrays must
    // come back empty for good and bad files alike.
    EXPECT_TRUE(cells.empty() && b1.empty() && b2.empty() && b3.empty() && quads.empty());
  }
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// Five vertices, as the fixtures below write them in various ways.
const std::vector<float> kFive = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0.5f, 1};

TEST(ObjReader, EveryFaceFormAndStatementReads) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::int32_t> tris;
    int faces;
  };
  // Expected indices count from 0, those in the text from 1. With five vertices read, -5 -2 -3
  // become 0, 3, 2. A fan of n corners gives n - 2 triangles, so the second row's 4 and 5 corners
  // make 2 + 3 = 5 triangles out of 2 faces. Extra numbers after a vertex's three coordinates must
  // not reach the vertices.
  const Row rows[] = {
      {"every reference form, negative indices, the other statements",
       "# made by hand in C:\\meshes\\\r\nmtllib m.mtl\r\no thing\r\n"
       "v 0 0 0\r\nv 1 0 0 1.0\r\nv 1 1 0 0.2 0.4 0.6\r\nv\t0  1 0\r\nv 0.5 0.5 1e0 # apex\r\n"
       "vt 0 0\r\nvt 1 0\r\nvt 1 1\r\nvn 0 0 1\r\nvp 0.5\r\ng side\r\nusemtl red\r\ns 1\r\n"
       "f 1 2 5\r\nf 2/1 3/2 5/3\r\nf 3//1 4//1 5//1\r\nf 4/1/1 1/2/1 5/3/1\r\n"
       "f -5 -2 -3   # the base, counted back\r\n"
       "f -5/1/1 \\\r\n  -4/2/1 \\\r\n  -2/3/1\r\nl 1 2\r\ns off\r\n",
       {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4, 0, 3, 2, 0, 1, 3},
       6},
      {"polygons are fanned from their first vertex",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\n"
       "f 1 2 3 4\nf 1 2 5 3 4\n",
       {0, 1, 2, 0, 2, 3, 0, 1, 4, 0, 4, 2, 0, 2, 3},
       2},
      {"CR line ends", "v 0 0 0\rv 1 0 0\rv 1 1 0\rv 0 1 0\rv 0.5 0.5 1\rf 1 2 3\r", {0, 1, 2}, 1},
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\nf 1 2 3\n",
       {0, 1, 2},
       1},
      {"a face may come before its vertices",
       "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\n",
       {0, 1, 2},
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result r = readObj(row.text);
    ASSERT_FALSE(r.failed) << r.out;
    EXPECT_EQ(r.verts, kFive);
    EXPECT_EQ(r.tris, row.tris);
    EXPECT_EQ(r.nVerts, 5);
    EXPECT_EQ(r.nTris, static_cast<int>(row.tris.size() / 3));
    // rfind with position 0 matches only at the very start, so this summary must come first while
    // later output is left open.
    EXPECT_EQ(r.out.rfind("OBJ: 5 vertices, " + std::to_string(row.faces) + " faces, " +
                              std::to_string(r.nTris) + " triangles\n",
                          0),
              0u)
        << r.out;
  }
}

TEST(ObjReader, BadFilesNameTheLineAndDeliverNothing) {
  const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  struct Row {
    const char* name;
    std::string text;
    const char* message;  // after "Error reading mesh.obj, "
  };
  const Row rows[] = {
      {"index past the vertices", three + "f 1 2 3\nf 1 2 4\n",
       "line 5: vertex 4 is out of range (the file has 3 vertices)"},
      {"negative index past the start", three + "f -1 -2 -4\n",
       "line 4: vertex -4 is out of range (3 vertices precede it)"},
      {"index 0", three + "f 0 1 2\n", "line 4: vertex 0 in a face (vertices count from 1)"},
      {"huge index", three + "f 1 2 99999999999\n", "line 4: vertex 99999999999 is out of range"},
      {"malformed coordinate", "v 0 0 0\nv 1 0.5.0 0\n", "line 2: '0.5.0' is not a number"},
      {"missing coordinate", "v 0 0\n", "line 1: a vertex needs three coordinates"},
      {"NaN coordinate", "v 0 nan 0\n", "line 1: a coordinate that is not a finite number"},
      {"infinite coordinate", "v 0 0 -1e60\n", "line 1: a coordinate that is not a finite number"},
      {"malformed reference", three + "f 1 2/x 3\n", "line 4: malformed vertex reference '2/x'"},
      {"reference with a trailing slash", three + "f 1 2 3/1/\n",
       "line 4: malformed vertex reference '3/1/'"},
      {"two-vertex face", three + "f 1 2\n", "line 4: a face needs at least three vertices"},
      {"continued line counted from its start", three + "# x\nf 1 \\\n 2 \\\n 9\n",
       "line 5: vertex 9 is out of range"},
      // The first defect in file order, also when it is a reference to a vertex the file never
      // reaches and a later line holds another defect.
      {"reference never reached, then a malformed line", "f 1 2 9\n" + three + "v 1 x 0\n",
       "line 1: vertex 9 is out of range (the file has 4 vertices)"},
      {"the first of two references never reached", "f 1 2 8\nf 1 2 9\n" + three,
       "line 1: vertex 8 is out of range (the file has 3 vertices)"},
      {"a reference reached later, then a malformed line",
       "f 1 2 4\n" + three + "v 0 0 1\nv 1 x 0\n", "line 6: 'x' is not a number"},
      {"UTF-32 text", std::string("\xFF\xFE\0\0v\0\0\0", 8),
       "line 1: the file is UTF-32 text; save it as UTF-8 or ASCII"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result r = readObj(row.text);
    EXPECT_TRUE(r.failed);
    EXPECT_NE(r.out.find(std::string("Error reading mesh.obj, ") + row.message), std::string::npos)
        << r.out;
    // First and last occurrence coincide, so exactly one error is reported even when a file holds
    // several defects.
    EXPECT_EQ(r.out.find("Error reading"), r.out.rfind("Error reading")) << r.out;
    EXPECT_EQ(r.out.find("Triangles in the box"), std::string::npos) << r.out;
    // Zero, not the -1 that Result starts with: the reader itself must report empty counts after a
    // failure.
    EXPECT_EQ(r.nVerts, 0);
    EXPECT_EQ(r.nTris, 0);
    EXPECT_TRUE(r.verts.empty() && r.tris.empty());
  }
}

TEST(ObjReader, ModelChoosesTheReaderByExtensionInAnyCase) {
  const std::string path = test::tempPath("quad.Obj");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Model opens it.
  std::ofstream(path, std::ios::binary) << "v 0 0 -1\nv 1 0 1\nv 1 1 1\nv 0 1 -1\nf 1 2 3 4\n";
  testing::internal::CaptureStdout();
  Model m(path, kAll0, kAll1);
  const std::string out = testing::internal::GetCapturedStdout();
  // Removed before the first ASSERT, which would otherwise leave the file behind when it fails.
  std::remove(path.c_str());
  ASSERT_TRUE(m.loaded) << out;
  EXPECT_EQ(out.rfind("OBJ File Format.\nOBJ: 4 vertices, 1 faces, 2 triangles\n", 0), 0u) << out;
  // The four-cornered face is stored as two triangles, not as a quad.
  EXPECT_EQ(m.nTris, 2);
  EXPECT_EQ(m.nQuads, 0);
  // The quad leans through z = 0: its contour is one segment across it.
  EXPECT_EQ(m.curEdges.size(), 2u * (m.curVerts.size() / 3 - 1));
}

}  // namespace
}  // namespace planecut
