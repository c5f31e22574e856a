#pragma once

// Drawing of the extended OFF data, called from the overlay pass in its fixed order. Each block
// tests its own switch and draws unlit.
namespace planecut {

class Model;

// Boundary edges, rings of open edges, intersection-edge cubes (before the display vertices).
void drawExtendedEdges(const Model& m);
// Vertex cubes, intersection segments, crossing points and normals (after the vertex normals).
void drawExtendedMarks(const Model& m);

// Sends the six faces of the box centred on (x, y, z) with half-size h, four vertices each,
// counter-clockwise seen from outside; to be called inside a quad batch.
void drawCube(float x, float y, float z, float h);

}  // namespace planecut
