#pragma once

// The operation registry: one table (app/operations.cpp) of everything the user can ask for.
// The keys (handleKey), the console line (runCommandLine, `help`, `keys`), F1 and
// `planecut-batch` (its options and `--help`) all read it, so an operation is one entry.
//
// An entry, built with the small builder functions below:
//
//   op("shift", "move the plane D along its normal", shiftPlane)
//       .arg(number("D"))
//       .key(616, "Page Up", "0.02", "move the plane along its normal")
//       .key(617, "Page Down", "-0.02", "move the plane back")
//       .batch(),
//
//   name    the console command; the batch option is "--" + name. `.alias("x")` adds another
//           name for both (today's differing names of one operation stay as aliases).
//   help    one line, shown by `help`, F1 and --help. Where the operation has keys, the console
//           and the batch help append them: "move the plane D along its normal (Page Up, ...)".
//   run     OpResult (OpContext& c, const Args& a): checks nothing itself; the arguments were
//           parsed against the entry's `.arg(...)` list before it is called.
//   .arg    argument kinds in order: onOff(), integer("N", lo, hi), number("D"),
//           choice("x|y|z"), word("NAME"), path("FILE") (the rest of the console line, one batch
//           value); `.optional()` on the last ones (console only). A vector is several numbers.
//   .key    a key code (characters 0..255, special keys + kSpecialKeyOffset), how it is shown,
//           the argument words the key passes, and optionally its own help line for F1.
//   where   console and keys by default; `.batch('r')` also makes it a batch option (with a
//           short option where one exists); `.batchOnly()` / `.keyOnly()` restrict it.
//
// Several values are several arguments: `.arg(number("X")).arg(number("Y")).arg(number("Z"))`;
// a word and numbers mix the same way (`choice("x|y|z")`, `number("FROM")`, ..., `integer("N")`),
// and the batch option then takes that many values after it.

#include <functional>
#include <string>
#include <vector>

#include "base/messages.h"

namespace planecut {

class Model;
struct ViewState;

// Key codes: a character key is its character 0..255, a special key the window system's code
// plus this offset (Left 612, Up 613, Right 614, Down 615, Page Up 616, Page Down 617, F1 513).
constexpr int kSpecialKeyOffset = 512;

// The outcome of one operation.
//   ok()          succeeded and has printed whatever it prints;
//   done(line)    succeeded; `line` says what changed, printed by the console only (a key and
//                 the batch tool stay as quiet as the operation itself);
//   fail(message) failed and changed nothing more; every front end prints the message (empty:
//                 the operation has printed why already), the batch tool stops there.
struct OpResult {
  bool ok = true;
  std::string message;

  static OpResult success() { return {}; }
  static OpResult done(std::string line) { return {true, std::move(line)}; }
  static OpResult fail(std::string message = {}) { return {false, std::move(message)}; }
  // Failed because what was asked cannot be done with this mesh (a sweep by percentages of a
  // mesh without extent): the batch tool ends with the usage status 2 instead of 1.
  static OpResult refuse(std::string message = {}) {
    OpResult r{false, std::move(message)};
    r.usage = true;
    return r;
  }
  bool usage = false;
};

// The view operations that change the window's graphics state. The viewer's main installs them;
// where there is no window (tests, batch runs) they stay null, and the operations that need them
// fail with "... needs the viewer window.".
struct ViewHooks {
  void (*togglePolygonMode)() = nullptr;
  void (*toggleShadeModel)() = nullptr;
  void (*changeNearPlane)(float step) = nullptr;
  // False after "Can not read transform file." or a file read only in part (its messages said
  // which values were not taken).
  bool (*readTransform)() = nullptr;
  bool (*writeTransform)() = nullptr;
  // Asks the next frame to save itself to the file (empty: the first free "screenshotN.png").
  void (*requestScreenshot)(const std::string& path) = nullptr;
  void (*reloadProjection)() = nullptr;  // after the clipping distances changed
};

// The program-wide hooks.
ViewHooks& viewHooks();

// What an operation runs against.
struct OpContext {
  Model* model = nullptr;     // null before start-up
  ViewState* view = nullptr;  // the viewer's record (the batch tool has one of its own)
  const ViewHooks* hooks = nullptr;
  // Run by the batch tool: its stdout carries the Model's messages only, without the viewer's
  // own echoes (the "to remove" that key d prints before the store's line).
  bool batch = false;
  // Told the line (mesh coordinates, unit direction) of every sweep as it is made, so that
  // outputs can give each plane's position along it.
  std::function<void(const double origin[3], const double dir[3])> onSweepLine;
};

// The shell's context: the one Model, the program-wide view record and hooks.
OpContext shellContext();

enum class ArgKind { OnOff, Integer, Number, Choice, Word, Path };

struct Arg {
  ArgKind kind;
  std::string name;  // as shown in the usage: "N", "D", "FILE", "up|down"
  bool optional = false;
  bool batchTakesIt = false;  // optional on the console only: the batch option needs it
  int lo = 0, hi = -1;  // Integer: the range, when hi >= lo
  double limit = 0;     // Number: the largest size allowed, when above 0
  std::string about;    // batch message: "-p needs <about>"
};

Arg onOff();                                    // "on" or "off"; optional
Arg integer(const char* name);                  // any whole number
Arg integer(const char* name, int lo, int hi);  // a whole number in [lo, hi]
Arg number(const char* name);                   // a finite number
// A step of the plane or the view: numbers far beyond the display cube only carry the plane or
// the view out of sight, so sizes above 1000 are refused.
Arg stepAmount(const char* name);
Arg choice(const char* words);                                  // one of "up|down"
Arg word(const char* name);                                     // any one word
Arg path(const char* name, const char* about = "a file name");  // rest of the line
// The same argument, which may be left out (the console's "[N]"; the batch tool never takes it).
inline Arg optional(Arg a) {
  a.optional = true;
  return a;
}
// Optional on the console, where leaving it out asks for something else, but always taken by
// the batch option.
inline Arg optionalOnConsole(Arg a) {
  a.optional = true;
  a.batchTakesIt = true;
  return a;
}

// The parsed arguments, one value per Arg of the entry (absent optional ones: given false).
struct Args {
  struct Value {
    bool given = false;
    std::string word;   // as typed (Path: the rest of the line, words joined by single blanks)
    double number = 0;  // Integer, Number
    int onOff = -1;     // OnOff: 1 on, 0 off, -1 absent
  };
  std::vector<Value> values;

  bool given(std::size_t i) const { return i < values.size() && values[i].given; }
  int integer(std::size_t i) const { return static_cast<int>(values.at(i).number); }
  float number(std::size_t i) const { return static_cast<float>(values.at(i).number); }
  const std::string& word(std::size_t i) const { return values.at(i).word; }
  int onOff(std::size_t i = 0) const { return values.at(i).onOff; }
};

using OpFunction = std::function<OpResult(OpContext& c, const Args& a)>;

struct KeyBinding {
  int code;
  std::string label;  // how the key is shown: "a", "Page Up", "F1"
  std::string args;   // the argument words the key passes ("" none)
  std::string help;   // F1 line; empty: the entry's help
};

enum : unsigned { kInConsole = 1, kInBatch = 2, kOnKeys = 4 };

struct Operation {
  std::string name;
  std::string help;
  OpFunction run;
  std::vector<std::string> aliases;
  std::vector<Arg> args;
  std::vector<KeyBinding> keys;
  unsigned where = kInConsole | kOnKeys;
  char shortOption = 0;  // batch: -r, -y, ...
  // A further test of the values beyond their kinds (a list of names, a percentage range): an
  // empty string when they fit, else what was needed ("a number or ..., not \"w\"", read after
  // "needs" in the batch tool and "expected" on the console). The batch tool runs it before anything runs
  // (a problem is a usage error), the console before the operation.
  std::function<std::string(const std::vector<std::string>& values)> checkValues;

  Operation& alias(const char* other) {
    aliases.emplace_back(other);
    return *this;
  }
  Operation& arg(Arg a) {
    args.push_back(std::move(a));
    return *this;
  }
  Operation& key(int code, const char* label, const char* keyArgs = "", const char* keyHelp = "") {
    keys.push_back({code, label, keyArgs, keyHelp});
    return *this;
  }
  Operation& batch(char shortOpt = 0) {
    where |= kInBatch;
    shortOption = shortOpt;
    return *this;
  }
  Operation& batchOnly(char shortOpt = 0) {
    where = kInBatch;
    shortOption = shortOpt;
    return *this;
  }
  Operation& check(std::function<std::string(const std::vector<std::string>&)> fn) {
    checkValues = std::move(fn);
    return *this;
  }
  Operation& keyOnly() {
    where = kOnKeys;
    return *this;
  }

  bool names(const std::string& word) const;
  // "[on|off]", "N", "FILE", "X Y Z": the arguments as shown to the user.
  std::string usage() const;
  // The help line with the keys appended: "mesh (m)".
  std::string helpWithKeys() const;
};

inline Operation op(const char* name, const char* help, OpFunction run) {
  Operation o;
  o.name = name;
  o.help = help;
  o.run = std::move(run);
  return o;
}

// Every operation, in the order `help` lists them.
const std::vector<Operation>& operations();

// The console operation called `name` (or one of its aliases), or null.
const Operation* findCommand(const std::string& name);
// The operation that a key code runs, and its binding, or null.
const Operation* findKey(int code, const KeyBinding** binding = nullptr);
// The batch operation of an option ("-r", "--load-planes"), or null.
const Operation* findBatchOption(const std::string& option);

// Parses the words against the operation's arguments and runs it. A usage problem fails with
// "NAME: PROBLEM. Usage: NAME USAGE" and runs nothing.
OpResult runOperation(const Operation& o, OpContext& c, const std::vector<std::string>& words);

// Help, from the table: the console's `help` list (and `help NAME`), the key list of F1 and
// `keys`, and the option lines of `planecut-batch --help`.
void printCommandHelp(const Operation& o);
void printCommandList();
void printKeyHelp();
std::string batchOptionHelp();

// Whether the word is one of the choices "a|b|c".
bool isChoice(const std::string& choices, const std::string& word);

}  // namespace planecut
