#pragma once

// The display surface as one stream of batches, faces, colours, normals and vertices, written to
// an output that either sends it to the graphics library at once (immediate mode) or records it
// for vertex buffers: both see exactly the same stream, so both draw the same picture.
//
// Out provides begin(Prim), end(), color(const float*), normal(const float*),
// normal(float, float, float), vertex(const float*) and vertex(float, float, float).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/polygon_triangulation.h"
#include "model/model.h"

namespace planecut {

enum class Prim { Triangles, Quads };

namespace mesh_emit {

constexpr float kPalette[3][3] = {{0.4f, 0.8f, 0.8f}, {1.0f, 0.6f, 1.0f}, {1.0f, 0.6f, 0.0f}};
constexpr float kBlack[3] = {0, 0, 0};

inline const float* paletteColour(int c) { return kPalette[c >= 0 && c < 3 ? c : 0]; }

// Orientation choices of one face under faceFlipMode.
enum class Facing { Stored, Flipped, Hidden };

// Pseudo-random numbers in 0 .. 32767 for the random face flips. Re-seeded at the start of
// every flat-shaded pass, so the same faces come out flipped in every frame.
class FlipDice {
 public:
  explicit FlipDice(std::uint32_t seed) : state_(seed) {}
  int next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
  }

 private:
  std::uint32_t state_;
};

inline Facing facing(int mode, FlipDice& dice) {
  switch (mode) {
    case 0:
      return Facing::Stored;
    case 1:
      return Facing::Flipped;
    case 2:
      return dice.next() < 16384 ? Facing::Flipped : Facing::Stored;
    default:
      return Facing::Hidden;
  }
}

inline const float* at3(const std::vector<float>& a, std::int32_t i) {
  return a.data() + 3 * static_cast<std::size_t>(i);
}

template <class Out>
inline void vertexAt(Out& out, const std::vector<float>& verts, std::int32_t i) {
  out.vertex(at3(verts, i));
}

template <class Out>
inline void litVertexAt(Out& out, const std::vector<float>& verts,
                        const std::vector<float>& normals, std::int32_t i) {
  out.normal(at3(normals, i));
  out.vertex(at3(verts, i));
}

// Quads of the display mesh are drawn only with the onNew mark; files without flags mark none
// out.
inline bool quadShown(const std::vector<std::uint8_t>& props, int q) {
  return props.empty() || (props[static_cast<std::size_t>(q)] & kFlagOnNew) != 0;
}

inline int negativeBit(std::uint8_t flags) { return (flags & kFlagNegative) ? 1 : 0; }

// The corner a filled quad is sent from, 0 or 1. The graphics library fills a quad as the
// triangles (v0, v1, v2), (v0, v2, v3) (Mesa does), so a quad concave at b or d is sent from b:
// it is then filled as (b, c, d), (b, d, a), the triangles the plane cuts it into. Sent the
// other way round (flipped) a quad is filled along d-b, so it is turned to start at a when it is
// concave at a or c. Convex quads are sent as they always were.
inline int quadStart(const std::vector<float>& verts, const std::int32_t* quad, bool reversed) {
  if (!reversed) return quadUsesSecondDiagonal(verts.data(), quad) ? 1 : 0;
  const std::int32_t turned[4] = {quad[1], quad[2], quad[3], quad[0]};
  return quadUsesSecondDiagonal(verts.data(), turned) ? 1 : 0;
}
// Corner k (0 .. 3) of a quad sent from corner `start`, forwards or (flipped) backwards.
inline std::int32_t quadCorner(const std::int32_t* quad, int start, int k) {
  return quad[(start + k) & 3];
}
inline std::int32_t reversedQuadCorner(const std::int32_t* quad, int start, int k) {
  return quad[(start + 3 - k) & 3];
}

// Pass 0 shaded, pass 1 outline (vertices only, in the colour and normal already current).
template <class Out>
void emitMesh(const Model& m, int pass, Out& out) {
  if (m.meshDrawMode < 0) return;

  const bool outline = pass == 1;

  // Quads between the centres of their vertices' cubes.
  if (m.meshDrawMode == 1 && m.extended && !m.quadprops.empty()) {
    if (m.cullFaces) return;
    out.begin(Prim::Quads);
    for (int i = 0; i < m.nQuads; ++i) {
      const std::uint8_t flags = m.quadprops[static_cast<std::size_t>(i)];
      if (m.cubeFilter == 1 && !(flags & kFlagOnOrig)) continue;
      if (m.cubeFilter == 2 && !(flags & kFlagOnNew)) continue;
      if (m.cubeFilter == 3 && !(flags & kFlagNegative)) continue;
      int c = 2;
      if (m.cubeFilter == 3 && m.colorByProps)
        c = flags & kFlagOnNew;
      else if (m.colorByProps && (flags & kFlagNegative))
        c = 1;
      if (outline)
        out.color(kBlack);
      else
        out.color(kPalette[c]);
      out.normal(at3(m.cubeQuadNormals, i));
      for (int k = 0; k < 4; ++k) {
        const VertexCell& cell =
            m.cubes[static_cast<std::size_t>(m.quadinds[4 * static_cast<std::size_t>(i) + k])];
        const float h = cell.size / 2;
        out.vertex(cell.x + h, cell.y + h, cell.z + h);
      }
    }
    out.end();
    return;
  }

  // Extra triangles: three consecutive vertices each, the normal stored at the first.
  if (m.meshDrawMode == 0 && m.extended) {
    if (!outline) out.color(kPalette[0]);
    out.begin(Prim::Triangles);
    for (int k = 0; k + 2 < m.nExtraVerts; k += 3) {
      if (!outline) out.normal(&m.extraNormals[static_cast<std::size_t>(k)]);
      vertexAt(out, m.extraVerts, k);
      vertexAt(out, m.extraVerts, k + 1);
      vertexAt(out, m.extraVerts, k + 2);
    }
    out.end();
    return;
  }

  // The companion mesh.
  if (m.meshDrawMode == 3 && m.extended) {
    if (!outline) out.color(kPalette[0]);
    out.begin(Prim::Triangles);
    for (int i = 0; i < m.nImportTris; ++i) {
      const std::int32_t* t = &m.importTris[3 * static_cast<std::size_t>(i)];
      if (!outline) out.normal(at3(m.importTriNormals, i));
      vertexAt(out, m.importVerts, t[0]);
      vertexAt(out, m.importVerts, t[1]);
      vertexAt(out, m.importVerts, t[2]);
    }
    out.end();
    return;
  }

  // The display mesh.
  const std::int32_t* tri = m.tris.data();
  const std::int32_t* quad = m.quadinds.data();
  const bool haveFlags = !m.triprops.empty() && !m.quadprops.empty();

  if (outline) {
    out.begin(Prim::Triangles);
    for (int i = 0; i < m.nTris; ++i, tri += 3) {
      vertexAt(out, m.verts, tri[0]);
      vertexAt(out, m.verts, tri[1]);
      vertexAt(out, m.verts, tri[2]);
    }
    out.end();
    out.begin(Prim::Quads);
    for (int i = 0; i < m.nQuads; ++i, quad += 4) {
      if (!quadShown(m.quadprops, i)) continue;
      for (int k = 0; k < 4; ++k) vertexAt(out, m.verts, quad[k]);
    }
    out.end();
    return;
  }

  // A colouring tool has run: each vertex carries its own colour, over the chosen normals.
  if (m.showVertColors && m.vertColors.size() == 3 * static_cast<std::size_t>(m.nVerts)) {
    out.begin(Prim::Triangles);
    for (int i = 0; i < m.nTris; ++i, tri += 3) {
      if (!m.smoothNormals) out.normal(at3(m.triNormals, i));
      for (int k = 0; k < 3; ++k) {
        out.color(at3(m.vertColors, tri[k]));
        if (m.smoothNormals) out.normal(at3(m.vertNormals, tri[k]));
        vertexAt(out, m.verts, tri[k]);
      }
    }
    out.end();
    return;
  }

  if (m.smoothNormals) {
    const bool byProps = m.colorByProps && haveFlags;
    if (!byProps) out.color(kPalette[0]);
    out.begin(Prim::Triangles);
    for (int i = 0; i < m.nTris; ++i, tri += 3) {
      if (byProps) out.color(kPalette[negativeBit(m.triprops[static_cast<std::size_t>(i)])]);
      for (int k = 0; k < 3; ++k) litVertexAt(out, m.verts, m.vertNormals, tri[k]);
    }
    out.end();
    out.begin(Prim::Quads);
    for (int i = 0; i < m.nQuads; ++i, quad += 4) {
      if (!quadShown(m.quadprops, i)) continue;
      if (byProps) out.color(kPalette[negativeBit(m.quadprops[static_cast<std::size_t>(i)])]);
      const int start = quadStart(m.verts, quad, false);
      for (int k = 0; k < 4; ++k)
        litVertexAt(out, m.verts, m.vertNormals, quadCorner(quad, start, k));
    }
    out.end();
    return;
  }

  if (m.colorByProps && haveFlags) {
    out.begin(Prim::Triangles);
    for (int i = 0; i < m.nTris; ++i, tri += 3) {
      out.color(m.colorIndex != 0 ? paletteColour(m.colorIndex)
                                 : kPalette[negativeBit(m.triprops[static_cast<std::size_t>(i)])]);
      out.normal(at3(m.triNormals, i));
      for (int k = 0; k < 3; ++k) vertexAt(out, m.verts, tri[k]);
    }
    out.end();
    out.begin(Prim::Quads);
    for (int i = 0; i < m.nQuads; ++i, quad += 4) {
      if (!quadShown(m.quadprops, i)) continue;
      out.color(m.colorIndex != 0 ? paletteColour(m.colorIndex)
                                 : kPalette[negativeBit(m.quadprops[static_cast<std::size_t>(i)])]);
      out.normal(at3(m.quadNormals, i));
      const int start = quadStart(m.verts, quad, false);
      for (int k = 0; k < 4; ++k) vertexAt(out, m.verts, quadCorner(quad, start, k));
    }
    out.end();
    return;
  }

  // Plain colour over face normals, with the half clip and the orientation choice.
  // The cut lies 40 % of the way along the x range; a face is skipped when its centroid lies
  // strictly below it.
  const float cut = (3 * m.rangeMin.x + 2 * m.rangeMax.x) / 5;
  const float* v = m.verts.data();
  auto x = [v](std::int32_t i) { return v[3 * static_cast<std::size_t>(i)]; };

  out.begin(Prim::Triangles);
  FlipDice dice(0);
  out.color(paletteColour(m.colorIndex));
  for (int i = 0; i < m.nTris; ++i, tri += 3) {
    if (m.clipHalf && 3 * cut > x(tri[0]) + x(tri[1]) + x(tri[2])) continue;
    const float* n = at3(m.triNormals, i);
    switch (facing(m.faceFlipMode, dice)) {
      case Facing::Stored:
        out.normal(n);
        vertexAt(out, m.verts, tri[0]);
        vertexAt(out, m.verts, tri[1]);
        vertexAt(out, m.verts, tri[2]);
        break;
      case Facing::Flipped:
        out.normal(-n[0], -n[1], -n[2]);
        vertexAt(out, m.verts, tri[2]);
        vertexAt(out, m.verts, tri[1]);
        vertexAt(out, m.verts, tri[0]);
        break;
      case Facing::Hidden:
        break;
    }
  }
  out.end();

  out.begin(Prim::Quads);
  out.color(paletteColour(m.colorIndex));
  for (int i = 0; i < m.nQuads; ++i, quad += 4) {
    if (!quadShown(m.quadprops, i)) continue;
    if (m.clipHalf && 4 * cut > x(quad[0]) + x(quad[1]) + x(quad[2]) + x(quad[3])) continue;
    const float* n = at3(m.quadNormals, i);
    switch (facing(m.faceFlipMode, dice)) {
      case Facing::Stored: {
        out.normal(n);
        const int start = quadStart(m.verts, quad, false);
        for (int k = 0; k < 4; ++k) vertexAt(out, m.verts, quadCorner(quad, start, k));
        break;
      }
      case Facing::Flipped: {
        out.normal(-n[0], -n[1], -n[2]);
        const int start = quadStart(m.verts, quad, true);
        for (int k = 0; k < 4; ++k) vertexAt(out, m.verts, reversedQuadCorner(quad, start, k));
        break;
      }
      case Facing::Hidden:
        break;
    }
  }
  out.end();
}

}  // namespace mesh_emit
}  // namespace planecut
