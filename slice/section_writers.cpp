/*
 * Turns section properties into three outputs: a CSV or JSON table written plane by plane, an SVG
 * picture of chosen quantities against the offset, and console text. The table needs open, then
 * addPlane for each plane, then finish, which supplies the JSON closing brackets and commits the
 * file. The picture works the other way round: add or addTrack gathers points in memory, and write
 * draws them all at once. In the files, the columns, JSON keys, picture titles and quantity
 * numbers share the one order of sectionValueNames and sectionValues, so a quantity is passed
 * around as an index into it.
 */
#include "slice/section_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "base/messages.h"
#include "slice/contour_measure.h"

namespace planecut {

namespace {

// A short write counts as failure; an empty string succeeds, since 0 bytes were asked for and
// written.
bool put(std::FILE* f, const std::string& s) {
  return std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

// The values of one section as a JSON object, in column order.
std::string jsonObject(const SectionProperties& p) {
  double v[kSectionValueCount];
  sectionValues(p, v);
  std::string s = "{";
  for (int k = 0; k < kSectionValueCount; ++k) {
    // The comma goes before every value but the first, so none trails before the closing brace.
    if (k) s += ',';
    s += '"';
    s += sectionValueNames()[k];
    s += "\":" + formatMeasure(v[k]);
  }
  return s + "}";
}

// Gives one line of 3 + kSectionValueCount fields, matching the header that open writes. Region 0
// stands for the whole plane; real regions count from 1.
std::string csvRow(int plane, int region, bool complete, const SectionProperties& p) {
  double v[kSectionValueCount];
  sectionValues(p, v);
  std::string s = std::to_string(plane) + ',' + std::to_string(region) + ',' + (complete ? '1' : '0');
  for (double x : v) s += ',' + formatMeasure(x);
  return s + '\n';
}

// Offsets far out of float range would print as infinity; the files never hold that.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

// The format is settled from the name first, so a wrong ending returns before any file is opened.
bool SectionsFileWriter::open(const std::string& path) {
  if (!MeasureFileWriter::formatOf(path, format_)) {
    std::cout << "Section file " << path << " must end in .csv or .json" << std::endl;
    return false;
  }
  if (!file_.open(path)) return false;
  // Reset here so that a writer opened again starts its JSON list without a leading comma.
  first_ = true;
  // The array stays open: addPlane fills it and finish closes it.
  if (format_ == MeasureFileWriter::Format::Json) return put(file_.get(), "{\"planes\":[");
  std::string header = "plane,region,complete";
  for (int k = 0; k < kSectionValueCount; ++k) header += std::string(",") + sectionValueNames()[k];
  return put(file_.get(), header + "\n");
}

// Builds the whole text of a plane in memory and hands it over in one put. CSV rows carry no
// offset; only the JSON object does.
bool SectionsFileWriter::addPlane(int plane, double offset, const SectionResult& r) {
  std::FILE* f = file_.get();
  if (!f) return false;
  if (format_ == MeasureFileWriter::Format::Csv) {
    std::string rows;
    for (std::size_t i = 0; i < r.regions.size(); ++i)
      rows += csvRow(plane, static_cast<int>(i + 1), r.complete, r.regions[i]);
    // The total follows its regions, so a plane with no regions still gets one row.
    rows += csvRow(plane, 0, r.complete, r.total);
    return put(f, rows);
  }
  std::string p = "{\"plane\":" + std::to_string(plane) +
                  ",\"complete\":" + (r.complete ? "true" : "false") +
                  ",\"offset\":" + formatMeasure(finiteOr0(offset)) +
                  ",\"total\":" + jsonObject(r.total) + ",\"regions\":[";
  // JSON regions carry no number of their own: their place in the array, counted from 1, is the
  // CSV's region number.
  for (std::size_t i = 0; i < r.regions.size(); ++i)
    p += (i ? "," : "") + jsonObject(r.regions[i]);
  p += "]}";
  // The separator goes in front of an object because addPlane cannot know whether another plane
  // will come. The first plane gets only a newline, later ones a comma and a newline.
  const bool ok = put(f, (first_ ? "\n" : ",\n") + p);
  first_ = false;
  return ok;
}

bool SectionsFileWriter::finish() {
  if (!file_.get()) return false;
  // CSV needs no ending; JSON needs the array and the outer object closed before the commit.
  if (format_ == MeasureFileWriter::Format::Json && !put(file_.get(), "\n]}\n")) {
    file_.commit();  // reports the failure
    return false;
  }
  return file_.commit();
}

// ---- profiles ----

bool parseProfileQuantities(const std::string& list, std::vector<int>& out, std::string& unknown) {
  out.clear();
  std::size_t start = 0;
  // The test is <= so that the piece after a last comma is looked up too. For "area,J" (6
  // characters) start goes 0, 5, 7: "area" ends at 4, "J" at 6, and 7 ends the loop. An empty list
  // is looked up as one empty name.
  while (start <= list.size()) {
    // find gives npos when no comma is left; min turns that into the end of the list.
    const std::size_t end = std::min(list.find(',', start), list.size());
    const std::string name = list.substr(start, end - start);
    int found = -1;
    for (int k = 0; k < kSectionValueCount; ++k)
      if (name == sectionValueNames()[k]) found = k;
    if (found < 0) {
      unknown = printable(name);
      // A bad name discards the names already accepted, so the caller never gets part of a list.
      out.clear();
      return false;
    }
    // A repeated name is kept once, at its first place, so each quantity gets one panel and the
    // panels follow the order asked for.
    if (std::find(out.begin(), out.end(), found) == out.end()) out.push_back(found);
    start = end + 1;
  }
  return true;
}

std::string knownProfileQuantities() {
  std::string known;
  for (int k = 0; k < kSectionValueCount; ++k)
    known += std::string(k ? ", " : "") + sectionValueNames()[k];
  return known;
}

// These are positions in sectionValueNames, so they must be changed along with any reordering
// there.
std::vector<int> defaultProfileQuantities() { return {0, 13, 14, 16}; }  // area Imax Imin J

// Works from the spelling of the name: "area" may stand anywhere in it, so outer_area also gets
// "^2", while the second moments and section moduli are told by their first letter. A new or
// renamed quantity must fit these patterns or get its own test.
std::string profileUnit(int q) {
  const std::string name = sectionValueNames()[q];
  if (name == "theta") return "deg";
  if (name.find("area") != std::string::npos) return "^2";
  if (name[0] == 'I' || name == "J") return "^4";
  if (name[0] == 'Z') return "^3";
  return "";
}

// The three vectors grow together, and values_ is flat: quantity q of point i is at i *
// kSectionValueCount + q, so with 24 values J (16) of point 2 is at 64.
void ProfileSvg::add(double offset, bool complete, const SectionProperties& total) {
  offsets_.push_back(finiteOr0(offset));
  complete_.push_back(complete);
  double v[kSectionValueCount];
  sectionValues(total, v);
  values_.insert(values_.end(), v, v + kSectionValueCount);
}

// Once track_ holds anything, write reads track_[i] for every point, so one picture must be filled
// with addTrack throughout or with add throughout.
void ProfileSvg::addTrack(int track, double offset, bool complete, const SectionProperties& region) {
  add(offset, complete, region);
  track_.push_back(track);
}

namespace {

// Track curves cycle through these.
const char* const kTrackColours[] = {"#1f5fa8", "#e07b00", "#2a9d3a", "#c0392b", "#7d4fb0",
                                     "#8c564b", "#d6549f", "#5f6b6d", "#a3a31c", "#17a2b8"};

const char* trackColour(int track) {
  const int n = static_cast<int>(sizeof kTrackColours / sizeof kTrackColours[0]);
  // Ids from 1 take the colours in order, and 11 starts again at the first. Adding n before the
  // second remainder keeps the index in range for 0 and negative ids: 0 gives -1, then 9.
  return kTrackColours[((track - 1) % n + n) % n];
}

// About `count` round steps (1, 2 or 5 times a power of ten) covering [lo, hi].
double niceStep(double lo, double hi, int count) {
  const double span = hi - lo;
  // An empty, NaN or infinite span would spoil the logarithm below, so it gets a step of 1.
  if (!(span > 0) || !std::isfinite(span)) return 1;
  const double raw = span / count;
  // p is the power of ten at or below the raw step. For 0 to 70 in 4 steps raw is 17.5 and p is
  // 10; 1 * 10 is too small, so the step is 20.
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= raw) return m * p;
  return 10 * p;
}

std::string label(double v) {
  char buf[32];
  // Repeated adding of the step can leave something like 1e-17 where 0 is meant, so tiny values
  // are labelled 0.
  std::snprintf(buf, sizeof buf, "%g", std::fabs(v) < 1e-12 ? 0.0 : v);
  return buf;
}

std::string unitText(int q) {
  const std::string u = profileUnit(q);
  if (u == "deg") return "degrees";
  if (u.empty()) return "mesh units";
  return "mesh units" + u;
}

}  // namespace

// Stacks one 220-high panel per quantity, each with a plot area of 526 by 140, and leaves 24 at
// the bottom for the footer; four quantities give a height of 904. The entries of quantities must
// be valid value indices, as they are used unchecked.
bool ProfileSvg::write(const std::string& path, const std::vector<int>& quantities) const {
  const double width = 640, panelH = 220, left = 90, right = 24, top = 34, bottom = 46;
  const double plotW = width - left - right, plotH = panelH - top - bottom;
  const double height = panelH * std::max<std::size_t>(1, quantities.size()) + 24;
  ReplacingFile file;
  if (!file.open(path)) return false;
  std::FILE* f = file.get();
  std::fprintf(f,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
               "viewBox=\"0 0 %g %g\" font-family=\"sans-serif\">\n"
               "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
               width, height, width, height);
  const std::size_t n = offsets_.size();
  // With no points the panels are still drawn, with axes from 0 to 1.
  double xlo = 0, xhi = 1;
  if (n > 0) {
    xlo = *std::min_element(offsets_.begin(), offsets_.end());
    xhi = *std::max_element(offsets_.begin(), offsets_.end());
  }
  // A single plane, or planes at one offset, would make X divide by zero. An offset of 3 gets the
  // range 2.5 to 3.5 and its point in the middle.
  if (!(xhi > xlo)) xlo -= 0.5, xhi += 0.5;
  const bool anyIncomplete = std::find(complete_.begin(), complete_.end(), false) != complete_.end();
  const bool byTrack = !track_.empty();
  // Sorted as a copy, because track_ itself must stay in step with the points.
  std::vector<int> trackIds(track_);
  std::sort(trackIds.begin(), trackIds.end());
  trackIds.erase(std::unique(trackIds.begin(), trackIds.end()), trackIds.end());
  for (std::size_t pi = 0; pi < quantities.size(); ++pi) {
    const int q = quantities[pi];
    const double oy = pi * panelH;
    // Starting both ends at 0 keeps the zero line in every panel, even when all values are far
    // from it.
    double ylo = 0, yhi = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = values_[i * kSectionValueCount + q];
      ylo = std::min(ylo, v);
      yhi = std::max(yhi, v);
    }
    if (!(yhi > ylo)) yhi = ylo + 1;
    const double ystep = niceStep(ylo, yhi, 4);
    // The range is widened to whole steps so that the grid meets the frame: values from 0 to 37
    // get a step of 10 and an axis up to 40.
    ylo = std::floor(ylo / ystep) * ystep;
    yhi = std::ceil(yhi / ystep) * ystep;
    const double xstep = niceStep(xlo, xhi, 6);
    auto X = [&](double x) { return left + (x - xlo) / (xhi - xlo) * plotW; };
    // SVG's y grows downwards, so the value is subtracted: ylo lands on the lower edge of the
    // frame, yhi on the upper.
    auto Y = [&](double y) { return oy + top + plotH - (y - ylo) / (yhi - ylo) * plotH; };
    std::fprintf(f, "<text x=\"%g\" y=\"%g\" font-size=\"14\" font-weight=\"bold\">%s (%s)</text>\n",
                 left, oy + 20, sectionValueNames()[q], unitText(q).c_str());
    std::fprintf(f,
                 "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" "
                 "stroke=\"#888\"/>\n",
                 left, oy + top, plotW, plotH);
    // The half step of slack keeps the top grid line when the added steps drift slightly past yhi,
    // without letting in another one.
    for (double y = ylo; y <= yhi + 0.5 * ystep; y += ystep) {
      std::fprintf(f,
                   "<line x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\" stroke=\"#ddd\"/>"
                   "<text x=\"%g\" y=\"%.2f\" font-size=\"11\" text-anchor=\"end\">%s</text>\n",
                   left, Y(y), left + plotW, Y(y), left - 6, Y(y) + 4, label(y).c_str());
    }
    // Unlike the y range, the x range is not rounded, so lines start at the first multiple of the
    // step inside it: 1.3 to 9.1 gives a step of 2 and lines at 2, 4, 6 and 8.
    for (double x = std::ceil(xlo / xstep) * xstep; x <= xhi + 1e-9 * xstep; x += xstep)
      std::fprintf(f,
                   "<line x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\" stroke=\"#ddd\"/>"
                   "<text x=\"%.2f\" y=\"%g\" font-size=\"11\" text-anchor=\"middle\">%s</text>\n",
                   X(x), oy + top, X(x), oy + top + plotH, X(x), oy + top + plotH + 15,
                   label(x).c_str());
    std::fprintf(f, "<text x=\"%g\" y=\"%g\" font-size=\"12\" text-anchor=\"middle\">offset "
                    "along the sweep (mesh units)</text>\n",
                 left + plotW / 2, oy + top + plotH + 34);
    if (n > 0 && !byTrack) {
      std::fputs("<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"1.5\" points=\"", f);
      for (std::size_t i = 0; i < n; ++i)
        std::fprintf(f, "%s%.2f,%.2f", i ? " " : "", X(offsets_[i]),
                     Y(values_[i * kSectionValueCount + q]));
      std::fputs("\"/>\n", f);
    }
    // A curve per track, its id written at its last point.
    for (const int id : trackIds) {
      std::fprintf(f, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" points=\"",
                   trackColour(id));
      std::size_t last = 0;
      bool first = true;
      for (std::size_t i = 0; i < n; ++i) {
        // Points of different tracks are interleaved, so each curve picks out its own. Where a
        // track misses a plane, the line runs straight on to its next point.
        if (track_[i] != id) continue;
        std::fprintf(f, "%s%.2f,%.2f", first ? "" : " ", X(offsets_[i]),
                     Y(values_[i * kSectionValueCount + q]));
        first = false;
        last = i;
      }
      std::fputs("\"/>\n", f);
      // last is a real point of this track, since each id in trackIds came from track_.
      std::fprintf(f,
                   "<text x=\"%.2f\" y=\"%.2f\" font-size=\"11\" fill=\"%s\">%d</text>\n",
                   X(offsets_[last]) + 5, Y(values_[last * kSectionValueCount + q]) - 5,
                   trackColour(id), id);
    }
    // Markers come after the curves so that they lie on top. Points that are not complete still
    // belong to the curve and differ only in their marker.
    for (std::size_t i = 0; i < n; ++i) {
      const double px = X(offsets_[i]), py = Y(values_[i * kSectionValueCount + q]);
      if (complete_[i])
        std::fprintf(f, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3\" fill=\"%s\"/>\n", px, py,
                     byTrack ? trackColour(track_[i]) : "#1f5fa8");
      else
        std::fprintf(f,
                     "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"4.5\" fill=\"none\" stroke=\"#d62728\" "
                     "stroke-width=\"2\"/>\n",
                     px, py);
    }
  }
  if (byTrack)
    std::fprintf(f,
                 "<text x=\"%g\" y=\"%g\" font-size=\"11\" fill=\"#444\">%zu tracks, each "
                 "labelled with its id%s</text>\n",
                 left, height - 8, trackIds.size(),
                 anyIncomplete ? "; red rings: section not complete (open loops, or no section)" : "");
  else
    std::fprintf(f, "<text x=\"%g\" y=\"%g\" font-size=\"11\" fill=\"#444\">%zu planes%s</text>\n",
                 left, height - 8, n,
                 anyIncomplete ? "; red rings: section not complete (open loops, or no section)" : "");
  std::fputs("</svg>\n", f);
  return file.commit();
}

namespace {

// Numbers go out in the stream's own format and precision, not through formatMeasure as in the
// files.
void printProperties(std::ostream& out, const char* indent, const SectionProperties& p) {
  out << indent << "area " << p.area << " (outer " << p.outerArea << ", holes " << p.holeArea
      << "), perimeter " << p.outerPerimeter << " (holes " << p.holePerimeter << ")"
      << std::endl;
  out << indent << "centroid (" << p.cu << ", " << p.cv << ") in the plane, (" << p.cx << ", "
      << p.cy << ", " << p.cz << ") in the mesh" << std::endl;
  out << indent << "Iuu " << p.Iuu << ", Ivv " << p.Ivv << ", Iuv " << p.Iuv << "; Imax "
      << p.Imax << ", Imin " << p.Imin << ", theta " << p.theta << " deg, J " << p.J
      << ", Imax/Imin " << p.ratio << std::endl;
  out << indent << "ru " << p.ru << ", rv " << p.rv << "; Zu " << p.Zu << ", Zv " << p.Zv
      << "; thickness min " << p.thicknessMin << ", mean " << p.thicknessMean << ", max "
      << p.thicknessMax << std::endl;
}

}  // namespace

void printSection(std::ostream& out, const SectionResult& s) {
  out << "Section: " << s.regions.size() << (s.regions.size() == 1 ? " region" : " regions")
      << ", " << (s.complete ? "complete" : "not complete");
  if (s.openLoops > 0)
    out << " (" << s.openLoops << (s.openLoops == 1 ? " open loop" : " open loops")
        << " left out)";
  out << "; u = right, v = up, mesh units" << std::endl;
  printProperties(out, "  ", s.total);
  // With a single region the total already says everything, and with none there is nothing to add.
  if (s.regions.size() < 2) return;
  for (std::size_t i = 0; i < s.regions.size() && i < kMaxListedLoops; ++i) {
    // Counted from 1, as in the CSV's region column.
    out << "  region " << i + 1 << ":" << std::endl;
    printProperties(out, "    ", s.regions[i]);
  }
  if (s.regions.size() > kMaxListedLoops)
    out << "  ... and " << s.regions.size() - kMaxListedLoops
        << " more regions (planecut-batch --sections lists them all)" << std::endl;
}

}  // namespace planecut
