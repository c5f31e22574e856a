#include "io/stl_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/mapped_file.h"
#include "io/text_scanner.h"

namespace planecut {

namespace {

constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr std::uint32_t kExponent = 0x7f800000u;
constexpr std::size_t kHeaderBytes = 84;  // 80 bytes of header, then the triangle count
constexpr std::size_t kRecordBytes = 50;  // normal, three corners, attribute word

// The bits of a coordinate as the weld compares them: -0 becomes +0.
inline std::uint32_t weldBits(std::uint32_t b) { return b == kSignBit ? 0u : b; }
inline bool finiteBits(std::uint32_t b) { return (b & kExponent) != kExponent; }

inline std::uint32_t loadLe32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

inline std::uint64_t hashKey(const std::uint32_t k[3]) {
  std::uint64_t h = k[0] * 0x9E3779B97F4A7C15ull ^ k[1] * 0xC2B2AE3D27D4EB4Full ^
                    k[2] * 0x165667B19E3779F9ull;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

// Joins equal corner positions into vertices numbered in order of first appearance. An open
// addressing table of 8-byte slots: the high half holds the upper half of the hash, so a probe
// almost never reads a vertex that is not the one looked for; the low half holds index + 1
// (0 marks an empty slot). The table is kept at most half full.
class Welder {
 public:
  Welder(std::vector<float>& verts, std::size_t corners) : verts_(verts) {
    std::size_t cap = 1024;
    // A closed mesh has about one vertex per six corners: start at a third of the corners.
    while (cap < corners / 3) cap <<= 1;
    resizeHuge(slots_, cap);
    mask_ = cap - 1;
    verts_.clear();
    verts_.reserve(3 * corners);
    adviseHugePages(verts_.data(), verts_.capacity() * sizeof(float));
  }

  void prefetch(std::uint64_t h) const { __builtin_prefetch(&slots_[h & mask_]); }

  std::int32_t add(const std::uint32_t k[3], std::uint64_t h) {
    const std::uint64_t tag = h & ~0xFFFFFFFFull;
    std::size_t i = h & mask_;
    for (;;) {
      const std::uint64_t s = slots_[i];
      if (s == 0) break;
      if ((s & ~0xFFFFFFFFull) == tag) {
        const std::uint32_t idx = static_cast<std::uint32_t>(s) - 1;
        if (std::memcmp(&verts_[3 * static_cast<std::size_t>(idx)], k, 12) == 0)
          return static_cast<std::int32_t>(idx);
      }
      i = (i + 1) & mask_;
    }
    const auto idx = static_cast<std::uint32_t>(count_++);
    slots_[i] = tag | (static_cast<std::uint64_t>(idx) + 1);
    float f[3];
    std::memcpy(f, k, 12);
    verts_.push_back(f[0]);
    verts_.push_back(f[1]);
    verts_.push_back(f[2]);
    if (2 * count_ > mask_) grow();
    return static_cast<std::int32_t>(idx);
  }

 private:
  void grow() {
    const std::size_t cap = 2 * (mask_ + 1);
    std::vector<std::uint64_t> bigger;
    resizeHuge(bigger, cap);
    const std::size_t mask = cap - 1;
    for (std::size_t v = 0; v < count_; ++v) {
      std::uint32_t k[3];
      std::memcpy(k, &verts_[3 * v], 12);
      const std::uint64_t h = hashKey(k);
      std::size_t i = h & mask;
      while (bigger[i] != 0) i = (i + 1) & mask;
      bigger[i] = (h & ~0xFFFFFFFFull) | (static_cast<std::uint64_t>(v) + 1);
    }
    slots_.swap(bigger);
    mask_ = mask;
  }

  std::vector<float>& verts_;
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

// ---------------------------------------------------------------------------------------------
// ASCII: white-space separated tokens, with the line each one starts on.

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr std::uint64_t kSpaces = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') | (1ull << '\v') |
                                  (1ull << '\f') | (1ull << '\r');
inline bool isSpace(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((kSpaces >> u) & 1);
}

struct Lexer {
  const char* p;
  const char* e;
  int line = 1;
  const char* tb = nullptr;  // the current token
  const char* te = nullptr;
  int tline = 1;

  bool next() {
    while (p < e && isSpace(*p)) line += *p++ == '\n';
    tline = line;
    tb = p;
    while (p < e && !isSpace(*p)) ++p;
    te = p;
    return tb < te;
  }
  void skipLine() {
    while (p < e && *p != '\n') ++p;
  }
  // Keywords are matched without regard to case: some exporters write them in capitals.
  template <std::size_t N>
  bool is(const char (&kw)[N]) const {
    constexpr std::size_t n = N - 1;
    if (static_cast<std::size_t>(te - tb) != n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if ((tb[i] | 0x20) != kw[i]) return false;
    return true;
  }
};

// Binary files carry NUL and other control bytes in their header or count; text does not.
bool looksLikeText(std::string_view bytes) {
  const std::size_t n = bytes.size() < 512 ? bytes.size() : 512;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if ((c < 0x20 && !isSpace(static_cast<char>(c))) || c == 0x7f) return false;
  }
  return true;
}

bool beginsWithSolid(std::string_view bytes) {
  std::size_t i = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte order mark
  while (i < bytes.size() && isSpace(bytes[i])) ++i;
  Lexer lx{bytes.data() + i, bytes.data() + bytes.size()};
  return lx.next() && lx.is("solid");
}

}  // namespace

StlReader::StlReader(const std::string& path, const Vec3& cropLow, const Vec3& cropHigh)
    : SurfaceReader(path) {
  MappedFile file(path);
  if (!file.isOpen()) {
    failOpen(file.error());
    return;
  }
  parse(file.text(), cropLow, cropHigh);
}

StlReader::StlReader(const std::string& name, std::string_view bytes, const Vec3& cropLow,
                     const Vec3& cropHigh)
    : SurfaceReader(name) {
  parse(bytes, cropLow, cropHigh);
}

void StlReader::parse(std::string_view bytes, const Vec3& cropLow, const Vec3& cropHigh) {
  const std::size_t size = bytes.size();
  std::uint32_t count = 0;
  bool sizeMatches = false;
  if (size >= kHeaderBytes) {
    count = loadLe32(bytes.data() + 80);
    sizeMatches = (size - kHeaderBytes) / kRecordBytes == count &&
                  (size - kHeaderBytes) % kRecordBytes == 0;
  }
  if (sizeMatches) {
    binary_ = true;
    if (!readBinary(bytes, count)) return;
  } else if (const char* encoding = unreadableTextEncoding(bytes)) {
    fail("line 1", unreadableTextMessage(encoding));
    return;
  } else if (beginsWithSolid(bytes) && looksLikeText(bytes)) {
    if (!readAscii(bytes)) return;
  } else if (size < kHeaderBytes) {
    fail("header", "too short for binary STL (" + std::to_string(size) +
                       " bytes, the header alone takes 84) and not ASCII STL (no 'solid' first)");
    return;
  } else {
    fail("header", "binary STL of " + std::to_string(count) + " triangles takes " +
                       std::to_string(kHeaderBytes + kRecordBytes * std::uint64_t{count}) +
                       " bytes, but the file has " + std::to_string(size));
    return;
  }
  std::printf("%s STL: %d triangles, %d vertices after welding\n", binary_ ? "Binary" : "ASCII",
              static_cast<int>(tris_.size() / 3), static_cast<int>(verts_.size() / 3));
  finish(cropLow, cropHigh);
}

bool StlReader::readBinary(std::string_view bytes, std::uint32_t count) {
  // Every corner could be a vertex of its own: indices must stay below 2^31.
  if (std::uint64_t{count} * 3 > 0x7FFFFFFFull)
    return fail("header", std::to_string(count) + " triangles are more than can be indexed");
  const std::size_t nTris = count;
  tris_.clear();
  tris_.reserve(3 * nTris);
  adviseHugePages(tris_.data(), 3 * nTris * sizeof(std::int32_t));
  Welder welder(verts_, 3 * nTris);
  const char* base = bytes.data() + kHeaderBytes;
  // Neighbouring triangles of a file share most corners: a small table of the corners seen last
  // answers most look-ups from the cache (four in five on the benchmark surface), so mostly new
  // vertices reach the big table. Its empty entries hold NaN bits, which never match a
  // corner that is welded (those are refused).
  struct Recent {
    std::uint32_t k[3];
    std::int32_t index;
  };
  constexpr std::size_t kRecent = 4096;
  std::vector<Recent> recent(kRecent, Recent{{~0u, ~0u, ~0u}, -1});
  auto recentSlot = [](std::uint64_t h) { return (h >> 40) & (kRecent - 1); };
  // Corners go through the big table a block at a time: the slots of a whole block are fetched
  // ahead, so the cache misses of one block overlap instead of following each other.
  constexpr std::size_t kBlock = 32;
  std::uint32_t keys[3 * kBlock][3];
  std::uint64_t hashes[3 * kBlock];
  std::int32_t out[3 * kBlock];
  for (std::size_t t0 = 0; t0 < nTris; t0 += kBlock) {
    const std::size_t n = nTris - t0 < kBlock ? nTris - t0 : kBlock;
    std::uint32_t bad = 0;
    for (std::size_t t = 0; t < n; ++t) {
      const char* rec = base + kRecordBytes * (t0 + t) + 12;  // past the normal
      for (std::size_t c = 0; c < 3; ++c) {
        std::uint32_t* k = keys[3 * t + c];
        for (std::size_t j = 0; j < 3; ++j) {
          const std::uint32_t b = loadLe32(rec + 12 * c + 4 * j);
          bad |= static_cast<std::uint32_t>(!finiteBits(b));
          k[j] = weldBits(b);
        }
        const std::uint64_t h = hashKey(k);
        hashes[3 * t + c] = h;
        const Recent& r = recent[recentSlot(h)];
        if (r.k[0] == k[0] && r.k[1] == k[1] && r.k[2] == k[2]) {
          out[3 * t + c] = r.index;
        } else {
          out[3 * t + c] = -1;
          welder.prefetch(h);
        }
      }
    }
    if (bad) {
      for (std::size_t t = 0; t < n; ++t)
        for (std::size_t j = 0; j < 9; ++j)
          if (!finiteBits(keys[3 * t + j / 3][j % 3]))
            return fail("triangle " + std::to_string(t0 + t + 1),
                        "a coordinate that is not a finite number");
    }
    for (std::size_t j = 0; j < 3 * n; ++j) {
      if (out[j] >= 0) continue;
      // A corner met earlier in this same block is in the small table by now.
      Recent& r = recent[recentSlot(hashes[j])];
      if (r.k[0] == keys[j][0] && r.k[1] == keys[j][1] && r.k[2] == keys[j][2]) {
        out[j] = r.index;
        continue;
      }
      out[j] = welder.add(keys[j], hashes[j]);
      std::memcpy(r.k, keys[j], 12);
      r.index = out[j];
    }
    tris_.insert(tris_.end(), out, out + 3 * n);
  }
  return true;
}

bool StlReader::readAscii(std::string_view text) {
  if (hasCrLineEnds(text)) {
    std::string lf(text);
    crToLf(lf);
    return readAscii(lf);
  }
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") begin += 3;
  Lexer lx{begin, end};
  auto where = [&] { return "line " + std::to_string(lx.tline); };
  auto found = [&] {
    return lx.tb < lx.te ? quoteToken(lx.tb, lx.te) : std::string("the end of the file");
  };
  auto expect = [&](const auto& kw) {
    if (lx.next() && lx.is(kw)) return true;
    return fail(where(), std::string("expected '") + kw + "', found " + found());
  };
  // A facet takes 7 lines of some 30 bytes at the least; a vertex is shared by about six.
  const std::size_t corners = text.size() / 70 + 16;
  tris_.clear();
  tris_.reserve(corners);
  Welder welder(verts_, corners);

  lx.next();  // "solid", checked by the caller
  lx.skipLine();  // the solid's name
  for (;;) {
    if (!lx.next()) return true;  // some exporters leave out "endsolid"
    if (lx.is("endsolid")) {
      lx.skipLine();
      // Several solids may follow each other in one file.
      if (!lx.next()) return true;
      if (!lx.is("solid")) return fail(where(), "expected 'solid' or the end after 'endsolid', found " + found());
      lx.skipLine();
      continue;
    }
    if (!lx.is("facet")) return fail(where(), "expected 'facet' or 'endsolid', found " + found());
    if (!expect("normal")) return false;
    for (int j = 0; j < 3; ++j) {
      float ignored;
      if (!lx.next() || !parseFloatToken(lx.tb, lx.te, ignored))
        return fail(where(), "the facet normal needs three numbers, found " + found());
    }
    if (!expect("outer") || !expect("loop")) return false;
    for (int c = 0; c < 3; ++c) {
      if (!expect("vertex")) return false;
      std::uint32_t k[3];
      for (int j = 0; j < 3; ++j) {
        float v;
        if (!lx.next() || !parseFloatToken(lx.tb, lx.te, v))
          return fail(where(), "a vertex needs three numbers, found " + found());
        std::uint32_t b;
        std::memcpy(&b, &v, 4);
        if (!finiteBits(b)) return fail(where(), "a coordinate that is not a finite number");
        k[j] = weldBits(b);
      }
      if (tris_.size() >= 0x7FFFFFFFu) return fail(where(), "more corners than can be indexed");
      tris_.push_back(welder.add(k, hashKey(k)));
    }
    if (!expect("endloop") || !expect("endfacet")) return false;
  }
}

}  // namespace planecut
