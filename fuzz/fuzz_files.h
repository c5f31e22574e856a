// A private folder in memory for fuzz targets whose code under test reads a file by its name:
// created on first use, removed when the fuzzer exits normally (a crash leaves it behind).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzfiles {

inline const std::filesystem::path& privateDir() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors of
  // objects made later would have run.
  static const std::filesystem::path* const dir = [] {
    namespace fs = std::filesystem;
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    auto* d = new fs::path(base / ("planecut-fuzz-" + std::to_string(::getpid())));
    fs::create_directories(*d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(privateDir(), ec);
    });
    return d;
  }();
  return *dir;
}

// Writes the bytes to `name` in the private folder and returns its path.
// The start-up target's first input byte chooses the file name, and with it the reader; the
// digits '0' to '4' choose OFF, PLY, SUB, STL and OBJ in that order, so seeds stay readable.
inline const char* modelInputName(unsigned char first) {
  static const char* const kNames[5] = {"mesh.off", "mesh.ply", "mesh.sub", "mesh.stl", "mesh.obj"};
  return kNames[(first + 2u) % 5];
}

inline std::string writeFile(const std::string& name, const void* data, std::size_t size) {
  const std::string path = (privateDir() / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
  return path;
}

// Makes the private folder the working directory for the code under test, which reads and writes
// fixed names there ("plane.txt", "1.txt", echo files), and goes back when it ends, so the
// fuzzer's own paths on the command line keep their meaning. Give the fuzzer an absolute
// -artifact_prefix: a crash is written while the private folder is current.
class InPrivateDir {
 public:
  InPrivateDir() : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (back_ < 0 || ::chdir(privateDir().c_str()) != 0) std::abort();
  }
  ~InPrivateDir() {
    if (::fchdir(back_) != 0) std::abort();
    ::close(back_);
  }
  InPrivateDir(const InPrivateDir&) = delete;
  InPrivateDir& operator=(const InPrivateDir&) = delete;

 private:
  int back_;
};

}  // namespace fuzzfiles
