#pragma once

// Running out of memory: what the programs say, what to do about it, and the last resort for an
// exhaustion that no operation caught.

#include <string>

namespace planecut {

// What to do, for the batch tool or the viewer: a list of planes streamed to the outputs keeps
// memory flat, a stored one grows with every plane.
std::string outOfMemoryAdvice(bool batch);

// "Out of memory: WHAT could not finish. ADVICE"
std::string outOfMemoryMessage(const std::string& what, bool batch);

// Installs a terminate handler for a std::bad_alloc that nothing caught (one thrown in a window
// system callback or on another thread): it prints "PROGRAM: out of memory. ADVICE" on stderr and
// ends the process with status 1 instead of an abort without a word.
void exitWhenOutOfMemory(const char* program, bool batch);

}  // namespace planecut
