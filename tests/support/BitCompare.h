// Bit-for-bit comparison of Extended values and the records built of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "numerics/MathUtils.h"

namespace quarnel {

/// The 80 significant bits of x (sign, exponent and mantissa; NaN payloads
/// included), free of the padding bytes of the in-memory format.
struct TBits {
  std::uint64_t mantissa = 0;
  std::uint16_t signExponent = 0;
  bool operator==(const TBits&) const = default;
};

// Relies on the x87 little-endian layout: the mantissa in bytes 0 to 7, sign and exponent in bytes
// 8 and 9. 1.0 gives 0x8000000000000000 and 0x3FFF.
inline TBits BitsOf(Extended x) {
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &x, sizeof x);
  TBits b;
  std::memcpy(&b.mantissa, bytes, 8);
  std::memcpy(&b.signExponent, bytes + 8, 2);
  return b;
}

// Stricter than == for zeros, since +0 and -0 differ in the sign bit, yet a NaN equals itself when
// its payload matches.
inline bool Same(Extended a, Extended b) { return BitsOf(a) == BitsOf(b); }
inline bool Same(const T3dVector& a, const T3dVector& b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }
inline bool Same(const T3dPoint& a, const T3dPoint& b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }

inline bool Same(const TFloatArray& a, const TFloatArray& b) {
  // Checked first so that b[i] stays in range below; two empty arrays are the same.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

inline bool Same(const TFloatMatr& a, const TFloatMatr& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

inline bool Same(const TVortexFrameArray& a, const TVortexFrameArray& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // RibsCount is a field of its own beside Ribs, so both are compared; equal Ribs sizes also
    // keep the inner loop in range.
    if (!Same(a[i].Gamma, b[i].Gamma) || a[i].RibsCount != b[i].RibsCount || a[i].Ribs.size() != b[i].Ribs.size())
      return false;
    for (std::size_t k = 0; k < a[i].Ribs.size(); ++k)
      if (!Same(a[i].Ribs[k].a, b[i].Ribs[k].a) || !Same(a[i].Ribs[k].b, b[i].Ribs[k].b)) return false;
  }
  return true;
}

inline std::string Show(const T3dVector& v) {
  char text[160];
  // 21 significant digits tell apart any two finite values with a 64-bit mantissa.
  std::snprintf(text, sizeof text, "(%.21Lg, %.21Lg, %.21Lg)", v.x, v.y, v.z);
  return text;
}

}  // namespace quarnel
