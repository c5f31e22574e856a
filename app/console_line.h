#pragma once

#include <string>

namespace planecut {

// One line of text input along the bottom of the window, opened and closed with the backquote
// or tilde key. Key presses reach `input` while the line is open or closing; a submitted line is
// handed to `onSubmit`.
class ConsoleLine {
 public:
  enum State { kClosed = 0, kOpen = 1, kClosing = 2 };  // closing lasts until the next key release

  // The line being typed, of any length: a long command (a path, many numbers) is never cut.
  std::string text;
  int len = 0;           // characters in text
  std::string previous;  // the previously submitted (or swapped) line
  int state = kClosed;

  // Receives each submitted line; null: submitted lines are dropped.
  void (*onSubmit)(const char* line) = nullptr;

  void clear();
  // Edits the line with one key code: a character 0..255 or a special key + 512. Backspace (8)
  // deletes the last character, Up (613) and Down (615) exchange the line with the previous one,
  // Enter (13) submits and starts closing, any other character (Escape and Tab included) is
  // appended. Other special keys are ignored: the line holds characters only.
  void input(int code);
  // Hands a line to onSubmit.
  void submit(const char* line);
  // Draws the bar and the "> %s" line while open (viewer only: app/overlay.cpp).
  void draw() const;
};

// The program-wide console line; its submitted lines run as commands (app/command_line.h).
ConsoleLine& consoleLine();

}  // namespace planecut
