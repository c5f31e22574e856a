// planecut-batch: the contour store and writers without a window.
//
// Loads a mesh exactly as the viewer does (same crop arguments, same messages on stdout) and then
// runs, in the order given, the same operations as the viewer's keys, in the working directory
// (or the one named with -C), so that its files are byte-identical to the viewer's.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/registry.h"
#include "app/view_state.h"
#include "model/model.h"

using namespace planecut;

namespace {

// The option lines between the head and the tail come from the operation table.
const char* const kUsageHead =
    "usage: planecut-batch [-C DIR] [ACTION...] MESH [lx ly lz hx hy hz]\n"
    "\n"
    "Loads MESH as the viewer does, then runs the actions in the order given, as the viewer's\n"
    "keys would. Without actions it runs -r -y: load \"plane.txt\" and write every contour.\n"
    "Options may stand anywhere (after -- only MESH and numbers follow); six numbers after\n"
    "MESH are the crop box fractions, low then high, as for the viewer.\n"
    "\n"
    "  -C DIR              work in DIR, as if started there: MESH, plane files, \"ref.ply\"\n"
    "                      and all written files are taken relative to DIR\n";
const char* const kUsageTail =
    "  -h, --help          show this text\n"
    "\n"
    "stdout carries the system's messages only; progress goes to stderr when it is a terminal.\n"
    "Exit status: 0 success, 1 the mesh did not load or an action failed (the actions after it\n"
    "are not run), 2 a usage error.\n";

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

// Progress on stderr, at most ten updates a second. It is shown only when stderr is a terminal
// that stdout does not write to as well: there the per-plane messages already show progress and
// the two would garble each other's lines.
class Progress {
 public:
  static bool wanted() {
    if (!isatty(STDERR_FILENO)) return false;
    if (!isatty(STDOUT_FILENO)) return true;
    struct stat out {
    }, err{};
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
    return out.st_rdev != err.st_rdev;
  }
  void begin(const char* label) {
    label_ = label;
    shown_ = false;
    last_ = {};
  }
  void update(int done, int total) {
    auto now = std::chrono::steady_clock::now();
    if (done < total && shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\r%s %d/%d\033[K", label_, done, total);
  }
  void end() {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  const char* label_ = "";
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

int main(int argc, char** argv) {
  // Line-buffered, as in the viewer, so messages reach a pipe or log in order and at once.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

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
      std::fputs(kUsageHead, stdout);
      std::fputs(batchOptionHelp().c_str(), stdout);
      std::fputs(kUsageTail, stdout);
      return 0;
    } else if (arg == "-C") {
      if (i + 1 >= argc) return usageError("-C needs a directory");
      dir = argv[++i];
    } else if (const Operation* o = findBatchOption(arg)) {
      Action action{o, {}, arg};
      // Each argument the operation needs is the next word; optional ones are the console's.
      for (const Arg& a : o->args) {
        if (a.optional) break;
        if (i + 1 >= argc) return usageError(arg + " needs " + a.about);
        action.values.push_back(argv[++i]);
        // The value is checked here, so that a usage error stops the run before anything runs.
        if (a.kind == ArgKind::Number && !parseFloat(action.values.back(), number))
          return usageError(arg + " needs " + a.about);
        if (a.kind == ArgKind::Integer) {
          int n = 0;
          if (!parseInt(action.values.back(), n) || (a.hi >= a.lo && (n < a.lo || n > a.hi)))
            return usageError(arg + " needs " + a.about);
        }
      }
      actions.push_back(std::move(action));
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
    actions.push_back({findBatchOption("-r"), {}, "-r"});
    actions.push_back({findBatchOption("-y"), {}, "-y"});
  }

  auto owned = std::make_unique<Model>(meshPath, low, high);
  Model& model = *owned;
  if (!model.loaded) return 1;

  Progress progress;
  if (Progress::wanted())
    model.storeProgress = [&progress](int done, int total) { progress.update(done, total); };

  ViewState view;  // what the view operations would change; no window shows it
  view.model = &model;
  OpContext context;
  context.model = &model;
  context.view = &view;
  const ViewHooks noWindow;
  context.hooks = &noWindow;
  context.batch = true;
  context.progress = [&progress](const char* label) { progress.begin(label); };
  for (const Action& a : actions) {
    const OpResult r = runOperation(*a.op, context, a.values);
    progress.end();
    if (!r.ok) {
      if (!r.message.empty()) std::printf("%s\n", r.message.c_str());
      std::fprintf(stderr, "planecut-batch: %s failed; stopping\n", a.name.c_str());
      return 1;
    }
  }
  return 0;
}
