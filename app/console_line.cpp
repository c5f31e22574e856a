/*
 * Edits the console's text key by key and, on Enter, passes it to the command interpreter through
 * onSubmit.
 */
#include "app/console_line.h"

#include "app/command_line.h"

namespace planecut {

void ConsoleLine::clear() {
  text.clear();
  len = 0;
}

void ConsoleLine::input(int code) {
  if (code == 8) {
    if (!text.empty()) text.pop_back();
  } else if (code == 613 || code == 615) {
    // A swap, so a second press brings the unfinished line back.
    text.swap(previous);
  } else if (code == 13) {
    state = kClosing;
    previous = text;
    // The pointer is into text, which must stay unchanged while the callback reads it.
    submit(text.c_str());
  } else if (code >= 0 && code < 256) {
    text += static_cast<char>(code);
  }
  len = static_cast<int>(text.size());
}

void ConsoleLine::submit(const char* line) {
  if (onSubmit) onSubmit(line);
}

ConsoleLine& consoleLine() {
  static ConsoleLine console = [] {
    ConsoleLine c;
    c.onSubmit = runCommandLine;
    return c;
  }();
  return console;
}

}  // namespace planecut
