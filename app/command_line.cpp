/*
 * Splits a typed line into words, looks the first up as a command and runs it with the rest as its
 * values. The number checks also serve the batch tool's options, which ask outOfFloatRange before
 * parseFloat so that an overflowing number gets its own message.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/registry.h"
#include "io/numbers.h"

namespace planecut {

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  for (char ch : line) {
    if (ch == ' ' || ch == '\t') {
      if (!cur.empty()) words.push_back(std::move(cur));
      // A moved-from string has unspecified contents, so it is emptied before the next word
      // gathers. In a run of blanks it is already empty and adds no word.
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

bool parseInt(const std::string& word, int& out) { return numbers::parseInt(word, out); }

bool parseFloat(const std::string& word, float& out) {
  return numbers::parseFiniteFloat(word, out);
}

bool outOfFloatRange(const std::string& word) {
  float x = 0;
  // Both a word that does not parse and an ordinary number such as 2.5 end here.
  if (!numbers::parseFloat(word, x) || std::isfinite(x)) return false;
  // "inf" and "nan" are words; an overflowing number has digits.
  return word.find_first_of("0123456789") != std::string::npos;
}

std::string outOfRangeProblem(const std::string& word) {
  return "\"" + printable(word) + "\" is out of range: numbers go up to 3.4e38 in size";
}

void runCommandLine(const char* line) {
  const std::vector<std::string> words = splitWords(line ? line : "");
  if (words.empty()) return;
  const Operation* o = findCommand(words[0]);
  if (!o) {
    std::fprintf(stderr, "Unknown command \"%s\"; type help for the list.\n",
                 printable(words[0]).c_str());
    return;
  }
  OpContext c = shellContext();
  const OpResult r = runOperation(*o, c, std::vector<std::string>(words.begin() + 1, words.end()));
  // What went wrong is an error for stderr; what was done is a result for stdout.
  if (!r.message.empty()) std::fprintf(r.ok ? stdout : stderr, "%s\n", r.message.c_str());
}

}  // namespace planecut
