/*
 * Composes the version line and the help texts of the viewer and the batch tool. The viewer's key
 * and command lists are gathered from the operation table at each call and wrapped to fit the
 * text, so a new table entry shows up without an edit here. The paragraphs around them are fixed
 * strings that have to be kept in step by hand.
 */
#include "app/usage.h"

#include "app/registry.h"

#ifndef PLANECUT_VERSION
// Fallback for a build that does not define the version; the version line then reads, for example,
// "planecut unknown".
#define PLANECUT_VERSION "unknown"
#endif

namespace planecut {

namespace {

// Appends the items to `out`, separated by `sep`, in lines of at most `width` characters that
// start with `indent`.
void wrap(std::string& out, const std::vector<std::string>& items, const char* sep,
          std::size_t width = 78, const std::string& indent = "  ") {
  std::string line = indent;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator belongs to the item before it, so a wrapped line ends with the separator and
    // the next one starts with a plain item. The last item gets none.
    const std::string item = items[i] + (i + 1 < items.size() ? sep : "");
    // The first test keeps an item that is too long by itself from pushing out an empty line: it
    // is placed whole and overruns the width. The separator's trailing space counts towards the
    // width although it is trimmed later: a line of 60 plus an item of 17 and "; " makes 79 > 78
    // and breaks.
    if (line.size() > indent.size() && line.size() + item.size() > width) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
      line = indent;
    }
    line += item;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // With no items the trimming strips the indent as well, the size falls to 0 and nothing is
  // appended.
  if (line.size() > indent.size()) out += line + "\n";
}

}  // namespace

std::string versionLine(const char* program) {
  return std::string(program) + " " + PLANECUT_VERSION;
}

// Also the first line of viewerHelp(), so the two cannot differ.
const char* viewerUsageLine() { return "usage: planecut [-q] MESH [lx ly lz hx hy hz]"; }

std::string viewerHelp() {
  std::string s =
      std::string(viewerUsageLine()) +
      "\n"
      "\n"
      "Opens MESH in a window and cuts it with a plane that the keys and the mouse\n"
      "move; the contour of the cut is recomputed after every motion.\n"
      "\n"
      "Arguments:\n"
      "  MESH                the mesh file; its name chooses the reader: \".off\" (the\n"
      "                      OFF family: plain or extended), \".ply\", \".stl\", \".obj\",\n"
      "                      or \".sub\" (a volume mesh, refined for display)\n"
      "  lx ly lz hx hy hz   crop box of a surface mesh, as fractions of its bounding\n"
      "                      box: low corner, then high corner (0 0 0 1 1 1 keeps\n"
      "                      it all); all six or none\n"
      "\n"
      "Options:\n"
      "  -q, --quiet         drop the debug lines \"Pressed key: ...\" and\n"
      "                      \"fname is :...\" (console: quiet on|off)\n"
      "  -h, --help          show this text\n"
      "  -V, --version       show the version\n"
      "\n"
      "Keys (F1 in the window prints them in full):\n";
  std::vector<std::string> keys;
  for (const Operation& o : operations()) {
    // `where` is a set of flags, so an operation offered both on keys and in the console appears
    // in both lists.
    if (!(o.where & kOnKeys)) continue;
    // One item per binding: an operation with two keys is listed twice, each time with that key's
    // own help or, if it has none, the operation's.
    for (const KeyBinding& k : o.keys)
      keys.push_back(k.label + " " + (k.help.empty() ? o.help : k.help));
  }
  // The console key is added by hand, after the items taken from the table.
  keys.push_back("` or ~ console line");
  // Items are parted by semicolons because the help texts contain commas themselves.
  wrap(s, keys, "; ");
  s +=
      "Mouse: left drag turns the view, right drag pans, middle drag zooms; with space\n"
      "held, left drags turn the plane.\n"
      "\n"
      "Console commands (` opens the line, Return runs it, help explains them):\n";
  std::vector<std::string> commands;
  for (const Operation& o : operations()) {
    if (!(o.where & kInConsole)) continue;
    const std::string u = o.usage();
    // An operation without arguments has an empty usage and is listed by its bare name, with no
    // trailing space.
    commands.push_back(o.name + (u.empty() ? "" : " " + u));
  }
  wrap(s, commands, ", ");
  s +=
      "\n"
      "Files, in the working directory: \"plane.txt\" (plane list, key r), \"plane1.txt\"\n"
      "and \"plane2.txt\" (its echo), contour files \"1\", \"2\", ... (keys y, u),\n"
      "\"transform.txt\" (the view, keys [ and ]), \"screenshotN.png\" (F12).\n"
      "docs/formats.md describes them all. Messages and results go to stdout; other\n"
      "errors, and the progress of work over half a second, go to stderr.\n"
      "\n"
      "Exit status: 0 after Escape or quit; 1 the mesh could not be loaded (unknown\n"
      "file type, a malformed file, a mesh without vertices, an empty crop box);\n"
      "2 a usage error.\n";
  return s;
}

// The middle of the text comes from batchOptionHelp(); the rest is literal. That includes the list
// of outputs that a plane list or sweep can stream to, so a change to which outputs stream needs
// an edit here too.
std::string batchHelp() {
  return std::string(
             "usage: planecut-batch [-C DIR] [-q] [ACTION...] MESH [lx ly lz hx hy hz]\n"
             "\n"
             "Loads MESH as the viewer does, then runs the actions in the order given, as the\n"
             "viewer's keys would. Without actions it runs -r -y: load \"plane.txt\" and write\n"
             "every contour. Options may stand anywhere (after -- only MESH and numbers follow);\n"
             "six numbers after MESH are the crop box fractions, low then high, as for the "
             "viewer\n"
             "(all six or none). A plane list or a sweep into the empty store followed only by\n"
             "-y, --svg, --svg-same-scale, --measure, --loops, --sections, --profile, --dxf or\n"
             "--vtp streams its contours to them and keeps memory flat; a stored sweep that\n"
             "would not fit in memory is refused.\n"
             "\n"
             "  -C DIR              work in DIR, as if started there: MESH, plane files, "
             "\"ref.ply\"\n"
             "                      and all written files are taken relative to DIR\n"
             "  -q, --quiet         drop the debug lines \"fname is :...\" of -u\n") +
         batchOptionHelp() +
         "  -h, --help          show this text\n"
         "  -V, --version       show the version\n"
         "\n"
         "stdout carries the system's messages only; errors of the tool and the progress of work\n"
         "that lasts over half a second go to stderr (one line redrawn on a terminal, a line\n"
         "every 5 s in a log). docs/formats.md describes the files.\n"
         "Exit status: 0 success, 1 the mesh did not load or an action failed (the actions after\n"
         "it are not run), 2 a usage error.\n";
}

}  // namespace planecut
