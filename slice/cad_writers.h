#pragma once

// Contours for CAD and visualisation programs: DXF drawings (every loop a 3-D polyline, one
// layer per plane) and VTK XML PolyData (every loop a line cell with its plane, number, closure,
// nesting depth and area). Points are in mesh units, as given; nothing here knows the display
// cube, so any caller with loops in mesh coordinates can write them.
//
// Both formats put counts and tables before the geometry, so the geometry of a long plane list
// goes to an unnamed scratch file while it streams in and the file is assembled at finish(),
// through AtomicFile: it appears under its name complete or not at all.
//
//   DxfFileWriter w;
//   if (!w.open("cut.dxf")) report(w.error());
//   for each plane: if (!w.addPlane(number, loops.data(), loops.size())) report(w.error());
//   if (!w.finish()) report(w.error());

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/atomic_file.h"
#include "slice/contour_loops.h"

namespace planecut {

// One loop in mesh coordinates. The points are only read during the call that takes the loop.
struct CadLoop {
  const double* points = nullptr;  // count points of x, y, z
  std::size_t count = 0;
  // A closed loop runs from its last point back to the first, which it does not repeat.
  bool closed = false;
  int depth = 0;    // closed loops around it: 0 outer boundary, 1 hole, ...
  double area = 0;  // signed, mesh units squared; 0 for open loops
};

// One plane's loops, numbered as the caller numbers its planes (from 1 in the tools' files).
struct CadPlane {
  int number = 1;
  std::vector<CadLoop> loops;
};

// The loops of one contour (points in display coordinates, as the loop finder took them) in
// mesh units: `xyz` receives the points, `out` the loops, which point into `xyz` until it changes.
void meshLoops(const float* points, const ContourLoops& loops, const LoopSettings& settings,
               std::vector<double>& xyz, std::vector<CadLoop>& out);

// The common part of the two writers: the target, the scratch file and the counts. Every
// failure leaves error() set to a whole message ("Unable to open file NAME to write! (REASON)",
// "Unable to write file NAME! (REASON)") and the target untouched.
class CadFileWriter {
 public:
  virtual ~CadFileWriter();
  CadFileWriter(const CadFileWriter&) = delete;
  CadFileWriter& operator=(const CadFileWriter&) = delete;

  bool open(const std::string& path);
  // A plane and its loops. Refuses (and abandons the file) a loop without points or with a
  // coordinate that is not a finite number.
  bool addPlane(int plane, const CadLoop* loops, std::size_t n);
  // Writes the file and puts it in place.
  bool finish();
  // Gives up; the target stays as it was.
  void abandon();

  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // What was written so far: planes, loops and their points.
  std::size_t planes() const { return planes_; }
  std::size_t loops() const { return loops_; }
  std::size_t points() const { return points_; }
  bool isOpen() const { return scratch_ != nullptr; }

 protected:
  CadFileWriter() = default;
  // The plane's geometry to the scratch file (checked already).
  virtual bool writePlane(std::FILE* scratch, int plane, const CadLoop* loops, std::size_t n) = 0;
  // The whole file; the scratch file's text goes where copyScratch() is called.
  virtual bool writeFile(std::FILE* out) = 0;
  virtual void reset() = 0;
  bool copyScratch(std::FILE* out);

 private:
  bool fail(const std::string& message);
  std::string path_;
  std::string error_;
  std::FILE* scratch_ = nullptr;
  std::unique_ptr<AtomicFile> file_;
  std::size_t planes_ = 0, loops_ = 0, points_ = 0;
};

// AutoCAD R12 ASCII DXF (AC1009): HEADER (version, extents), TABLES (the line type CONTINUOUS,
// layer 0 and a layer "PLANE_N" per plane, even one that cut nothing, coloured in turn 1..6),
// an empty BLOCKS section, then each loop as a 3-D POLYLINE (flag 8, +1 when closed) with its
// VERTEX entities (flag 32) and SEQEND on the plane's layer; a loop of one point is a POINT.
class DxfFileWriter : public CadFileWriter {
 private:
  bool writePlane(std::FILE* scratch, int plane, const CadLoop* loops, std::size_t n) override;
  bool writeFile(std::FILE* out) override;
  void reset() override;
  std::vector<int> layers_;
  bool extent_ = false;  // lo_, hi_ hold the points' box
  double lo_[3] = {0, 0, 0}, hi_[3] = {0, 0, 0};
};

// VTK XML PolyData in ASCII: one Piece with every loop's points, a line cell per loop (a closed
// loop ends on its first point again) and the cell data plane, loop (from 1 in its plane),
// closed (0/1), depth and area. Points and area in Float64.
class VtpFileWriter : public CadFileWriter {
 private:
  bool writePlane(std::FILE* scratch, int plane, const CadLoop* loops, std::size_t n) override;
  bool writeFile(std::FILE* out) override;
  void reset() override;
  struct Cell {
    int plane, loop, depth;
    bool closed;
    std::size_t count;
    double area;
  };
  std::vector<Cell> cells_;
};

// The whole list at once; false with the message in `error`.
bool writeDxfFile(const std::string& path, const std::vector<CadPlane>& planes, std::string& error);
bool writeVtpFile(const std::string& path, const std::vector<CadPlane>& planes, std::string& error);

// A double in the shortest form that reads back as the same number ("0.1", "1e-05").
std::string shortestDouble(double v);

}  // namespace planecut
