#include "io/ply_reader.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "io/mapped_file.h"
#include "io/numbers.h"
#include "io/polygon_triangulation.h"
#include "io/text_scanner.h"

namespace planecut {

namespace {

// ---------------------------------------------------------------------------------------------
// Header model.

enum class Encoding { kAscii, kBinaryLittle, kBinaryBig };

enum class Type : std::uint8_t {
  kInt8,
  kUInt8,
  kInt16,
  kUInt16,
  kInt32,
  kUInt32,
  kFloat32,
  kFloat64
};

struct TypeName {
  const char* name;
  Type type;
};
// The classic names and the sized names that newer writers use.
constexpr TypeName kTypeNames[] = {
    {"char", Type::kInt8},       {"uchar", Type::kUInt8},    {"short", Type::kInt16},
    {"ushort", Type::kUInt16},   {"int", Type::kInt32},      {"uint", Type::kUInt32},
    {"float", Type::kFloat32},   {"double", Type::kFloat64}, {"int8", Type::kInt8},
    {"uint8", Type::kUInt8},     {"int16", Type::kInt16},    {"uint16", Type::kUInt16},
    {"int32", Type::kInt32},     {"uint32", Type::kUInt32},  {"float32", Type::kFloat32},
    {"float64", Type::kFloat64},
};

bool typeFromName(std::string_view s, Type& t) {
  for (const TypeName& n : kTypeNames)
    if (s == n.name) {
      t = n.type;
      return true;
    }
  return false;
}

std::size_t typeSize(Type t) {
  switch (t) {
    case Type::kInt8:
    case Type::kUInt8:
      return 1;
    case Type::kInt16:
    case Type::kUInt16:
      return 2;
    case Type::kInt32:
    case Type::kUInt32:
    case Type::kFloat32:
      return 4;
    case Type::kFloat64:
      return 8;
  }
  return 0;
}

bool isInteger(Type t) { return t != Type::kFloat32 && t != Type::kFloat64; }

struct Property {
  std::string name;
  Type type = Type::kFloat32;  // the item type for a list
  bool list = false;
  Type countType = Type::kUInt8;
};

struct Element {
  std::string name;
  std::int64_t count = 0;
  std::vector<Property> props;
  int line = 0;  // header line that declared it

  bool fixedSize() const {
    for (const Property& p : props)
      if (p.list) return false;
    return true;
  }
  // Record size of a fixed-size element, or the least a record can take when it holds lists.
  std::size_t minBinaryBytes() const {
    std::size_t n = 0;
    for (const Property& p : props) n += p.list ? typeSize(p.countType) : typeSize(p.type);
    return n;
  }
  // Least text a record can take: one digit and one separator per value.
  std::size_t minAsciiBytes() const { return 2 * props.size(); }
};

struct Header {
  Encoding encoding = Encoding::kAscii;
  std::vector<Element> elements;
  std::size_t dataStart = 0;
  int lines = 0;  // lines of the header, end_header included
};

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\v' || c == '\f';
}

// Splits one header line into tokens at space, comma, tab and carriage return.
std::vector<std::string_view> headerTokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSeparator(line[i])) ++i;
    std::size_t b = i;
    while (i < line.size() && !isSeparator(line[i])) ++i;
    if (i > b) out.push_back(line.substr(b, i - b));
  }
  return out;
}

bool parseCount(std::string_view s, std::int64_t& v) {
  std::int64_t x = 0;
  if (s.empty() || s[0] == '+' || !numbers::parseInt(s, x) || x < 0 || x > INT_MAX) return false;
  v = x;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Scalar access.

constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

std::uint8_t byteSwap(std::uint8_t v) { return v; }
std::uint16_t byteSwap(std::uint16_t v) { return __builtin_bswap16(v); }
std::uint32_t byteSwap(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint64_t byteSwap(std::uint64_t v) { return __builtin_bswap64(v); }

template <std::size_t N>
struct UIntOfSize;
template <>
struct UIntOfSize<1> {
  using type = std::uint8_t;
};
template <>
struct UIntOfSize<2> {
  using type = std::uint16_t;
};
template <>
struct UIntOfSize<4> {
  using type = std::uint32_t;
};
template <>
struct UIntOfSize<8> {
  using type = std::uint64_t;
};

// A value of type T at p, which need not be aligned; `swap` reverses its bytes.
template <class T>
T load(const char* p, bool swap) {
  typename UIntOfSize<sizeof(T)>::type u;
  std::memcpy(&u, p, sizeof(T));
  if (swap) u = byteSwap(u);
  T v;
  std::memcpy(&v, &u, sizeof(T));
  return v;
}

double loadReal(Type t, const char* p, bool swap) {
  switch (t) {
    case Type::kInt8:
      return load<std::int8_t>(p, swap);
    case Type::kUInt8:
      return load<std::uint8_t>(p, swap);
    case Type::kInt16:
      return load<std::int16_t>(p, swap);
    case Type::kUInt16:
      return load<std::uint16_t>(p, swap);
    case Type::kInt32:
      return load<std::int32_t>(p, swap);
    case Type::kUInt32:
      return load<std::uint32_t>(p, swap);
    case Type::kFloat32:
      return load<float>(p, swap);
    case Type::kFloat64:
      return load<double>(p, swap);
  }
  return 0;
}

// A double beyond the float range becomes an infinity (a plain conversion would be undefined);
// such vertices are then treated like any other non-finite one.
float toFloat(double d) {
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(d);
}

// Only called for integer types (the header parser rejects other count and index types).
std::int64_t loadInt(Type t, const char* p, bool swap) {
  switch (t) {
    case Type::kInt8:
      return load<std::int8_t>(p, swap);
    case Type::kUInt8:
      return load<std::uint8_t>(p, swap);
    case Type::kInt16:
      return load<std::int16_t>(p, swap);
    case Type::kUInt16:
      return load<std::uint16_t>(p, swap);
    case Type::kInt32:
      return load<std::int32_t>(p, swap);
    case Type::kUInt32:
      return load<std::uint32_t>(p, swap);
    default:
      return -1;
  }
}

// A coordinate read as text: "%f" saturates out-of-range literals instead of failing, and so
// does this.
bool parseFloatToken(const char* b, const char* e, float& v) {
  return numbers::parseFloat(std::string_view(b, static_cast<std::size_t>(e - b)), v);
}

// Decimal integers of up to 18 digits with an optional sign: every count and index fits, and the
// value cannot overflow.
bool parseIntToken(const char* b, const char* e, std::int64_t& v) {
  return numbers::parseInt(std::string_view(b, static_cast<std::size_t>(e - b)), v);
}

// ---------------------------------------------------------------------------------------------
// Where a pass stands in the data: a byte offset and, for text, the line it is on.

struct Cursor {
  std::size_t pos = 0;
  int line = 1;
};

// Collects the triangles of the faces that lie inside the crop box.
class TriangleSink {
 public:
  // `verts` holds every vertex, for cutting polygons in their planes.
  TriangleSink(std::vector<std::int32_t>& out, std::size_t expected, const float* verts,
               const std::uint8_t* inside, bool allInside)
      : out_(out), verts_(verts), inside_(inside), allInside_(allInside) {
    resizeHuge(out_, expected < 3 ? 3 : expected);
    w_ = out_.data();
    end_ = w_ + out_.size();
  }

  void emit(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (!keeps(a, b, c)) return;
    if (w_ == end_) w_ = grow(w_);
    w_[0] = a;
    w_[1] = b;
    w_[2] = c;
    w_ += 3;
  }

  // A face of n >= 3 corners: its triangles, as PolygonTriangulator cuts it.
  void polygon(const std::int32_t* corners, std::size_t n) {
    if (n == 3) {
      emit(corners[0], corners[1], corners[2]);
      return;
    }
    cut_.resize(3 * (n - 2));
    fanned_.add(triangulator_.cut(verts_, corners, n, cut_.data()));
    for (std::size_t k = 0; k < cut_.size(); k += 3) emit(cut_[k], cut_[k + 1], cut_[k + 2]);
  }
  // The polygons that stayed fans although they may fold over.
  const FannedPolygons& fanned() const { return fanned_; }

  // For loops that keep the write position in a register: check keeps(), make room with
  // grow() when the cursor has reached limit(), write, and hand the cursor back with setCursor().
  bool keeps(std::int32_t a, std::int32_t b, std::int32_t c) const {
    return allInside_ || (inside_[a] & inside_[b] & inside_[c]);
  }
  bool allInside() const { return allInside_; }
  std::int32_t* cursor() const { return w_; }
  std::int32_t* limit() const { return end_; }
  void setCursor(std::int32_t* w) { w_ = w; }
  // Doubles the room; returns the cursor in the new array.
  std::int32_t* grow(std::int32_t* w) {
    std::size_t n = static_cast<std::size_t>(w - out_.data());
    std::vector<std::int32_t> bigger;
    resizeHuge(bigger, 2 * out_.size());
    std::memcpy(bigger.data(), out_.data(), n * sizeof(std::int32_t));
    out_.swap(bigger);
    end_ = out_.data() + out_.size();
    return out_.data() + n;
  }

  // Trims the array to the triangles written; false when there are more than an int can count.
  bool finish() {
    std::size_t n = static_cast<std::size_t>(w_ - out_.data());
    out_.resize(n);
    // Cropping or polygon growth left spare room; the Model keeps the array for its whole life.
    if (out_.capacity() - n > n / 8) out_.shrink_to_fit();
    return n / 3 <= static_cast<std::size_t>(INT_MAX);
  }

 private:
  std::vector<std::int32_t>& out_;
  const float* verts_;
  PolygonTriangulator triangulator_;
  std::vector<std::int32_t> cut_;
  FannedPolygons fanned_;
  const std::uint8_t* inside_;
  bool allInside_;
  std::int32_t* w_;
  std::int32_t* end_;
};

bool findXyz(const Element& e, int xyz[3]);
int findIndexList(const Element& e);

// The parsing passes over one file's bytes. Every pass checks its bounds before it reads and
// stops at the first defect with `where` and `what` set.
class PlyParser {
 public:
  PlyParser(const char* data, std::size_t size) : data_(data), size_(size) {}

  std::string errWhere, errWhat;  // set by a failed pass
  Header header;

  bool fail(std::string w, std::string m) {
    errWhere = std::move(w);
    errWhat = std::move(m);
    return false;
  }
  bool failAt(const Cursor& c, std::string m) { return fail("line " + std::to_string(c.line), m); }

  bool readHeader();
  // Checks that the vertex element has coordinates and the face element a list of integer
  // indices; both passes below rely on it.
  bool checkLayout(int vertexElem, int faceElem);
  // Checks that the data can hold the records of the elements up to `last` before anything is
  // allocated for them.
  bool checkSize(std::size_t last, int faceElem);
  bool skipElement(const Element& e, Cursor& c);
  bool readVertices(const Element& e, Cursor& c, std::vector<float>& verts);
  bool readFaces(const Element& e, Cursor& c, int nVerts, TriangleSink& sink);
  bool ascii() const { return header.encoding == Encoding::kAscii; }

 private:
  bool swap() const { return (header.encoding == Encoding::kBinaryBig) != kHostBigEndian; }
  std::size_t left(const Cursor& c) const { return size_ - c.pos; }

  // Text records: one record per line; blank lines are skipped.
  bool beginRecord(Cursor& c) const;
  // The next value of the current line as [b, e); false at the end of the line.
  bool nextToken(Cursor& c, const char*& b, const char*& e) const {
    std::size_t pos = c.pos;
    while (pos < size_ && isSeparator(data_[pos])) ++pos;
    if (pos >= size_ || data_[pos] == '\n') {
      c.pos = pos;
      return false;
    }
    b = data_ + pos;
    while (pos < size_ && data_[pos] != '\n' && !isSeparator(data_[pos])) ++pos;
    e = data_ + pos;
    c.pos = pos;
    return true;
  }
  void endRecord(Cursor& c) const;

  bool readVerticesAscii(const Element& e, Cursor& c, const int xyz[3], float* out);
  bool readVerticesBinary(const Element& e, Cursor& c, const int xyz[3], float* out);
  bool readFacesAscii(const Element& e, Cursor& c, int list, int nVerts, TriangleSink& sink);
  bool readFacesBinary(const Element& e, Cursor& c, int list, int nVerts, TriangleSink& sink);
  template <bool kSwap>
  bool readFacesFast(const Element& e, Cursor& c, int nVerts, TriangleSink& sink);

  const char* data_;
  std::size_t size_;
};

bool PlyParser::readHeader() {
  std::size_t pos = 0;
  int line = 0;
  bool haveFormat = false;
  Element* cur = nullptr;
  while (pos < size_) {
    const char* nl = static_cast<const char*>(std::memchr(data_ + pos, '\n', size_ - pos));
    std::size_t end = nl ? static_cast<std::size_t>(nl - data_) : size_;
    std::string_view text(data_ + pos, end - pos);
    pos = nl ? end + 1 : size_;
    ++line;
    std::vector<std::string_view> tok = headerTokens(text);
    if (tok.empty()) continue;
    const std::string at = "line " + std::to_string(line);
    if (tok[0] == "end_header") {
      if (!haveFormat) return fail(at, "the header has no format line");
      header.dataStart = pos;
      header.lines = line;
      return true;
    }
    if (tok[0] == "format") {
      if (tok.size() < 2) return fail(at, "the format line names no encoding");
      if (tok[1] == "ascii")
        header.encoding = Encoding::kAscii;
      else if (tok[1] == "binary_little_endian")
        header.encoding = Encoding::kBinaryLittle;
      else if (tok[1] == "binary_big_endian")
        header.encoding = Encoding::kBinaryBig;
      else
        return fail(at, "unknown format '" + std::string(tok[1]) + "'");
      haveFormat = true;
    } else if (tok[0] == "element") {
      Element e;
      if (tok.size() < 3 || !parseCount(tok[2], e.count))
        return fail(at, "an element line needs a name and a count from 0 to 2147483647");
      e.name = std::string(tok[1]);
      e.line = line;
      for (const Element& o : header.elements)
        if (o.name == e.name && (e.name == "vertex" || e.name == "face"))
          return fail(at, "a second '" + e.name + "' element");
      header.elements.push_back(std::move(e));
      cur = &header.elements.back();
    } else if (tok[0] == "property") {
      if (!cur) return fail(at, "a property before any element");
      Property p;
      if (tok.size() >= 2 && tok[1] == "list") {
        if (tok.size() < 5)
          return fail(at, "a list property needs a count type, an item type and a name");
        if (!typeFromName(tok[2], p.countType))
          return fail(at, "unknown property type '" + std::string(tok[2]) + "'");
        if (!typeFromName(tok[3], p.type))
          return fail(at, "unknown property type '" + std::string(tok[3]) + "'");
        if (!isInteger(p.countType)) return fail(at, "a list count must have an integer type");
        p.list = true;
        p.name = std::string(tok[4]);
      } else {
        if (tok.size() < 3) return fail(at, "a property needs a type and a name");
        if (!typeFromName(tok[1], p.type))
          return fail(at, "unknown property type '" + std::string(tok[1]) + "'");
        p.name = std::string(tok[2]);
      }
      cur->props.push_back(std::move(p));
    }
    // "ply", "comment", "obj_info" and any other line do not change the layout.
  }
  return fail("line " + std::to_string(line), "the header ends without an end_header line");
}

bool PlyParser::checkSize(std::size_t last, int faceElem) {
  // Counts are below 2^31 and a record's least size is bounded by the header's length, so the
  // sum fits easily in 64 bits.
  std::size_t need = 0;
  for (std::size_t i = 0; i <= last && i < header.elements.size(); ++i) {
    const Element& e = header.elements[i];
    std::size_t rec = ascii() ? e.minAsciiBytes() : e.minBinaryBytes();
    // A face holds at least three indices, so its triangles never need more memory than the
    // file has bytes.
    if (static_cast<int>(i) == faceElem) {
      const Property& list = e.props[static_cast<std::size_t>(findIndexList(e))];
      rec += 3 * (ascii() ? 2 : typeSize(list.type));
    }
    need += static_cast<std::size_t>(e.count) * rec;
  }
  std::size_t have = size_ - header.dataStart;
  if (need > have)
    return fail("header", "the header's counts exceed what the file can hold (" +
                              std::to_string(have) + " bytes of data; they need at least " +
                              std::to_string(need) + ")");
  return true;
}

bool PlyParser::beginRecord(Cursor& c) const {
  while (c.pos < size_) {
    char ch = data_[c.pos];
    if (ch == '\n') {
      ++c.line;
    } else if (!isSeparator(ch)) {
      return true;
    }
    ++c.pos;
  }
  return false;
}

void PlyParser::endRecord(Cursor& c) const {
  const char* nl = static_cast<const char*>(std::memchr(data_ + c.pos, '\n', size_ - c.pos));
  if (!nl) {
    c.pos = size_;
    return;
  }
  c.pos = static_cast<std::size_t>(nl - data_) + 1;
  ++c.line;
}

bool PlyParser::skipElement(const Element& e, Cursor& c) {
  if (e.props.empty()) return true;  // records without properties take no bytes and no lines
  if (ascii()) {
    for (std::int64_t i = 0; i < e.count; ++i) {
      if (!beginRecord(c)) return failAt(c, "the file ends inside the '" + e.name + "' element");
      endRecord(c);
    }
    return true;
  }
  const std::string where = "element '" + e.name + "'";
  if (e.fixedSize()) {
    std::size_t bytes = static_cast<std::size_t>(e.count) * e.minBinaryBytes();
    if (bytes > left(c)) return fail(where, "the file ends inside the element");
    c.pos += bytes;
    return true;
  }
  const bool sw = swap();
  for (std::int64_t i = 0; i < e.count; ++i) {
    for (const Property& p : e.props) {
      std::size_t cs = p.list ? typeSize(p.countType) : typeSize(p.type);
      if (cs > left(c)) return fail(where, "the file ends inside the element");
      std::size_t bytes = cs;
      if (p.list) {
        std::int64_t n = loadInt(p.countType, data_ + c.pos, sw);
        if (n < 0) return fail(where, "a list with a negative count");
        if (static_cast<std::uint64_t>(n) > (left(c) - cs) / typeSize(p.type))
          return fail(where, "the file ends inside the element");
        bytes += static_cast<std::size_t>(n) * typeSize(p.type);
      }
      c.pos += bytes;
    }
  }
  return true;
}

// Index of each of x, y, z among the vertex properties: by name, or else the first three
// scalar properties, as the oldest writers used other names. False when neither works.
bool findXyz(const Element& e, int xyz[3]) {
  const char* names[3] = {"x", "y", "z"};
  bool named = true;
  for (int k = 0; k < 3; ++k) {
    xyz[k] = -1;
    for (std::size_t i = 0; i < e.props.size(); ++i)
      if (e.props[i].name == names[k]) xyz[k] = static_cast<int>(i);
    named = named && xyz[k] >= 0 && !e.props[static_cast<std::size_t>(xyz[k])].list;
  }
  if (named) return true;
  int k = 0;
  for (std::size_t i = 0; i < e.props.size() && k < 3; ++i)
    if (!e.props[i].list) xyz[k++] = static_cast<int>(i);
  return k == 3;
}

bool PlyParser::checkLayout(int vertexElem, int faceElem) {
  const Element& v = header.elements[static_cast<std::size_t>(vertexElem)];
  int xyz[3];
  if (!findXyz(v, xyz))
    return fail("line " + std::to_string(v.line), "the vertex element has no x, y and z");
  if (faceElem < 0) return true;
  const Element& f = header.elements[static_cast<std::size_t>(faceElem)];
  int list = findIndexList(f);
  if (list < 0)
    return fail("line " + std::to_string(f.line), "the face element has no list of vertex indices");
  if (!isInteger(f.props[static_cast<std::size_t>(list)].type))
    return fail("line " + std::to_string(f.line), "vertex indices must have an integer type");
  return true;
}

bool PlyParser::readVertices(const Element& e, Cursor& c, std::vector<float>& verts) {
  int xyz[3];
  findXyz(e, xyz);
  resizeHuge(verts, static_cast<std::size_t>(e.count) * 3);
  return ascii() ? readVerticesAscii(e, c, xyz, verts.data())
                 : readVerticesBinary(e, c, xyz, verts.data());
}

bool PlyParser::readVerticesAscii(const Element& e, Cursor& c, const int xyz[3], float* out) {
  // Role of each property: coordinate 0..2, or -1 to skip.
  std::vector<int> role(e.props.size(), -1);
  for (int k = 0; k < 3; ++k) role[static_cast<std::size_t>(xyz[k])] = k;
  for (std::int64_t i = 0; i < e.count; ++i, out += 3) {
    if (!beginRecord(c))
      return failAt(c, "the file ends after " + std::to_string(i) + " of " +
                           std::to_string(e.count) + " vertices");
    const char *b, *t;
    for (std::size_t j = 0; j < e.props.size(); ++j) {
      if (!nextToken(c, b, t))
        return failAt(c, "a vertex line needs a value for each of the " +
                             std::to_string(e.props.size()) + " vertex properties");
      const Property& p = e.props[j];
      if (p.list) {
        std::int64_t n;
        if (!parseIntToken(b, t, n) || n < 0) return failAt(c, "bad list count in a vertex line");
        for (std::int64_t m = 0; m < n; ++m)
          if (!nextToken(c, b, t))
            return failAt(c, "a vertex line has fewer list values than its count");
      } else if (role[j] >= 0) {
        if (!parseFloatToken(b, t, out[role[j]]))
          return failAt(c, "bad coordinate '" + std::string(b, t) + "'");
      }
    }
    endRecord(c);
  }
  return true;
}

bool PlyParser::readVerticesBinary(const Element& e, Cursor& c, const int xyz[3], float* out) {
  const bool sw = swap();
  const std::size_t n = static_cast<std::size_t>(e.count);
  // No vertices: the empty array has no storage, and memcpy must not be given a null pointer
  // even for zero bytes.
  if (n == 0) return true;
  if (e.fixedSize()) {
    const std::size_t stride = e.minBinaryBytes();
    if (n * stride > left(c))
      return fail("vertex " + std::to_string(left(c) / stride),
                  "the file ends inside the vertex data");
    std::size_t off[3];
    for (int k = 0; k < 3; ++k) {
      off[k] = 0;
      for (int j = 0; j < xyz[k]; ++j)
        off[k] += typeSize(e.props[static_cast<std::size_t>(j)].type);
    }
    const char* src = data_ + c.pos;
    bool plain = !sw && off[0] == 0 && off[1] == 4 && off[2] == 8;
    for (int k = 0; k < 3; ++k)
      plain = plain && e.props[static_cast<std::size_t>(xyz[k])].type == Type::kFloat32;
    if (plain && stride == 12) {
      std::memcpy(out, src, n * 12);
    } else if (plain) {
      for (std::size_t i = 0; i < n; ++i) std::memcpy(out + 3 * i, src + i * stride, 12);
    } else {
      Type t[3];
      for (int k = 0; k < 3; ++k) t[k] = e.props[static_cast<std::size_t>(xyz[k])].type;
      for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
          out[3 * i + k] = toFloat(loadReal(t[k], src + i * stride + off[k], sw));
    }
    c.pos += n * stride;
    return true;
  }
  // A list among the vertex properties: the record size varies, so walk each record.
  for (std::size_t i = 0; i < n; ++i) {
    auto where = [i] { return "vertex " + std::to_string(i); };
    for (std::size_t j = 0; j < e.props.size(); ++j) {
      const Property& p = e.props[j];
      std::size_t cs = p.list ? typeSize(p.countType) : typeSize(p.type);
      if (cs > left(c)) return fail(where(), "the file ends inside the vertex data");
      if (p.list) {
        std::int64_t m = loadInt(p.countType, data_ + c.pos, sw);
        if (m < 0) return fail(where(), "a list with a negative count");
        if (static_cast<std::uint64_t>(m) > (left(c) - cs) / typeSize(p.type))
          return fail(where(), "the file ends inside the vertex data");
        c.pos += cs + static_cast<std::size_t>(m) * typeSize(p.type);
        continue;
      }
      for (int k = 0; k < 3; ++k)
        if (static_cast<std::size_t>(xyz[k]) == j)
          out[3 * i + static_cast<std::size_t>(k)] = toFloat(loadReal(p.type, data_ + c.pos, sw));
      c.pos += cs;
    }
  }
  return true;
}

// The list that holds a face's vertex indices: "vertex_indices" (or "vertex_index"), else the
// first list; -1 when the face element has no list.
int findIndexList(const Element& e) {
  for (std::size_t i = 0; i < e.props.size(); ++i)
    if (e.props[i].list &&
        (e.props[i].name == "vertex_indices" || e.props[i].name == "vertex_index"))
      return static_cast<int>(i);
  for (std::size_t i = 0; i < e.props.size(); ++i)
    if (e.props[i].list) return static_cast<int>(i);
  return -1;
}

std::string outOfRange(std::int64_t v, int nVerts) {
  return "vertex index " + std::to_string(v) + " outside 0.." + std::to_string(nVerts - 1);
}

std::string tooFewIndices(std::int64_t n) {
  return "a face needs at least three vertex indices, this one has " + std::to_string(n);
}

bool PlyParser::readFaces(const Element& e, Cursor& c, int nVerts, TriangleSink& sink) {
  const int list = findIndexList(e);
  if (ascii()) return readFacesAscii(e, c, list, nVerts, sink);
  const Property& p = e.props[static_cast<std::size_t>(list)];
  // The layout nearly every writer uses: nothing but a byte count and 32-bit indices.
  if (e.props.size() == 1 && p.countType == Type::kUInt8 &&
      (p.type == Type::kInt32 || p.type == Type::kUInt32))
    return swap() ? readFacesFast<true>(e, c, nVerts, sink)
                  : readFacesFast<false>(e, c, nVerts, sink);
  return readFacesBinary(e, c, list, nVerts, sink);
}

bool PlyParser::readFacesAscii(const Element& e, Cursor& c, int list, int nVerts,
                               TriangleSink& sink) {
  std::vector<std::int32_t> corners;
  for (std::int64_t f = 0; f < e.count; ++f) {
    if (!beginRecord(c))
      return failAt(c, "the file ends after " + std::to_string(f) + " of " +
                           std::to_string(e.count) + " faces");
    const char *b, *t;
    for (std::size_t j = 0; j < e.props.size(); ++j) {
      if (!nextToken(c, b, t))
        return failAt(c, "a face line needs a value for each of the face properties");
      const Property& p = e.props[j];
      if (!p.list) continue;
      std::int64_t n;
      if (!parseIntToken(b, t, n) || n < 0) return failAt(c, "bad list count in a face line");
      if (static_cast<int>(j) != list) {
        for (std::int64_t m = 0; m < n; ++m)
          if (!nextToken(c, b, t))
            return failAt(c, "a face line has fewer list values than its count");
        continue;
      }
      if (n < 3) return failAt(c, tooFewIndices(n));
      corners.clear();
      for (std::int64_t m = 0; m < n; ++m) {
        std::int64_t v;
        if (!nextToken(c, b, t))
          return failAt(c,
                        "a face line has fewer vertex indices than its count " + std::to_string(n));
        if (!parseIntToken(b, t, v))
          return failAt(c, "bad vertex index '" + std::string(b, t) + "'");
        if (v < 0 || v >= nVerts) return failAt(c, outOfRange(v, nVerts));
        corners.push_back(static_cast<std::int32_t>(v));
      }
      sink.polygon(corners.data(), corners.size());
    }
    endRecord(c);
  }
  return true;
}

template <bool kSwap>
bool PlyParser::readFacesFast(const Element& e, Cursor& c, int nVerts, TriangleSink& sink) {
  const char* p = data_ + c.pos;
  const char* const end = data_ + size_;
  const auto limit = static_cast<std::uint32_t>(nVerts);
  const bool signedIndex = e.props[0].type == Type::kInt32;
  const bool all = sink.allInside();
  const std::int64_t count = e.count;
  std::int32_t* w = sink.cursor();
  std::int32_t* wEnd = sink.limit();
  std::vector<std::int32_t> corners;
  for (std::int64_t f = 0; f < count; ++f) {
    const auto avail = static_cast<std::size_t>(end - p);
    // The common record first: three indices, all in range, room to write them.
    if (avail >= 13 && static_cast<std::uint8_t>(*p) == 3 && w != wEnd) {
      const auto a = load<std::uint32_t>(p + 1, kSwap);
      const auto b = load<std::uint32_t>(p + 5, kSwap);
      const auto d = load<std::uint32_t>(p + 9, kSwap);
      if (((a >= limit) | (b >= limit) | (d >= limit)) == 0) {
        p += 13;
        if (all || sink.keeps(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b),
                              static_cast<std::int32_t>(d))) {
          w[0] = static_cast<std::int32_t>(a);
          w[1] = static_cast<std::int32_t>(b);
          w[2] = static_cast<std::int32_t>(d);
          w += 3;
        }
        continue;
      }
    }
    // Everything else: polygons, a full array, and the defects.
    auto where = [f] { return "face " + std::to_string(f); };
    const unsigned n = avail > 0 ? static_cast<std::uint8_t>(*p) : 0;
    if (avail > 0 && n < 3) return fail(where(), tooFewIndices(n));
    if (avail == 0 || avail - 1 < 4u * n)
      return fail(where(), "the file ends inside the face data");
    const char* q = p + 1;
    for (unsigned m = 0; m < n; ++m) {
      const auto v = load<std::uint32_t>(q + 4 * m, kSwap);
      if (v >= limit)
        return fail(where(), outOfRange(signedIndex ? static_cast<std::int32_t>(v)
                                                    : static_cast<std::int64_t>(v),
                                        nVerts));
    }
    corners.resize(n);
    for (unsigned m = 0; m < n; ++m) corners[m] = load<std::int32_t>(q + 4 * m, kSwap);
    sink.setCursor(w);
    sink.polygon(corners.data(), n);
    w = sink.cursor();
    wEnd = sink.limit();
    p = q + 4u * n;
  }
  sink.setCursor(w);
  c.pos = static_cast<std::size_t>(p - data_);
  return true;
}

bool PlyParser::readFacesBinary(const Element& e, Cursor& c, int list, int nVerts,
                                TriangleSink& sink) {
  const bool sw = swap();
  std::vector<std::int32_t> corners;
  for (std::int64_t f = 0; f < e.count; ++f) {
    auto where = [f] { return "face " + std::to_string(f); };
    for (std::size_t j = 0; j < e.props.size(); ++j) {
      const Property& p = e.props[j];
      std::size_t cs = p.list ? typeSize(p.countType) : typeSize(p.type);
      if (cs > left(c)) return fail(where(), "the file ends inside the face data");
      if (!p.list) {
        c.pos += cs;
        continue;
      }
      std::int64_t n = loadInt(p.countType, data_ + c.pos, sw);
      const std::size_t is = typeSize(p.type);
      if (static_cast<int>(j) == list && n < 3) return fail(where(), tooFewIndices(n));
      if (n < 0) return fail(where(), "a list with a negative count");
      if (static_cast<std::uint64_t>(n) > (left(c) - cs) / is)
        return fail(where(), "the file ends inside the face data");
      c.pos += cs;
      if (static_cast<int>(j) != list) {
        c.pos += static_cast<std::size_t>(n) * is;
        continue;
      }
      const char* q = data_ + c.pos;
      for (std::int64_t m = 0; m < n; ++m) {
        std::int64_t v = loadInt(p.type, q + m * static_cast<std::int64_t>(is), sw);
        if (v < 0 || v >= nVerts) return fail(where(), outOfRange(v, nVerts));
      }
      corners.resize(static_cast<std::size_t>(n));
      for (std::int64_t m = 0; m < n; ++m)
        corners[static_cast<std::size_t>(m)] =
            static_cast<std::int32_t>(loadInt(p.type, q + m * static_cast<std::int64_t>(is), sw));
      sink.polygon(corners.data(), corners.size());
      c.pos += static_cast<std::size_t>(n) * is;
    }
  }
  return true;
}

// Bounding box of n > 0 points; false when a coordinate is not a finite number (the box is then
// to be computed again without those points). Blocks of four points keep twelve independent
// running minima and maxima, which the compiler turns into vector instructions.
bool finiteBox(const float* v, std::size_t n, float lo[3], float hi[3]) {
  float l[12], h[12];
  int bad = 0;
  for (int j = 0; j < 12; ++j) l[j] = h[j] = v[j % 3];
  const std::size_t blocks = n / 4;
  for (std::size_t b = 0; b < blocks; ++b) {
    const float* q = v + 12 * b;
    for (int j = 0; j < 12; ++j) {
      float x = q[j];
      l[j] = x < l[j] ? x : l[j];
      h[j] = x > h[j] ? x : h[j];
      bad += !(std::fabs(x) <= FLT_MAX);
    }
  }
  for (std::size_t i = 12 * blocks; i < 3 * n; ++i) {
    float x = v[i];
    int j = static_cast<int>(i % 3);
    l[j] = x < l[j] ? x : l[j];
    h[j] = x > h[j] ? x : h[j];
    bad += !(std::fabs(x) <= FLT_MAX);
  }
  for (int k = 0; k < 3; ++k) {
    lo[k] = l[k];
    hi[k] = h[k];
    for (int j = k + 3; j < 12; j += 3) {
      lo[k] = l[j] < lo[k] ? l[j] : lo[k];
      hi[k] = h[j] > hi[k] ? h[j] : hi[k];
    }
  }
  return bad == 0;
}

}  // namespace

PlyReader::PlyReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh)
    : name_(path) {
  MappedFile file(path);
  if (!file.isOpen()) {
    std::printf("Unable to open file %s: %s\n", path.c_str(), file.error().c_str());
    failed_ = true;
    return;
  }
  open_ = true;
  parse(file.text().data(), file.size(), cropLow, cropHigh);
}

PlyReader::PlyReader(const std::string& name, std::string_view bytes, const Vec3& cropLow,
                     const Vec3& cropHigh)
    : name_(name), open_(true) {
  parse(bytes.data(), bytes.size(), cropLow, cropHigh);
}

bool PlyReader::fail(const std::string& where, const std::string& what) {
  std::printf("Error reading %s, %s: %s\n", name_.c_str(), where.c_str(), what.c_str());
  failed_ = true;
  nVerts_ = nTris_ = 0;
  for (int k = 0; k < 3; ++k) {
    boxLow_[k] = boxHigh_[k] = 0.0f;
    cropLo_[k] = cropHi_[k] = 0.0;
  }
  std::vector<float>().swap(verts_);
  std::vector<std::int32_t>().swap(tris_);
  return false;
}

void PlyReader::parse(const char* data, std::size_t size, const Vec3& cropLow,
                      const Vec3& cropHigh) {
  std::printf("Scanning file for bounding box...\n");
  if (const char* encoding = unreadableTextEncoding({data, size})) {
    fail("line 1", unreadableTextMessage(encoding));
    return;
  }
  // Lines ended by carriage returns alone: the header, and the data of an ASCII file, are read
  // as LF text; binary data keeps its bytes.
  std::string crText;
  const char* const original = data;
  if (hasCrLineEnds({data, size})) {
    crText.assign(data, size);
    crToLf(crText);
    data = crText.data();
  }
  PlyParser p(data, size);
  if (!p.readHeader()) {
    fail(p.errWhere, p.errWhat);
    return;
  }
  if (data != original && !p.ascii())
    std::memcpy(&crText[p.header.dataStart], original + p.header.dataStart,
                size - p.header.dataStart);
  const std::vector<Element>& elements = p.header.elements;
  int vertexElem = -1, faceElem = -1;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].name == "vertex") vertexElem = static_cast<int>(i);
    if (elements[i].name == "face") faceElem = static_cast<int>(i);
  }
  const int V =
      vertexElem >= 0 ? static_cast<int>(elements[static_cast<std::size_t>(vertexElem)].count) : 0;
  const int F =
      faceElem >= 0 ? static_cast<int>(elements[static_cast<std::size_t>(faceElem)].count) : 0;
  int extra = 0;
  if (vertexElem >= 0) {
    const Element& ve = elements[static_cast<std::size_t>(vertexElem)];
    int xyz[3];
    if (findXyz(ve, xyz))
      for (std::size_t j = 0; j < ve.props.size(); ++j)
        if (!ve.props[j].list && static_cast<int>(j) != xyz[0] && static_cast<int>(j) != xyz[1] &&
            static_cast<int>(j) != xyz[2])
          extra += static_cast<int>(typeSize(ve.props[j].type));
  }
  std::printf("Header info: %d vertices, %d faces, %d extra bytes per vertex. At %d\n", V, F, extra,
              static_cast<int>(p.header.dataStart));
  if (vertexElem < 0) {
    fail("header", "the file has no vertex element");
    return;
  }
  if (!p.checkLayout(vertexElem, faceElem)) {
    fail(p.errWhere, p.errWhat);
    return;
  }
  // Elements after the last one needed are never read.
  const auto last = static_cast<std::size_t>(faceElem > vertexElem ? faceElem : vertexElem);
  if (!p.checkSize(last, faceElem)) {
    fail(p.errWhere, p.errWhat);
    return;
  }

  // Walk the elements in file order; faces that come before the vertices are read afterwards.
  Cursor c;
  c.pos = p.header.dataStart;
  c.line = p.header.lines + 1;
  Cursor faceStart;
  bool facesPending = false;
  for (std::size_t i = 0; i <= last; ++i) {
    const bool isFace = static_cast<int>(i) == faceElem;
    if (isFace) {
      faceStart = c;
      facesPending = true;
      if (faceElem > vertexElem) break;  // the last element needed: read below
    }
    bool ok = static_cast<int>(i) == vertexElem ? p.readVertices(elements[i], c, verts_)
                                                : p.skipElement(elements[i], c);
    if (!ok) {
      fail(p.errWhere, p.errWhat);
      return;
    }
  }
  nVerts_ = V;
  // Bounding box over the vertices with finite coordinates; the first of them sets both corners.
  // Some scanners write NaN for points they did not capture: such vertices stay in the array
  // but count as outside the crop box, so no triangle uses them.
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  int nFinite = V;
  if (V > 0 && !finiteBox(verts_.data(), static_cast<std::size_t>(V), lo, hi)) {
    nFinite = 0;
    for (int i = 0; i < V; ++i) {
      const float* q = &verts_[3 * static_cast<std::size_t>(i)];
      if (!(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]))) continue;
      for (int k = 0; k < 3; ++k) {
        lo[k] = nFinite == 0 || q[k] < lo[k] ? q[k] : lo[k];
        hi[k] = nFinite == 0 || q[k] > hi[k] ? q[k] : hi[k];
      }
      ++nFinite;
    }
  }
  for (int k = 0; k < 3; ++k) {
    boxLow_[k] = lo[k];
    boxHigh_[k] = hi[k];
  }
  float extent = boxHigh_[0] - boxLow_[0];
  if (boxHigh_[1] - boxLow_[1] > extent) extent = boxHigh_[1] - boxLow_[1];
  if (boxHigh_[2] - boxLow_[2] > extent) extent = boxHigh_[2] - boxLow_[2];
  std::printf("Low corner: %f %f %f   High corner %f %f %f \n", boxLow_[0], boxLow_[1], boxLow_[2],
              boxHigh_[0], boxHigh_[1], boxHigh_[2]);
  std::printf("Maxdif: %f \n", extent);
  if (nFinite < V)
    std::printf(
        "Vertices with coordinates that are not finite numbers: %d (their faces are "
        "skipped)\n",
        V - nFinite);

  // Crop box in double precision: fractions 0 and 1 then give exactly the bounding box, where
  // single-precision arithmetic could land just inside it and drop the faces of extreme vertices.
  bool boxInside = nFinite == V;
  float cropLoF[3], cropHiF[3];
  for (int k = 0; k < 3; ++k) {
    double span = static_cast<double>(boxHigh_[k]) - static_cast<double>(boxLow_[k]);
    cropLo_[k] = boxLow_[k] + span * cropLow[k];
    cropHi_[k] = boxLow_[k] + span * cropHigh[k];
    boxInside = boxInside && cropLo_[k] <= boxLow_[k] && cropHi_[k] >= boxHigh_[k];
    // The float bounds that compare exactly as the double ones: the smallest float >= the low
    // bound and the largest float <= the high bound.
    cropLoF[k] = toFloat(cropLo_[k]);
    if (cropLoF[k] < cropLo_[k]) cropLoF[k] = std::nextafter(cropLoF[k], HUGE_VALF);
    cropHiF[k] = toFloat(cropHi_[k]);
    if (cropHiF[k] > cropHi_[k]) cropHiF[k] = std::nextafter(cropHiF[k], -HUGE_VALF);
  }
  // With the usual fractions the box holds every vertex and no flags are needed.
  std::vector<std::uint8_t> inside;
  if (!boxInside) {
    inside.resize(static_cast<std::size_t>(V));
    for (int i = 0; i < V; ++i) {
      const float* q = &verts_[3 * static_cast<std::size_t>(i)];
      inside[static_cast<std::size_t>(i)] = (q[0] >= cropLoF[0]) & (q[0] <= cropHiF[0]) &
                                            (q[1] >= cropLoF[1]) & (q[1] <= cropHiF[1]) &
                                            (q[2] >= cropLoF[2]) & (q[2] <= cropHiF[2]);
    }
  }

  std::printf("Start reading triangles.\n");
  FannedPolygons fanned;
  if (facesPending) {
    TriangleSink sink(tris_, 3 * static_cast<std::size_t>(F), verts_.data(), inside.data(),
                      boxInside);
    bool ok = p.readFaces(elements[static_cast<std::size_t>(faceElem)], faceStart, V, sink);
    if (ok && !sink.finish()) ok = p.fail("face data", "more triangles than can be counted");
    if (!ok) {
      fail(p.errWhere, p.errWhat);
      return;
    }
    fanned = sink.fanned();
  }
  nTris_ = static_cast<int>(tris_.size() / 3);
  std::printf("Triangles in the box: %d\n", nTris_);
  fanned.warn(name_);
}

void PlyReader::getGeometry(std::vector<float>& verts, std::vector<VertexCell>& cubes,
                            std::vector<std::uint8_t>& cubeprops, std::vector<std::int32_t>& tris,
                            std::vector<std::uint8_t>& triprops, std::vector<std::int32_t>& quads,
                            std::vector<std::uint8_t>& quadprops) {
  verts = std::move(verts_);
  tris = std::move(tris_);
  cubes.clear();
  cubeprops.clear();
  triprops.clear();
  quads.clear();
  quadprops.clear();
}

float PlyReader::getBoundingCube(float corner[3]) {
  double c[3];
  const double edge = boundingCube(c);
  for (int k = 0; k < 3; ++k) corner[k] = toFloat(c[k]);
  return toFloat(edge);
}

double PlyReader::boundingCube(double corner[3]) {
  double edge = cropHi_[0] - cropLo_[0];
  if (cropHi_[1] - cropLo_[1] > edge) edge = cropHi_[1] - cropLo_[1];
  if (cropHi_[2] - cropLo_[2] > edge) edge = cropHi_[2] - cropLo_[2];
  for (int k = 0; k < 3; ++k) corner[k] = (cropLo_[k] + cropHi_[k]) / 2 - edge / 2;
  // The float cube where it exists, so that ordinary meshes are placed exactly as before.
  if (std::isfinite(toFloat(edge))) {
    for (int k = 0; k < 3; ++k) corner[k] = toFloat(corner[k]);
    edge = toFloat(edge);
  }
  return edge;
}

}  // namespace planecut
