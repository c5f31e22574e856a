// Lookup, argument parsing and help text of the operation table.
#include "app/registry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "app/command_line.h"
#include "app/out_of_memory.h"
#include "app/view_state.h"

namespace planecut {

// Returned by reference, so hooks installed through one call are seen by all later ones. The
// pointers are null until then.
ViewHooks& viewHooks() {
  static ViewHooks hooks;
  return hooks;
}

// The Model pointer is copied from the view record at the time of the call, so a context kept
// while the record changes would go on using the old one. batch stays false and onSweepLine empty.
OpContext shellContext() {
  OpContext c;
  c.view = &viewState();
  c.model = c.view->model;
  c.hooks = &viewHooks();
  return c;
}

namespace {

// The other fields keep their defaults, which mean required, no range (hi below lo) and no size
// limit; the builders below tighten them.
Arg makeArg(ArgKind kind, const char* name, const char* about) {
  Arg a;
  a.kind = kind;
  a.name = name;
  a.about = about;
  return a;
}

// "up|down" read as "up or down".
std::string spoken(std::string choices) {
  // Each pass removes one bar and " or " brings in none, so the loop ends: "x|y|z" becomes "x or y
  // or z".
  for (std::size_t p; (p = choices.find('|')) != std::string::npos;) choices.replace(p, 1, " or ");
  return choices;
}

// Checks one word against an argument; an empty string when it fits, else what is wrong.
std::string checkWord(const Arg& a, const std::string& w, Args::Value& v) {
  // The value is marked as given before the test. That does no harm on a misfit, because
  // runOperation then returns without using the parsed values.
  v.given = true;
  v.word = w;
  switch (a.kind) {
    case ArgKind::OnOff:
      if (w != "on" && w != "off") return "expected on or off, not \"" + printable(w) + "\"";
      v.onOff = w == "on" ? 1 : 0;
      return "";
    case ArgKind::Integer: {
      int i = 0;
      const bool ranged = a.hi >= a.lo;
      // i is compared with the range only after parseInt has accepted the word. Both ends belong
      // to the range.
      if (!parseInt(w, i) || (ranged && (i < a.lo || i > a.hi))) {
        if (ranged)
          return "expected a whole number from " + std::to_string(a.lo) + " to " +
                 std::to_string(a.hi) + ", not \"" + printable(w) + "\"";
        return "expected a whole number, not \"" + printable(w) + "\"";
      }
      // A double holds every int exactly, so Args::integer gets the same number back.
      v.number = i;
      return "";
    }
    case ArgKind::Number: {
      float f = 0;
      // Asked before parseFloat so that this case gets its own message instead of the plain
      // "expected a number".
      if (outOfFloatRange(w)) return outOfRangeProblem(w);
      if (!parseFloat(w, f)) return "expected a number, not \"" + printable(w) + "\"";
      // The limit itself is allowed: with stepAmount's 1000, both 1000 and -1000 pass and 1000.5
      // is refused.
      if (a.limit > 0 && std::fabs(f) > a.limit) {
        char range[64];
        std::snprintf(range, sizeof range, "expected a number from %g to %g", -a.limit, a.limit);
        return range + std::string(", not \"") + printable(w) + "\"";
      }
      // The value has been through a float, so 0.1 is stored as about 0.1000000015, even for
      // handlers that read the double directly.
      v.number = f;
      return "";
    }
    case ArgKind::Choice:
      // For a choice the argument's name is the list of allowed words itself.
      if (!isChoice(a.name, w))
        return "expected " + spoken(a.name) + ", not \"" + printable(w) + "\"";
      return "";
    case ArgKind::Word:
    // Any text is accepted; further demands belong to the entry's checkValues or to the operation.
    case ArgKind::Path:
      return "";
  }
  return "";
}

std::string missing(const Arg& a) {
  switch (a.kind) {
    case ArgKind::OnOff:
    case ArgKind::Choice:
      return spoken(a.kind == ArgKind::OnOff ? "on|off" : a.name) + " is missing";
    case ArgKind::Integer:
    case ArgKind::Number:
      return "a number is missing";
    case ArgKind::Word:
    case ArgKind::Path:
      return "the name is missing";
  }
  return "an argument is missing";
}

// For plane-x without its value this reads "plane-x: a number is missing. Usage: plane-x V". The
// blank after the second name is left out when there are no arguments to show.
OpResult usageError(const Operation& o, const std::string& problem) {
  const std::string usage = o.usage();
  return OpResult::fail(o.name + ": " + problem + ". Usage: " + o.name +
                        (usage.empty() ? "" : " ") + usage);
}

// Only a Path in last place can take in extra words.
bool takesRest(const Operation& o) {
  return !o.args.empty() && o.args.back().kind == ArgKind::Path;
}

}  // namespace

// Unlike the other builders this one is optional from the start, so an operation must be ready for
// an onOff of -1.
Arg onOff() {
  Arg a = makeArg(ArgKind::OnOff, "on|off", "on or off");
  a.optional = true;
  return a;
}
Arg integer(const char* name) { return makeArg(ArgKind::Integer, name, "a whole number"); }
Arg integer(const char* name, int lo, int hi) {
  Arg a = integer(name);
  a.lo = lo;
  a.hi = hi;
  return a;
}
Arg number(const char* name) { return makeArg(ArgKind::Number, name, "a finite number"); }
Arg stepAmount(const char* name) {
  Arg a = number(name);
  a.limit = 1000;
  return a;
}

bool isChoice(const std::string& choices, const std::string& w) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = choices.find('|', start);
    // A whole piece has to match, so "u" does not fit "up|down". The empty word is turned away
    // even if the list has an empty piece, and so is a word that contains a bar.
    if (choices.compare(start, end == std::string::npos ? std::string::npos : end - start, w) ==
            0 &&
        !w.empty() && w.find('|') == std::string::npos)
      return true;
    if (end == std::string::npos) return false;
    // At most this equals the length of the list, after a closing bar, and compare still accepts
    // that as a start.
    start = end + 1;
  }
}

Arg choice(const char* words) { return makeArg(ArgKind::Choice, words, words); }
Arg word(const char* name) { return makeArg(ArgKind::Word, name, "a word"); }
Arg path(const char* name, const char* about) { return makeArg(ArgKind::Path, name, about); }

bool Operation::names(const std::string& w) const {
  return w == name || std::find(aliases.begin(), aliases.end(), w) != aliases.end();
}

// For the sweep entry this gives "x|y|z|n|pca FROM TO N [FILE]".
std::string Operation::usage() const {
  std::string u;
  for (const Arg& a : args) {
    if (!u.empty()) u += ' ';
    u += a.optional ? "[" + a.name + "]" : a.name;
  }
  return u;
}

std::string Operation::helpWithKeys() const {
  // An entry made batch-only may still hold bindings, but they are not shown because no key runs
  // it.
  if (keys.empty() || !(where & kOnKeys)) return help;
  std::string labels;
  for (const KeyBinding& k : keys) labels += (labels.empty() ? "" : ", ") + k.label;
  return help + " (" + labels + ")";
}

// The first match in table order wins. The pointer leads into the table, so the caller does not
// own it.
const Operation* findCommand(const std::string& name) {
  for (const Operation& o : operations())
    if ((o.where & kInConsole) && o.names(name)) return &o;
  return nullptr;
}

const Operation* findKey(int code, const KeyBinding** binding) {
  for (const Operation& o : operations()) {
    if (!(o.where & kOnKeys)) continue;
    for (const KeyBinding& k : o.keys)
      if (k.code == code) {
        // Written only when a key is found; on a null result the caller's pointer keeps its old
        // value.
        if (binding) *binding = &k;
        return &o;
      }
  }
  return nullptr;
}

const Operation* findBatchOption(const std::string& option) {
  for (const Operation& o : operations()) {
    if (!(o.where & kInBatch)) continue;
    if (o.shortOption && option == std::string("-") + o.shortOption) return &o;
    // The length test keeps a bare "--" from being looked up as an empty name.
    if (option.size() > 2 && option.compare(0, 2, "--") == 0 && o.names(option.substr(2)))
      return &o;
  }
  return nullptr;
}

OpResult runOperation(const Operation& o, OpContext& c, const std::vector<std::string>& words) {
  Args parsed;
  // Sized for all arguments at once, so one that was left out still has an entry with given false
  // and Args::word or Args::number does not throw for it.
  parsed.values.resize(o.args.size());
  if (words.size() > o.args.size() && !takesRest(o))
    return usageError(o, o.args.empty() ? "takes no arguments" : "too many arguments");
  for (std::size_t i = 0; i < o.args.size(); ++i) {
    if (i >= words.size()) {
      // Nothing after the first absent optional argument is looked at, so optional arguments must
      // stand last in an entry.
      if (o.args[i].optional) break;
      return usageError(o, missing(o.args[i]));
    }
  }
  for (std::size_t i = 0; i < o.args.size() && i < words.size(); ++i) {
    const Arg& a = o.args[i];
    std::string w = words[i];
    // "save-plane my list.txt" comes as two words and is joined to "my list.txt". A Path must be
    // the last argument, or the words after it would be read twice.
    if (a.kind == ArgKind::Path)
      for (std::size_t j = i + 1; j < words.size(); ++j) w += " " + words[j];
    const std::string problem = checkWord(a, w, parsed.values[i]);
    if (!problem.empty()) return usageError(o, problem);
  }
  if (o.checkValues) {
    std::vector<std::string> given;
    // Absent values can only be at the end, so the position in this list is also the argument's
    // position in the entry.
    for (const Args::Value& v : parsed.values)
      if (v.given) given.push_back(v.word);
    const std::string problem = o.checkValues(given);
    if (!problem.empty()) return usageError(o, "expected " + problem);
  }
  // An operation that runs out of memory leaves the Model as it was (the store's operations
  // undo what they had added), so the viewer goes on and the batch tool stops with the reason.
  try {
    // Only running out of memory is caught; other exceptions go on to the caller.
    return o.run(c, parsed);
  } catch (const std::bad_alloc&) {
    return OpResult::fail(outOfMemoryMessage(o.name, c.batch));
  }
}

void printCommandHelp(const Operation& o) {
  const std::string usage = o.usage();
  const std::string head = o.name + (usage.empty() ? "" : " " + usage);
  // A head longer than 24 characters is not cut; it pushes the help text to the right.
  std::printf("  %-24s %s\n", head.c_str(), o.helpWithKeys().c_str());
}

void printCommandList() {
  std::printf("Commands (one per line; [ ] marks what may be left out):\n");
  for (const Operation& o : operations())
    if (o.where & kInConsole) printCommandHelp(o);
}

void printKeyHelp() {
  std::vector<std::pair<const KeyBinding*, const Operation*>> keys;
  for (const Operation& o : operations())
    if (o.where & kOnKeys)
      for (const KeyBinding& k : o.keys) keys.emplace_back(&k, &o);
  // Character keys come before special ones, whose codes start at 512: 'Z' is 90, 'z' is 122 and
  // Left is 612. Bindings with equal codes stay in table order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first->code < b.first->code; });
  std::printf("Keys:\n");
  for (const auto& [k, o] : keys)
    std::printf("  %-10s %s\n", k->label.c_str(), (k->help.empty() ? o->help : k->help).c_str());
  // From here on the text is fixed and not read from the table, so a change to these controls has
  // to be made here too.
  std::printf("  Tab        release: end mesh editing\n");
  std::printf("  ` or ~     open / close the console line; Return runs it (type help)\n");
  std::printf("Mouse: left drag turns the view, right drag pans, middle drag zooms;\n");
  std::printf(
      "  with space held a left drag turns the plane; a left click picks a control vertex.\n");
}

std::string batchOptionHelp() {
  std::string text;
  for (const Operation& o : operations()) {
    if (!(o.where & kInBatch)) continue;
    // The four blanks are as wide as "-r, ", which keeps the long names in one column.
    std::string head = o.shortOption ? std::string("-") + o.shortOption + ", " : "    ";
    head += "--" + o.name;
    for (const Arg& a : o.args)
      if (!a.optional || a.batchTakesIt) head += " " + a.name;
    std::string help = o.help;
    if (!o.keys.empty()) {
      std::string labels;
      for (const KeyBinding& k : o.keys) labels += (labels.empty() ? "" : ", ") + k.label;
      help += " (key " + labels + ")";
    }
    char line[512];
    // A head of up to 19 characters shares its line with the help. A longer one, such as that of
    // plane-at with its six values, gets its own line, and the padded empty string starts the help
    // in the same column below.
    if (head.size() > 19)
      std::snprintf(line, sizeof line, "  %s\n  %-19s %s\n", head.c_str(), "", help.c_str());
    else
      std::snprintf(line, sizeof line, "  %-19s %s\n", head.c_str(), help.c_str());
    text += line;
  }
  return text;
}

}  // namespace planecut
