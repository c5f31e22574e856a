#pragma once

#include <cmath>

namespace planecut {

// Three single-precision coordinates; all geometry of the system is kept in floats.
struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  Vec3() = default;
  Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  float& operator[](int k) { return k == 0 ? x : (k == 1 ? y : z); }
  float operator[](int k) const { return k == 0 ? x : (k == 1 ? y : z); }
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(float s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Right-handed cross product.
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Scales v to unit length in place; a vector of non-positive squared length stays as it is,
// so degenerate faces keep a zero normal instead of turning into NaNs.
inline void normalize(Vec3& v) {
  float len2 = dot(v, v);
  if (len2 > 0.0f) {
    float inv = 1.0f / std::sqrt(len2);
    v.x *= inv;
    v.y *= inv;
    v.z *= inv;
  }
}

}  // namespace planecut
