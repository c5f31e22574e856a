#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace planecut {

// A path in the temporary folder that no other test process uses: CTest runs tests in parallel,
// and a file rewritten while another process has it mapped would crash that process.
inline std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "planecut_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace planecut
