// A private folder in memory for fuzz targets whose code under test reads a file by its name:
// created on first use, removed when the fuzzer exits normally.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzfiles {

inline const std::filesystem::path& privateDir() {
  static const std::filesystem::path dir = [] {
    namespace fs = std::filesystem;
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path d = base / ("planecut-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(privateDir(), ec);
    });
    return d;
  }();
  return dir;
}

// Writes the bytes to `name` in the private folder and returns its path.
inline std::string writeFile(const std::string& name, const void* data, std::size_t size) {
  const std::string path = (privateDir() / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
  return path;
}

}  // namespace fuzzfiles
