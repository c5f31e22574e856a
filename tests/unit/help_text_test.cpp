// The --help texts are built from the operation table: every operation must show up in them,
// under the name or option the user types.
#include <gtest/gtest.h>

#include <string>

#include "app/registry.h"
#include "app/usage.h"

namespace planecut {
namespace {

bool contains(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// Works from the operation table, so a newly registered operation is checked without touching this
// test. The emptiness check comes first because the loop would pass on an empty table without
// checking anything.
TEST(HelpText, EveryRegisteredOperationAppears) {
  const std::string viewer = viewerHelp(), batch = batchHelp();
  ASSERT_FALSE(operations().empty());
  for (const Operation& o : operations()) {
    SCOPED_TRACE(o.name);
    // The places are bits of one mask, so an operation offered in several of them goes through
    // each matching block in turn.
    if (o.where & kInConsole) {
      EXPECT_TRUE(contains(viewer, " " + o.name + (o.usage().empty() ? "" : " " + o.usage())))
          << "console command missing from planecut --help";
    }
    if (o.where & kOnKeys) {
      // The space after the label ends it: a label "F1" is not satisfied by "F10 ".
      for (const KeyBinding& k : o.keys)
        EXPECT_TRUE(contains(viewer, k.label + " ")) << "key " << k.label << " missing";
    }
    if (o.where & kInBatch) {
      EXPECT_TRUE(contains(batch, "--" + o.name)) << "batch option missing from --help";
      if (o.shortOption) {
        EXPECT_TRUE(contains(batch, std::string("-") + o.shortOption + ", --" + o.name));
      }
      // Only required arguments are joined, in table order, and the search wants them as one
      // unbroken run. An operation "cut" with required A and B must show "--cut A B".
      std::string required = "--" + o.name;
      for (const Arg& a : o.args)
        if (!a.optional) required += " " + a.name;
      EXPECT_TRUE(contains(batch, required)) << required;
    }
  }
}

TEST(HelpText, TheViewerTextCoversArgumentsOptionsAndExitStatus) {
  const std::string viewer = viewerHelp();
  for (const char* part : {"usage: planecut", "MESH", "lx ly lz hx hy hz", "all six or none",
                           "--quiet", "--help", "--version", "Exit status: 0", "1 the mesh",
                           "2 a usage error", "plane.txt", "transform.txt"})
    EXPECT_TRUE(contains(viewer, part)) << part;
  // Every mesh type the reader choice knows.
  for (const char* type : {"\".off\"", "\".ply\"", "\".stl\"", "\".obj\"", "\".sub\""})
    EXPECT_TRUE(contains(viewer, type)) << type;
  const std::string batch = batchHelp();
  for (const char* part : {"usage: planecut-batch", "-C DIR", "--quiet", "--version",
                           "Exit status: 0", "2 a usage error"})
    EXPECT_TRUE(contains(batch, part)) << part;
  // Help is for a terminal: no line wider than 80 columns.
  for (const std::string* text : {&viewer}) {
    std::size_t start = 0;
    // end - start leaves out the newline, so a line of exactly 80 bytes passes and one of 81
    // fails. The next search begins just past the newline.
    for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 80u) << text->substr(start, end - start);
  }
}

TEST(HelpText, VersionLinesNameTheProgram) {
  // rfind with position 0 can match only at the start, so this is a prefix test. The space inside
  // the prefix keeps a line beginning "planecut-batch" from passing for "planecut".
  EXPECT_EQ(versionLine("planecut").rfind("planecut ", 0), 0u);
  EXPECT_EQ(versionLine("planecut-batch").rfind("planecut-batch ", 0), 0u);
  EXPECT_NE(versionLine("planecut"), "planecut unknown");
}

}  // namespace
}  // namespace planecut
