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
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/out_of_memory.h"
#include "app/registry.h"
#include "app/section_operations.h"
#include "app/usage.h"
#include "app/view_state.h"
#include "base/messages.h"
#include "base/progress.h"
#include "io/atomic_file.h"
#include "io/folder_lock.h"
#include "io/numbers.h"
#include "model/model.h"
#include "slice/contour_outputs.h"
#include "slice/section_writers.h"

using namespace planecut;

namespace {

// One action of the command line: an operation with its values, and the option as given.
struct Action {
  const Operation* op;
  std::vector<std::string> values;
  std::string name;
};

int usageError(const std::string& what) {
  std::fprintf(stderr, "planecut-batch: %s\nTry 'planecut-batch --help'.\n", what.c_str());
  return 2;
}

// "x|y|z" read as "x, y or z".
std::string spokenChoice(const std::string& choices) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = choices.find('|', start);
    if (!out.empty()) out += end == std::string::npos ? " or " : ", ";
    out += choices.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

bool isLoad(const Action& a) { return a.op->name == "load-planes" || a.op->name == "planes"; }

// The actions whose contours may stream to the outputs that follow. A load empties the store
// first; a sweep adds to it, so it streams only when the store is empty (the outputs would
// otherwise write the contours stored before it too).
bool startsStream(const Action& a, const Model& m) {
  return isLoad(a) || (a.op->name == "sweep" && m.contourVerts.empty());
}

// Adds the action to the per-contour outputs, or returns false when it is not one of them.
bool addOutput(const Action& a, ContourOutputChoice& c) {
  const std::string& n = a.op->name;
  if (n == "write-all")
    c.contourFiles = true;
  else if (n == "svg" && !c.svgSameScale)
    c.svg = true;
  else if (n == "svg-same-scale" && (!c.svg || c.svgSameScale))
    c.svg = c.svgSameScale = true;
  else if (n == "measure" && c.measureFile.empty())
    c.measureFile = a.values.at(0);
  else if (n == "loops" && c.loopsFile.empty())
    c.loopsFile = a.values.at(0);
  else if (n == "dxf" && c.dxfFile.empty())
    c.dxfFile = a.values.at(0);
  else if (n == "vtp" && c.vtpFile.empty())
    c.vtpFile = a.values.at(0);
  else if (n == "sections" && c.sectionsFile.empty())
    c.sectionsFile = a.values.at(0);
  else if (n == "profile" && c.profileFile.empty()) {
    c.profileFile = a.values.at(0);
    if (c.profileQuantities.empty()) c.profileQuantities = chosenProfileQuantities();
  } else if (n == "tracks" && c.tracksFile.empty()) {
    c.tracksFile = a.values.at(0);
    c.profileByTrack = true;
  } else if (n == "profile-of") {
    std::string why;  // checked with the command line
    parseProfileQuantities(a.values.at(0), c.profileQuantities, why);
    chosenProfileQuantities() = c.profileQuantities;
  } else
    return false;
  return true;
}

// Whether the action is the option of that per-contour output.
bool producesOutput(const Action& a, ContourOutputs::Output which) {
  const std::string& n = a.op->name;
  switch (which) {
    case ContourOutputs::Output::ContourFiles:
      return n == "write-all";
    case ContourOutputs::Output::Svg:
      return n == "svg" || n == "svg-same-scale";
    case ContourOutputs::Output::Measure:
      return n == "measure";
    case ContourOutputs::Output::Loops:
      return n == "loops";
    case ContourOutputs::Output::Sections:
      return n == "sections";
    case ContourOutputs::Output::Profile:
      return n == "profile";
    case ContourOutputs::Output::Dxf:
      return n == "dxf";
    case ContourOutputs::Output::Vtp:
      return n == "vtp";
    case ContourOutputs::Output::Tracks:
      return n == "tracks";
    case ContourOutputs::Output::None:
      break;
  }
  return false;
}

// Loads the mesh and runs the actions in order; the exit status. `running` names the step under
// way, for a message when memory runs out.
int runActions(const char* meshPath, const Vec3& low, const Vec3& high,
               const std::vector<Action>& actions, std::string& running) {
  auto owned = std::make_unique<Model>(meshPath, low, high);
  Model& model = *owned;
  if (!model.loaded) return 1;

  ViewState view;  // what the view operations would change; no window shows it
  view.model = &model;
  OpContext context;
  context.model = &model;
  context.view = &view;
  const ViewHooks noWindow;
  context.hooks = &noWindow;
  context.batch = true;
  auto failed = [](const Action& a, const OpResult& r) {
    if (!r.message.empty()) std::fprintf(stderr, "%s\n", r.message.c_str());
    std::fprintf(stderr, "planecut-batch: %s failed; stopping\n", a.name.c_str());
    return r.usage ? 2 : 1;
  };
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const Action& a = actions[i];
    running = "running " + a.name;
    // A load (or a sweep into the empty store) followed only by per-contour outputs (up to the
    // next load or the end) streams: each plane's contour is written and measured as soon as it
    // is cut and then dropped, so memory does not grow with the number of planes. The files are
    // those of the stored run; only the store stays empty, which nothing after these outputs
    // reads, and the messages say so.
    ContourOutputChoice choice;
    std::size_t next = i + 1;
    if (startsStream(a, model)) {
      while (next < actions.size() && addOutput(actions[next], choice)) ++next;
      if (next < actions.size() && !isLoad(actions[next])) choice = ContourOutputChoice();
    }
    if (!choice.any()) {
      const OpResult r = runOperation(*a.op, context, a.values);
      if (!r.ok) return failed(a, r);
      continue;
    }
    ContourOutputs outputs;
    // A failed output is named by the option that asked for it.
    auto failedOutput = [&]() -> const Action& {
      for (std::size_t j = i + 1; j < next; ++j)
        if (producesOutput(actions[j], outputs.failed())) return actions[j];
      return actions[i + 1];
    };
    outputs.setSlicePlane(&model.slicePlane);
    if (!outputs.begin(choice, model.displayCube()))
      return failed(failedOutput(), OpResult::fail());
    bool written = true;
    model.contourSink = [&](std::size_t k, const PlaneFrame& frame, const float* axes,
                            const std::vector<float>& pts, const std::vector<std::int32_t>& edges) {
      written = outputs.contour(k, axes, pts, edges, frame.center);
      return written;
    };
    // A sweep tells the line its planes lie along before the first contour arrives.
    context.onSweepLine = [&](const double* origin, const double* direction) {
      outputs.setSweepLine(origin, direction);
    };
    // One scale for all pictures needs every contour's size before the first is drawn: a first
    // cut of the planes measures them and keeps only the largest.
    if (outputs.needsSpans())
      model.contourPrepass = [&](std::size_t, const float* axes, const std::vector<float>& pts,
                                 const std::vector<std::int32_t>&) {
        outputs.measureSpan(axes, pts);
      };
    const OpResult r = runOperation(*a.op, context, a.values);
    model.contourSink = nullptr;
    model.contourPrepass = nullptr;
    context.onSweepLine = nullptr;
    if (!written) return failed(failedOutput(), OpResult::fail());
    if (!r.ok) return failed(a, r);
    if (!outputs.finish()) return failed(failedOutput(), OpResult::fail());
    i = next - 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Line-buffered, as in the viewer, so messages reach a pipe or log in order and at once.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  static ProgressReporter progress(stderr, ProgressReporter::forStream(stderr));
  setProgressReporter(&progress);
  exitWhenOutOfMemory("planecut-batch", true);

  std::vector<Action> actions;
  const char* dir = nullptr;
  std::vector<const char*> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    float number = 0;
    // Options may stand anywhere; a negative crop fraction such as -0.25 is not one.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || parseFloat(arg, number)) {
      positional.push_back(argv[i]);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(batchHelp().c_str(), stdout);
      return 0;
    } else if (arg == "-V" || arg == "--version") {
      std::printf("%s\n", versionLine("planecut-batch").c_str());
      return 0;
    } else if (arg == "-q" || arg == "--quiet") {
      setQuietDebugLines(true);
    } else if (arg == "-C") {
      if (i + 1 >= argc) return usageError("-C needs a directory");
      dir = argv[++i];
    } else if (const Operation* o = findBatchOption(arg)) {
      Action action{o, {}, arg};
      // Each argument the operation needs is the next word; optional ones are the console's.
      for (const Arg& a : o->args) {
        if (a.optional && !a.batchTakesIt) break;
        if (i + 1 >= argc) return usageError(arg + " needs " + a.about);
        action.values.push_back(argv[++i]);
        // The value is checked here, so that a usage error stops the run before anything runs.
        const std::string& value = action.values.back();
        const std::string notThis = ", not \"" + printable(value) + "\"";
        if (a.kind == ArgKind::Number && outOfFloatRange(value))
          return usageError(arg + ": " + outOfRangeProblem(value));
        if (a.kind == ArgKind::Number && !parseFloat(value, number))
          return usageError(arg + " needs " + a.about + notThis);
        if (a.kind == ArgKind::Integer) {
          int n = 0;
          const bool ranged = a.hi >= a.lo;
          if (!parseInt(value, n) || (ranged && (n < a.lo || n > a.hi)))
            return usageError(arg + " needs " + a.about +
                              (ranged
                                   ? " from " + std::to_string(a.lo) + " to " + std::to_string(a.hi)
                                   : std::string()) +
                              notThis);
        }
        if (a.kind == ArgKind::Choice && !isChoice(a.name, value))
          return usageError(arg + " needs " + spokenChoice(a.name) + notThis);
      }
      if (o->checkValues) {
        const std::string problem = o->checkValues(action.values);
        if (!problem.empty()) return usageError(arg + " needs " + problem);
      }
      actions.push_back(std::move(action));
    } else {
      return usageError("unknown option " + arg);
    }
  }
  if (positional.empty()) return usageError("no mesh file given");
  const int nPositional = static_cast<int>(positional.size());
  const char* meshPath = positional[0];

  // The viewer's rule: the crop box takes exactly six numbers after the mesh, or none; a number
  // that does not parse keeps its default, and the batch tool says so on stderr.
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
    // The viewer's rule as well: a crop box that is not all there is a slip, not a whole mesh.
    return usageError(std::to_string(nPositional - 1) +
                      " numbers after the mesh; the crop box takes all six or none");
  }

  if (dir && chdir(dir) != 0) {
    std::fprintf(stderr, "planecut-batch: cannot change to directory %s: %s\n", dir,
                 std::strerror(errno));
    return 1;
  }
  // One run at a time writes into a folder: two would mix their numbered files. The lock lasts
  // until the process ends. Under the lock, the hidden temporary files that killed runs left
  // (only where the file system has no unnamed files) can go.
  static FolderLock folderLock;
  if (!folderLock.acquire(".")) {
    char cwd[4096];
    std::fprintf(stderr,
                 "planecut-batch: %s is in use by %s, which writes its files there; nothing was "
                 "done\n",
                 ::getcwd(cwd, sizeof cwd) ? cwd : ".", folderLock.holder().c_str());
    return 1;
  }
  removeStaleTemporaries(".");
  if (actions.empty()) {
    actions.push_back({findBatchOption("-r"), {}, "-r"});
    actions.push_back({findBatchOption("-y"), {}, "-y"});
  }

  std::string running = std::string("loading ") + meshPath;
  try {
    return runActions(meshPath, low, high, actions, running);
  } catch (const std::bad_alloc&) {
    // The outputs in progress were abandoned on the way here: no file is left half-written.
    std::fflush(stdout);
    std::fprintf(stderr, "planecut-batch: out of memory while %s. %s\n", running.c_str(),
                 outOfMemoryAdvice(true).c_str());
    return 1;
  }
}
