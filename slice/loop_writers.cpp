/*
 * Streams contour loops to disk as CSV rows or JSON text, one plane per call. Both writers follow
 * the same order: open writes the head, addPlane appends one plane, and finish writes the JSON
 * tail and commits; addPlane and finish return false while no file is open. Text goes through put
 * to the stream of a ReplacingFile, which owns the AtomicFile. A writer destroyed before finish
 * abandons its file.
 */
#include "slice/loop_writers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

namespace planecut {

namespace {

// Keys in the order the formats list them, numbers as floats: the points are floats, and
// their shortest decimal form is what a reader expects to see.
using Json = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                  std::int64_t, std::uint64_t, float>;

float asFloat(double v) { return static_cast<float>(v); }

// The name must be longer than the ending, so a bare ".csv" does not match; the comparison is
// case-sensitive, so "a.CSV" does not either.
bool endsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// True means only that the stream took every byte; buffered data can still fail to reach the disk,
// which is why commit has its own result.
bool put(std::FILE* f, const std::string& s) {
  return std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

}  // namespace

// The JSON serialiser does the formatting, so CSV and JSON print a value alike: 0.1 gives "0.1",
// not the digits of the float widened to double. NaN and infinity come out as "null".
std::string formatMeasure(double v) { return Json(asFloat(v)).dump(); }

ReplacingFile::~ReplacingFile() { abandon(); }

bool ReplacingFile::open(const std::string& path) {
  file_ = std::make_unique<AtomicFile>(path);
  if (file_->open()) return true;
  std::cout << "Unable to open file " << path << " to write! (" << file_->error() << ")"
            << std::endl;
  // Dropped only after the message has read its error; get() then returns null, so later calls on
  // the writer fail.
  file_.reset();
  return false;
}

bool ReplacingFile::commit() {
  if (!file_) return false;
  const bool ok = file_->commit();
  if (!ok)
    std::cerr << "Unable to write file " << file_->path() << "! (" << file_->error() << ")"
              << std::endl;
  // Released on failure too, so a second commit returns false without a message and the destructor
  // has nothing left to abandon.
  file_.reset();
  return ok;
}

void ReplacingFile::abandon() {
  if (file_) file_->abandon();
  file_.reset();
}

// Leaves format unchanged when it returns false.
bool MeasureFileWriter::formatOf(const std::string& path, Format& format) {
  if (endsWith(path, ".csv")) {
    format = Format::Csv;
    return true;
  }
  if (endsWith(path, ".json")) {
    format = Format::Json;
    return true;
  }
  return false;
}

bool MeasureFileWriter::open(const std::string& path) {
  if (!formatOf(path, format_)) {
    std::cout << "Measurement file " << path << " must end in .csv or .json" << std::endl;
    return false;
  }
  if (!file_.open(path)) return false;
  first_ = true;
  return put(file_.get(), format_ == Format::Csv
                              ? "plane,loop,closed,points,length,area,depth,cx,cy,cz\n"
                              : "{\"planes\":[");
}

bool MeasureFileWriter::addPlane(int plane, const ContourLoops& loops) {
  std::FILE* f = file_.get();
  if (!f) return false;
  if (format_ == Format::Csv) {
    std::string rows;
    for (std::size_t i = 0; i < loops.loops.size(); ++i) {
      const ContourLoop& L = loops.loops[i];
      rows += std::to_string(plane) + ',' + std::to_string(i + 1) + ',' + (L.closed ? '1' : '0') +
              ',' + std::to_string(L.count) + ',' + formatMeasure(L.length) + ',' +
              formatMeasure(L.area) + ',' + std::to_string(L.depth) + ',' +
              formatMeasure(L.centroid[0]) + ',' + formatMeasure(L.centroid[1]) + ',' +
              formatMeasure(L.centroid[2]) + '\n';
    }
    // A plane that cuts nothing still has its row, as it has its entry in the JSON file: loop 0,
    // no points, nothing to say about closing, depth or centroid.
    if (loops.loops.empty()) rows = std::to_string(plane) + ",0,,0,0,0,,,,\n";
    return put(f, rows);
  }
  // The object keeps insertion order, so the order of these assignments is the key order in the
  // file.
  Json p = Json::object();
  p["plane"] = plane;
  p["area"] = asFloat(loops.area);
  p["length"] = asFloat(loops.length);
  Json list = Json::array();
  for (const ContourLoop& L : loops.loops) {
    Json l = Json::object();
    l["closed"] = L.closed;
    l["points"] = L.count;
    l["length"] = asFloat(L.length);
    l["area"] = asFloat(L.area);
    l["depth"] = L.depth;
    l["centroid"] = {asFloat(L.centroid[0]), asFloat(L.centroid[1]), asFloat(L.centroid[2])};
    list.push_back(std::move(l));
  }
  p["loops"] = std::move(list);
  p["open_loops"] = loops.openLoops;
  p["junctions"] = loops.junctions.size();
  p["near_duplicates"] = loops.nearDuplicates;
  // The separator precedes a plane because the last one is not known in advance: two planes give
  // "\n{...},\n{...}", and none leaves an empty, still valid array.
  const bool ok = put(f, (first_ ? "\n" : ",\n") + p.dump());
  first_ = false;
  return ok;
}

bool MeasureFileWriter::finish() {
  if (!file_.get()) return false;
  if (format_ == Format::Json && !put(file_.get(), "\n]}\n")) {
    file_.commit();  // reports the failure
    return false;
  }
  return file_.commit();
}

bool LoopsFileWriter::open(const std::string& path) {
  if (!file_.open(path)) return false;
  first_ = true;
  return put(file_.get(), "{\"planes\":[");
}

bool LoopsFileWriter::addPlane(int plane, const float* points, const ContourLoops& loops,
                               const LoopSettings& s) {
  std::FILE* f = file_.get();
  if (!f) return false;
  Json p = Json::object();
  p["plane"] = plane;
  Json list = Json::array();
  for (const ContourLoop& L : loops.loops) {
    Json pts = Json::array();
    for (std::size_t i = 0; i < L.count; ++i) {
      // loops.points holds point numbers, a loop owning L.count of them from L.first; each number
      // selects three consecutive floats.
      const float* q = points + 3 * static_cast<std::size_t>(loops.points[L.first + i]);
      Json xyz = Json::array();
      // Undoes display = (mesh - corner) * scale - 1.5. The constant 1.5 makes the sum double, so
      // rounding to float comes last: q = 0, scale 0.003 and corner 10 give 1.5 / 0.003 + 10 =
      // 510.
      for (int k = 0; k < 3; ++k) xyz.push_back(asFloat((q[k] + 1.5) / s.scale + s.corner[k]));
      pts.push_back(std::move(xyz));
    }
    Json l = Json::object();
    l["closed"] = L.closed;
    l["points"] = std::move(pts);
    list.push_back(std::move(l));
  }
  p["loops"] = std::move(list);
  const bool ok = put(f, (first_ ? "\n" : ",\n") + p.dump());
  first_ = false;
  return ok;
}

bool LoopsFileWriter::finish() {
  if (!file_.get()) return false;
  if (!put(file_.get(), "\n]}\n")) {
    file_.commit();
    return false;
  }
  return file_.commit();
}

}  // namespace planecut
