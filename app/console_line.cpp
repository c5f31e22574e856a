#include "app/console_line.h"

#include <cstring>

#include "app/command_line.h"

namespace planecut {

namespace {

// Shared by every console line: the up/down exchange needs a third buffer only for a moment.
char swapText[ConsoleLine::kSize];

}  // namespace

void ConsoleLine::clear() {
  text[0] = '\0';
  len = 0;
}

void ConsoleLine::input(int code) {
  if (code == 8) {
    if (len > 0) text[--len] = '\0';
  } else if (code == 613 || code == 615) {
    std::memcpy(swapText, text, kSize);
    std::memcpy(text, previous, kSize);
    len = static_cast<int>(std::strlen(text));
    std::memcpy(previous, swapText, kSize);
  } else if (code == 13) {
    state = kClosing;
    std::memcpy(previous, text, kSize);
    submit(text);
  } else if (code >= 0 && code < 256) {
    if (len < kSize - 1) {
      text[len++] = static_cast<char>(code);
      text[len] = '\0';
    }
  }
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
