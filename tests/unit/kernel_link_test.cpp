/*
 * Checks how a kernel command line is chosen and split into words, and how expressions are
 * evaluated by the process it launches. PLANECUT_KERNEL holds the command that mathConnect starts,
 * so it must be set before connecting. The evaluation calls take no link argument and share the
 * one that mathConnect opened, until mathDisconnect closes it. One test drives the lower ML calls
 * itself, passing its own link from open to close. The last test follows the failure paths, where
 * a call has to return and print a message.
 */
#include "tools/kernel_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

// Sets PLANECUT_KERNEL for one test and closes any link it left open.
class KernelLink : public testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test early, so neither a link nor the variable reaches
  // the next test. It also runs after tests that opened no link, so mathDisconnect must accept
  // that.
  void TearDown() override {
    captured([] { mathDisconnect(); });
    unsetenv("PLANECUT_KERNEL");
  }
  static void useKernel(const std::string& command) {
    // The last argument, 1, replaces a value that is already set. setenv copies the text, so the
    // command string need not outlive the call.
    setenv("PLANECUT_KERNEL", command.c_str(), 1);
  }
  // The quotes keep the path one word when the command is split, even if it contains blanks.
  static std::string fakeKernel() { return std::string("\"") + PLANECUT_FAKE_KERNEL + "\""; }
};

TEST(KernelCommandLine, SplitsOnBlanksAndGroupsQuotes) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // A backslash is an ordinary character here, so an unquoted Windows path breaks at its blank.
  // Quotes may open in the middle of a word: a'b c'd gives "ab cd", and a lone '' still gives an
  // empty word.
  const Case cases[] = {
      {"math  -mathlink\t-x", {"math", "-mathlink", "-x"}},
      {"\"/opt/my kernel/math\" -mathlink", {"/opt/my kernel/math", "-mathlink"}},
      {"C:\\Program Files\\math", {"C:\\Program", "Files\\math"}},
      {"a'b c'd \"it's\" ''", {"ab cd", "it's", ""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> words;
    EXPECT_TRUE(splitCommandLine(c.line, words));
    EXPECT_EQ(words, c.words);
  }
  std::vector<std::string> words;
  EXPECT_FALSE(splitCommandLine("math \"-mathlink", words));
}

TEST_F(KernelLink, CommandComesFromTheEnvironment) {
  unsetenv("PLANECUT_KERNEL");
  EXPECT_EQ(kernelCommand(),
            "C:\\Program Files\\Wolfram Research\\Mathematica\\4.1\\math -mathlink");
  useKernel("/usr/local/bin/math -mathlink");
  EXPECT_EQ(kernelCommand(), "/usr/local/bin/math -mathlink");
}

TEST_F(KernelLink, EvaluatesFloatsAndArraysInTheKernel) {
  useKernel(fakeKernel());
  // The return values run opposite ways: mathConnect gives 0 for success, while the evaluation
  // calls give 1 for success and 0 for failure.
  ASSERT_EQ(mathConnect(), 0);
  float f = 0;
  EXPECT_EQ(mathEvalFloat("2.5", f), 1);
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(mathEvalFloat("-7", f), 1);
  EXPECT_EQ(f, -7.0f);

  std::vector<float> values;
  EXPECT_EQ(mathEvalFloatArray("{{1, 2.5}, {3, -4e2}}", values), 1);
  // Nested lists arrive flattened row by row, so {{1, 2.5}, {3, -4e2}} becomes four values in
  // reading order.
  EXPECT_EQ(values, (std::vector<float>{1, 2.5f, 3, -400}));
  // An empty list is a success, and it must clear the four values left by the call before.
  EXPECT_EQ(mathEvalFloatArray("{}", values), 1);
  EXPECT_TRUE(values.empty());

  // Results of the wrong shape fail, and the link goes on with the next evaluation.
  EXPECT_EQ(mathEvalFloat("{1, 2}", f), 0);
  // The refused shapes are rows of unequal length, a number beside a list, and a bare symbol that
  // is no list at all.
  EXPECT_EQ(mathEvalFloatArray("{{1}, {2, 3}}", values), 0);
  EXPECT_EQ(mathEvalFloatArray("{1, {2}}", values), 0);
  EXPECT_EQ(mathEvalFloatArray("Plot", values), 0);
  EXPECT_EQ(mathEvalFloat("0.125", f), 1);
  EXPECT_EQ(f, 0.125f);
}

TEST_F(KernelLink, DirectLinkOperations) {
  const std::string command = fakeKernel();
  // The array holds plain pointers, so command must stay alive while it is used. The count given
  // to MLOpen is 4 because the closing null is left out.
  const char* argv[] = {"-linkname", command.c_str(), "-linkmode", "launch", nullptr};
  MLEnvironment* env = MLInitialize(nullptr);
  MLink* link = MLOpen(4, argv);
  ASSERT_NE(link, nullptr);
  // Each head is sent with its argument count and then its arguments, building
  // EvaluatePacket[ToExpression["..."]]. The order of these calls therefore is the expression, and
  // MLEndPacket completes it.
  EXPECT_EQ(MLPutFunction(link, "EvaluatePacket", 1), 1);
  EXPECT_EQ(MLPutFunction(link, "ToExpression", 1), 1);
  EXPECT_EQ(MLPutString(link, "{{1, 2, 3}, {4, 5, 6}}"), 1);
  EXPECT_EQ(MLEndPacket(link), 1);
  EXPECT_EQ(MLNextPacket(link), kTextPacket);
  EXPECT_EQ(MLNextPacket(link), kReturnPacket);  // skips the rest of the text packet
  std::vector<float> data;
  std::vector<int> dims;
  std::vector<std::string> heads;
  int depth = 0;
  EXPECT_EQ(MLGetFloatArray(link, data, dims, heads, depth), 1);
  EXPECT_EQ(depth, 2);
  // Dimensions run from the outermost level inwards: 2 rows of 3 give the 6 values below, with one
  // head for each level.
  EXPECT_EQ(dims, (std::vector<int>{2, 3}));
  EXPECT_EQ(heads, (std::vector<std::string>{"List", "List"}));
  EXPECT_EQ(data, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  MLClose(link);
  MLDeinitialize(env);
}

TEST_F(KernelLink, FailuresReturnInsteadOfHanging) {
  // Launches that cannot start.
  for (const char* command :
       {"/nonexistent/kernel -mathlink", "\"unterminated", "",
        "C:\\Program Files\\Wolfram Research\\Mathematica\\4.1\\math -mathlink"}) {
    SCOPED_TRACE(command);
    // The empty entry stands for no variable at all, so mathConnect falls back on the built-in
    // command.
    if (*command)
      useKernel(command);
    else
      unsetenv("PLANECUT_KERNEL");
    int result = 0;
    const std::string text = captured([&] { result = mathConnect(); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(text, "");
  }
  // The 3 is a marker: a failed evaluation must leave the caller's value untouched.
  float f = 3;
  std::string text = captured([&] { EXPECT_EQ(mathEvalFloat("1", f), 0); });
  EXPECT_EQ(text, "No kernel link is open.\n");
  EXPECT_EQ(f, 3.0f);

  // The kernel ends while the link waits for its answer.
  useKernel(fakeKernel());
  ASSERT_EQ(mathConnect(), 0);
  text = captured([&] { EXPECT_EQ(mathEvalFloat("Exit", f), 0); });
  EXPECT_EQ(text, "The kernel link failed before the result of <Exit> arrived.\n");
  // The dead link still counts as open until mathDisconnect, so the message speaks of a failure
  // and not of a missing link.
  text = captured([&] { EXPECT_EQ(mathEvalFloat("1", f), 0); });
  EXPECT_NE(text.find("failed"), std::string::npos);
  mathDisconnect();

  const char* incomplete[] = {"-linkname", "true", nullptr};
  text = captured([&] { EXPECT_EQ(MLOpen(2, incomplete), nullptr); });
  EXPECT_NE(text.find("-linkmode launch"), std::string::npos);
}

}  // namespace
}  // namespace planecut
