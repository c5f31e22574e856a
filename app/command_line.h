#pragma once

#include <functional>
#include <string>
#include <vector>

namespace planecut {

// The console line's command language: one command per line, a name followed by its arguments,
// separated by blanks. The names reach the same operations as the keys, and also every
// operation of the Model that no key reaches (switches, presets, edit modes, subdivision).
//
// A line that names no command, or whose arguments do not fit, prints one line saying so and
// changes nothing.

// One command. `run` receives the words after the name and checks them before it changes
// anything; a command without `run` is listed but not available yet.
struct ConsoleCommand {
  std::string name;
  std::string usage;  // the arguments as shown to the user ("[on|off]", "N"); empty: none
  std::string help;
  std::function<void(const std::vector<std::string>& args)> run;
};

// Every command, in the order `help` lists them.
const std::vector<ConsoleCommand>& consoleCommands();

// Runs one line; an empty line does nothing.
void runCommandLine(const char* line);

// The words of a line, split at blanks and tabs.
std::vector<std::string> splitWords(const std::string& line);

// Whole-word parsers: false (and `out` unchanged) unless the entire word is a number that fits
// (an int, or a finite float).
bool parseInt(const std::string& word, int& out);
bool parseFloat(const std::string& word, float& out);

}  // namespace planecut
