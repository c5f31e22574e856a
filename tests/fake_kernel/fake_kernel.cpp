// A stand-in kernel for the link tests. It reads EvaluatePacket[ToExpression["text"]] packets
// from standard input and answers each with a TextPacket (which the link must skip) and then a
// ReturnPacket holding the text read as a number or as a nested list of numbers in braces.
// Text that is neither comes back as a string. "Exit" ends the kernel without an answer.
//
// It speaks the wire format with its own encoder, independent of the link layer's.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string out;

void u8(unsigned char b) { out.push_back(static_cast<char>(b)); }
void u32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) u8(static_cast<unsigned char>(v >> (8 * i)));
}
void u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) u8(static_cast<unsigned char>(v >> (8 * i)));
}
void head(const std::string& name, std::uint32_t args) {
  u8('F');
  u32(args);
  u32(static_cast<std::uint32_t>(name.size()));
  out += name;
}
void str(const std::string& s) {
  u8('S');
  u32(static_cast<std::uint32_t>(s.size()));
  out += s;
}
void flush() {
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  out.clear();
}

bool readExact(void* p, std::size_t n) { return std::fread(p, 1, n, stdin) == n; }
bool readU32(std::uint32_t& v) {
  unsigned char b[4];
  if (!readExact(b, 4)) return false;
  v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  return true;
}

// Reads tokens up to the end of a packet; keeps the text of the last string.
bool readPacket(std::string& text) {
  for (;;) {
    int tag = std::fgetc(stdin);
    if (tag == EOF) return false;
    std::uint32_t n = 0, len = 0;
    std::string s;
    switch (tag) {
      case 'E':
        return true;
      case 'F':
        if (!readU32(n) || !readU32(len)) return false;
        s.resize(len);
        if (!readExact(s.data(), len)) return false;
        break;
      case 'S':
        if (!readU32(len)) return false;
        s.resize(len);
        if (!readExact(s.data(), len)) return false;
        text = s;
        break;
      default:
        return false;
    }
  }
}

// A number token: integers as 'I', everything else as 'R'.
void number(const std::string& t) {
  if (t.find_first_of(".eE") == std::string::npos) {
    u8('I');
    u64(static_cast<std::uint64_t>(std::strtoll(t.c_str(), nullptr, 10)));
  } else {
    const double d = std::strtod(t.c_str(), nullptr);
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    u8('R');
    u64(bits);
  }
}

// Parses "{a, {b, c}}" or a number at s[i] into tokens; false for anything else.
bool value(const std::string& s, std::size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && s[i] == '{') {
    ++i;
    std::string before = out;
    out.clear();
    std::uint32_t count = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && s[i] == '}') {
      ++i;
    } else {
      for (;;) {
        if (!value(s, i)) return false;
        ++count;
        while (i < s.size() && s[i] == ' ') ++i;
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == '}') {
          ++i;
          break;
        }
        return false;
      }
    }
    std::string items = out;
    out = before;
    head("List", count);
    out += items;
    return true;
  }
  const std::size_t start = i;
  while (i < s.size() &&
         (std::isdigit(static_cast<unsigned char>(s[i])) || std::strchr("+-.eE", s[i])))
    ++i;
  if (i == start) return false;
  number(s.substr(start, i - start));
  return true;
}

}  // namespace

int main() {
  std::string text;
  while (readPacket(text)) {
    if (text == "Exit") return 0;
    head("TextPacket", 1);
    str("evaluating " + text);
    u8('E');
    head("ReturnPacket", 1);
    const std::string before = out;
    std::size_t i = 0;
    if (!value(text, i) || i != text.size()) {
      out = before;
      str("$Failed");
    }
    u8('E');
    flush();
  }
  return 0;
}
