// planecut-batch: the contour store and writers without a window.
//
// Loads a mesh exactly as the viewer does (same crop arguments, same messages on stdout) and then
// runs, in the order given, the same operations as the viewer's keys, in the working directory
// (or the one named with -C), so that its files are byte-identical to the viewer's.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/progress.h"

using namespace planecut;

namespace {

const char* const kUsage =
    "usage: planecut-batch [-C DIR] [ACTION...] MESH [lx ly lz hx hy hz]\n"
    "\n"
    "Loads MESH as the viewer does, then runs the actions in the order given, as the viewer's\n"
    "keys would. Without actions it runs -r -y: load \"plane.txt\" and write every contour.\n"
    "Options may stand anywhere (after -- only MESH and numbers follow); six numbers after\n"
    "MESH are the crop box fractions, low then high, as for the viewer.\n"
    "\n"
    "  -C DIR              work in DIR, as if started there: MESH, plane files, \"ref.ply\"\n"
    "                      and all written files are taken relative to DIR\n"
    "  -r, --load-planes   load \"plane.txt\" into the contour store (key r)\n"
    "  -p, --planes FILE   the same load from FILE (echo files keep their names)\n"
    "  -y, --write-all     write every stored contour to \"1\", \"2\", ... (key y)\n"
    "  -u, --write-current write the current contour to the first free number and store it\n"
    "                      (key u)\n"
    "  -n, --next          select the next stored contour (key n)\n"
    "  -d, --remove        remove the selected stored contour (key d)\n"
    "      --shift D       move the plane by D display units along its normal (Page Up: 0.02)\n"
    "      --tilt A        turn the plane by A radians about its right axis (Up: 0.02)\n"
    "      --turn A        turn the plane by A radians about its up axis (Left: 0.02)\n"
    "      --svg           draw every stored contour in its plane's axes to \"1.svg\", ...\n"
    "  -h, --help          show this text\n"
    "\n"
    "stdout carries the system's messages only; work that lasts over half a second shows its\n"
    "progress on stderr (one line redrawn on a terminal, a line every 5 s in a log).\n"
    "Exit status: 0 success, 1 the mesh did not load or an action failed (the actions after it\n"
    "are not run), 2 a usage error.\n";

enum class Op {
  LoadPlanes,
  LoadPlaneFile,
  WriteAll,
  WriteCurrent,
  Next,
  Remove,
  Shift,
  Tilt,
  Turn,
  Svg
};

struct Action {
  Op op;
  std::string file;  // LoadPlaneFile
  float amount = 0;  // Shift, Tilt, Turn
  std::string name;  // as given, for messages
};

int usageError(const std::string& what) {
  std::fprintf(stderr, "planecut-batch: %s\nTry 'planecut-batch --help'.\n", what.c_str());
  return 2;
}

bool parseFloat(const char* s, float& v) {
  char* end = nullptr;
  float x = std::strtof(s, &end);
  if (end == s || *end != '\0' || !std::isfinite(x)) return false;
  v = x;
  return true;
}

// One stored contour as an SVG picture: each point projected on the second and third stored
// axes of its plane (right and up for plane-file contours, up and right for write-current ones),
// scaled to fit, with the vertical axis pointing up.
bool writeSvg(const Model& m, std::size_t k, const std::string& name) {
  const std::vector<float>& pts = m.contourVerts[k];
  const std::vector<std::int32_t>& edges = m.contourEdges[k];
  const float* a = &m.contourFrames[9 * k + 3];
  const float* b = &m.contourFrames[9 * k + 6];
  const std::size_t n = pts.size() / 3;
  std::vector<double> u(n), v(n);
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = &pts[3 * i];
    u[i] = double(p[0]) * a[0] + double(p[1]) * a[1] + double(p[2]) * a[2];
    v[i] = double(p[0]) * b[0] + double(p[1]) * b[1] + double(p[2]) * b[2];
    if (i == 0 || u[i] < lo[0]) lo[0] = u[i];
    if (i == 0 || u[i] > hi[0]) hi[0] = u[i];
    if (i == 0 || v[i] < lo[1]) lo[1] = v[i];
    if (i == 0 || v[i] > hi[1]) hi[1] = v[i];
  }
  const double size = 512, margin = 16;
  double span = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  double scale = span > 0 ? (size - 2 * margin) / span : 1.0;

  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(name.c_str(), "w"), &std::fclose);
  if (!f) {
    std::printf("Unable to open file %s to write!\n", name.c_str());
    return false;
  }
  std::fprintf(f.get(),
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
               "viewBox=\"0 0 %g %g\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
               size, size, size, size);
  if (edges.empty()) {
    std::fprintf(f.get(), "<text x=\"%g\" y=\"%g\" font-size=\"14\">empty contour</text>\n", margin,
                 size / 2);
  } else {
    std::fputs("<path fill=\"none\" stroke=\"red\" stroke-width=\"1\" d=\"", f.get());
    for (std::size_t j = 0; j + 1 < edges.size(); j += 2) {
      auto p = static_cast<std::size_t>(edges[j]), q = static_cast<std::size_t>(edges[j + 1]);
      if (p >= n || q >= n) continue;
      std::fprintf(f.get(), "M%.3f %.3fL%.3f %.3f", margin + (u[p] - lo[0]) * scale,
                   size - margin - (v[p] - lo[1]) * scale, margin + (u[q] - lo[0]) * scale,
                   size - margin - (v[q] - lo[1]) * scale);
    }
    std::fputs("\"/>\n", f.get());
  }
  std::fputs("</svg>\n", f.get());
  bool ok = !std::ferror(f.get());
  ok = (std::fclose(f.release()) == 0) && ok;
  if (!ok) std::printf("Unable to write file %s!\n", name.c_str());
  return ok;
}

bool writeAllSvg(const Model& m) {
  for (std::size_t k = 0; k < m.contourVerts.size(); ++k)
    if (!writeSvg(m, k, std::to_string(k + 1) + ".svg")) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Line-buffered, as in the viewer, so messages reach a pipe or log in order and at once.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  static ProgressReporter progress(stderr, ProgressReporter::forStream(stderr));
  setProgressReporter(&progress);

  std::vector<Action> actions;
  const char* dir = nullptr;
  std::vector<const char*> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    float number = 0;
    // Options may stand anywhere; a negative crop fraction such as -0.25 is not one.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || parseFloat(argv[i], number)) {
      positional.push_back(argv[i]);
      continue;
    }
    auto needValue = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string value;
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "-C") {
      if (!needValue(value)) return usageError("-C needs a directory");
      dir = argv[i];
    } else if (arg == "-r" || arg == "--load-planes") {
      actions.push_back({Op::LoadPlanes, "", 0, arg});
    } else if (arg == "-p" || arg == "--planes") {
      if (!needValue(value)) return usageError(arg + " needs a plane file");
      actions.push_back({Op::LoadPlaneFile, value, 0, arg});
    } else if (arg == "-y" || arg == "--write-all") {
      actions.push_back({Op::WriteAll, "", 0, arg});
    } else if (arg == "-u" || arg == "--write-current") {
      actions.push_back({Op::WriteCurrent, "", 0, arg});
    } else if (arg == "-n" || arg == "--next") {
      actions.push_back({Op::Next, "", 0, arg});
    } else if (arg == "-d" || arg == "--remove") {
      actions.push_back({Op::Remove, "", 0, arg});
    } else if (arg == "--svg") {
      actions.push_back({Op::Svg, "", 0, arg});
    } else if (arg == "--shift" || arg == "--tilt" || arg == "--turn") {
      float amount = 0;
      if (!needValue(value) || !parseFloat(value.c_str(), amount))
        return usageError(arg + " needs a finite number");
      Op op = arg == "--shift" ? Op::Shift : (arg == "--tilt" ? Op::Tilt : Op::Turn);
      actions.push_back({op, "", amount, arg});
    } else {
      return usageError("unknown option " + arg);
    }
  }
  if (positional.empty()) return usageError("no mesh file given");
  const int nPositional = static_cast<int>(positional.size());
  const char* meshPath = positional[0];

  // The viewer's rule: the crop box is read only when exactly six numbers follow the mesh; a
  // number that does not parse keeps its default. The batch tool says so on stderr.
  Vec3 low(0, 0, 0), high(1, 1, 1);
  if (nPositional == 7) {
    for (int k = 0; k < 3; ++k) {
      if (std::sscanf(positional[1 + k], "%f", &low[k]) != 1)
        std::fprintf(stderr, "planecut-batch: warning: crop value '%s' is not a number, using 0\n",
                     positional[1 + k]);
      if (std::sscanf(positional[4 + k], "%f", &high[k]) != 1)
        std::fprintf(stderr, "planecut-batch: warning: crop value '%s' is not a number, using 1\n",
                     positional[4 + k]);
    }
  } else if (nPositional != 1) {
    std::fprintf(stderr,
                 "planecut-batch: warning: %d arguments after the mesh; the crop box needs exactly "
                 "6, so the whole mesh is used\n",
                 nPositional - 1);
  }

  if (dir && chdir(dir) != 0) {
    std::fprintf(stderr, "planecut-batch: cannot change to directory %s: %s\n", dir,
                 std::strerror(errno));
    return 1;
  }
  if (actions.empty()) {
    actions.push_back({Op::LoadPlanes, "", 0, "-r"});
    actions.push_back({Op::WriteAll, "", 0, "-y"});
  }

  auto owned = std::make_unique<Model>(meshPath, low, high);
  Model& model = *owned;
  if (!model.loaded) return 1;

  for (const Action& a : actions) {
    bool ok = true;
    switch (a.op) {
      case Op::LoadPlanes:
      case Op::LoadPlaneFile:
        if (a.op == Op::LoadPlanes)
          model.loadPlanes();
        else
          model.loadPlaneFile(a.file);
        ok = model.storeOpOk;
        break;
      case Op::WriteAll:
        model.writeAllContours();
        ok = model.storeOpOk;
        break;
      case Op::WriteCurrent:
        model.writeCurrentContour();
        ok = model.storeOpOk;
        break;
      case Op::Next:
        model.selectNextContour();
        ok = model.storeOpOk;
        break;
      case Op::Remove:
        model.removeSelectedContour();
        ok = model.storeOpOk;
        break;
      case Op::Shift:
        model.shiftPlane(a.amount);
        break;
      case Op::Tilt:
        model.tiltPlane(a.amount);
        break;
      case Op::Turn:
        model.turnPlane(a.amount);
        break;
      case Op::Svg:
        ok = writeAllSvg(model);
        break;
    }
    if (!ok) {
      std::fprintf(stderr, "planecut-batch: %s failed; stopping\n", a.name.c_str());
      return 1;
    }
  }
  return 0;
}
