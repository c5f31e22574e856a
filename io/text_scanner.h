#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace planecut {

// Reads a whole file into memory; returns false (and leaves `out` empty) when it does not open.
bool readWholeFile(const std::string& path, std::string& out);

// Walks a text buffer line by line and parses numbers out of a line the way "%d" and "%f" do:
// white space is skipped, an optional sign is accepted, LF and CRLF line ends read alike.
class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : text_(text) {}

  // Longest line the text formats allow; a longer line is an error in the file.
  static constexpr std::size_t kMaxLine = 1023;

  // Advances to the next line that carries data (blank lines and lines whose first non-blank
  // character is '#' are skipped). Returns false at the end of the text. Sets tooLong() when the
  // line is longer than kMaxLine.
  bool nextDataLine();
  // The current line without its line end; lineNumber() is 1-based.
  std::string_view line() const { return line_; }
  int lineNumber() const { return lineNumber_; }
  bool tooLong() const { return line_.size() > kMaxLine; }
  // Byte offset of the start of the next line (to come back to a section later).
  std::size_t offset() const { return pos_; }
  // Continues from an offset returned by offset(), with the line number it had then.
  void seek(std::size_t offset, int lineNumber) {
    pos_ = offset;
    lineNumber_ = lineNumber;
  }

  // Field parsing within the current line, from a cursor that starts at the line's beginning.
  void rewindLine() { cur_ = 0; }
  inline bool readInt(std::int32_t& v);
  inline bool readFloat(float& v);
  // Skips one white-space separated token; false when none is left.
  bool skipToken();
  // Number of white-space separated tokens in the whole current line.
  int countTokens() const;

 private:
  static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  }
  void skipBlanks() {
    while (cur_ < line_.size() && isBlank(line_[cur_])) ++cur_;
  }
  bool readFloatSlow(float& v);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string_view line_;
  std::size_t cur_ = 0;
  int lineNumber_ = 0;
};

namespace detail {

inline constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Plain decimals such as "-0.123456": when the digits form an integer m < 2^24 and there are at
// most ten of them after the point, m and 10^k are exact floats and one division rounds
// correctly, so the result equals the correctly rounded value. Returns false for anything else.
inline bool fastDecimal(const char*& p, const char* e, float& v) {
  const char* q = p;
  bool neg = false;
  if (q < e && (*q == '-' || *q == '+')) neg = *q++ == '-';
  std::uint32_t m = 0;
  int digits = 0, frac = 0;
  while (q < e && *q >= '0' && *q <= '9') {
    m = m * 10 + static_cast<std::uint32_t>(*q++ - '0');
    if (++digits > 8) return false;
  }
  if (q < e && *q == '.') {
    ++q;
    while (q < e && *q >= '0' && *q <= '9') {
      m = m * 10 + static_cast<std::uint32_t>(*q++ - '0');
      ++frac;
      if (++digits > 8) return false;
    }
  }
  if (digits == 0 || m >= (1u << 24) || frac > 10) return false;
  if (q < e && (*q == 'e' || *q == 'E' || *q == 'x' || *q == 'X' || *q == 'n' || *q == 'N' ||
                *q == 'i' || *q == 'I'))
    return false;
  float f = static_cast<float>(m) / kPow10f[frac];
  v = neg ? -f : f;
  p = q;
  return true;
}

}  // namespace detail

inline bool TextScanner::readInt(std::int32_t& v) {
  skipBlanks();
  const char* p = line_.data() + cur_;
  const char* e = line_.data() + line_.size();
  bool neg = false;
  if (p < e && (*p == '-' || *p == '+')) neg = *p++ == '-';
  const char* digits = p;
  std::int64_t x = 0;
  // Ten digits can overflow int32 but never int64; longer runs are rejected as out of range.
  while (p < e && *p >= '0' && *p <= '9' && p - digits < 11) x = x * 10 + (*p++ - '0');
  if (p == digits || (p < e && *p >= '0' && *p <= '9')) return false;
  if (neg) x = -x;
  if (x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<std::int32_t>(x);
  cur_ = static_cast<std::size_t>(p - line_.data());
  return true;
}

inline bool TextScanner::readFloat(float& v) {
  skipBlanks();
  const char* p = line_.data() + cur_;
  if (detail::fastDecimal(p, line_.data() + line_.size(), v)) {
    cur_ = static_cast<std::size_t>(p - line_.data());
    return true;
  }
  return readFloatSlow(v);
}

}  // namespace planecut
