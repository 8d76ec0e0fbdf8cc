// Fast variants of the rib-velocity sums. Every function here gives exactly
// the bits of the plain operations in MathUtils (RibVelocity summed rib by rib
// with VectorAdd from the zero vector, PointDistance for the proximity scan);
// they only avoid recomputing values that are equal bit for bit:
//
// - within a closed frame, rib k's end b_k is rib k+1's start a_{k+1}, so the
//   vector from b_k to the point (r2 of rib k) is the vector from a_{k+1} to
//   the point (r1 of rib k+1), and its length is shared;
// - the proximity distance from the point to a corner is the square root of
//   the squared length of that same vector (the components are negated, their
//   squares are equal), so the rib's own length serves the proximity scan;
// - a frame's rib vectors r0 = b - a and their squared lengths depend on the
//   frame alone and are prepared once.
//
// The velocity field's sums over runs of closed frames go to an x87 kernel in
// assembly (QuadFrameRun.S, see RunKernelInUse) on x86-64; it hands back the
// rare frame it cannot finish bit for bit, which the code here sums.
//
// The order of every sum and product is that of RibVelocity; do not reorder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numerics/MathUtils.h"

namespace quarnel {

/// An Extended value held as two doubles whose exact sum it is. Loading a
/// double and adding another costs a fraction of loading an 80-bit value on
/// this FPU, and the kernels reload their data rather than spill intermediates
/// (a spilled 80-bit value cannot be forwarded from the store to the load and
/// stalls the pipeline). Only values that split exactly are held so.
struct THiLo {
  double hi = 0, lo = 0;
};

/// Splits x into hi + lo; false (the pair unusable) unless hi + lo gives x
/// back bit for bit.
bool SplitExtended(Extended x, THiLo& s);

/// A point split coordinate by coordinate.
struct TSplitPoint {
  THiLo x, y, z;
};
bool SplitPoint(const T3dPoint& p, TSplitPoint& s);

/// One corner of a prepared frame and the rib that starts there: the corner
/// a, the rib's vector r0 = b - a and its squared length s0.
struct TQuadCorner {
  THiLo ax, ay, az;
  THiLo r0x, r0y, r0z;
  THiLo s0;
};

/// A closed frame of four ribs prepared for the sums: rib k runs from corner
/// k to corner k + 1, the last one back to corner 0; gamma is the frame's
/// intensity, for RunVelocity. The layout is the one the assembly
/// kernel reads (QuadFrameRun.S): 512 bytes a frame.
struct alignas(64) TQuadFrame {
  TQuadCorner corner[4];
  THiLo gamma;
};

/// A point prepared for the run kernel with the proximity distance h.
struct TKernelPoint {
  TSplitPoint p;
  THiLo h;
};

/// Prepares kp; false unless p's coordinates and h split exactly and each
/// coordinate is zero or between 2^-900 and 2^1000 in magnitude.
bool PrepareKernelPoint(const T3dPoint& p, Extended h, TKernelPoint& kp);

/// True when a and b have the same 80 significant bits (sign, exponent and
/// mantissa; the padding bytes of the in-memory format are ignored). Equal
/// bits in give equal bits out of any computation, NaNs included.
inline bool SameBits(const Extended& a, const Extended& b) {
  std::uint64_t ma, mb;
  std::uint16_t ea, eb;
  std::memcpy(&ma, &a, 8);
  std::memcpy(&mb, &b, 8);
  std::memcpy(&ea, reinterpret_cast<const unsigned char*>(&a) + 8, 2);
  std::memcpy(&eb, reinterpret_cast<const unsigned char*>(&b) + 8, 2);
  return ma == mb && ea == eb;
}
inline bool SameBits(const T3dPoint& a, const T3dPoint& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}
/// SameBits for n consecutive values, without loading them into the FPU.
inline bool SameBits(const Extended* a, const Extended* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!SameBits(a[i], b[i])) return false;
  return true;
}
/// Copies n values byte for byte (an FPU load and store per value would cost
/// several times more).
inline void CopyExtended(Extended* dst, const Extended* src, std::size_t n) {
  if (n) std::memcpy(dst, src, n * sizeof(Extended));
}

/// Prepares q from a frame of exactly four ribs whose every end point is, bit
/// for bit, the start point of the next rib (the last rib's of the first),
/// and whose corners, rib vectors and squared lengths all split exactly.
/// Returns false, leaving q unspecified, for any other frame.
bool PrepareQuadFrame(const TVortexFrame& frame, TQuadFrame& q);

/// Readies a prepared q for RunVelocity with the intensity gamma;
/// false, q then unusable there, unless gamma splits exactly and each corner
/// coordinate is zero or between 2^-900 and 2^1000 in magnitude.
bool PrepareQuadRun(TQuadFrame& q, Extended gamma);

/// V(F, p) with unit intensity: the four rib velocities summed in rib order.
T3dVector PreparedFrameVelocity(const TQuadFrame& q, const TSplitPoint& p);

/// The proximity scan and V(F, p) together: false when a corner lies closer
/// than h to p (PointDistance(p, corner) < h), the frame then being left out;
/// otherwise V(F, p) with unit intensity in v and true. (The ribs may be
/// computed before the scan decides: nothing they compute is kept.)
bool PreparedFrameVelocityOutside(const TQuadFrame& q, const TSplitPoint& p, Extended h, T3dVector& v);

/// Whether RunVelocity hands its runs to the assembly kernel
/// (QuadFrameRun.S): built in (CMake option QUARNEL_ASM_KERNEL, x86-64 Linux
/// only) and not switched off by the environment variable
/// QUARNEL_NO_ASM_KERNEL set to anything but "" or "0", read once, at the
/// first call. Off, every frame takes the C++ path, with the same bits.
bool RunKernelInUse();

/// The velocity field's sum over count consecutive frames readied by
/// PrepareQuadRun, at a point from PrepareKernelPoint, added to v in frame
/// order: for each frame not left out by the proximity rule (a corner closer
/// than p.h), v := v + V(F, p) * gamma, each component as VectorAdd(v,
/// VectorScale(V(F, p), gamma)) gives it. v must hold no -0 (no such sum that
/// starts at zero reaches one).
void RunVelocity(const TQuadFrame* q, std::size_t count, const TKernelPoint& p, Extended v[3]);

/// RunVelocity on the C++ prepared-frame path alone, whether or not the
/// assembly kernel is in use: the same bits. For tests and benchmarks.
void RunVelocityCpp(const TQuadFrame* q, std::size_t count, const TKernelPoint& p, Extended v[3]);

/// How many of the frames RunVelocity's assembly kernel adds before it
/// stops at one it leaves to the plain code (v as after them); 0 when the
/// kernel is not in use. For tests of its stops.
std::size_t RunVelocityAsmPrefix(const TQuadFrame* q, std::size_t count, const TKernelPoint& p, Extended v[3]);

/// RibVelocity(a, b, p), bit for bit, without passing the points by value.
T3dVector RibVelocityByRef(const T3dPoint& a, const T3dPoint& b, const T3dPoint& p);

}  // namespace quarnel
