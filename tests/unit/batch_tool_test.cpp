// End-to-end checks of the planecut-batch program: it must write exactly what the Model's own
// store and writer operations write (those the viewer's keys run), and fail loudly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "tests/unit/test_support.h"

namespace planecut {
namespace {

using namespace test;

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// The tool is built next to the tests (build/app beside build/tests); PLANECUT_BATCH overrides.
std::string batchPath() {
  if (const char* env = std::getenv("PLANECUT_BATCH")) return env;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "app" / "planecut-batch").string();
}

struct BatchRun {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out, err;
};

// Runs the tool with the arguments as given (no shell), stdout and stderr into files.
BatchRun runBatch(const std::vector<std::string>& args) {
  const std::string exe = batchPath();
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const fs::path outFile = test::tempPath("batch-out");
  const fs::path errFile = test::tempPath("batch-err");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0) _exit(126);
    dup2(o, 1);
    dup2(e, 2);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  BatchRun r;
  int ws = 0;
  if (pid > 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  r.out = readFile(outFile.string());
  r.err = readFile(errFile.string());
  fs::remove(outFile);
  fs::remove(errFile);
  return r;
}

const char* kTypeTwoPlanes =
    "2 3\n"
    "0 0 1\n1 0 0\n0 1 0\n10 20 130\n"
    "0 1 0\n1 0 0\n0 0 -1\n10 320 30\n"
    "0 0 1\n1 0 0\n0 1 0\n10 20 900\n";  // misses the box

class BatchTool : public test::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    ASSERT_TRUE(fs::exists(batchPath())) << batchPath() << " is missing: build all targets";
    for (const char* d : {"batch", "model"}) {
      fs::create_directory(d);
      writeFile(std::string(d) + "/box.off", test::kBoxOff);
      writeFile(std::string(d) + "/plane.txt", kTypeTwoPlanes);
    }
  }
  // Runs the operations in-process in "model", as the viewer's keys would, and returns its
  // stdout (the mesh loader prints with printf, the store with std::cout).
  std::string inProcess(void (*ops)(Model&)) {
    fs::current_path("model");
    testing::internal::CaptureStdout();
    {
      Model m("box.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
      ops(m);
    }
    std::string out = testing::internal::GetCapturedStdout();
    fs::current_path("..");
    return out;
  }
  void expectSameFiles(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      SCOPED_TRACE(n);
      ASSERT_TRUE(fs::exists("model/" + n));
      EXPECT_EQ(readFile("batch/" + n), readFile("model/" + n));
    }
  }
};

TEST_F(BatchTool, LoadAndWriteAllMatchTheKeys) {
  BatchRun r = runBatch({"-C", "batch", "box.off"});  // no actions: r then y
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string expected = inProcess([](Model& m) {
    m.loadPlanes();
    m.writeAllContours();
  });
  EXPECT_EQ(r.out, expected);
  EXPECT_NE(r.out.find("Range:"), std::string::npos);
  EXPECT_NE(r.out.find("in read type 2!"), std::string::npos);
  EXPECT_EQ(r.err, "");
  expectSameFiles({"plane2.txt", "1", "2", "3"});
  EXPECT_EQ(readFile("batch/3").find("},{},{}}"), readFile("batch/3").size() - 8);
}

TEST_F(BatchTool, ActionsRunInOrder) {
  BatchRun r = runBatch({"-C",  "batch",    "box.off",   "0",  "0",  "0",       "1",    "1",
                         "1",   "--planes", "plane.txt", "-n", "-d", "--shift", "0.02", "--tilt",
                         "0.3", "--turn",   "-0.1",      "-u", "-y", "--svg"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string expected = inProcess([](Model& m) {
    m.loadPlaneFile("plane.txt");
    m.selectNextContour();
    m.removeSelectedContour();
    m.shiftPlane(0.02f);
    m.tiltPlane(0.3f);
    m.turnPlane(-0.1f);
    m.writeCurrentContour();
    m.writeAllContours();
  });
  EXPECT_EQ(r.out, expected);
  expectSameFiles({"plane2.txt", "1", "2", "3"});
  EXPECT_EQ(readFile("batch/1.svg").rfind("<svg", 0), 0u);
  EXPECT_TRUE(fs::exists("batch/3.svg"));
}

TEST_F(BatchTool, FailuresGiveClearMessagesAndStatus) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* inOut;  // expected on stdout ("" for none)
    const char* inErr;  // expected on stderr
  };
  fs::remove("batch/plane.txt");
  writeFile("batch/shape.txt", "not a mesh");
  writeFile("batch/bad.txt", "1 2\n12 22 31\n12 x 31\n");
  const Row rows[] = {
      {"no plane file", {"-C", "batch", "box.off"}, 1, "plane.txt does not exist!\n", "-r failed"},
      {"unknown mesh type", {"-C", "batch", "shape.txt"}, 1, "Unknown file format.\n", ""},
      {"missing mesh", {"-C", "batch", "none.off"}, 1, "none.off", ""},
      {"missing directory", {"-C", "nowhere", "box.off"}, 1, "", "nowhere"},
      {"remove with nothing stored",
       {"-C", "batch", "box.off", "-d"},
       1,
       "to remove -1th contour\nThe selected contour does not exist! Error!\n",
       "-d failed"},
      {"bad plane record",
       {"-C", "batch", "-p", "bad.txt", "box.off"},
       1,
       "total lines:2\n",
       "bad.txt: plane 2 of 2 holds a value that is not a number; kept 1 of 2 planes\n"},
      {"unknown option", {"--bogus", "box.off"}, 2, "", "unknown option --bogus"},
      {"no mesh", {"-y"}, 2, "", "no mesh file given"},
      {"bad number", {"box.off", "--shift", "far"}, 2, "", "--shift needs a finite number"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BatchRun run = runBatch(r.args);
    EXPECT_EQ(run.status, r.status) << run.out << run.err;
    EXPECT_NE(run.out.find(r.inOut), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(r.inErr), std::string::npos) << run.err;
    // Errors in the system's own words stay on stdout; all others go to stderr only.
    if (*r.inErr) EXPECT_EQ(run.out.find(r.inErr), std::string::npos) << run.out;
  }
  // Nothing runs after a failed action.
  BatchRun run = runBatch({"-C", "batch", "box.off", "-r", "-u"});
  EXPECT_EQ(run.out.find("Start writing"), std::string::npos);
  EXPECT_FALSE(fs::exists("batch/1"));

  BatchRun help = runBatch({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: planecut-batch", 0), 0u);
}

}  // namespace
}  // namespace planecut
