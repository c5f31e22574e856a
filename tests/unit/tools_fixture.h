#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/model.h"

namespace planecut {

// Output of a call, with stdout captured around it.
template <typename F>
std::string captured(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

inline void writeFile(const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Runs each test in a fresh directory: the analysis tools read and write fixed file names in
// the working directory.
class ScratchDirTest : public testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldDir_ = cwd;
    std::string templ = testing::TempDir() + "tools_XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(oldDir_.c_str()), 0);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // A Model read from an OFF text (written as "mesh.off"), its messages swallowed.
  static std::unique_ptr<Model> modelFromOff(const std::string& text) {
    writeFile("mesh.off", text);
    std::unique_ptr<Model> m;
    captured([&] { m = std::make_unique<Model>("mesh.off", Vec3(0, 0, 0), Vec3(1, 1, 1)); });
    EXPECT_TRUE(m->loaded);
    return m;
  }

  // A tetrahedron; tests overwrite its vertices where they need exact positions.
  static std::unique_ptr<Model> tetrahedronModel() {
    return modelFromOff(
        "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
  }

  std::string dir_;
  std::string oldDir_;
};

}  // namespace planecut
