#pragma once

// Files made from contour loops: the per-loop measurements (CSV or JSON) and the loops
// themselves (JSON). Both are written one plane at a time, so a long list of planes never has
// to be held; the file appears under its name only when it is complete.

#include <cstdio>
#include <memory>
#include <string>

#include "io/atomic_file.h"

#include "slice/contour_loops.h"

namespace planecut {

// A file written under a temporary name in the same folder and renamed over the target on
// commit, so that a reader never sees a half-written file and a failed write leaves the old
// file as it was. Without a commit the temporary file is removed.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Prints "Unable to open file NAME to write! (REASON)" when the file cannot be created.
  bool open(const std::string& path);
  std::FILE* get() const { return file_ ? file_->stream() : nullptr; }
  // Prints "Unable to write file NAME! (REASON)" when anything failed; the target is then
  // untouched.
  bool commit();
  void abandon();

 private:
  std::unique_ptr<AtomicFile> file_;
};

// Per-loop measurements. CSV (a name ending in ".csv"): the header
// "plane,loop,closed,points,length,area,depth,cx,cy,cz" and one row per loop. JSON (".json"):
// {"planes":[{"plane":1,"area":A,"length":L,"loops":[{"closed":true,"points":N,"length":L,
// "area":A,"depth":0,"centroid":[x,y,z]},...],"open_loops":k,"junctions":j,
// "near_duplicates":d},...]}, one plane a line. Planes and loops are numbered from 1.
class MeasureFileWriter {
 public:
  enum class Format { Csv, Json };
  // The format a file name asks for; false for a name with neither ending.
  static bool formatOf(const std::string& path, Format& format);

  bool open(const std::string& path);
  bool addPlane(int plane, const ContourLoops& loops);
  bool finish();

 private:
  ReplacingFile file_;
  Format format_ = Format::Csv;
  bool first_ = true;
};

// The loops: {"planes":[{"plane":1,"loops":[{"closed":true,"points":[[x,y,z],...]},...]},...]},
// points in mesh units (settings), a closed loop not repeating its first point.
class LoopsFileWriter {
 public:
  bool open(const std::string& path);
  // points: the contour's points (display coordinates) that the loops index.
  bool addPlane(int plane, const float* points, const ContourLoops& loops,
                const LoopSettings& settings);
  bool finish();

 private:
  ReplacingFile file_;
  bool first_ = true;
};

// A measured value as the files print it: rounded to single precision, in the shortest form
// that reads back as the same float.
std::string formatMeasure(double v);

}  // namespace planecut
