#pragma once

#include <string>
#include <vector>

namespace planecut {

// The console line's command language: one command per line, a name followed by its arguments,
// separated by blanks. The names are those of the operation table (app/registry.h): the same
// operations as the keys, and every operation of the Model that no key reaches.
//
// Every line that names a command prints one line at least: the command's own messages, or what
// changed, or why nothing did (a line that names no command, or whose arguments do not fit,
// changes nothing).

// Runs one line; an empty line does nothing.
void runCommandLine(const char* line);

// The words of a line, split at blanks and tabs.
std::vector<std::string> splitWords(const std::string& line);

// Whole-word parsers: false (and `out` unchanged) unless the entire word is a number that fits
// (an int, or a finite float).
bool parseInt(const std::string& word, int& out);
bool parseFloat(const std::string& word, float& out);
// A number written out (digits, not "inf") that is too large for a float, such as 1e308: it is
// out of range rather than not finite. The problem as the messages say it:
// "\"1e308\" is out of range: numbers go up to 3.4e38 in size".
bool outOfFloatRange(const std::string& word);
std::string outOfRangeProblem(const std::string& word);

}  // namespace planecut
