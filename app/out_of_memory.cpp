/*
 * Words the out-of-memory reports and handles a std::bad_alloc that reaches std::terminate.
 * Callers that catch the failure build a full message from strings; the terminate handler instead
 * prints shorter literals, picked by the program name and tool kind stored when it was installed.
 */
#include "app/out_of_memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace planecut {

std::string outOfMemoryAdvice(bool batch) {
  if (batch)
    return "A plane list (-p, -r) or a sweep into the empty store followed only by output options "
           "(-y, --svg, --svg-same-scale, --measure, --loops, --sections, --profile, --dxf, --vtp) "
           "streams its contours and keeps memory flat; otherwise cut fewer planes or a smaller "
           "mesh, or free memory.";
  return "Stored contours stay in memory: cut fewer planes, or write the planes to a list "
         "(sweep ... FILE) and cut it with planecut-batch -p FILE followed only by output "
         "options, which keeps memory flat.";
}

std::string outOfMemoryMessage(const std::string& what, bool batch) {
  return "Out of memory: " + what + " could not finish. " + outOfMemoryAdvice(batch);
}

namespace {

// Only the pointer is kept, so the string passed in must outlive any possible terminate call.
const char* gProgram = "planecut";
bool gBatch = false;
std::terminate_handler gPrevious = nullptr;

[[noreturn]] void onTerminate() {
  // Null when terminate was reached without an active exception; that case goes straight to the
  // previous handler.
  if (std::exception_ptr e = std::current_exception()) {
    try {
      // Rethrowing is how the type is found; anything but bad_alloc is swallowed below and falls
      // through to the previous handler.
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      // The advice is a literal: nothing is allocated here.
      std::fflush(stdout);
      std::fprintf(stderr, "%s: out of memory. %s\n", gProgram,
                   gBatch ? "A plane list or a sweep followed only by output options streams and "
                            "keeps memory flat; otherwise cut fewer planes or a smaller mesh."
                          : "Stored contours stay in memory: cut fewer planes, or cut long lists "
                            "with planecut-batch followed only by output options.");
      // Skips atexit handlers and static destructors, hence the explicit flush of stdout above.
      _exit(1);
    } catch (...) {
    }
  }
  if (gPrevious) gPrevious();
  std::abort();
}

}  // namespace

void exitWhenOutOfMemory(const char* program, bool batch) {
  gProgram = program;
  gBatch = batch;
  // Install once: a second call would save onTerminate as its own predecessor.
  gPrevious = std::set_terminate(onTerminate);
}

}  // namespace planecut
