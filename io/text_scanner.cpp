/*
 * Loads mesh text, checks its encoding and line ends, and scans it line by line. nextDataLine
 * selects a line and resets cur_; the token readers then advance cur_ within that line, so a short
 * line makes them fail instead of taking a number from the next one. Text with lone CR line ends
 * goes through crToLf before scanning.
 */
#include "io/text_scanner.h"

#include "io/numbers.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace planecut {

bool readWholeFile(const std::string& path, std::string& out) {
  out.clear();
  // Binary mode so the byte count matches the file size and CRLF is left for the scanner.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  if (std::fseek(f.get(), 0, SEEK_END) == 0) {
    // The size only serves to reserve memory; the loop below reads to the end even when seeking
    // fails.
    long size = std::ftell(f.get());
    if (size > 0) out.reserve(static_cast<std::size_t>(size));
    std::rewind(f.get());
  }
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, n);
  return true;
}

const char* unreadableTextEncoding(std::string_view bytes) {
  // UTF-32 first: its little-endian mark begins with UTF-16's.
  if (bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
      bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
    return "UTF-32";
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16";
  return nullptr;
}

std::string unreadableTextMessage(const char* encoding) {
  return std::string("the file is ") + encoding + " text; save it as UTF-8 or ASCII";
}

std::size_t utf8MarkLength(std::string_view bytes) {
  return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

bool hasCrLineEnds(std::string_view text) {
  std::size_t i = text.find_first_of("\r\n");
  if (i == std::string_view::npos || text[i] == '\n') return false;
  while (i < text.size() && text[i] == '\r') ++i;
  // The first line end decides for the whole text: "a\rb" and a final "a\r" give true, while
  // "a\r\nb" and "a\r\r\nb" give false.
  return i == text.size() || text[i] != '\n';
}

void crToLf(std::string& text) {
  for (std::size_t i = text.find('\r'); i != std::string::npos; i = text.find('\r', i + 1))
    text[i] = '\n';
}

bool TextScanner::nextDataLine() {
  while (pos_ < text_.size()) {
    const std::size_t end = static_cast<std::size_t>(
        detail::findLineEnd(text_.data() + pos_, text_.data() + text_.size()) - text_.data());
    std::string_view l = text_.substr(pos_, end - pos_);
    pos_ = end < text_.size() ? end + 1 : end;
    ++lineNumber_;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    std::size_t first = 0;
    while (first < l.size() && isBlank(l[first])) ++first;
    // Skipped lines have already been counted, so lineNumber_ matches the line in the file.
    if (first == l.size() || l[first] == '#') continue;
    line_ = l;
    cur_ = 0;
    return true;
  }
  // An empty line makes token reads after the end fail instead of reusing the last line.
  line_ = {};
  cur_ = 0;
  return false;
}

bool TextScanner::skipToken() {
  skipBlanks();
  if (cur_ >= line_.size()) return false;
  while (cur_ < line_.size() && !isBlank(line_[cur_])) ++cur_;
  return true;
}

bool TextScanner::readCount(std::int64_t& v) {
  skipBlanks();
  const char* p = line_.data() + cur_;
  const char* e = line_.data() + line_.size();
  bool neg = false;
  if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
  const char* digits = p;
  std::int64_t x = 0;
  // Eighteen digits always fit in 64 bits. From the nineteenth on, x saturates at INT64_MAX while
  // the remaining digits are still consumed; negating that value cannot overflow.
  for (; p < e && *p >= '0' && *p <= '9'; ++p)
    x = p - digits < 18 ? 10 * x + (*p - '0') : INT64_MAX;
  if (p == digits) return false;
  v = neg ? -x : x;
  cur_ = static_cast<std::size_t>(p - line_.data());
  return true;
}

bool TextScanner::readFloatSlow(float& v) {
  const char* b = line_.data() + cur_;
  const char* end = numbers::parseFloatPrefix(b, line_.data() + line_.size(), v);
  if (end == nullptr) return false;
  cur_ = static_cast<std::size_t>(end - line_.data());
  return true;
}

// Counts from the start of the line, not from cur_, and leaves the cursor alone: "3 0 1 2" gives 4
// even after a read.
int TextScanner::countTokens() const {
  int n = 0;
  std::size_t i = 0;
  while (i < line_.size()) {
    while (i < line_.size() && isBlank(line_[i])) ++i;
    if (i >= line_.size()) break;
    ++n;
    while (i < line_.size() && !isBlank(line_[i])) ++i;
  }
  return n;
}

}  // namespace planecut
