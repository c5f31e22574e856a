#pragma once

#include <string>

namespace planecut {

// The command-line texts of the two programs, built from the operation table so that every
// operation shows up in them.

// "planecut 1.0.0" (or "planecut-batch 1.0.0"): the --version line.
std::string versionLine(const char* program);
// The viewer's usage line alone, for a usage error.
const char* viewerUsageLine();
// `planecut --help`: usage, arguments, options, the keys in short, the console commands, the
// files it reads and writes, exit status.
std::string viewerHelp();
// `planecut-batch --help`: usage, options (one per batch operation), exit status.
std::string batchHelp();

}  // namespace planecut
