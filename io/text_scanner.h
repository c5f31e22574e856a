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
  bool readInt(std::int32_t& v);
  bool readFloat(float& v);
  // Skips one white-space separated token; false when none is left.
  bool skipToken();
  // Number of white-space separated tokens in the whole current line.
  int countTokens() const;

 private:
  void skipBlanks();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string_view line_;
  std::size_t cur_ = 0;
  int lineNumber_ = 0;
};

}  // namespace planecut
