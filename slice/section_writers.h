#pragma once

// Files made from section properties: the table of every plane's regions (CSV or JSON), written
// one plane at a time like the measurement file, and the profile picture (SVG) of chosen
// quantities against the planes' offsets.

#include <ostream>
#include <string>
#include <vector>

#include "slice/loop_writers.h"
#include "slice/section_properties.h"

namespace planecut {

// CSV (a name ending in ".csv"): the header
// "plane,region,complete,area,...,thickness_max" (sectionValueNames), one row per region and
// then one row for the whole plane with region 0. JSON (".json"):
// {"planes":[{"plane":1,"complete":true,"offset":S,"total":{"area":A,...},"regions":[{...}]},
// ...]}, one plane a line. Numbers as the measurement file writes them (formatMeasure).
class SectionsFileWriter {
 public:
  bool open(const std::string& path);
  bool addPlane(int plane, double offset, const SectionResult& section);
  bool finish();

 private:
  ReplacingFile file_;
  MeasureFileWriter::Format format_ = MeasureFileWriter::Format::Csv;
  bool first_ = true;
};

// The quantities a profile can show: the names of sectionValueNames.
// Parses "area,J" into their numbers; false for a name that is none of them, which goes to
// `unknown`.
bool parseProfileQuantities(const std::string& list, std::vector<int>& out, std::string& unknown);
// "area, outer_area, ..., thickness_max".
std::string knownProfileQuantities();
// area, Imax, Imin, J.
std::vector<int> defaultProfileQuantities();
// The unit of a quantity in mesh units: "", "^2", "^3", "^4", or "deg" for theta.
std::string profileUnit(int quantity);

// Collects one point per plane (its offset and the plane's totals) and draws, for each chosen
// quantity, a panel of the quantity against the offset: labelled axes in mesh units, a line
// through the points, every point marked, planes whose section is not complete marked in red
// as open rings.
class ProfileSvg {
 public:
  void add(double offset, bool complete, const SectionProperties& total);
  // A point of one track's curve (a region followed from plane to plane): when any is given,
  // the picture draws a curve per track, labelled with its id, instead of the planes' totals.
  void addTrack(int track, double offset, bool complete, const SectionProperties& region);
  std::size_t size() const { return offsets_.size(); }
  // Prints "Unable to open file NAME to write!" or "Unable to write file NAME!" on failure.
  bool write(const std::string& path, const std::vector<int>& quantities) const;

 private:
  std::vector<double> offsets_;
  std::vector<bool> complete_;
  std::vector<double> values_;  // kSectionValueCount per plane
  std::vector<int> track_;      // per point, with addTrack: its track (points in plane order)
};

// The console's lines: the whole plane, then each region when there are several (the first
// kMaxListedLoops).
void printSection(std::ostream& out, const SectionResult& section);

}  // namespace planecut
