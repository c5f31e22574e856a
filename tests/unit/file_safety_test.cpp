// Files that are not what they seem and writes that cannot finish: inputs that are FIFOs,
// devices, folders or unreadable; mesh types in any case; and output files after a full disk or
// a crash in the middle of a write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/png_file.h"
#include "app/view_state.h"
#include "io/atomic_file.h"
#include "io/mapped_file.h"
#include "model/model.h"
#include "model/plane_placement.h"
#include "slice/contour_outputs.h"
#include "test_support.h"

namespace planecut {
namespace {

namespace fs = std::filesystem;
using test::CoutCapture;
using test::kBoxOff;
using test::readFile;
using test::writeFile;

// Ends the test program instead of hanging it when an open blocks (a FIFO without a writer) or
// a read never ends (/dev/zero).
class Deadline {
 public:
  explicit Deadline(unsigned seconds) { ::alarm(seconds); }
  ~Deadline() { ::alarm(0); }
};

// Files that are no regular files, made in the test's folder, each under every given name.
// "zero" links to /dev/zero, which never ends; "fifo" has no writer, so a blocking open would
// wait forever; "dir" is a folder; "under/x" lies below a regular file, a path no user can
// open (root included, who may open any file whatever its permissions).
struct Hostile {
  const char* kind;
  const char* reason;
};
const Hostile kHostile[] = {
    {"zero", "not a regular file"},
    {"fifo", "not a regular file"},
    {"dir", "not a regular file"},
    {"under", "Not a directory"},
};

// Makes the hostile file `kind` under `name` (for "under", the file is "name.d/x" below a
// regular file "name.d") and returns the path to open.
std::string makeHostile(const std::string& kind, const std::string& name) {
  if (kind == "zero") {
    fs::create_symlink("/dev/zero", name);
  } else if (kind == "fifo") {
    EXPECT_EQ(::mkfifo(name.c_str(), 0600), 0);
  } else if (kind == "dir") {
    fs::create_directory(name);
  } else {
    writeFile(name + ".d", "a file, not a folder");
    return name + ".d/" + name;
  }
  return name;
}

class FileSafety : public test::ScratchDirTest {};

TEST_F(FileSafety, OpenRefusesWhatIsNoRegularFile) {
  Deadline deadline(20);
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.kind);
    const std::string path = makeHostile(h.kind, std::string("in-") + h.kind);
    MappedFile file(path);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.error(), h.reason);
    EXPECT_FALSE(file.notFound());
    std::string why;
    EXPECT_EQ(openRegularFileStream(path, why), nullptr);
    EXPECT_EQ(why, h.reason);
  }
  MappedFile missing("none");
  EXPECT_TRUE(missing.notFound());
  EXPECT_EQ(missing.error(), "No such file or directory");
  // An empty regular file opens, with no text.
  writeFile("empty", "");
  MappedFile empty("empty");
  EXPECT_TRUE(empty.isOpen());
  EXPECT_EQ(empty.size(), 0u);
  // Where permissions count, an unreadable file says so.
  if (::geteuid() != 0) {
    writeFile("secret", "1 1\n0 0 0\n");
    fs::permissions("secret", fs::perms::none);
    MappedFile secret("secret");
    EXPECT_FALSE(secret.isOpen());
    EXPECT_EQ(secret.error(), "Permission denied");
  }
}

// Each mesh reader and the plane list refuse such a file at once with one line naming it and
// the reason; nothing is loaded.
TEST_F(FileSafety, MeshesAndPlaneListsMustBeRegularFiles) {
  Deadline deadline(20);
  writeFile("box.off", kBoxOff);
  testing::internal::CaptureStdout();
  Model box("box.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(box.loaded);

  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.kind);
    struct Mesh {
      const char* ext;
      const char* banner;
      const char* message;
    };
    const Mesh meshes[] = {
        {".off", "Object File Format.\n", "Can't open file "},
        {".ply", "PLY File Format.\n", "Unable to open file "},
        {".sub", nullptr, "Unable to open file "},
    };
    for (const Mesh& m : meshes) {
      SCOPED_TRACE(m.ext);
      const std::string path = makeHostile(h.kind, std::string(h.kind) + m.ext);
      testing::internal::CaptureStdout();
      Model model(path, Vec3(0, 0, 0), Vec3(1, 1, 1));
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_FALSE(model.loaded);
      const std::string banner =
          m.banner ? m.banner : "Simplicial Subdivision Format. " + path + "\n";
      EXPECT_EQ(out, banner + m.message + path + ": " + h.reason + "\n");
    }

    const std::string list = makeHostile(h.kind, std::string(h.kind) + "-planes.txt");
    CoutCapture out;
    box.loadPlaneFile(list);
    EXPECT_EQ(out.text(),
              "Unable to open file " + list + " to read! (" + h.reason + ")\n");
    EXPECT_FALSE(box.storeOpOk);
    EXPECT_TRUE(box.contourVerts.empty());
  }
  // A missing list keeps its message.
  CoutCapture out;
  box.loadPlaneFile("none.txt");
  EXPECT_EQ(out.text(), "none.txt does not exist!\n");

  // The companion mesh "NAME.ply" of an extended file: a FIFO there must not stall the load.
  const std::string ext = readFile(PLANECUT_SAMPLES_DIR "/patch_ext.off");
  writeFile("patch_ext.off", ext);
  ASSERT_EQ(::mkfifo("patch_ext.off.ply", 0600), 0);
  testing::internal::CaptureStdout();
  Model patch("patch_ext.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(patch.loaded);
  EXPECT_NE(text.find("Unable to open file patch_ext.off.ply: not a regular file\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(patch.nImportVerts, 0);
}

// Lowers the largest size this process may give a file, as a full disk would stop a write. Past
// it a write fails with "File too large" (SIGXFSZ, which would end the process, is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

// The saved view: a FIFO or /dev/zero as "transform.txt" is refused at once and changes
// nothing; a full disk keeps the view saved before.
TEST_F(FileSafety, TransformFile) {
  Deadline deadline(20);
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.kind);
    const std::string path = makeHostile(h.kind, std::string(h.kind) + "-transform.txt");
    ViewState v;
    v.transX = 7;
    testing::internal::CaptureStdout();
    v.readTransform(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("Can not read transform file. (") + h.reason + ")\n");
    EXPECT_EQ(v.transX, 7);
  }
  ViewState saved;
  saved.transX = 12;
  saved.writeTransform("transform.txt");
  const std::string before = readFile("transform.txt");
  saved.transX = 13;
  // The size limit holds for a file that captures stderr too, not for a pipe.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  std::fflush(stderr);
  const int savedErr = ::dup(2);
  ::dup2(pipeFds[1], 2);
  {
    FileSizeLimit limit(16);
    saved.writeTransform("transform.txt");
  }
  std::fflush(stderr);
  ::dup2(savedErr, 2);
  ::close(savedErr);
  ::close(pipeFds[1]);
  std::string message;
  char chunk[256];
  for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) message.append(chunk, n);
  ::close(pipeFds[0]);
  EXPECT_EQ(message,
            "Can not write transform file. (File too large)\n");
  EXPECT_EQ(readFile("transform.txt"), before);
}

// The type is looked for in the file name only, in any case, in the order .off, .ply, .sub.
TEST_F(FileSafety, MeshTypeByNameInAnyCase) {
  const std::string off = kBoxOff;
  const std::string ply = readFile(PLANECUT_SAMPLES_DIR "/torus.ply");
  struct Row {
    const char* path;
    const std::string* text;
    const char* banner;
  };
  fs::create_directory("meshes.off");
  const Row rows[] = {
      {"BOX.OFF", &off, "Object File Format.\n"},
      {"Torus.Ply", &ply, "PLY File Format.\n"},
      {"a.PLY.off", &off, "Object File Format.\n"},
      // A folder's name does not choose the reader.
      {"meshes.off/torus.ply", &ply, "PLY File Format.\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    writeFile(r.path, *r.text);
    testing::internal::CaptureStdout();
    Model m(r.path, Vec3(0, 0, 0), Vec3(1, 1, 1));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m.loaded) << out;
    EXPECT_EQ(out.rfind(r.banner, 0), 0u) << out;
  }
  fs::copy_file(PLANECUT_SAMPLES_DIR "/octahedron.sub", "OCTA.SUB");
  testing::internal::CaptureStdout();
  Model sub("OCTA.SUB", Vec3(0, 0, 0), Vec3(1, 1, 1));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(sub.loaded);
  EXPECT_EQ(sub.isVolume, 1);
  EXPECT_EQ(out.rfind("Simplicial Subdivision Format. OCTA.SUB\n", 0), 0u);

  testing::internal::CaptureStdout();
  Model unknown("meshes.off/mesh", Vec3(0, 0, 0), Vec3(1, 1, 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unknown file format.\nAccepted mesh files: .off, .ply, .sub, .stl, .obj, in upper or lower case.\n");
  EXPECT_FALSE(unknown.loaded);
}

// Names in the folder other than the given ones: temporary files left behind.
std::vector<std::string> strayFiles(const std::vector<std::string>& known) {
  std::vector<std::string> stray;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string n = e.path().filename().string();
    bool isKnown = false;
    for (const std::string& k : known) isKnown = isKnown || n == k;
    if (!isKnown) stray.push_back(n);
  }
  return stray;
}

TEST_F(FileSafety, AtomicFileReplacesWholeOrNotAtAll) {
  writeFile("out", "old text\n");
  ::chmod("out", 0640);
  {
    AtomicFile f("out");
    ASSERT_TRUE(f.open());
    std::fputs("new", f.stream());
    EXPECT_EQ(readFile("out"), "old text\n");  // nothing shows before the commit
  }  // dropped without a commit
  EXPECT_EQ(readFile("out"), "old text\n");
  EXPECT_EQ(strayFiles({"out"}), std::vector<std::string>{});

  {
    AtomicFile f("out");
    ASSERT_TRUE(f.open());
    std::fputs("new text\n", f.stream());
    ASSERT_TRUE(f.commit()) << f.error();
  }
  EXPECT_EQ(readFile("out"), "new text\n");
  EXPECT_EQ(fs::status("out").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A full disk: the write fails, the old file stays, the temporary file goes.
  {
    const std::string big(100000, 'x');
    AtomicFile f("out");
    ASSERT_TRUE(f.open());
    bool committed = true;
    {
      FileSizeLimit limit(4096);
      std::fputs(big.c_str(), f.stream());
      committed = f.commit();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(f.error(), "File too large");
  }
  EXPECT_EQ(readFile("out"), "new text\n");
  EXPECT_EQ(strayFiles({"out"}), std::vector<std::string>{});

  // Through a symbolic link the file it points to is replaced, not the link.
  fs::create_directory("real");
  writeFile("real/target", "old");
  fs::create_symlink("real/target", "link");
  {
    AtomicFile f("link");
    ASSERT_TRUE(f.open());
    std::fputs("through the link", f.stream());
    ASSERT_TRUE(f.commit()) << f.error();
  }
  EXPECT_TRUE(fs::is_symlink("link"));
  EXPECT_EQ(readFile("real/target"), "through the link");

  // What an ordinary write could not create, this cannot either.
  struct Row {
    const char* path;
    const char* reason;
  };
  fs::create_directory("folder");
  writeFile("plain", "");
  fs::create_symlink("/dev/full", "full");
  const Row rows[] = {
      {"folder", "Is a directory"},
      {"full", "not a regular file"},
      {"plain/x", "Not a directory"},
      {"missing/x", "No such file or directory"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    AtomicFile f(r.path);
    EXPECT_FALSE(f.open());
    EXPECT_EQ(f.error(), r.reason);
    EXPECT_FALSE(f.commit());
  }
}

// With the disk full, every writer says so, leaves the file that was there and counts the
// operation as failed; a load still loads its planes.
TEST_F(FileSafety, FullDiskLeavesTheOldFiles) {
  writeFile("box.off", kBoxOff);
  testing::internal::CaptureStdout();
  Model model("box.off", Vec3(0, 0, 0), Vec3(1, 1, 1));
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(model.loaded);
  writeFile("plane.txt", "2 2\n0 0 1\n1 0 0\n0 1 0\n10 20 130\n0 0 1\n1 0 0\n0 1 0\n10 20 131\n");
  {
    CoutCapture out;
    model.loadPlanes();
    model.writeAllContours();
  }
  ASSERT_TRUE(model.storeOpOk);
  const std::string echo = readFile("plane2.txt"), first = readFile("1");
  ASSERT_GT(first.size(), 64u);

  writeFile("plane.txt", "2 1\n0 0 1\n1 0 0\n0 1 0\n10 20 132\n");
  CoutCapture out;
  {
    FileSizeLimit limit(64);
    model.loadPlanes();
    EXPECT_TRUE(model.storeOpOk);
    EXPECT_EQ(model.contourVerts.size(), 1u);
    model.writeAllContours();
    EXPECT_FALSE(model.storeOpOk);
    model.writeCurrentContour();
    EXPECT_FALSE(model.storeOpOk);
  }
  const std::string text = out.text();
  EXPECT_NE(text.find("Unable to write file plane2.txt! (File too large) The planes are loaded "
                      "without it.\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Unable to write file 1! (File too large)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Unable to write file 3! (File too large)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\ndone!\n"), std::string::npos);
  EXPECT_EQ(readFile("plane2.txt"), echo);
  EXPECT_EQ(readFile("1"), first);
  EXPECT_FALSE(fs::exists("3"));  // the number stays free
  EXPECT_EQ(model.contourVerts.size(), 1u);
  EXPECT_EQ(strayFiles({"box.off", "plane.txt", "plane2.txt", "1", "2"}),
            std::vector<std::string>{});
}

// ---- the batch tool killed in the middle of writing its files ----

std::string batchPath() {
  if (const char* env = std::getenv("PLANECUT_BATCH")) return env;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "app" / "planecut-batch").string();
}

// Runs the tool with stdout and stderr to /dev/null, or both to the file `output`; with a size
// limit, a write past it kills the tool on the spot (SIGXFSZ), as a crash or a kill would.
// Returns the wait status.
int runBatch(const std::vector<std::string>& args, rlim_t sizeLimit = RLIM_INFINITY,
             const char* output = "/dev/null") {
  const std::string exe = batchPath();
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit lim{};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = sizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  return status;
}

// A tube of radius 400 about the z axis through (500, 500), 0 <= z <= 1000, with 600 quads
// around, split into triangles: a plane z = c cuts it in a ring of 1200 points, a contour file of
// about 40 KB.
std::string tubeOff() {
  const int n = 600;
  std::string s = "OFF\n" + std::to_string(2 * n) + " " + std::to_string(2 * n) + " 0\n";
  char buf[96];
  for (int z : {0, 1000})
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      std::snprintf(buf, sizeof buf, "%.4f %.4f %d\n", 500 + 400 * std::cos(a),
                    500 + 400 * std::sin(a), z);
      s += buf;
    }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    std::snprintf(buf, sizeof buf, "3 %d %d %d\n3 %d %d %d\n", i, j, n + j, i, n + j, n + i);
    s += buf;
  }
  return s;
}

std::string typeTwoPlanes(const std::vector<int>& zs) {
  std::string s = "2 " + std::to_string(zs.size()) + "\n";
  for (int z : zs) s += "0 0 1\n1 0 0\n0 1 0\n500 500 " + std::to_string(z) + "\n";
  return s;
}

std::map<std::string, std::string> filesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = readFile(e.path().string());
  return files;
}

TEST_F(FileSafety, KilledMidWriteLeavesWholeFiles) {
  ASSERT_TRUE(fs::exists(batchPath())) << batchPath() << " is missing: build all targets";
  const std::string mesh = tubeOff();
  for (const char* d : {"old", "new", "run"}) {
    fs::create_directory(d);
    writeFile(std::string(d) + "/tube.off", mesh);
  }
  auto args = [](const char* dir, std::vector<std::string> actions) {
    std::vector<std::string> a{"-C", dir, "tube.off"};
    a.insert(a.end(), actions.begin(), actions.end());
    return a;
  };
  const std::vector<std::string> all{"-r", "-y", "--svg"};
  // The files as they were, and as a run that is not killed writes them.
  writeFile("old/plane.txt", typeTwoPlanes({200, 500, 800}));
  ASSERT_EQ(runBatch(args("old", all)), 0);
  writeFile("new/plane.txt", typeTwoPlanes({250, 550, 850}));
  ASSERT_EQ(runBatch(args("new", all)), 0);
  const auto before = filesIn("old"), after = filesIn("new");
  ASSERT_GT(before.at("1").size(), 20000u);
  ASSERT_GT(before.at("1.svg").size(), 16384u);
  ASSERT_NE(before.at("1"), after.at("1"));

  // A file may grow to `limit` bytes; the write past it kills the tool. Killed in the echo
  // file, in the first contour file, in the first picture.
  struct Row {
    rlim_t limit;
    std::vector<std::string> actions;
    const char* killedIn;
  };
  const Row rows[] = {
      {64, all, "plane2.txt"},
      {16384, {"-r", "-y"}, "1"},
      {16384, {"-r", "--svg"}, "1.svg"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.killedIn);
    fs::remove_all("run");
    fs::copy("old", "run");
    writeFile("run/plane.txt", typeTwoPlanes({250, 550, 850}));
    const int status = runBatch(args("run", r.actions), r.limit);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    for (const auto& [name, text] : filesIn("run")) {
      SCOPED_TRACE(name);
      if (name == "plane.txt") continue;  // the input
      // A temporary file left by the kill too would stay forever.
      ASSERT_TRUE(before.count(name)) << "unexpected file";
      EXPECT_TRUE(text == before.at(name) || text == after.at(name))
          << "a half-written file of " << text.size() << " bytes";
    }
    EXPECT_EQ(readFile(std::string("run/") + r.killedIn), before.at(r.killedIn));
  }
}

// ---- what the writers write to ----

// A process that has ended and been waited for: its id names no process now.
pid_t deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// The name this program runs under, as the system shows it to other processes.
std::string ownProgram() {
  std::string name = readFile("/proc/self/comm");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// A FIFO, a device and links to them as the targets of the plane lists (save-planes, a sweep to
// a file) and of a screenshot: each writer refuses at once, naming the file and the reason, and
// the target stays what it was. Replacing them would swap a system device for a plain file; a
// FIFO opened for writing would block the window.
TEST_F(FileSafety, WritersRefuseTargetsThatAreNoRegularFiles) {
  Deadline deadline(20);
  auto model = modelFromOff(kBoxOff);
  std::vector<PlaneFrame> frames;
  ASSERT_TRUE(sweepFrames(*model, SweepAxis::Z, 20, 80, 3, frames));
  storePlanes(*model, frames);
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  fs::create_symlink("fifo", "fifo-link");
  std::vector<std::string> targets{"fifo", "fifo-link"};
  // A device node of its own where the test may make one (as root): /dev/null's numbers.
  if (::mknod("device", S_IFCHR | 0600, ::makedev(1, 3)) == 0) {
    fs::create_symlink("device", "device-link");
    targets.insert(targets.end(), {"device", "device-link"});
  }
  const std::vector<unsigned char> pixels(12, 200);
  struct Writer {
    const char* name;
    std::function<bool(const std::string&, std::string&)> write;  // the message in the string
    const char* message;  // "%s" stands for the target
  };
  const Writer writers[] = {
      {"save-planes",
       [&](const std::string& path, std::string& out) {
         bool ok = true;
         out = test::captured([&] { ok = saveStoredPlanes(*model, path); });
         return ok;
       },
       "Unable to open file %s to write! (not a regular file)\n"},
      {"sweep to a file",
       [&](const std::string& path, std::string& out) {
         bool ok = true;
         out = test::captured([&] { ok = writePlaneList(*model, frames, path); });
         return ok;
       },
       "Unable to open file %s to write! (not a regular file)\n"},
      {"screenshot",
       [&](const std::string& path, std::string& out) {
         return writePngBottomUp(path, 2, 2, pixels, out);
       },
       "cannot create %s: not a regular file"},
  };
  for (const Writer& w : writers) {
    for (const std::string& target : targets) {
      SCOPED_TRACE(std::string(w.name) + " to " + target);
      std::string out;
      EXPECT_FALSE(w.write(target, out));
      std::string expected = w.message;
      expected.replace(expected.find("%s"), 2, target);
      EXPECT_EQ(out, expected);
    }
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status("fifo")));
  EXPECT_TRUE(fs::is_symlink("fifo-link"));
  if (targets.size() > 2) {
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status("device")));
    EXPECT_TRUE(fs::is_symlink("device-link"));
  }
}

// A screenshot that cannot be written whole (a full disk) keeps the picture saved before under
// that name, and leaves nothing else.
TEST_F(FileSafety, FailedScreenshotKeepsTheOldPicture) {
  std::string error;
  ASSERT_TRUE(writePngBottomUp("shot.png", 2, 2, std::vector<unsigned char>(12, 90), error));
  const std::string before = readFile("shot.png");
  // Noise, which no compression shrinks below the limit.
  std::vector<unsigned char> noise(64 * 64 * 3);
  unsigned state = 12345;
  for (unsigned char& c : noise)
    c = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
  bool written = true;
  {
    FileSizeLimit limit(1024);
    written = writePngBottomUp("shot.png", 64, 64, noise, error);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(error, "cannot write shot.png: File too large");
  EXPECT_EQ(readFile("shot.png"), before);
  EXPECT_EQ(strayFiles({"shot.png"}), std::vector<std::string>{});
}

// A plane list may not be saved over an echo file under any name that reaches it: the next load
// would overwrite it.
TEST_F(FileSafety, EchoFilesAreRefusedUnderEveryName) {
  auto model = modelFromOff(kBoxOff);
  std::vector<PlaneFrame> frames;
  ASSERT_TRUE(sweepFrames(*model, SweepAxis::Z, 20, 80, 3, frames));
  fs::create_directory("sub");
  fs::create_symlink("plane1.txt", "alias.txt");  // a link to an echo file not written yet
  const std::string here = fs::current_path().string();
  for (const std::string& name :
       {std::string("./plane2.txt"), here + "/plane2.txt", std::string("sub/../plane1.txt"),
        std::string("alias.txt"), "../" + fs::current_path().filename().string() + "/plane2.txt"}) {
    SCOPED_TRACE(name);
    bool ok = true;
    EXPECT_EQ(test::captured([&] { ok = writePlaneList(*model, frames, name); }),
              name + " is the echo file that a plane load overwrites; choose another name.\n");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fs::exists("plane1.txt") || fs::exists("plane2.txt"));
    EXPECT_TRUE(fs::is_symlink("alias.txt"));
  }
  // Other names in the same folder are written.
  bool ok = false;
  EXPECT_EQ(test::captured([&] { ok = writePlaneList(*model, frames, "./sub/../plane3.txt"); }),
            "Wrote 3 planes to ./sub/../plane3.txt.\n");
  EXPECT_TRUE(ok);
}

// A writer killed before it is done leaves no temporary file; where the file system has no
// unnamed files and one is left, the next run removes those of processes that are gone, and
// only those.
TEST_F(FileSafety, KilledWriterLeavesNoTemporaryFile) {
  writeFile("out", "old\n");
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
    AtomicFile::allowUnnamedTemporaries(unnamed);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      AtomicFile f("out");
      if (f.open()) {
        std::fputs("new text that never arrives\n", f.stream());
        std::fflush(f.stream());
      }
      (void)!::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(readFile("out"), "old\n");
    if (unnamed) {
      EXPECT_EQ(strayFiles({"out"}), std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(strayFiles({"out"}).size(), 1u);
    const std::string live = ".out." + std::to_string(::getpid()) + "-7.tmp";
    writeFile(live, "a file this process still writes");
    writeFile(".notes.tmp", "not a temporary file of the writer");
    EXPECT_EQ(removeStaleTemporaries("."), 1);
    EXPECT_EQ(strayFiles({"out", live, ".notes.tmp"}), std::vector<std::string>{});
  }
  AtomicFile::allowUnnamedTemporaries(true);
}

// The batch tool clears the temporary files that killed runs left in its folder.
TEST_F(FileSafety, NextRunRemovesTemporaryFilesOfDeadRuns) {
  ASSERT_TRUE(fs::exists(batchPath())) << batchPath() << " is missing: build all targets";
  writeFile("tube.off", tubeOff());
  writeFile("plane.txt", typeTwoPlanes({250, 550}));
  const std::string stale = ".1." + std::to_string(deadPid()) + "-0.tmp";
  const std::string live = ".2." + std::to_string(::getpid()) + "-0.tmp";
  for (const std::string& name : {stale, live, std::string(".tube.off.swp")}) writeFile(name, "x");
  ASSERT_EQ(runBatch({"tube.off", "-r", "-y"}), 0);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(".tube.off.swp"));
  EXPECT_TRUE(fs::exists("2"));
}

// Holds the lock of a folder in another process, as a run writing there does, until it ends.
class OtherRunInFolder {
 public:
  explicit OtherRunInFolder(const std::string& folder) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      (void)!::flock(fd, LOCK_EX | LOCK_NB);
      (void)!::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~OtherRunInFolder() { end(); }
  // Killed: the lock goes with the process.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string name() const { return ownProgram() + " (pid " + std::to_string(pid_) + ")"; }

 private:
  pid_t pid_ = -1;
};

// Two runs writing numbered contour files into one folder would mix them: while one writes
// there, a second batch run stops with status 1 before it writes anything, and the viewer's
// writers refuse, naming the run that writes.
TEST_F(FileSafety, OneRunAtATimeWritesIntoAFolder) {
  ASSERT_TRUE(fs::exists(batchPath())) << batchPath() << " is missing: build all targets";
  fs::create_directory("out");
  writeFile("out/tube.off", tubeOff());
  writeFile("out/plane.txt", typeTwoPlanes({250, 550}));
  const std::vector<std::string> args{"-C", "out", "tube.off", "-r", "-y"};
  const std::string folder = (fs::current_path() / "out").string();
  {
    OtherRunInFolder other("out");
    const int status = runBatch(args, RLIM_INFINITY, "batch.log");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string refused = "planecut-batch: " + folder + " is in use by " + other.name() +
                                ", which writes its files there; nothing was done\n";
    EXPECT_EQ(readFile("batch.log"), refused);
    EXPECT_EQ(filesIn("out").size(), 2u);  // the mesh and the plane list only

    OtherRunInFolder here(".");
    auto model = modelFromOff(kBoxOff);
    const std::string refusal = "Unable to write the contour files: " + here.name() +
                                " is writing its files into this folder.\n";
    model->contourVerts.push_back({0, 0, 0});
    model->contourEdges.push_back({});
    model->contourFrames.assign(9, 0.0f);
    for (auto write : {&Model::writeAllContours, &Model::writeCurrentContour}) {
      CoutCapture out;
      (model.get()->*write)();
      EXPECT_EQ(out.text(), refusal);
      EXPECT_FALSE(model->storeOpOk);
    }
    ContourOutputChoice pictures;
    pictures.svg = true;
    ContourOutputs outputs;
    CoutCapture out;
    EXPECT_FALSE(outputs.begin(pictures, model->displayCube()));
    EXPECT_EQ(out.text(), refusal);
    EXPECT_FALSE(fs::exists("1") || fs::exists("1.svg"));
  }
  // The other run has ended, however it ended: the folder is free again.
  EXPECT_EQ(runBatch(args), 0);
  EXPECT_TRUE(fs::exists("out/2"));
}

// Files committed in a group appear under their names only when the group is flushed, each one
// whole; one that cannot be put in place is reported and keeps the others from nothing.
TEST_F(FileSafety, CommitGroupPutsFilesInPlaceTogether) {
  writeFile("2", "old 2\n");
  CoutCapture out;
  {
    CommitGroup group(2);
    for (const char* name : {"1", "2", "3"}) {
      AtomicFile f(name);
      ASSERT_TRUE(f.open()) << f.error();
      std::fprintf(f.stream(), "new %s\n", name);
      ASSERT_TRUE(f.commit()) << f.error();
      if (std::string(name) == "1") {
        EXPECT_FALSE(fs::exists("1"));
        EXPECT_EQ(readFile("2"), "old 2\n");
      }
      EXPECT_TRUE(group.flushIfFull());
    }
    EXPECT_EQ(readFile("1"), "new 1\n");
    EXPECT_EQ(readFile("2"), "new 2\n");
    EXPECT_FALSE(fs::exists("3"));
  }  // the rest on leaving
  EXPECT_EQ(readFile("3"), "new 3\n");

  {
    CommitGroup group;
    for (const char* name : {"x", "y"}) {
      AtomicFile f(name);
      ASSERT_TRUE(f.open()) << f.error();
      std::fputs(name, f.stream());
      ASSERT_TRUE(f.commit()) << f.error();
    }
    fs::create_directory("x");  // taken by a folder before the group is flushed
    EXPECT_FALSE(group.flush());
  }
  EXPECT_EQ(out.text(), "Unable to write file x! (Is a directory)\n");
  EXPECT_TRUE(fs::is_directory("x"));
  EXPECT_EQ(readFile("y"), "y");
  EXPECT_EQ(strayFiles({"1", "2", "3", "x", "y"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace planecut
