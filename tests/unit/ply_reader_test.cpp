/*
 * Feeds small PLY files to a mesh reader and compares the geometry, counts and printed text it
 * yields with fixed expectations. Most files are built in memory: header() makes the text
 * preamble, Bin the binary data, and readPly() passes both through a PlyReader and returns a
 * Result with what it delivered and printed. The later tests use files on disk and load them
 * through Model, to see how a broken main mesh and a broken side mesh are handled. Printed text is
 * checked through gtest's stdout capture, which allows one capture at a time, so each
 * CaptureStdout() needs its GetCapturedStdout() before the next one starts.
 */
#include "io/ply_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

// Crop limits are fractions of the mesh's bounding box, per axis. Fractions 0 and 1 select the
// whole box, so with this pair no face with finite vertices is cropped away.
const Vec3 kAll0(0, 0, 0);
const Vec3 kAll1(1, 1, 1);

// The initial values are ones that no successful read gives, so a field that was never filled in
// cannot pass for a good result.
struct Result {
  bool failed = true;
  int nVerts = -1;
  int nTris = -1;
  std::vector<float> verts;
  std::vector<std::int32_t> tris;
  std::string out;  // everything the reader printed
};

// Reads bytes as if they were the content of "mesh.ply"; the name matters only because error
// messages quote it. The checks inside run for each file that comes through here: quads arrive as
// triangles, and the outputs for cells, quads and the three byte arrays stay empty, for a failed
// read as well.
Result readPly(const std::string& bytes, const Vec3& lo = kAll0, const Vec3& hi = kAll1) {
  Result r;
  testing::internal::CaptureStdout();
  {
    // The inner scope destroys the reader before the capture ends, so anything printed during
    // destruction would land in r.out too.
    PlyReader reader("mesh.ply", bytes, lo, hi);
    r.failed = reader.failed();
    r.nVerts = reader.vertexCount();
    r.nTris = reader.triangleCount();
    std::vector<VertexCell> cells;
    std::vector<std::uint8_t> b1, b2, b3;
    std::vector<std::int32_t> quads;
    reader.getGeometry(r.verts, cells, b1, r.tris, b2, quads, b3);
    EXPECT_EQ(reader.quadCount(), 0);
    EXPECT_TRUE(cells.empty() && b1.empty() && b2.empty() && b3.empty() && quads.empty());
  }
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// Binary data in either byte order.
class Bin {
 public:
  explicit Bin(bool bigEndian) : big_(bigEndian) {}
  // Appends sizeof(T) bytes, reversed for big-endian output. This takes the host to be
  // little-endian: uint16_t 7 lies in memory as 07 00 and is written as 00 07 when big_ is set. T
  // is deduced from the argument, so the spelling of a literal decides the record size: put(0.5f)
  // adds 4 bytes, put(0.5) adds 8 and put(3) adds 4. It returns *this so that the fields of a
  // record can be chained.
  template <class T>
  Bin& put(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i)
      s_.push_back(static_cast<char>(big_ ? b[sizeof(T) - 1 - i] : b[i]));
    return *this;
  }
  const std::string& str() const { return s_; }

 private:
  bool big_;
  std::string s_;
};

// The mesh every fixture of the table holds: a triangle and a quad.
const std::vector<float> kVerts = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f, -0.25f, 2, 1};
// Indices into the five xyz triples of kVerts. The quad 0 2 3 4 is fanned from its first corner
// into 0 2 3 and 0 3 4, which gives the last two triples of kTris. The coordinates are exact in
// binary floating point, so text, float and double fixtures can be compared with ==.
const std::vector<std::vector<int>> kFaces = {{0, 1, 2}, {0, 2, 3, 4}};
// The triangle, then the fan of the quad.
const std::vector<std::int32_t> kTris = {0, 1, 2, 0, 2, 3, 0, 3, 4};

// Both fragments go into a header after or as an element line: the xyz one needs "element vertex
// N" in front of it, while the face one brings its own element line with a count fixed at 2.
const char* kXyzFloat = "property float x\nproperty float y\nproperty float z\n";
const char* kFaceList = "element face 2\nproperty list uchar int vertex_indices\n";

std::string header(const char* format, const std::string& body) {
  return std::string("ply\nformat ") + format + " 1.0\ncomment made by a test\n" + body +
         "end_header\n";
}

// Writes out its own header instead of calling header(), because each line, the header's included,
// must end in the given eol. The numbers are those of kVerts and kFaces as text and have to be
// kept in step with them.
std::string asciiMesh(const char* eol) {
  std::string s = "ply" + std::string(eol) + "format ascii 1.0" + eol + "element vertex 5" + eol +
                  "property float x" + eol + "property float y" + eol + "property float z" + eol +
                  "element face 2" + eol + "property list uchar int vertex_indices" + eol +
                  "end_header" + eol;
  s += std::string("0 0 0") + eol + "1 0 0" + eol + "1 1 0" + eol + "0 1 0.5" + eol + "-0.25 2 1" +
       eol;
  s += std::string("3 0 1 2") + eol + "4 0 2 3 4" + eol;
  return s;
}

// Vertices as float x y z, faces with the given count and index writers.
template <class Count, class Index>
std::string binaryMesh(bool big, const std::string& faceDecl) {
  // Count and Index must agree with the types named in faceDecl. Nothing here compares them, and a
  // mismatch would give a file whose records do not fit its own header.
  Bin b(big);
  for (float v : kVerts) b.put(v);
  for (const auto& f : kFaces) {
    b.put(static_cast<Count>(f.size()));
    for (int i : f) b.put(static_cast<Index>(i));
  }
  return header(big ? "binary_big_endian" : "binary_little_endian",
                std::string("element vertex 5\n") + kXyzFloat + faceDecl) +
         b.str();
}

// Each row encodes the same mesh in another way, so a single set of expectations serves the whole
// table. A new row must hold kVerts and kFaces in that order, whatever else surrounds them.
TEST(PlyReader, ReadsEveryEncodingAndLayout) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  std::vector<Row> rows;
  rows.push_back({"ascii", asciiMesh("\n")});
  rows.push_back({"ascii with CRLF", asciiMesh("\r\n")});
  rows.push_back({"ascii with CR line ends", asciiMesh("\r")});
  // Coordinates sit between other properties, and a list in front of y moves y by a different
  // amount on each line. In "9 0 2 5 6 0 0 1" the 9 is nx, 0 is x, "2 5 6" is the tags list, then
  // y and z are 0 and red is 1. The next line has an empty list, so its y comes right after the
  // count 0. The material and edge records must be consumed as well, or the following element
  // would start on the wrong line.
  rows.push_back(
      {"ascii, extra vertex and face properties, lists, other elements",
       header("ascii",
              "element material 2\nproperty uchar red\nproperty list uchar float k\n"
              "element vertex 5\nproperty double nx\nproperty float x\n"
              "property list uchar int tags\nproperty float y\nproperty double z\n"
              "property uchar red\n"
              "element edge 1\nproperty int vertex1\nproperty int vertex2\n"
              "element face 2\nproperty uchar flags\n"
              "property list uint8 int32 vertex_indices\n"
              "property list uchar float texcoord\nproperty float quality\n") +
           "7 2 0.5 0.25\n8 0 \n"
           "9 0 2 5 6 0 0 1\n9 1 0 0 0 2\n9 1 1 7 1 0 3\n9 0 0 1 0.5 4\n9 -0.25 0 2 1 5\n"
           "0 1\n"
           "1 3 0 1 2 0 0.5\n2 4 0 2 3 4 2 0.5 0.5 1.5\n"});
  {
    // A face list written "list int int", with big-endian doubles and properties of every size.
    Bin b(true);
    // The order and width of these writes mirror the vertex properties declared in the header
    // below: short, double x, a list of three floats, double y and z, ushort, char. That is 2 + 8
    // + 13 + 16 + 3 = 42 bytes a vertex. Changing one side without the other shifts everything
    // after it.
    for (int i = 0; i < 5; ++i) {
      b.put(static_cast<std::int16_t>(-i)).put(static_cast<double>(kVerts[3 * i]));
      b.put(static_cast<std::uint8_t>(3)).put(1.0f).put(2.0f).put(3.0f);  // a list of floats
      b.put(static_cast<double>(kVerts[3 * i + 1])).put(static_cast<double>(kVerts[3 * i + 2]));
      b.put(static_cast<std::uint16_t>(7)).put(static_cast<std::int8_t>(-1));
    }
    b.put(static_cast<std::int32_t>(42));  // one "extra" element record between vertex and face
    // The flags byte before the index list and the uv list after it make the reader step over data
    // on both sides. The final 1.5 is a double on purpose, since quality is declared float64; 1.5f
    // would leave the record 4 bytes short.
    for (const auto& f : kFaces) {
      b.put(static_cast<std::uint8_t>(9));
      b.put(static_cast<std::int32_t>(f.size()));
      for (int i : f) b.put(static_cast<std::int32_t>(i));
      b.put(static_cast<std::uint8_t>(2)).put(0.5f).put(0.5f).put(1.5);
    }
    rows.push_back(
        {"binary BE, doubles, lists and other properties, element between",
         header("binary_big_endian",
                "element vertex 5\nproperty short id\nproperty double x\n"
                "property list uchar float normal\nproperty double y\nproperty double z\n"
                "property ushort u\nproperty char c\n"
                "element extra 1\nproperty uint value\n"
                "element face 2\nproperty uchar flags\nproperty list int int vertex_indices\n"
                "property list uint8 float32 uv\nproperty float64 quality\n") +
             b.str()});
  }
  rows.push_back({"binary LE", binaryMesh<std::uint8_t, std::int32_t>(false, kFaceList)});
  rows.push_back({"binary BE", binaryMesh<std::uint8_t, std::int32_t>(true, kFaceList)});
  rows.push_back({"binary LE, list uchar uint",
                  binaryMesh<std::uint8_t, std::uint32_t>(
                      false, "element face 2\nproperty list uchar uint vertex_indices\n")});
  rows.push_back({"binary LE, list ushort short",
                  binaryMesh<std::uint16_t, std::int16_t>(
                      false, "element face 2\nproperty list ushort short vertex_index\n")});
  rows.push_back({"binary BE, list uint8 uint32",
                  binaryMesh<std::uint8_t, std::uint32_t>(
                      true, "element face 2\nproperty list uint8 uint32 vertex_indices\n")});
  {
    // With the faces first, their indices are met in the file before the vertices they refer to.
    // The index loop writes plain ints, which are the 4 bytes that the "int" in kFaceList asks
    // for.
    Bin b(false);
    for (const auto& f : kFaces) {  // the faces come before the vertices here
      b.put(static_cast<std::uint8_t>(f.size()));
      for (int i : f) b.put(i);
    }
    for (float v : kVerts) b.put(static_cast<double>(v));
    b.put(1.0f);  // a trailing element that is never needed: left unread, even cut short
    rows.push_back(
        {"binary LE, doubles, faces first, trailing element",
         header("binary_little_endian",
                std::string(kFaceList) + "element vertex 5\nproperty double x\nproperty double y\n"
                                         "property double z\nelement tail 9\nproperty float t\n") +
             b.str()});
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result r = readPly(row.bytes);
    // An ASSERT leaves the whole test, so the rows after a failed one are not run.
    ASSERT_FALSE(r.failed) << r.out;
    EXPECT_EQ(r.nVerts, 5);
    EXPECT_EQ(r.nTris, 3);
    EXPECT_EQ(r.verts, kVerts);
    EXPECT_EQ(r.tris, kTris);
    // The corners are the smallest and largest value per axis over the five vertices. The spans
    // are 1.25, 2 and 1, hence a Maxdif of 2.
    EXPECT_NE(r.out.find("Low corner: -0.250000 0.000000 0.000000   High corner 1.000000 "
                         "2.000000 1.000000 \nMaxdif: 2.000000 \nStart reading triangles.\n"
                         "Triangles in the box: 3\n"),
              std::string::npos)
        << r.out;
  }
}

TEST(PlyReader, PrintsHeaderInfoWithExtraBytes) {
  // Fixed-size properties besides x, y, z count as extra bytes (4 + 1 + 2); a list adds none.
  std::string s = header("ascii",
                         "element vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
                         "property float nx\nproperty uchar red\nproperty list uchar int l\n"
                         "property short s\n") +
                  "1 2 3 0 9 0 5\n";
  // The data line reads as x y z = 1 2 3, nx = 0, red = 9, an empty list l (count 0) and s = 5.
  Result r = readPly(s);
  ASSERT_FALSE(r.failed) << r.out;
  char expect[200];
  // The number after "At" is the offset of the first data byte. The only data line takes 14 bytes
  // with its line feed, so that offset is the file size less 14.
  std::snprintf(expect, sizeof expect,
                "Scanning file for bounding box...\n"
                "Header info: 1 vertices, 0 faces, 7 extra bytes per vertex. At %d\n",
                static_cast<int>(s.size() - 14));
  // rfind with position 0 can match only at the start, so this requires the output to begin with
  // the expected text.
  EXPECT_EQ(r.out.rfind(expect, 0), 0u) << r.out;
  EXPECT_EQ(r.verts, (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(r.nTris, 0);  // a point cloud
}

// A polygon of n corners becomes n - 2 triangles that share its first corner. The smaller polygons
// after larger ones show that the reader moves on by the real length of each record and keeps
// nothing from the one before.
TEST(PlyReader, FansPolygonsOfAnySize) {
  // A pentagon and a hexagon followed by a triangle: every record is read to its end.
  std::string s = header("ascii", "element vertex 6\n" + std::string(kXyzFloat) +
                                      "element face 3\nproperty list uchar int vertex_indices\n") +
                  "0 0 0\n1 0 0\n2 1 0\n1 2 0\n0 2 0\n-1 1 0\n"
                  "5 0 1 2 3 4\n6 0 1 2 3 4 5\n3 5 4 3\n";
  Result r = readPly(s);
  ASSERT_FALSE(r.failed) << r.out;
  EXPECT_EQ(r.nTris, 3 + 4 + 1);
  EXPECT_EQ(r.tris, (std::vector<std::int32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4,           //
                                               0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5,  //
                                               5, 4, 3}));
  // The same in binary, through the fast path for byte counts and int indices.
  Bin b(false);
  // The braces hold ints; declaring v as float converts them, so that put() writes 4-byte floats.
  // With auto the bytes would be integers and the coordinates wrong.
  for (float v : {0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 2, 0, -1, 1, 0}) b.put(v);
  b.put(std::uint8_t{6});
  for (int i = 0; i < 6; ++i) b.put(i);
  b.put(std::uint8_t{3}).put(5).put(4).put(3);
  Result rb = readPly(header("binary_little_endian", "element vertex 6\n" + std::string(kXyzFloat) +
                                                         "element face 2\nproperty list uchar int "
                                                         "vertex_indices\n") +
                      b.str());
  ASSERT_FALSE(rb.failed) << rb.out;
  EXPECT_EQ(rb.tris, (std::vector<std::int32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 5, 4, 3}));
}

// Triangles and a quad spread along x, with the top vertex at a coordinate that single-precision
// crop arithmetic moves inside the box. As ASCII or as binary (the fast path).
const std::vector<float> kCropVerts = {-10,   0, 0, -6,    1, 0, -6, 0, 2,
                                       -3.8f, 1, 0, -3.8f, 0, 1, -8, 1, 1};
// The quad fans into 0 5 1 and 0 1 3, and the crop test counts those halves separately. No face
// uses vertex 4, yet it stays in the vertex list.
const std::vector<std::vector<int>> kCropFaces = {{0, 1, 2}, {2, 1, 3}, {0, 5, 1, 3}};

// The ASCII branch spells out kCropVerts and kCropFaces as text, so a change to either table must
// be repeated there. Both branches share the same declarations, which lets one set of expected
// results cover both.
std::string cropMesh(bool binary) {
  const std::string decl = "element vertex 6\n" + std::string(kXyzFloat) +
                           "element face 3\nproperty list uchar int vertex_indices\n";
  if (!binary)
    return header("ascii", decl) +
           "-10 0 0\n-6 1 0\n-6 0 2\n-3.8 1 0\n-3.8 0 1\n-8 1 1\n3 0 1 2\n3 2 1 3\n4 0 5 1 3\n";
  Bin b(false);
  for (float v : kCropVerts) b.put(v);
  for (const auto& f : kCropFaces) {
    b.put(static_cast<std::uint8_t>(f.size()));
    for (int i : f) b.put(i);
  }
  return header("binary_little_endian", decl) + b.str();
}

// A triangle survives only if its three corners are in the box. With the upper x fraction 0.7 the
// box ends at -10 + 0.7 * 6.2 = -5.66, which excludes vertex 3 at -3.8. So 2 1 3 and the quad's
// second half 0 1 3 go, while 0 1 2 and 0 5 1 stay.
TEST(PlyReader, CropBoxKeepsTrianglesWithAllVerticesInside) {
  struct Row {
    const char* name;
    Vec3 lo, hi;
    std::vector<std::int32_t> tris;
    // Lowest corner of the cube around the cropped box; edge is the box's longest side. For "left
    // part only" the edge is 0.7 * 6.2 = 4.34 and the box centre is (-7.83, 0.5, 1), so the corner
    // is the centre less 2.17: (-10, -1.67, -1.17). In the "nothing" row x spans just 0.62, and
    // the z span of 2 sets the edge.
    float corner[3];
    float edge;
  };
  // Bounding box (-10, 0, 0)-(-3.8, 1, 2): x span 6.2.
  std::vector<Row> rows = {
      {"fractions 0 and 1 give exactly the bounding box",
       kAll0,
       kAll1,
       {0, 1, 2, 2, 1, 3, 0, 5, 1, 0, 1, 3},
       {-10, -2.6f, -2.1f},
       6.2f},
      // Only the first triangle of the quad's fan lies in the box.
      {"left part only", kAll0, Vec3(0.7f, 1, 1), {0, 1, 2, 0, 5, 1}, {-10, -1.67f, -1.17f}, 4.34f},
      {"nothing", Vec3(0.1f, 0, 0), Vec3(0.2f, 1, 1), {}, {-10.07f, -0.5f, 0}, 2},
  };
  for (bool binary : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (binary ? ", binary" : ", ascii"));
      testing::internal::CaptureStdout();
      // The reader is used directly instead of through readPly(), because the cube has to be asked
      // from the live object.
      PlyReader reader("crop.ply", cropMesh(binary), row.lo, row.hi);
      std::string out = testing::internal::GetCapturedStdout();
      ASSERT_FALSE(reader.failed()) << out;
      EXPECT_EQ(reader.vertexCount(), 6);  // vertices are never dropped
      EXPECT_EQ(reader.triangleCount(), static_cast<int>(row.tris.size() / 3));
      EXPECT_NE(out.find("Triangles in the box: " + std::to_string(row.tris.size() / 3) + "\n"),
                std::string::npos);
      float corner[3];
      EXPECT_NEAR(reader.getBoundingCube(corner), row.edge, 1e-5f);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(corner[k], row.corner[k], 1e-5f) << k;
      std::vector<float> verts;
      std::vector<VertexCell> cells;
      std::vector<std::uint8_t> b1, b2, b3;
      std::vector<std::int32_t> tris, quads;
      reader.getGeometry(verts, cells, b1, tris, b2, quads, b3);
      // Vertices outside the box are delivered too, which is what keeps the indices in tris valid
      // without renumbering.
      EXPECT_EQ(verts, kCropVerts);
      EXPECT_EQ(tris, row.tris);
    }
  }
}

// Scanners write NaN for points they missed; a double beyond the float range is no better.
TEST(PlyReader, NonFiniteVerticesStayOutOfTheBox) {
  // Vertex 3 is the bad one in both files: "nan" in the text, and here 1e300, which is finite as a
  // double but has no finite float value. The second face uses it and must vanish, while the
  // vertex still counts, so nVerts stays 4. The printed corners come from the three good vertices
  // alone.
  Bin b(false);
  for (double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1e300, 0.0, 0.0}) b.put(v);
  b.put(std::uint8_t{3}).put(0).put(1).put(2);
  b.put(std::uint8_t{3}).put(0).put(1).put(3);
  std::vector<std::string> files = {
      header("ascii", "element vertex 4\n" + std::string(kXyzFloat) + kFaceList) +
          "0 0 0\n1 0 0\n0 1 0\n0 nan 0\n3 0 1 2\n3 0 1 3\n",
      header("binary_little_endian",
             "element vertex 4\nproperty double x\nproperty double y\nproperty double z\n" +
                 std::string(kFaceList)) +
          b.str()};
  for (const std::string& file : files) {
    SCOPED_TRACE(file.substr(0, 30));
    Result r = readPly(file);
    ASSERT_FALSE(r.failed) << r.out;
    EXPECT_EQ(r.nVerts, 4);
    EXPECT_EQ(r.tris, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_NE(r.out.find("Low corner: 0.000000 0.000000 0.000000   High corner 1.000000 "
                         "1.000000 0.000000 \n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Vertices with coordinates that are not finite numbers: 1 (their faces "
                         "are skipped)\n"),
              std::string::npos)
        << r.out;
  }
}

// The longest side of the box (0,0,0)-(2,1,1) is 2, and its centre is (1, 0.5, 0.5). Taking half
// the edge from each coordinate gives the corner (0, -0.5, -0.5).
TEST(PlyReader, CubeIsCentredOnTheBox) {
  testing::internal::CaptureStdout();
  PlyReader reader(
      "box.ply", header("ascii", "element vertex 2\n" + std::string(kXyzFloat)) + "0 0 0\n2 1 1\n",
      kAll0, kAll1);
  testing::internal::GetCapturedStdout();
  float corner[3];
  EXPECT_FLOAT_EQ(reader.getBoundingCube(corner), 2.0f);
  EXPECT_FLOAT_EQ(corner[0], 0.0f);
  EXPECT_FLOAT_EQ(corner[1], -0.5f);
  EXPECT_FLOAT_EQ(corner[2], -0.5f);
}

// An old Mac header ends its lines in carriage returns; the binary data after it is bytes, not
// lines: here it starts with a line feed and holds carriage returns, which must stay as written.
TEST(PlyReader, CrLineEndsInTheHeaderLeaveBinaryDataAlone) {
  std::string head = header("binary_little_endian", "element vertex 3\n" + std::string(kXyzFloat) +
                                                        "element face 1\n"
                                                        "property list uchar int vertex_indices\n");
  // Only the header is converted, before the binary part is appended, so the data bytes keep their
  // values.
  for (char& c : head)
    if (c == '\n') c = '\r';
  // Written little-endian, the first value becomes 0A 0D 0D 41. Its 0A directly follows the CR
  // that ends end_header, so a reader that takes CR LF as one line end would swallow a data byte
  // and shift all the rest. The fifth value puts three 0D bytes in the middle of the data, where a
  // conversion of line ends would alter them.
  std::uint32_t bits[9] = {0x410D0D0Au, 0, 0, 0x3F800000u, 0x0D0D0D3Fu, 0, 0, 0x3F800000u, 0};
  Bin b(false);
  for (std::uint32_t v : bits) b.put(v);
  b.put(std::uint8_t{3}).put(0).put(1).put(2);
  Result r = readPly(head + b.str());
  ASSERT_FALSE(r.failed) << r.out;
  ASSERT_EQ(r.verts.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    std::uint32_t got;
    // The bits are compared through memcpy rather than as floats, so a single changed byte shows,
    // however little it alters the value.
    std::memcpy(&got, &r.verts[static_cast<std::size_t>(i)], 4);
    EXPECT_EQ(got, bits[i]) << "coordinate " << i;
  }
  EXPECT_EQ(r.tris, (std::vector<std::int32_t>{0, 1, 2}));
}

// A failed read has to report zero counts, hand out no partial geometry and print a single error.
// The messages give a one-based line for text and a zero-based face number for binary face data.
TEST(PlyReader, MalformedFilesGiveOneMessageAndNothingElse) {
  const std::string v3 = "element vertex 3\n" + std::string(kXyzFloat);
  const std::string ascii3 = "0 0 0\n1 0 0\n0 1 0\n";
  // Builds three float vertices (36 bytes) and at most one face. face[0] is the count as written
  // and the rest are the indices; the two may disagree, which is how the bad counts are made. An
  // empty face writes no face data. countBytes is 1 or 4 and must match the count type declared in
  // faceDecl.
  auto bin = [&](bool big, const std::string& faceDecl, const std::vector<std::int64_t>& face,
                 int countBytes = 1) {
    Bin b(big);
    for (int i = 0; i < 9; ++i) b.put(static_cast<float>(i));
    if (!face.empty()) {
      if (countBytes == 1)
        b.put(static_cast<std::uint8_t>(face[0]));
      else
        b.put(static_cast<std::int32_t>(face[0]));
      for (std::size_t i = 1; i < face.size(); ++i) b.put(static_cast<std::int32_t>(face[i]));
    }
    return header(big ? "binary_big_endian" : "binary_little_endian", v3 + faceDecl) + b.str();
  };
  const std::string face1 = "element face 1\nproperty list uchar int vertex_indices\n";
  struct Row {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Several rows must first get past the check of the header's counts against the file size. It
  // takes a face as three indices at least: 9 faces of 1 + 3 * 4 bytes plus 36 for the vertices
  // make the 153 in its message. That is why "binary face of two" still carries three indices;
  // with two it would be 4 bytes short. The text with the UTF-16 and UTF-32 marks is given an
  // explicit length, because it contains zero bytes that would otherwise end the string.
  std::vector<Row> rows = {
      {"no end_header", "ply\nformat ascii 1.0\n" + v3 + ascii3,
       "line 9: the header ends without an end_header line"},
      {"empty file", "", "line 0: the header ends without an end_header line"},
      {"UTF-16 text", std::string("\xFF\xFEp\0l\0y\0\n\0", 10),
       "line 1: the file is UTF-16 text; save it as UTF-8 or ASCII"},
      {"UTF-32 text", std::string("\0\0\xFE\xFF\0\0\0p", 8),
       "line 1: the file is UTF-32 text; save it as UTF-8 or ASCII"},
      {"no format line", "ply\n" + v3 + "end_header\n" + ascii3,
       "line 6: the header has no format line"},
      {"unknown format", header("binary_middle_endian", v3) + ascii3,
       "line 2: unknown format 'binary_middle_endian'"},
      {"unknown type", header("ascii", "element vertex 3\nproperty real x\n") + ascii3,
       "line 5: unknown property type 'real'"},
      {"float index type", header("ascii", v3 + "element face 1\nproperty list uchar float v\n"),
       "line 8: vertex indices must have an integer type"},
      {"float count type", header("ascii", v3 + "element face 1\nproperty list float int v\n"),
       "line 9: a list count must have an integer type"},
      {"negative count", header("ascii", "element vertex -3\n"),
       "line 4: an element line needs a name and a count"},
      {"no vertex element", header("ascii", "element thing 0\n"),
       "header: the file has no vertex element"},
      {"no coordinates", header("ascii", "element vertex 1\nproperty list uchar float p\n") + "0\n",
       "line 4: the vertex element has no x, y and z"},
      {"face without a list",
       header("ascii", v3 + "element face 1\nproperty int a\n") + ascii3 + "0\n",
       "line 8: the face element has no list of vertex indices"},
      {"faces larger than the file", bin(false, "element face 9\nproperty list uchar int v\n", {}),
       "header: the header's counts exceed what the file can hold (36 bytes of data; they need at "
       "least 153)"},
      {"counts larger than the file",
       header("binary_little_endian", "element vertex 100000000\n" + std::string(kXyzFloat)) +
           "abc",
       "header: the header's counts exceed what the file can hold (3 bytes of data; they need at "
       "least 1200000000)"},
      {"binary short read in the faces",
       [&] {
         // A pentagon first, so that the counts pass the size check and the cut is found
         // inside the second record.
         Bin b(false);
         for (int i = 0; i < 9; ++i) b.put(static_cast<float>(i));
         // This record takes 1 + 5 * 4 = 21 bytes and the cut one below 1 + 2 * 4 = 9. Together
         // they make 30, above the 26 that two triangles need.
         b.put(std::uint8_t{5}).put(0).put(1).put(2).put(0).put(1);
         b.put(std::uint8_t{3}).put(0).put(1);
         return header("binary_little_endian",
                       v3 + "element face 2\nproperty list uchar int vertex_indices\n") +
                b.str();
       }(),
       "face 1: the file ends inside the face data"},
      {"binary face of two", bin(false, face1, {2, 0, 1, 0}),
       "face 0: a face needs at least three vertex indices, this one has 2"},
      {"binary index too large", bin(false, face1, {3, 0, 1, 3}),
       "face 0: vertex index 3 outside 0..2"},
      {"binary negative index", bin(false, face1, {4, 0, 1, -1, 2}),
       "face 0: vertex index -1 outside 0..2"},
      {"binary BE index too large", bin(true, face1, {3, 0, 7, 1}),
       "face 0: vertex index 7 outside 0..2"},
      {"binary absurd count",
       bin(false, "element face 1\nproperty list int int vertex_indices\n", {2000000000, 0, 1, 2},
           4),
       "face 0: the file ends inside the face data"},
      {"binary negative list count",
       bin(false, "element face 1\nproperty list int int vertex_indices\n", {-5, 0, 1, 2}, 4),
       "face 0: a face needs at least three vertex indices, this one has -5"},
      {"ascii index too large", header("ascii", v3 + face1) + ascii3 + "3 0 1 3\n",
       "line 14: vertex index 3 outside 0..2"},
      {"ascii fewer indices than the count", header("ascii", v3 + face1) + ascii3 + "4 0 1 2\n",
       "line 14: a face line has fewer vertex indices than its count 4"},
      {"ascii face of one", header("ascii", v3 + face1) + ascii3 + "1 0 0 0\n",
       "line 14: a face needs at least three vertex indices, this one has 1"},
      {"ascii bad coordinate", header("ascii", v3) + "0 0 0\n1 x 0\n0 1 0\n",
       "line 10: bad coordinate 'x'"},
      {"ascii short vertex line", header("ascii", v3) + "0 0 0\n1 0\n0 1 0 0 0\n",
       "line 10: a vertex line needs a value for each of the 3 vertex properties"},
      {"ascii ends inside the faces",
       header("ascii", v3 + face1) + "0.0 0.0 0.0\n1.0 0.0 0.0\n0 1 0 1\n",
       "line 14: the file ends after 0 of 1 faces"},
  };
  // The checks in this loop are EXPECTs, so one failing row does not hide the others.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Result r = readPly(row.bytes);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.nVerts, 0);
    EXPECT_EQ(r.nTris, 0);
    EXPECT_TRUE(r.verts.empty() && r.tris.empty());
    const std::string expect = std::string("Error reading mesh.ply, ") + row.message;
    EXPECT_NE(r.out.find(expect), std::string::npos) << r.out;
    // The first and the last "Error" being at the same place means that there is just one. Without
    // any, both searches would return npos and agree as well; the check above covers that case.
    EXPECT_EQ(r.out.find("Error"), r.out.rfind("Error")) << "one message only";
  }
}

// Uses the constructor that opens the path itself. A file that cannot be opened has its own
// message without the "Error reading" prefix, and isOpen() tells it apart from one that was opened
// but is malformed.
TEST(PlyReader, MissingFile) {
  testing::internal::CaptureStdout();
  PlyReader reader("no-such-file.ply", kAll0, kAll1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open file no-such-file.ply: No such file or directory\n");
  EXPECT_FALSE(reader.isOpen());
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.vertexCount(), 0);
  EXPECT_EQ(reader.triangleCount(), 0);
}

TEST(PlyReader, ReadsTheTorusSample) {
  testing::internal::CaptureStdout();
  // PLANECUT_SAMPLES_DIR is joined to the file name by literal concatenation, so the build must
  // define it as a quoted string.
  PlyReader reader(PLANECUT_SAMPLES_DIR "/torus.ply", kAll0, kAll1);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reader.isOpen());
  ASSERT_FALSE(reader.failed()) << out;
  // 32 x 16 grid: half the ring as quads (2 triangles each), half as triangle pairs.
  EXPECT_EQ(reader.vertexCount(), 512);
  EXPECT_EQ(reader.triangleCount(), 1024);
}

// Follows the same sample through Model, whose own format line must come before the reader's
// output. nQuads is 0 although the file has quads, because they arrive already split into
// triangles.
TEST(PlyReader, ModelTakesThePlyMesh) {
  testing::internal::CaptureStdout();
  Model model(PLANECUT_SAMPLES_DIR "/torus.ply", kAll0, kAll1);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(model.loaded) << out;
  EXPECT_EQ(out.rfind("PLY File Format.\nScanning file for bounding box...\n", 0), 0u) << out;
  EXPECT_EQ(model.nVerts, 512);
  EXPECT_EQ(model.nTris, 1024);
  EXPECT_EQ(model.nQuads, 0);
  // Box (-1.4, -1.4, -0.4)-(1.4, 1.4, 0.4): the cube is centred on it.
  EXPECT_NEAR(model.boundsExtent, 2.8f, 1e-5f);
  // The z range is centred on 0, and half of the 2.8 edge below that gives -1.4, well under the
  // mesh's own lowest z of -0.4.
  EXPECT_NEAR(model.boundsCorner[2], -1.4f, 1e-5f);
}

// Model takes a path, so the bad mesh has to be a real file. It must be closed before the model is
// built, or the bytes might still sit in the stdio buffer.
TEST(PlyReader, ModelRefusesAMalformedMainMesh) {
  const std::string path = tempPath("bad_main.ply");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::string bytes =
      header("ascii", "element vertex 3\n" + std::string(kXyzFloat) +
                          "element face 1\nproperty list uchar int vertex_indices\n") +
      "0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n";
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  testing::internal::CaptureStdout();
  Model model(path, kAll0, kAll1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(model.loaded);
  EXPECT_NE(out.find("vertex index 9 outside 0..2"), std::string::npos) << out;
  std::remove(path.c_str());
}

// Replaces a file that already exists. The return type has to be void for ASSERT_TRUE; a failed
// open ends only this function, and the calling test carries on.
void writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Returns an empty string when the file cannot be opened, so the caller cannot tell that from an
// empty file. Binary mode keeps the bytes unchanged.
std::string readFile(const std::string& path) {
  std::string s;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The companion of an extended OFF file and the reference mesh of a volume: a malformed one is
// reported and left out, the main mesh still loads.
TEST(PlyReader, ModelSkipsMalformedSideMeshes) {
  const std::string good = header("ascii", "element vertex 3\n" + std::string(kXyzFloat) +
                                               "element face 1\nproperty list uchar int v\n") +
                           "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  const std::string bad = header("ascii", "element vertex 3\n" + std::string(kXyzFloat) +
                                              "element face 1\nproperty list uchar int v\n") +
                          "0 0 0\n1 0 0\n0 1 0\n3 0 1 5\n";
  const std::string dir = test::tempDir();
  const std::string off = dir + "planecut_side.off";
  // The companion is found by adding ".ply" to the full name of the OFF file. Working on a copy in
  // the temporary directory lets the test write one without touching the samples.
  writeFile(off, readFile(PLANECUT_SAMPLES_DIR "/patch_ext.off"));

  for (bool malformed : {false, true}) {
    SCOPED_TRACE(malformed ? "malformed" : "good");
    writeFile(off + ".ply", malformed ? bad : good);
    testing::internal::CaptureStdout();
    Model surface(off, kAll0, kAll1);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(surface.loaded) << out;
    EXPECT_EQ(surface.nImportVerts, malformed ? 0 : 3);
    EXPECT_EQ(surface.nImportTris, malformed ? 0 : 1);
    // Comparing the search result with the flag tests both directions: the message must appear for
    // the bad companion and must be absent for the good one.
    EXPECT_EQ(out.find("vertex index 5 outside 0..2") != std::string::npos, malformed) << out;

    // "ref.ply" is looked up in the working directory.
    char cwd[4096];
    // The old directory is saved so that it can be restored below. The samples path must also
    // resolve from the temporary directory, since the volume is loaded while that is the current
    // one.
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    writeFile("ref.ply", malformed ? bad : good);
    testing::internal::CaptureStdout();
    Model volume(PLANECUT_SAMPLES_DIR "/octahedron.sub", kAll0, kAll1);
    out = testing::internal::GetCapturedStdout();
    // ref.ply is a relative name, so it has to be removed before changing back. The directory is
    // restored ahead of the checks on the volume, so that a failed one does not leave later tests
    // running in the temporary directory.
    std::remove("ref.ply");
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(volume.loaded) << out;
    EXPECT_EQ(volume.nRefVerts, malformed ? 0 : 3);
    EXPECT_EQ(volume.nRefTris, malformed ? 0 : 1);
    EXPECT_EQ(out.find("Error reading ref.ply, line 14") != std::string::npos, malformed) << out;
  }
  std::remove(off.c_str());
  std::remove((off + ".ply").c_str());
}

}  // namespace
}  // namespace planecut
