#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/vec3.h"
#include "base/volume_mesh.h"
#include "io/mesh_reader.h"
#include "model/plane_history.h"
#include "model/plane_steps.h"
#include "slice/display_cube.h"
#include "slice/slice_plane.h"

namespace planecut {

class SliceIndex;

// The one object that holds what the system shows and cuts: the display mesh, the extended
// data, the reference and companion meshes, the display switches, the plane frame with its
// SlicePlane, the current contour and the contour store.
//
// Counts are kept in step with their arrays (count == array size / element width). Operations
// report problems as one line on standard output and leave the state as it was.
//
// The operations are declared here and defined with the subsystem that owns them: model/
// (construction, plane motions, switches; subdivision and analysis as calls of the free
// functions of subdiv/ and tools/), slice/ (store and writers), render/ (drawing, viewer only).
class Model {
 public:
  // Chooses the reader by the substrings ".off", ".ply", ".sub" of the path (in this order),
  // reads, refines, computes normals, normalises and extracts the first contour.
  // When the file name is unknown, the crop box of a surface mesh is empty (a low fraction above
  // its high one), the main mesh cannot be read, it has no vertices, or it cannot be placed in
  // the display cube (all its vertices at one point, coordinates that are not finite, or an
  // extent beyond the float range), the message has been printed and `loaded` is false; the
  // caller ends the process with status 1.
  // `accepted`, when given, is called once the file has passed every check that can refuse it,
  // before the display arrays, the slicing index and the first contour are made (from the thread
  // that constructs; not called for a refused file).
  Model(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh,
        const std::function<void()>& accepted = {});
  // A surface Model made in code from arrays in the mesh's own coordinates, for cutting only
  // (model/model_surface.cpp): fileVerts 3 floats per vertex, every one finite; faces nFaces
  // times `corners` indices (3: triangles, 4: quads, cut as a file's quads are), every one in
  // range; the caller checks both. The faces are referred to, not copied: they must stay alive
  // and unchanged while the Model lives, and the Model's own face arrays stay empty (no normals,
  // boundary edges or drawing). Normalised with the cube the PLY, STL and OBJ readers give the
  // same vertices. Without vertices or extent, `loaded` is false after a message.
  Model(std::vector<float> fileVerts, const std::int32_t* faces, int nFaces, int corners);
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  bool loaded = false;  // construction succeeded
  // Seconds on the steady clock when the main reader had read the file, and at the end of each
  // later start-up step (start-up timing for the frame log).
  double readDoneSeconds = 0;
  std::vector<std::pair<const char*, double>> startupSteps;

  // ---- construction and slicing (model/model.cpp) ----
  // Maps every point array into the display cube and prints the "Range:" line. Computed in double
  // from cubeCorner and cubeExtent, so that coordinates near the ends of the float range, or an
  // extent far below 1, still give finite display coordinates. Returns false when a vertex that
  // a face uses is not finite afterwards; vertices no face uses (a PLY scan's missing points)
  // may stay non-finite and are left out of the range.
  bool normalise();
  // Boundary edges of the quads: pairs (i < j) used an odd number of times, ordered by i, then j.
  void findBoundaryEdges();
  // Recomputes curVerts/curEdges for the SlicePlane's current frame.
  void reslice();
  // Attaches the current display mesh to the SlicePlane (after every rebuild of that mesh): its
  // triangles, then its quads (in an extended file the quads marked onNew).
  void attachDisplayMesh();

  // Pushes a picked control vertex onto the selection history and prints "Vertex %d selected."
  // (model/selection.cpp)
  void selectVertex(int v);

  // ---- plane motions (model/plane_motion.cpp) ----
  // Each motion first remembers the frame it leaves in planeHistory.
  void shiftPlane(float d);  // display units along the normal
  void tiltPlane(float a);   // radians, about planeRight
  void turnPlane(float a);   // radians, about planeUp
  // Hands the frame to the SlicePlane (center, normal, right, up).
  void applyFrame();

  // ---- display switches and presets (model/switches.cpp) ----
  void toggleMesh();
  void toggleGrid();
  void toggleOutline();
  void toggleVertices();
  void toggleSmoothNormals();
  void togglePointCloud();
  void cycleColor();
  void togglePlane();
  void toggleCtrlVerts();
  void toggleRefPoints();
  void toggleNormals();
  void toggleColorByProps();
  void toggleCubes();
  void toggleRings();
  void toggleBoundary();
  void setMeshDrawMode(int mode);  // -1 none, 0, 1, 2 (and 3 through presets)
  void setCubeFilter(int value);
  void toggleIsectEdges();
  void toggleIsectCubes();
  void cycleIsectPointMode();
  void toggleCullFaces();
  void toggleClipHalf();
  void cycleFaceFlipMode();
  void toggleCellFaces();
  void toggleCellColors();
  void nextPresetA();
  void previousPresetA();
  void nextPresetB();
  void previousPresetB();
  void applyPreset(int n);

  // ---- contour store and writers (model/model_contours.cpp over slice/plane_file.h and
  // slice/contour_writer.h) ----
  // Every operation of this group prints its own messages (std::cout, one line each) and sets
  // storeOpOk: false when it reported an error. Files live in the working directory.

  // Empties the store and loads "plane.txt" (one stored contour per plane), writing the echo
  // file "plane1.txt" or "plane2.txt". A record that is cut short or not a number stops the load
  // with one message; the planes read before it stay stored and the plane frame is left at the
  // last of them. A plane with a value that is not finite or overflows once normalised is
  // skipped with a message and the others load. An echo file that cannot be written only gives
  // a warning, and the list being loaded is never overwritten by its own echo.
  // Stores the contours of a list of plane frames in order (both cores); the slice plane and
  // the current contour end at the last frame. With a contourSink the contours go to the sink
  // instead; false when the sink refused one.
  bool storeContours(const std::vector<PlaneFrame>& frames);
  void loadPlanes();
  // The same load from another plane file; the echo files keep their names.
  void loadPlaneFile(const std::string& path);
  // Selection -1 with an empty store, otherwise the next stored contour, wrapping to 0.
  void selectNextContour();
  // Removes the selected stored contour; the selection moves on (see model_contours.cpp).
  void removeSelectedContour();
  // Writes the current contour to the first free number and adds it to the store.
  void writeCurrentContour();
  // Writes every stored contour to the files "1", "2", ...
  void writeAllContours();
  // Writes stored contour k as one brace list to f and closes f; false on a write error or a k
  // out of range.
  bool writeStoredContour(std::FILE* f, int k);
  // Writes one contour to the file named by the number exactly as write-all writes a stored
  // contour (the same bytes and messages), for contours that are not stored; false after the
  // message when the file cannot be created or written.
  bool writeNumberedContour(int number, const float* axes, const std::vector<float>& pts,
                            const std::vector<std::int32_t>& edges);
  // Plain text form of the current contour: writes the first free "N.txt" (N = 0, 1, ...) and
  // reads "1.txt" back into the current contour (points as stored, 1-based edges).
  void writeContourText();
  void readContourText();

  // Outcome of the last operation of this group.
  bool storeOpOk = true;
  // Called after each plane of a load and each file of a write-all with (done, total); empty by
  // default. Long loads block the caller, so a front end may show progress through it.
  std::function<void(int done, int total)> storeProgress;
  // When set, a plane-file load hands every plane's contour to this function, in file order,
  // and stores nothing (the store stays empty), so that memory does not grow with the number of
  // planes: (plane index from 0, its frame, the 9 axis floats a stored contour would keep, points,
  // edges). Returning false stops the load after a message of the sink's own.
  std::function<bool(std::size_t, const PlaneFrame&, const float* axes, const std::vector<float>&,
                     const std::vector<std::int32_t>&)>
      contourSink;
  // When set as well as contourSink, the streamed load first cuts every plane for this function
  // alone (same arguments; nothing is kept), then again for the sink: for outputs that need
  // something of all the contours before the first is written (one scale for all pictures).
  std::function<void(std::size_t, const float* axes, const std::vector<float>&,
                     const std::vector<std::int32_t>&)>
      contourPrepass;

  // ---- subdivision, normals, control-vertex edits (model/model_subdiv.cpp over subdiv/) ----
  // A volume Model made in code from a control mesh, without a file (tests, generated meshes):
  // refined, normals computed, sliced like a ".sub" file, but left in its own coordinates (the
  // display cube is taken as [-1.5, 1.5]^3, so normalisation would change nothing).
  // (model/model_volume.cpp)
  explicit Model(VolumeMesh control);
  // Refines controlMesh subdivLevel times into the display mesh (crease faces, or the faces of
  // the refined cells with showCellFaces), with per-cell centroids and descent flags of
  // currentTet, then re-attaches the SlicePlane and re-slices. Does nothing for a surface mesh.
  // A level whose counts would overflow the 32-bit indices, or that does not fit in memory,
  // prints a message and leaves the display mesh as it was.
  void subdivide();
  // subdivide, then normals (refDistancesValid = 0 first).
  void resubdivide();
  // As resubdivide, and drops the CT cell data sets, which belong to the old cells.
  void resubdivideAfterEdit();
  // subdivLevel stays within 0 .. 4; at a bound nothing happens. A level that cannot be built
  // is not kept.
  void raiseLevel();
  void lowerLevel();
  // In singleTetMode only: moves currentTet by step if it stays a control tetrahedron, prints
  // "Current tet: %d" and re-subdivides.
  void stepCurrentTet(int step);
  void toggleSingleTetMode();
  void computeNormals();
  // Control-vertex edits (u, w: screen right and up in model coordinates; du, dw: pixels;
  // angles in radians), each followed by resubdivideAfterEdit. moveSelectedVertex moves the
  // newest selected control vertex (none selected: nothing); the others act on every control
  // vertex of a volume mesh, about the centroid of the control vertices, and do nothing for a
  // surface mesh. projMat is not used.
  void moveSelectedVertex(const float u[3], float du, const float w[3], float dw,
                          const float projMat[16]);
  void moveAllVertices(const float u[3], float du, const float w[3], float dw,
                       const float projMat[16]);
  void scaleAboutCentroid(float s);
  void reflectThroughCentroid();
  void rotateAboutCentroid(const float u[3], float a, const float w[3], float b);

  // ---- analysis tools (model/model_tools.cpp over tools/) ----
  // Vertex colourings fill vertColors (3 floats per display vertex) and set showVertColors;
  // on a missing or unreadable input they print one line and change nothing.
  // Each vertex takes the value of the map "colors.mrc" at its position (display coordinates
  // used as grid coordinates), spread from grey (lowest) to orange (highest).
  void colorsFromMrc();
  // Each vertex takes the value of the nearest point of "distance.pst" within a box of
  // half-width 1, spread from blue (lowest) to red (highest).
  void colorsFromDistances();
  // refDistances[i]: distance from reference vertex i to the nearest display vertex / 0.15,
  // 1 when none is nearer than 0.15; sets refDistancesValid.
  void computeRefDistances();
  // Gaussian curvature, mean curvature and H^2 - K of a closed two-manifold triangle mesh, each
  // scaled to [0, 1], as the three colour components. Needs triNormals.
  void computeCurvature();
  // Shades the mesh with vertColors or with the palette colour.
  void toggleVertColors();
  int showVertColors = 0;  // shade with vertColors (set by a colouring that has run)

  // Crease edits through the picked control vertices (selection[0], selection[1]), each ending
  // in resubdivideAfterEdit; nothing happens without the picks they need.
  // Adds selection[0] to the crease vertices, or removes it.
  void toggleCreaseVertex();
  // Removes the crease edge {selection[0], selection[1]}, or adds it when it is an edge of a
  // crease face (otherwise nothing happens).
  void toggleCreaseEdge();
  // Splits the edge {selection[0], selection[1]} of crease faces and tetrahedra at its midpoint
  // (a new control vertex); an edge of an octahedron is refused with a message.
  void splitSelectedEdge();
  // Writes the control mesh as a ".sub" file in the coordinates of the mesh file; "Can't open
  // file %s to write." when it cannot be created.
  void writeControlMesh(const char* path);

  // Landmark alignment: moves the control vertices so that the principal frame of a source point
  // set lands on that of the reference vertices (the landmarks), each axis scaled by the square
  // root of its eigenvalue ratio, then re-subdivides. Prints both frames under "Landmarks PCA:"
  // and the source's header; no points or a flat point set: a message and no change.
  // Source: the display vertices; each axis facing away from its landmark axis is reversed.
  void alignToMesh();
  // Source: the vertices of "origin.ply", normalised like the mesh; the axes are reversed only
  // when all three face away.
  void alignFromOrigin();

  // Moves the control vertices so that the display mesh passes, in the least-squares sense,
  // through the reference points: each point pulls its nearest display vertex that the centre
  // vertex (the first control vertex on no crease face) does not move; five conjugate-gradient
  // steps per axis from the current positions; the centre vertex goes to the mean of the
  // others; then re-subdivides. Prints its progress; refuses, with a message and no change,
  // without a centre vertex, reference points or a display vertex to match.
  void fitSurface();

  // CT values per level-4 cell (sets A: hu..., B: dens...; one sum of HU x volume and one
  // weight, the volume, per cell) and the per-cell colours of the current level.
  // Samples the Analyze CT image of the header `path` at the centre of every level-4 cell into
  // set A and returns the total of the sums; 0 and no change when the image cannot be read.
  // Cell centres outside the scan take its lowest value (one line says how many).
  float sampleCtCells(const char* path);
  // Read set A or set B from "<base>_4.hu"; a missing or short file: a message and no change.
  void loadHuCells(const char* base);
  void loadDensCells(const char* base);
  // Writes set A to "<base>_4.hu" and the colours of the current level, as HU, to
  // "<base>_<level>.den".
  void writeCellFiles(const char* base);
  // Rebuilds tetColors and octColors for the cells of the current level from the sets that
  // cellValueMode shows (0: A, 1: B, 2: |A - B|); empty when a set it needs is not loaded.
  // To run after every re-subdivision.
  void updateCellValues();
  // 0, 1 or 2, then re-subdivides.
  void setCellValueMode(int mode);

  // ---- drawing (render/, compiled into the viewer only) ----
  void drawMesh(int pass);
  void drawOverlays();
  void drawPickPoints();

  // ==== display mesh ====
  // Bumped by every operation that changes drawn arrays in place or replaces them (normals,
  // rebuilds, colourings, per-cell colours, reference distances): drawing keeps uploaded copies
  // of those arrays and the picture of the mesh until it changes.
  std::uint64_t drawGeneration = 0;
  // Work on another thread that reads verts, vertNormals and tris where they lie (model/
  // mesh_job.h). handOverMeshArrays() gives it those arrays (they are then empty here) when the
  // Model is about to replace or free them, and it keeps them until it is done, so nobody waits.
  std::function<void(Model&)> meshArraysReader;
  void handOverMeshArrays();
  int nVerts = 0;
  std::vector<float> verts;        // 3 per vertex
  std::vector<float> vertNormals;  // 3 per vertex
  std::vector<VertexCell> cubes;   // one per vertex, extended OFF only
  std::vector<std::uint8_t> cubeprops;
  std::vector<float> vertColors;  // 3 per vertex, written by the colouring tools only
  int nTris = 0;
  int nQuads = 0;
  std::vector<std::int32_t> tris;      // 3 per triangle
  std::vector<std::int32_t> quadinds;  // 4 per quad
  std::vector<std::uint8_t> triprops;
  std::vector<std::uint8_t> quadprops;
  std::vector<float> triNormals;       // 3 per triangle
  std::vector<float> quadNormals;      // 3 per quad
  std::vector<float> cubeQuadNormals;  // 3 per quad, extended only

  // ==== extended surface data ====
  std::vector<std::vector<float>> rings;
  std::vector<std::int32_t> ringSizes;
  int nRings = 0;
  int nIsectEdges = 0;
  std::vector<float> isectSegments;         // 6 per edge
  std::vector<std::int32_t> isectMarks;     // 4 per edge
  std::vector<float> isectCrossings;        // point then normal, 6 per edge
  std::vector<std::int32_t> boundaryEdges;  // 2 per edge
  int nBoundaryEdges = 0;
  int nExtraVerts = 0;
  std::vector<float> extraVerts;    // 3 per vertex, triples form triangles
  std::vector<float> extraNormals;  // nExtraVerts floats: a normal at each triangle's first vertex
  int nImportVerts = 0;
  int nImportTris = 0;
  std::vector<float> importVerts;
  std::vector<std::int32_t> importTris;
  std::vector<float> importTriNormals;

  Vec3 rangeMin{1.5f, 1.5f, 1.5f};
  Vec3 rangeMax{-1.5f, -1.5f, -1.5f};

  // ==== display switches (0/1 unless noted) ====
  int isVolume = 0;        // the file is a volume mesh (".sub")
  int showCtrlVerts = 0;   // control vertices drawn and pickable
  int showRefPoints = 0;   // reference mesh vertices as points (1 for volumes)
  int showMesh = 1;        // both mesh passes
  int showNormals = 0;     // vertex normals as short lines
  int showGrid = 0;        // floor grid
  int showOutline = 0;     // outline pass over the mesh
  int showVertices = 0;    // display vertices as points
  int smoothNormals = 0;   // shade with vertex normals instead of face normals
  int colorByProps = 0;    // colour faces by their flag bytes
  int showCubes = 0;       // vertex cubes as wire boxes
  int showPointCloud = 1;  // thinned point cloud instead of the shaded mesh (0 for volumes)
  int showRings = 0;       // rings of open edges
  int showBoundary = 0;    // boundary edges
  int meshDrawMode = 0;    // surface choice of the mesh draw; -1 none
  int cubeFilter = 0;      // which flagged cubes and quads are drawn (1, 2 or 3)
  int showIsectEdges = 0;  // intersection edges as lines
  int cullFaces = 0;       // back-face culling (applied by drawFrame)
  int extended = 0;        // the extended surface data are present
  int showIsectCubes = 0;  // cubes of the intersection edges
  int isectPointMode = 0;  // 0 none, 1 crossing points, 2 with their normals
  float cubeSize = 0.0f;   // first vertex cube's edge / 12

  // ==== presentation presets ====
  int presetIndex = 0;
  int presetFlagA[20] = {};
  int presetFlagB[20] = {};
  std::string captionTop[20];     // up to 99 characters, start " "
  std::string captionBottom[20];  // up to 99 characters, start " "

  // ==== mesh-draw settings and volume data ====
  int clipHalf = 0;       // skip the faces on one side of a threshold
  int faceFlipMode = 0;   // 0 unchanged, 1 all flipped, 2 random flips
  int showCellFaces = 0;  // volume: display the refined cells' faces instead of crease faces
  int colorIndex = 0;     // 0 .. 2
  int subdivLevel = 2;    // 0 .. 4
  VolumeMesh controlMesh;
  std::int32_t selection[4] = {-1, -1, -1, -1};  // last four picked control vertices, newest first
  int nRefVerts = 0;
  std::vector<float> refVerts;
  std::vector<float> refDistances;
  int refDistancesValid = 0;
  int nRefTris = 0;
  std::vector<std::int32_t> refTris;
  int currentTet = 0;
  int singleTetMode = 0;

  // ==== normalisation cube, in file coordinates ====
  float boundsCorner[3] = {0, 0, 0};
  float boundsExtent = 0.0f;
  // The same cube in double precision, as the reader computed it: the extent of a mesh whose
  // coordinates reach +-2e38 does not fit in a float. normalise() works from these.
  double cubeCorner[3] = {0, 0, 0};
  double cubeExtent = 0.0;
  // The cube by which plane lists, measurements and saved planes go between mesh and display
  // coordinates.
  DisplayCube displayCube() const { return DisplayCube(cubeCorner, cubeExtent); }

  // ==== CT cell data and per-cell results ====
  std::vector<float> huTetSums, huOctSums, huTetWeights, huOctWeights;
  std::vector<float> densTetSums, densOctSums, densTetWeights, densOctWeights;
  int ctTetCount = 0;
  int ctOctCount = 0;
  int huLoaded = 0;
  int densLoaded = 0;
  std::vector<float> tetColors, octColors;
  std::vector<float> tetCentroids, octCentroids;  // 3 per refined cell
  std::vector<std::int32_t> tetFlags, octFlags;   // descends from currentTet
  int cellTetCount = 0;
  int cellOctCount = 0;
  int cellValueMode = 0;
  int showCellColors = 0;

  // ==== plane and contours ====
  Vec3 planeNormal{0, 0, 1};
  Vec3 planeUp{0, 1, 0};
  Vec3 planeRight{1, 0, 0};
  Vec3 planeCenter{0, 0, 0};
  int showPlane = 0;
  SlicePlane slicePlane;
  std::vector<float> curVerts;
  std::vector<std::int32_t> curEdges;
  std::vector<std::vector<float>> contourVerts;
  std::vector<std::vector<std::int32_t>> contourEdges;
  std::vector<float> contourFrames;  // 9 floats (three axes) per stored contour
  int selectedContour = -1;
  // The whole frame each stored contour was cut with (display coordinates), so that the stored
  // planes can be written out again; kept in step with contourVerts by the store's operations.
  std::vector<PlaneFrame> contourPlanes;

  // ==== plane placement (model/plane_placement.h) ====
  PlaneHistory planeHistory;  // frames to go back to (undo) and forth to (redo)
  PlaneSteps planeSteps;      // steps of the plane keys and the plane drag

 private:
  bool readSurface(MeshReader& reader);
  void readExtensions(MeshReader& reader, const std::string& path, const Vec3& cropLow,
                      const Vec3& cropHigh);
};

}  // namespace planecut
