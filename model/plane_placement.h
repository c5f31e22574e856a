#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/vec3.h"
#include "model/model.h"
#include "slice/slice_plane.h"

namespace planecut {

// Putting the cutting plane at an exact place: in the mesh file's own coordinates, through
// picked vertices, by set step sizes; going back and forth through its history; writing it and
// sweeps of it as plane lists.
//
// Mesh coordinates are those of the mesh file; display coordinates those of the display cube,
// p' = (3 / boundsExtent)(p - boundsCorner) - 1.5 per axis. The mapping is a uniform scale and a
// shift, so a normal has the same direction in both.
//
// Every operation that can be refused prints one line saying why and returns false; the plane,
// the store and the files are then as they were. Numbers that are not finite are refused.

// A point or direction in mesh coordinates (double: mesh files may hold large coordinates).
using MeshVec = std::array<double, 3>;

// ---- coordinates ----
MeshVec displayToMesh(const Model& m, const Vec3& p);
// False when the point does not map to finite display coordinates.
bool meshToDisplay(const Model& m, const MeshVec& p, Vec3& out);
// Lengths along any direction: mesh units per display unit is boundsExtent / 3.
double displayToMeshLength(const Model& m, double d);
double meshToDisplayLength(const Model& m, double d);
// The unit normal of a direction; false for a zero or non-finite direction.
bool unitNormal(const MeshVec& n, MeshVec& out);

// ---- the plane frame ----
// The Model's frame (center, normal, right, up, display coordinates).
PlaneFrame currentPlaneFrame(const Model& m);
// Sets the Model's frame, hands it to the SlicePlane and re-slices. With remember, the frame it
// leaves goes into the history first.
void setPlaneFrame(Model& m, const PlaneFrame& f, bool remember = true);
// The frame through center with the given unit normal: the start frame (normal +z, up +y,
// right +x) turned by the smallest rotation that takes +z to the normal (for a normal towards
// -z, turned half round its up axis first). So the axis planes get the frames the plane keys
// reach: x = V has up +y and right -z, y = V has up -z and right +x, z = V the start frame.
PlaneFrame frameWithNormal(const Vec3& center, const MeshVec& unitNormal);

// ---- setting the plane in mesh coordinates ----
// The frame through point with normal (any length but zero), both in mesh coordinates.
bool planeAtFrame(const Model& m, const MeshVec& point, const MeshVec& normal, PlaneFrame& out);
// The frame of the plane x = value (axis 0), y = value (1) or z = value (2), value in mesh
// coordinates; its center is the plane's current one with that coordinate set.
bool axisPlaneFrame(const Model& m, int axis, double value, PlaneFrame& out);
// The plane set to those frames.
bool setPlaneAt(Model& m, const MeshVec& point, const MeshVec& normal);
bool setPlaneAxis(Model& m, int axis, double value);
// "Plane in mesh coordinates: point (x, y, z), normal (nx, ny, nz)" (no line end).
std::string describePlane(const Model& m);

// ---- step sizes ----
// Shift step in mesh units (0.02 display units until set); refused unless finite and > 0.
bool setShiftStep(Model& m, double meshUnits);
double shiftStepMesh(const Model& m);
// Turn step in degrees per key press and per drag pixel (rotScale x 0.1 radians until set);
// refused unless finite, > 0 and at most 360.
bool setTurnStep(Model& m, double degrees);
double turnStepDegrees(const Model& m, float rotScale);
// "Steps: shift S mesh units, turn T degrees" (no line end).
std::string describeSteps(const Model& m, float rotScale);

// ---- undo and redo ----
// Go back to the frame before the last motion or setting, or forth again; "Nothing to undo."
// or "Nothing to redo." when there is none.
bool undoPlane(Model& m);
bool redoPlane(Model& m);

// ---- through points ----
// The positions (display coordinates) of the picked control vertices, newest first, each
// vertex once; at most count of them (count <= 0: all). indices receives their numbers.
std::vector<Vec3> pickedPoints(const Model& m, int count, std::vector<int>* indices = nullptr);
// One point: the plane moves through it keeping its normal. Three: the plane through them.
// More: the least-squares plane (through their centroid, normal along their least spread).
// The normal is turned to face the way the old one did, so the shift keys keep their sense.
// Two points, collinear points or points on one spot are refused.
bool planeThroughPoints(Model& m, const std::vector<Vec3>& points);
// The same through the newest count picked vertices (count <= 0: all picked ones).
bool planeThroughPicked(Model& m, int count = 0);

// ---- plane lists ----
// Type-2 plane lists give their points at the fixed rate of 3 / 1000 display units per unit
// (the loader's rule), so a written point is (p' + 1.5) * 1000 / 3 + boundsCorner, not the mesh
// coordinate, unless the normalisation cube has the edge 1000.
constexpr double kTypeTwoUnitsPerDisplayUnit = 1000.0 / 3.0;

// Appends the current plane to the type-2 list at path, creating it when it does not exist.
// The records already there and any text after them stay as they were. A type-1 list, a file
// that is not a readable type-2 list and the echo files "plane1.txt" / "plane2.txt" (which a
// load overwrites) are refused.
bool appendPlaneToList(const Model& m, const std::string& path);
// Writes frames as a new type-2 list at path (replacing a file of that name); the echo files
// are refused.
bool writePlaneList(const Model& m, const std::vector<PlaneFrame>& frames, const std::string& path);

// ---- sweeps ----
// Pca: the longest principal axis of the cut surface (area-weighted, through its centroid).
enum class SweepAxis { Normal, X, Y, Z, Pca };
// "x", "y", "z", "n" / "normal", or "pca"; false for anything else.
bool parseSweepAxis(const std::string& word, SweepAxis& axis);
// The most planes one sweep may hold; far beyond any use, it keeps a typing slip from
// exhausting memory.
constexpr int kMaxSweepPlanes = 1000000;
// n planes evenly from `from` to `to` inclusive (n = 1: `from` alone), in mesh units: along the
// current unit normal, offsets from the current center with the current axes; or perpendicular
// to a coordinate axis at those coordinate values, with the frames of setPlaneAxis. Refused for
// n < 1, n > kMaxSweepPlanes, or numbers that are not finite.
bool sweepFrames(const Model& m, SweepAxis axis, double from, double to, int n,
                 std::vector<PlaneFrame>& out);

// A sweep value: mesh units, or a percentage of the mesh's extent along the sweep's axis.
struct SweepPosition {
  double value = 0;
  bool percent = false;
};
// "-2.5" or "20%"; false (with why, no message printed) for anything else and for percentages
// outside 0 to 100.
bool parseSweepPosition(const std::string& word, SweepPosition& out, std::string* why = nullptr);

// The line a sweep runs along, mesh coordinates: the plane at value v goes through
// origin + v * dir with the normal dir. lo and hi: the values at which it meets the mesh's
// first and last vertex. x, y, z: origin 0 and the axis (v is the coordinate); n: the current
// plane's center and unit normal (v is the offset); pca: the surface's longest principal axis
// (pointing along its largest component), with origin at the mesh's lowest vertex along it, so
// that v runs from 0 to the mesh's length.
struct SweepLine {
  MeshVec origin = {0, 0, 0};
  MeshVec dir = {0, 0, 1};
  double lo = 0, hi = 0;
};
// False after a message for a mesh without vertices, or (pca) without area.
bool sweepLineOf(const Model& m, SweepAxis axis, SweepLine& out);

// A sweep whose ends may be percentages and whose axis may be pca. Mesh-unit ends on x, y, z or
// n give exactly sweepFrames. Percentages become lo + p (hi - lo) / 100 of the sweep line; the
// values used (and, for pca, the axis) are printed. Refused after a message when the mesh has no
// extent along the axis (zeroExtent then tells a usage problem from other refusals). line
// receives the sweep's line.
bool sweepFramesAt(const Model& m, SweepAxis axis, SweepPosition from, SweepPosition to, int n,
                   std::vector<PlaneFrame>& out, SweepLine* line = nullptr,
                   bool* zeroExtent = nullptr);

// ---- the store ----
// Stores the contour of each frame as one more stored contour (the store keeps what it held),
// like the planes of a type-2 list: axes recorded as normal, right, up. The plane ends at the
// last frame; the selection becomes 0 if there was none. Prints "Stored K contours, N in the
// store." ("contour" for one).
void storePlanes(Model& m, const std::vector<PlaneFrame>& frames);
// The memory, in bytes, that storing the contours of these frames would take: the contours of a
// few of them, spread over the list, are cut and their size taken for all.
std::uint64_t storeBytesEstimate(Model& m, const std::vector<PlaneFrame>& frames);
// Writes the planes of the stored contours, in store order, as a type-2 list.
bool saveStoredPlanes(const Model& m, const std::string& path);

}  // namespace planecut
