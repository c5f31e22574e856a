// A surface Model made from arrays (the Python module's meshes) is placed and cut exactly as the
// same surface read from a PLY file, and refuses what a reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/plane_placement.h"
#include "test_support.h"

namespace planecut {
namespace {

// A box skewed off the origin, with one quad face split into triangles by the caller.
struct Surface {
  std::vector<float> v = {10, 20, 30, 18.5f, 20, 30, 18, 24.25f, 30, 10, 24, 30.5f,
                          10, 20, 32, 18, 20, 32.75f, 18, 24, 32, 10.125f, 24, 32};
  // Twelve triangles, two per box face in consecutive triples. The top corners 4 to 7 are not
  // coplanar (corner 5 is at z 32.75, the others at 32), so which diagonal splits that face
  // changes the contour.
  std::vector<std::int32_t> t = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
};

std::string plyText(const Surface& s) {
  std::string out = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(s.v.size() / 3) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(s.t.size() / 3) +
                    "\nproperty list uchar int vertex_indices\nend_header\n";
  char buf[96];
  for (std::size_t i = 0; i < s.v.size(); i += 3) {
    // Nine significant digits bring every float back unchanged through text. The exact comparisons
    // between the two models depend on this; with fewer digits 24.25 would survive but an
    // arbitrary coordinate might not.
    std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g\n", s.v[i], s.v[i + 1], s.v[i + 2]);
    out += buf;
  }
  for (std::size_t i = 0; i < s.t.size(); i += 3)
    out += "3 " + std::to_string(s.t[i]) + " " + std::to_string(s.t[i + 1]) + " " +
           std::to_string(s.t[i + 2]) + "\n";
  return out;
}

TEST(ModelFromArrays, PlacedAndCutAsThePlyReaderPlacesTheSameSurface) {
  const Surface s;
  const std::string path = test::tempPath("surface.ply");
  test::writeFile(path, plyText(s));
  std::unique_ptr<Model> file, arrays;
  test::captured([&] { file = std::make_unique<Model>(path, Vec3(0, 0, 0), Vec3(1, 1, 1)); });
  // The last two arguments are the face count and the corners per face: 36 indices / 3 = 12
  // triangles.
  test::captured([&] {
    arrays = std::make_unique<Model>(s.v, s.t.data(), static_cast<int>(s.t.size() / 3), 3);
  });
  ASSERT_TRUE(file->loaded && arrays->loaded);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(arrays->cubeCorner[k], file->cubeCorner[k]);
  EXPECT_EQ(arrays->cubeExtent, file->cubeExtent);
  EXPECT_EQ(arrays->verts, file->verts);
  EXPECT_TRUE(arrays->tris.empty());  // the caller's faces are referred to, not copied
  // The plane holds the caller's own pointer, so the index array must outlive the Model. Here s is
  // declared before both models and is therefore destroyed after them.
  EXPECT_EQ(arrays->slicePlane.meshTris, s.t.data());
  // The normals need not be of unit length. The point (14, 22, 31) is in mesh units and lies
  // inside the box, so each of these planes cuts it.
  for (const MeshVec& n : {MeshVec{0, 0, 1}, MeshVec{0.3, -0.2, 1}, MeshVec{1, 0.1, 0}}) {
    PlaneFrame a, b;
    ASSERT_TRUE(planeAtFrame(*file, {14, 22, 31}, n, a));
    ASSERT_TRUE(planeAtFrame(*arrays, {14, 22, 31}, n, b));
    std::vector<float> pa, pb;
    std::vector<std::int32_t> ea, eb;
    // extractContour takes no plane argument, so the frame has to be set on the same slicePlane
    // first.
    file->slicePlane.setFrame(a.center, a.normal, a.right, a.up);
    file->slicePlane.extractContour(pa, ea);
    arrays->slicePlane.setFrame(b.center, b.normal, b.right, b.up);
    arrays->slicePlane.extractContour(pb, eb);
    // Without this check two empty contours would compare equal and the test would pass having cut
    // nothing.
    EXPECT_FALSE(pa.empty());
    EXPECT_EQ(pa, pb);
    EXPECT_EQ(ea, eb);
  }
}

TEST(ModelFromArrays, QuadsAreCutAsTheirTwoTriangles) {
  const std::vector<float> v = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0,
                                -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
  // Only the four side walls, with four corners each; the box has no top or bottom.
  const std::vector<std::int32_t> quads = {0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7};
  std::unique_ptr<Model> m;
  test::captured([&] { m = std::make_unique<Model>(v, quads.data(), 4, 4); });
  ASSERT_TRUE(m->loaded);
  EXPECT_EQ(m->slicePlane.nMeshTris, 8);
  PlaneFrame f;
  // Halfway up, the plane meets no vertex: it crosses the vertical edges and the diagonal of each
  // wall.
  ASSERT_TRUE(planeAtFrame(*m, {0, 0, 0.5}, {0, 0, 1}, f));
  std::vector<float> p;
  std::vector<std::int32_t> e;
  m->slicePlane.setFrame(f.center, f.normal, f.right, f.up);
  m->slicePlane.extractContour(p, e);
  // Eight triangles give one segment each, and a segment is two point indices: 8 * 2 = 16.
  EXPECT_EQ(e.size(), 16u);  // one segment per triangle: the square's four sides, split twice
}

TEST(ModelFromArrays, RefusesWhatAReaderRefuses) {
  struct Case {
    std::vector<float> v;
    const char* message;
  };
  // In the last case each coordinate is a finite float, but the span from -3e38 to 3e38 is 6e38,
  // which no float holds.
  const std::vector<Case> cases = {
      {{}, "The mesh has no vertices."},
      {{2, 3, 4, 2, 3, 4}, "The mesh has no extent: all its vertices are at one point."},
      {{-3e38f, 0, 0, 3e38f, 0, 0},
       "The mesh's extent overflows (its coordinates span more than the float range, 3.4e38)."},
  };
  // Uses only indices 0 and 1, which exist in both two-vertex cases. The case without vertices
  // passes a face count of 0, so no index refers to a missing point.
  const std::int32_t face[3] = {0, 1, 0};
  for (const Case& c : cases) {
    std::unique_ptr<Model> m;
    const std::string out =
        test::captured([&] { m = std::make_unique<Model>(c.v, face, c.v.empty() ? 0 : 1, 3); });
    EXPECT_FALSE(m->loaded) << c.message;
    // Compares the whole output, so the message must be the only thing printed.
    EXPECT_EQ(out, std::string(c.message) + "\n");
  }
}

}  // namespace
}  // namespace planecut
