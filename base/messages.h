#pragma once

namespace planecut {

// The debug lines of the key and name searches ("Pressed key: ...", "fname is :...") stay on by
// default, since stored logs and scripts read them. Quiet drops those lines, and only those, for
// people who read standard output as a log of results.
void setQuietDebugLines(bool quiet);
bool quietDebugLines();

}  // namespace planecut
