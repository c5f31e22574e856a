#pragma once

#include <string>

namespace planecut {

// A word as it can be shown on one line of a message: control characters typed into the console
// (Escape, Tab) and other bytes outside printable ASCII are written as \xNN.
std::string printable(const std::string& word);

// The debug lines of the key and name searches ("Pressed key: ...", "fname is :...") stay on by
// default, since stored logs and scripts read them. Quiet drops those lines, and only those, for
// people who read standard output as a log of results.
void setQuietDebugLines(bool quiet);
bool quietDebugLines();

}  // namespace planecut
