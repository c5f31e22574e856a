#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "io/numbers.h"

namespace planecut {

// Reads a whole file into memory; returns false (and leaves `out` empty) when it does not open.
bool readWholeFile(const std::string& path, std::string& out);

// The encoding named by a byte-order mark at the start of `bytes` that the text readers do not
// take ("UTF-16" or "UTF-32"), or null. Such a file would otherwise read as a run of odd bytes
// and be refused for something it does not hold.
const char* unreadableTextEncoding(std::string_view bytes);
// What a text reader says of such a file.
std::string unreadableTextMessage(const char* encoding);
// Length of the UTF-8 byte-order mark at the start of `bytes` (some editors write one), or 0.
std::size_t utf8MarkLength(std::string_view bytes);

// True when the text ends its lines with a carriage return alone (as the old Mac OS did): its
// first line end is a run of carriage returns that no line feed follows.
bool hasCrLineEnds(std::string_view text);
// Turns every carriage return into a line feed, in place: the text keeps its length and every
// offset, and reads as LF text. Also a carriage return that a line feed follows: in such a text
// that is an empty line (which the readers skip), or, at the end of a PLY header, the line end
// before binary data whose first byte happens to be a line feed.
void crToLf(std::string& text);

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
  std::string_view text() const { return text_; }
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
  // An integer as readInt reads it, in 64 bits, so that a count beyond the int range can be told
  // from a missing one; a run of more than 18 digits reads as the largest value.
  bool readCount(std::int64_t& v);
  // Skips one white-space separated token; false when none is left.
  bool skipToken();
  // Number of white-space separated tokens in the whole current line.
  int countTokens() const;

  // The white space that separates fields; a line of nothing else carries no data.
  static bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  }

 private:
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

// The first '\n' in [p, e), or e. Text lines are short: sixteen bytes at a time inline beat a
// call to memchr, whose set-up costs more than a line of a mesh file takes to search.
inline const char* findLineEnd(const char* p, const char* e) {
#if defined(__SSE2__)
  const __m128i nl = _mm_set1_epi8('\n');
  while (e - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, nl));
    if (hits) return p + __builtin_ctz(static_cast<unsigned>(hits));
    p += 16;
  }
  while (p < e && *p != '\n') ++p;
  return p;
#else
  const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
  return nl ? static_cast<const char*>(nl) : e;
#endif
}

inline constexpr float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                    1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
inline constexpr std::uint32_t kPow10u[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
inline constexpr double kInvPow10d[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};

// The word-wide digit runs below read the first character into the lowest byte of a word.
inline constexpr bool kWordWide = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The run of decimal digits that starts at p, with eight bytes readable there: returns its
// length, at most 8, and when it is shorter than 8 its value. One word-wide pass replaces a
// branch per digit, which is where reading mesh indices and coordinates spends its time.
inline int digitRun8(const char* p, std::uint32_t& value) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  // A byte is a digit when its high nibble is 3 and adding 6 does not carry into that nibble.
  // A carry out of a byte can only start at a byte that is no digit, past the end of the run.
  const std::uint64_t t =
      (w & 0xF0F0F0F0F0F0F0F0ull) | (((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4);
  const std::uint64_t other = t ^ 0x3333333333333333ull;
  const int n = other ? __builtin_ctzll(other) / 8 : 8;
  if (n == 0 || n == 8) return n;
  // The digits, right-aligned behind leading zeros, then combined pairwise: 8 x 1 digit to
  // 4 x 2 digits, then the four pairs in one multiply-add.
  std::uint64_t d = (w - 0x3030303030303030ull) << (8 * (8 - n));
  d = d * 10 + (d >> 8);
  d = (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  value = static_cast<std::uint32_t>(d);
  return n;
}

// Plain decimals such as "-0.123456": when the digits form an integer m < 2^24 and there are at
// most ten of them after the point, m and 10^k are exact floats and one division rounds
// correctly, so the result equals the correctly rounded value. With at most seven after the
// point a multiply in double does too, and costs far less than the division: m / 10^k is either
// a float or at least 2^-25 10^-7 of itself away from every midpoint between two floats, while
// m * fl(10^-k) is within 2^-52 of it. Returns false for anything else.
// `limit` is the end of the whole text: the word-wide digit runs need eight readable bytes.
inline bool fastDecimal(const char*& p, const char* e, const char* limit, float& v) {
  const char* q = p;
  bool neg = false;
  if (q < e && (*q == '-' || *q == '+')) neg = *q++ == '-';
  std::uint32_t m = 0;
  int digits = 0, frac = 0;
  if (kWordWide && limit - q >= 16) {
    // Word-wide: the integer digits, then the fraction digits; a run of eight or more is left
    // to the general reader, as more than eight digits are anyway.
    std::uint32_t whole = 0, part = 0;
    const int n = digitRun8(q, whole);
    if (n == 8) return false;
    q += n;
    digits = n;
    m = whole;
    if (q < e && *q == '.') {
      ++q;
      if (limit - q < 8) return false;
      const int k = digitRun8(q, part);
      if (k == 8) return false;
      q += k;
      frac = k;
      digits += k;
      if (digits > 8) return false;
      m = m * kPow10u[k] + part;
    }
  } else {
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
  }
  // The runs stop at the line's end on their own: a line ends at a byte that is no digit.
  if (q > e) return false;
  if (digits == 0 || m >= (1u << 24) || frac > 10) return false;
  if (q < e && (*q == 'e' || *q == 'E' || *q == 'x' || *q == 'X' || *q == 'n' || *q == 'N' ||
                *q == 'i' || *q == 'I'))
    return false;
  const float f = frac < 8 ? static_cast<float>(static_cast<double>(m) * kInvPow10d[frac])
                           : static_cast<float>(m) / kPow10f[frac];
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
  if (detail::kWordWide && text_.data() + text_.size() - p >= 8) {
    // Word-wide for up to seven digits, the indices of any mesh that fits in memory. The run
    // cannot pass the line's end, which is a line break or the end of the text.
    std::uint32_t u = 0;
    const int n = detail::digitRun8(p, u);
    if (n == 0) return false;
    if (n < 8) {
      v = neg ? -static_cast<std::int32_t>(u) : static_cast<std::int32_t>(u);
      cur_ = static_cast<std::size_t>(p + n - line_.data());
      return true;
    }
  }
  if (p < e && (*p == '-' || *p == '+')) return false;  // one sign only
  std::int64_t x = 0;
  const char* end = numbers::parseIntPrefix(p, e, x);
  if (end == nullptr || (end < e && *end >= '0' && *end <= '9')) return false;
  if (neg) x = -x;
  if (x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<std::int32_t>(x);
  cur_ = static_cast<std::size_t>(end - line_.data());
  return true;
}

inline bool TextScanner::readFloat(float& v) {
  skipBlanks();
  const char* p = line_.data() + cur_;
  if (detail::fastDecimal(p, line_.data() + line_.size(), text_.data() + text_.size(), v)) {
    cur_ = static_cast<std::size_t>(p - line_.data());
    return true;
  }
  return readFloatSlow(v);
}

}  // namespace planecut
