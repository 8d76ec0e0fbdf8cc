#include "FrameKernel.h"

namespace {

// The vectors from the four corners to p, their squared lengths and lengths.
struct TCornerTerms {
  Extended rx[4], ry[4], rz[4];
  Extended s[4], len[4];
};

inline void CornerTerms(const TQuadFrame& q, const T3dPoint& p, TCornerTerms& t) {
  for (int k = 0; k < 4; ++k) {
    // r1 = PointsToVector(a, p) = p - a.
    t.rx[k] = p.x - q.ax[k];
    t.ry[k] = p.y - q.ay[k];
    t.rz[k] = p.z - q.az[k];
    t.s[k] = (t.rx[k] * t.rx[k] + t.ry[k] * t.ry[k]) + t.rz[k] * t.rz[k];
    t.len[k] = std::sqrt(t.s[k]);
  }
}

// The four rib velocities of RibVelocity, in rib order, summed from zero.
inline T3dVector SumRibs(const TQuadFrame& q, const TCornerTerms& t) {
  Extended vx = 0, vy = 0, vz = 0;
  for (int k = 0; k < 4; ++k) {
    const int e = (k + 1) & 3;  // rib k ends at corner e: its r2 is corner e's r1
    const Extended r0x = q.r0x[k], r0y = q.r0y[k], r0z = q.r0z[k];
    const Extended r1x = t.rx[k], r1y = t.ry[k], r1z = t.rz[k];
    const Extended cx = r0y * r1z - r0z * r1y;
    const Extended cy = r0z * r1x - r0x * r1z;
    const Extended cz = r0x * r1y - r0y * r1x;
    Extended wx = 0, wy = 0, wz = 0;
    if (!(std::fabs(cx) < kTinyThreshold && std::fabs(cy) < kTinyThreshold && std::fabs(cz) < kTinyThreshold)) {
      const Extended d1 = (r0x * r1x + r0y * r1y) + r0z * r1z;
      const Extended s1 = t.s[k];
      const Extended d2 = (r0x * t.rx[e] + r0y * t.ry[e]) + r0z * t.rz[e];
      const Extended tt = -d2 / t.len[e];
      const Extended u = d1 / t.len[k] + tt;
      const Extended f = (u / kFourPi) / (q.s0[k] * s1 - d1 * d1);
      wx = cx * f;
      wy = cy * f;
      wz = cz * f;
    }
    vx = vx + wx;
    vy = vy + wy;
    vz = vz + wz;
  }
  return {vx, vy, vz};
}

}  // namespace

bool PrepareQuadFrame(const TVortexFrame& frame, TQuadFrame& q) {
  if (frame.Ribs.size() != 4) return false;
  for (int k = 0; k < 4; ++k)
    if (!SameBits(frame.Ribs[static_cast<std::size_t>(k)].b, frame.Ribs[static_cast<std::size_t>((k + 1) & 3)].a))
      return false;
  for (int k = 0; k < 4; ++k) {
    const TRib& rib = frame.Ribs[static_cast<std::size_t>(k)];
    const T3dVector r0 = PointsToVector(rib.a, rib.b);
    q.ax[k] = rib.a.x;
    q.ay[k] = rib.a.y;
    q.az[k] = rib.a.z;
    q.r0x[k] = r0.x;
    q.r0y[k] = r0.y;
    q.r0z[k] = r0.z;
    q.s0[k] = SqrLength(r0);
  }
  return true;
}

T3dVector QuadFrameVelocity(const TQuadFrame& q, const T3dPoint& p) {
  TCornerTerms t;
  CornerTerms(q, p, t);
  return SumRibs(q, t);
}

bool QuadFrameVelocityOutside(const TQuadFrame& q, const T3dPoint& p, Extended h, T3dVector& v) {
  TCornerTerms t;
  CornerTerms(q, p, t);
  // PointDistance(p, a) is the root of the squared length of a - p, whose
  // components are those of p - a negated: the same squares, the same root.
  if (t.len[0] < h || t.len[1] < h || t.len[2] < h || t.len[3] < h) return false;
  v = SumRibs(q, t);
  return true;
}

T3dVector RibVelocityFast(const T3dPoint& a, const T3dPoint& b, const T3dPoint& p) {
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
