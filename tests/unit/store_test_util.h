#pragma once

// Helpers for the tests of the contour store, the writers and the batch tool: every test runs
// in a fresh temporary working directory, because these operations use fixed file names there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace planecut::testutil {

// A closed box of 12 triangles from (10, 20, 30) to (18, 24, 32): its normalisation cube has the
// corner (10, 20, 30) and the edge 8, so display z runs from -1.5 to -0.75.
inline const char* kBoxOff =
    "OFF\n8 12 0\n"
    "10 20 30\n18 20 30\n18 24 30\n10 24 30\n"
    "10 20 32\n18 20 32\n18 24 32\n10 24 32\n"
    "3 0 2 1\n3 0 3 2\n3 4 5 6\n3 4 6 7\n"
    "3 0 1 5\n3 0 5 4\n3 1 2 6\n3 1 6 5\n"
    "3 2 3 7\n3 2 7 6\n3 3 0 4\n3 3 4 7\n";

inline void writeFile(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the test in a temporary directory and returns to the old working directory afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string tmpl = (std::filesystem::temp_directory_path() / "planecut-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path old_, dir_;
};

// Collects what is written to std::cout and std::cerr (the store's and the writers' messages and
// errors) while alive, in the order written; the batch tool's tests tell the two streams apart.
class CoutCapture {
 public:
  CoutCapture() : old_(std::cout.rdbuf(buf_.rdbuf())), oldErr_(std::cerr.rdbuf(buf_.rdbuf())) {}
  ~CoutCapture() {
    std::cout.rdbuf(old_);
    std::cerr.rdbuf(oldErr_);
  }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string text() const { return buf_.str(); }

 private:
  std::ostringstream buf_;
  std::streambuf* old_;
  std::streambuf* oldErr_;
};

}  // namespace planecut::testutil
