#include "numerics/FrameKernel.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

// The run kernel in x87 assembly (QuadFrameRun.S): adds the frames in order
// until one it cannot finish on its fast path, and returns how many it did.
#if defined(QUARNEL_X87_RUN_KERNEL)

namespace quarnel {

extern "C" std::size_t RunVelocityAsm(const TQuadFrame* frames, std::size_t count, const TKernelPoint* point,
                                      Extended* v);
#endif

// The assembly reads these offsets.
static_assert(sizeof(THiLo) == 16 && sizeof(TQuadCorner) == 112);
static_assert(offsetof(TQuadCorner, ax) == 0 && offsetof(TQuadCorner, ay) == 16 && offsetof(TQuadCorner, az) == 32 &&
              offsetof(TQuadCorner, r0x) == 48 && offsetof(TQuadCorner, r0y) == 64 &&
              offsetof(TQuadCorner, r0z) == 80 && offsetof(TQuadCorner, s0) == 96);
static_assert(offsetof(TQuadFrame, gamma) == 448 && sizeof(TQuadFrame) == 512);
static_assert(offsetof(TKernelPoint, p) == 0 && offsetof(TSplitPoint, z) == 32 && offsetof(TKernelPoint, h) == 48);
static_assert(sizeof(Extended) == 16);

namespace {

// hi + lo as one FPU value. An asm statement, so the compiler reloads the
// pair wherever the value is needed again instead of keeping it and spilling
// it as an 80-bit value (see THiLo).
inline Extended Load(const THiLo& v) {
  Extended x;
  asm volatile("fldl %1\n\tfaddl %2" : "=t"(x) : "m"(v.hi), "m"(v.lo));
  return x;
}

// Constants split at compile time, so they are ready before any static
// initialisation elsewhere could use the kernel.
constexpr THiLo Constant(Extended x) {
  const double hi = static_cast<double>(x);
  return THiLo{hi, static_cast<double>(x - static_cast<Extended>(hi))};
}

constexpr THiLo kTiny = Constant(kTinyThreshold);
constexpr THiLo kPi4 = Constant(kFourPi);
static_assert(static_cast<Extended>(kTiny.hi) + static_cast<Extended>(kTiny.lo) == kTinyThreshold);
static_assert(static_cast<Extended>(kPi4.hi) + static_cast<Extended>(kPi4.lo) == kFourPi);

// One rib of a prepared frame at p, added to v as RibVelocity's result would
// be. Rib k starts at corner k and ends at corner e = k + 1 (mod 4), so its
// r1 is p minus corner k and its r2 is p minus corner e. Returns the length
// of r1, which is also PointDistance(p, corner k).
inline Extended AddRib(const TQuadFrame& q, int k, const TSplitPoint& p, Extended& vx, Extended& vy, Extended& vz) {
  const TQuadCorner& c = q.corner[k];
  const TQuadCorner& e = q.corner[(k + 1) & 3];
  const Extended r1x = Load(p.x) - Load(c.ax);
  const Extended r1y = Load(p.y) - Load(c.ay);
  const Extended r1z = Load(p.z) - Load(c.az);
  const Extended s1 = (r1x * r1x + r1y * r1y) + r1z * r1z;
  const Extended len1 = std::sqrt(s1);
  // c = r0 x r1.
  const Extended cx = Load(c.r0y) * r1z - Load(c.r0z) * r1y;
  const Extended cy = Load(c.r0z) * r1x - Load(c.r0x) * r1z;
  const Extended cz = Load(c.r0x) * r1y - Load(c.r0y) * r1x;
  Extended wx = 0, wy = 0, wz = 0;
  if (!(std::fabs(cx) < Load(kTiny) && std::fabs(cy) < Load(kTiny) && std::fabs(cz) < Load(kTiny))) {
    const Extended d1 = (Load(c.r0x) * r1x + Load(c.r0y) * r1y) + Load(c.r0z) * r1z;
    const Extended den = Load(c.s0) * s1 - d1 * d1;
    const Extended u1 = d1 / len1;
    // r2, its dot product with r0 and its squared length, a coordinate at a time.
    Extended d2, s2;
    {
      const Extended r2x = Load(p.x) - Load(e.ax);
      d2 = Load(c.r0x) * r2x;
      s2 = r2x * r2x;
    }
    {
      const Extended r2y = Load(p.y) - Load(e.ay);
      d2 = d2 + Load(c.r0y) * r2y;
      s2 = s2 + r2y * r2y;
    }
    {
      const Extended r2z = Load(p.z) - Load(e.az);
      d2 = d2 + Load(c.r0z) * r2z;
      s2 = s2 + r2z * r2z;
    }
    const Extended t = -d2 / std::sqrt(s2);
    const Extended u = u1 + t;
    const Extended f = (u / Load(kPi4)) / den;
    wx = cx * f;
    wy = cy * f;
    wz = cz * f;
  }
  vx = vx + wx;
  vy = vy + wy;
  vz = vz + wz;
  return len1;
}

}  // namespace

bool SplitExtended(Extended x, THiLo& s) {
  s.hi = static_cast<double>(x);
  s.lo = static_cast<double>(x - static_cast<Extended>(s.hi));
  return SameBits(static_cast<Extended>(s.hi) + static_cast<Extended>(s.lo), x);
}

bool SplitPoint(const T3dPoint& p, TSplitPoint& s) {
  return SplitExtended(p.x, s.x) && SplitExtended(p.y, s.y) && SplitExtended(p.z, s.z);
}

bool PrepareQuadFrame(const TVortexFrame& frame, TQuadFrame& q) {
  if (frame.Ribs.size() != 4) return false;
  for (int k = 0; k < 4; ++k)
    if (!SameBits(frame.Ribs[static_cast<std::size_t>(k)].b, frame.Ribs[static_cast<std::size_t>((k + 1) & 3)].a))
      return false;
  for (int k = 0; k < 4; ++k) {
    const TRib& rib = frame.Ribs[static_cast<std::size_t>(k)];
    const T3dVector r0 = PointsToVector(rib.a, rib.b);
    TQuadCorner& c = q.corner[k];
    if (!SplitExtended(rib.a.x, c.ax) || !SplitExtended(rib.a.y, c.ay) || !SplitExtended(rib.a.z, c.az) ||
        !SplitExtended(r0.x, c.r0x) || !SplitExtended(r0.y, c.r0y) || !SplitExtended(r0.z, c.r0z) ||
        !SplitExtended(SqrLength(r0), c.s0))
      return false;
  }
  q.gamma = THiLo{};
  return true;
}

namespace {

// The coordinates the run kernel takes: the difference of two of them is
// zero or a double pair (see QuadFrameRun.S).
bool InRunRange(Extended x) {
  const Extended a = std::fabs(x);
  return a == 0 || (a >= 0x1p-900L && a <= 0x1p1000L);
}

}  // namespace

bool PrepareQuadRun(TQuadFrame& q, Extended gamma) {
  for (const TQuadCorner& c : q.corner)
    if (!InRunRange(Load(c.ax)) || !InRunRange(Load(c.ay)) || !InRunRange(Load(c.az))) return false;
  return SplitExtended(gamma, q.gamma);
}

bool PrepareKernelPoint(const T3dPoint& p, Extended h, TKernelPoint& kp) {
  return SplitPoint(p, kp.p) && SplitExtended(h, kp.h) && InRunRange(p.x) && InRunRange(p.y) && InRunRange(p.z);
}

T3dVector PreparedFrameVelocity(const TQuadFrame& q, const TSplitPoint& p) {
  Extended vx = 0, vy = 0, vz = 0;
  for (int k = 0; k < 4; ++k) AddRib(q, k, p, vx, vy, vz);
  return {vx, vy, vz};
}

bool PreparedFrameVelocityOutside(const TQuadFrame& q, const TSplitPoint& p, Extended h, T3dVector& v) {
  Extended vx = 0, vy = 0, vz = 0;
  bool near = false;
  for (int k = 0; k < 4; ++k) near |= AddRib(q, k, p, vx, vy, vz) < h;
  if (near) return false;
  v = {vx, vy, vz};
  return true;
}

bool RunKernelInUse() {
#if defined(QUARNEL_X87_RUN_KERNEL)
  // Read once: every sum of the process takes the same path.
  static const bool inUse = [] {
    const char* off = std::getenv("QUARNEL_NO_ASM_KERNEL");
    return off == nullptr || off[0] == '\0' || std::strcmp(off, "0") == 0;
  }();
  return inUse;
#else
  return false;
#endif
}

namespace {

// One frame on the C++ prepared-frame path, as the kernel adds it: the
// proximity scan, the frame's unit velocity, v + V * gamma.
void AddQuadFrame(const TQuadFrame& q, const TKernelPoint& p, Extended v[3]) {
  T3dVector f;
  if (PreparedFrameVelocityOutside(q, p.p, Load(p.h), f)) {
    const Extended gamma = Load(q.gamma);
    v[0] = v[0] + f.x * gamma;
    v[1] = v[1] + f.y * gamma;
    v[2] = v[2] + f.z * gamma;
  }
}

}  // namespace

// The kernel stops before a frame it cannot finish bit for bit (a point very
// near a rib's line, a corner distance within a few doubles of h, a value
// beyond the range of doubles); that frame is summed here, and the kernel
// goes on from the next one.
void RunVelocity(const TQuadFrame* q, std::size_t count, const TKernelPoint& p, Extended v[3]) {
  if (!RunKernelInUse()) {
    RunVelocityCpp(q, count, p, v);
    return;
  }
  std::size_t i = 0;
  while (i < count) {
#if defined(QUARNEL_X87_RUN_KERNEL)
    i += RunVelocityAsm(q + i, count - i, &p, v);
    if (i == count) break;
#endif
    AddQuadFrame(q[i], p, v);
    ++i;
  }
}

void RunVelocityCpp(const TQuadFrame* q, std::size_t count, const TKernelPoint& p, Extended v[3]) {
  for (std::size_t i = 0; i < count; ++i) AddQuadFrame(q[i], p, v);
}

std::size_t RunVelocityAsmPrefix(const TQuadFrame* q, std::size_t count, const TKernelPoint& p, Extended v[3]) {
#if defined(QUARNEL_X87_RUN_KERNEL)
  if (RunKernelInUse()) return RunVelocityAsm(q, count, &p, v);
#endif
  (void)q, (void)count, (void)p, (void)v;
  return 0;
}

T3dVector RibVelocityByRef(const T3dPoint& a, const T3dPoint& b, const T3dPoint& p) {
  const Extended r0x = b.x - a.x, r0y = b.y - a.y, r0z = b.z - a.z;
  const Extended r1x = p.x - a.x, r1y = p.y - a.y, r1z = p.z - a.z;
  const Extended cx = r0y * r1z - r0z * r1y;
  const Extended cy = r0z * r1x - r0x * r1z;
  const Extended cz = r0x * r1y - r0y * r1x;
  if (std::fabs(cx) < kTinyThreshold && std::fabs(cy) < kTinyThreshold && std::fabs(cz) < kTinyThreshold)
    return {0, 0, 0};
  const Extended r2x = p.x - b.x, r2y = p.y - b.y, r2z = p.z - b.z;
  const Extended d1 = (r0x * r1x + r0y * r1y) + r0z * r1z;
  const Extended s0 = (r0x * r0x + r0y * r0y) + r0z * r0z;
  const Extended s1 = (r1x * r1x + r1y * r1y) + r1z * r1z;
  const Extended d2 = (r0x * r2x + r0y * r2y) + r0z * r2z;
  const Extended t = -d2 / std::sqrt((r2x * r2x + r2y * r2y) + r2z * r2z);
  const Extended u = d1 / std::sqrt(s1) + t;
  const Extended k = (u / kFourPi) / (s0 * s1 - d1 * d1);
  return {cx * k, cy * k, cz * k};
}

}  // namespace quarnel
