// The extended OFF data: boundary edges, rings, intersection edges with their cubes and crossing
// points, and the vertex cubes.
#include "render/draw_extended.h"

#include <GL/gl.h>

#include <cstddef>

#include "model/model.h"

namespace planecut {

namespace {

// Corner k of the unit cube is (bit 2, bit 1, bit 0) of k; the twelve edges in drawing order.
constexpr int kCubeEdges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 2}, {1, 3},
                                   {4, 6}, {5, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}};

// The six faces of a box as (x, y, z) picks of the low (0) or high (1) value, each face
// counter-clockwise seen from outside: x = lo, x = hi, y = lo, y = hi, z = lo, z = hi.
constexpr int kBoxFaces[6][4][3] = {
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
};

void cubeCorner(const VertexCell& c, int k) {
  glVertex3f(c.x + c.size * static_cast<float>((k >> 2) & 1),
             c.y + c.size * static_cast<float>((k >> 1) & 1),
             c.z + c.size * static_cast<float>(k & 1));
}

// The mark filter of the intersection edges under cubeFilter: 1 keeps mark 1, 2 mark 2, 3 mark 0.
bool edgeKept(const Model& m, int e) {
  const std::int32_t* mark = &m.isectMarks[4 * static_cast<std::size_t>(e)];
  switch (m.cubeFilter) {
    case 1:
      return mark[1] != 0;
    case 2:
      return mark[2] != 0;
    case 3:
      return mark[0] != 0;
    default:
      return true;
  }
}

const float* segmentEnd(const Model& m, int e, int end) {
  return &m.isectSegments[6 * static_cast<std::size_t>(e) + 3 * static_cast<std::size_t>(end)];
}

}  // namespace

void drawCube(float x, float y, float z, float h) {
  const float lo[3] = {x - h, y - h, z - h}, hi[3] = {x + h, y + h, z + h};
  for (const auto& face : kBoxFaces)
    for (const auto& corner : face)
      glVertex3f(corner[0] ? hi[0] : lo[0], corner[1] ? hi[1] : lo[1], corner[2] ? hi[2] : lo[2]);
}

void drawExtendedEdges(const Model& m) {
  if (m.showBoundary && m.nBoundaryEdges > 0 && m.extended) {
    glLineWidth(6);
    glColor3f(0.4f, 0.4f, 1.0f);
    glBegin(GL_LINES);
    for (int e = 0; e < m.nBoundaryEdges; ++e) {
      const VertexCell& a =
          m.cubes[static_cast<std::size_t>(m.boundaryEdges[2 * static_cast<std::size_t>(e)])];
      const VertexCell& b =
          m.cubes[static_cast<std::size_t>(m.boundaryEdges[2 * static_cast<std::size_t>(e) + 1])];
      // Both ends are offset by the first vertex's half size, also when the cubes differ.
      const float h = a.size / 2;
      glVertex3f(a.x + h, a.y + h, a.z + h);
      glVertex3f(b.x + h, b.y + h, b.z + h);
    }
    glEnd();
    glLineWidth(2);
  }

  if (m.showRings && m.nRings > 0) {
    glLineWidth(6);
    glColor3f(0.4f, 0.4f, 1.0f);
    glBegin(GL_LINES);
    for (int r = 0; r < m.nRings; ++r) {
      const float* p = m.rings[static_cast<std::size_t>(r)].data();
      // Open rings: the last point is not joined back to the first.
      for (int k = 0; k + 1 < m.ringSizes[static_cast<std::size_t>(r)]; ++k) {
        glVertex3fv(p + 3 * k);
        glVertex3fv(p + 3 * (k + 1));
      }
    }
    glEnd();
    glLineWidth(2);
  }

  if (m.showIsectCubes && m.nIsectEdges > 0) {
    glBegin(GL_QUADS);
    for (int e = 0; e < m.nIsectEdges; ++e) {
      if (!edgeKept(m, e)) continue;
      const bool darkFirst = m.isectMarks[4 * static_cast<std::size_t>(e) + 3] == 1;
      const float* p0 = segmentEnd(m, e, 0);
      const float* p1 = segmentEnd(m, e, 1);
      const float g0 = darkFirst ? 0.4f : 0.8f, g1 = darkFirst ? 0.8f : 0.4f;
      glColor3f(g0, g0, g0);
      drawCube(p0[0], p0[1], p0[2], m.cubeSize);
      glColor3f(g1, g1, g1);
      drawCube(p1[0], p1[1], p1[2], m.cubeSize);
    }
    glEnd();
  }
}

void drawExtendedMarks(const Model& m) {
  if (m.showCubes && !m.cubes.empty() && m.cubeprops.size() >= m.cubes.size()) {
    glLineWidth(0.5f);
    glColor3f(0.4f, 0.4f, 0.4f);
    glBegin(GL_LINES);
    for (int v = 0; v < m.nVerts; ++v) {
      const bool flagged = m.cubeprops[static_cast<std::size_t>(v)] != 0;
      const bool drawn =
          (m.cubeFilter == 1 && flagged) || (m.cubeFilter == 3 && !flagged) || m.cubeFilter == 2;
      if (!drawn) continue;
      const VertexCell& c = m.cubes[static_cast<std::size_t>(v)];
      for (const auto& edge : kCubeEdges) {
        cubeCorner(c, edge[0]);
        cubeCorner(c, edge[1]);
      }
    }
    glEnd();
    glLineWidth(2);
  }

  if (m.showIsectEdges && m.nIsectEdges > 0) {
    glLineWidth(3);
    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    for (int e = 0; e < m.nIsectEdges; ++e) {
      if (!edgeKept(m, e)) continue;
      glVertex3fv(segmentEnd(m, e, 0));
      glVertex3fv(segmentEnd(m, e, 1));
    }
    glEnd();
    glLineWidth(2);
  }

  if (m.isectPointMode != 0 && m.nIsectEdges > 0 && m.extended) {
    const float yellow = 0.9411765f;
    glPointSize(8);
    glColor3f(yellow, yellow, 0);
    glBegin(GL_POINTS);
    for (int e = 0; e < m.nIsectEdges; ++e)
      if (m.isectMarks[4 * static_cast<std::size_t>(e) + 2] != 0)
        glVertex3fv(&m.isectCrossings[6 * static_cast<std::size_t>(e)]);
    glEnd();
    if (m.isectPointMode == 2) {
      glLineWidth(0.5f);
      glBegin(GL_LINES);
      const float len = 6 * m.cubeSize;
      for (int e = 0; e < m.nIsectEdges; ++e) {
        if (m.isectMarks[4 * static_cast<std::size_t>(e) + 2] == 0) continue;
        const float* p = &m.isectCrossings[6 * static_cast<std::size_t>(e)];
        const float* n = p + 3;
        glVertex3fv(p);
        glVertex3f(p[0] + len * n[0], p[1] + len * n[1], p[2] + len * n[2]);
      }
      glEnd();
    }
  }
}

}  // namespace planecut
