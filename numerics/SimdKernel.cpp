// The fast mode's vector kernel: one translation unit compiled once per
// instruction set by Highway (foreach_target re-includes this file), the best
// one chosen at the first call. Only this file may contract products into
// fused multiply-adds (explicitly, through MulAdd); it never enters an exact
// sum.
#include "numerics/SimdKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "numerics/SimdKernel.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace quarnel::simd {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A lane a frame: the four ribs, their proximity test, the intensity. The
// lanes of the last vector past `end` are computed on whatever the padding
// holds and then dropped (a select, so a NaN there cannot leak).
//
// A rib from a to b at p, with r1 = p - a, r2 = p - b and r0 = b - a (taken
// as r1 - r2), gives
//   c (L1 + L2) / (4 pi L1 L2 (L1 L2 + r1 . r2)),   c = r0 x r1 = r1 x r2,
// the exact sums' formula c (r0 . r1 / L1 - r0 . r2 / L2) / (4 pi |c|^2)
// rewritten so that beyond the rib's ends (r1 . r2 >= 0) nothing cancels:
// the denominator is a sum of non-negative terms. Within its span (r1 . r2 <
// 0) the plain sums take it as |c|^2 / (L1 L2 - r1 . r2), again a sum of
// positive terms (L1^2 L2^2 - (r1 . r2)^2 = |c|^2); what is left is the
// rounding of c itself, a relative error of a few units of double times L1
// L2 / |c|. The decided sums keep the first form within the span as well,
// four operations fewer a rib: its cancellation there is one more part of
// the bound (see SimdKernel.h), and the few frames that close to a rib's
// line are handed back with the others the bound finds.
// With `doubtful` given, a frame whose sum double cannot decide like the
// exact one (see SimdFramesVelocityDecided) is left out and its index
// appended.
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

// The point less each corner of the frames from i on, and its length.
struct TCorners {
  V rx[4], ry[4], rz[4], len[4];
};

HWY_INLINE TCorners CornersFrom(D d, const double* const* cols, std::size_t i, V px, V py, V pz) {
  TCorners r;
  for (int k = 0; k < 4; ++k) {
    r.rx[k] = hn::Sub(px, hn::LoadU(d, cols[3 * k] + i));
    r.ry[k] = hn::Sub(py, hn::LoadU(d, cols[3 * k + 1] + i));
    r.rz[k] = hn::Sub(pz, hn::LoadU(d, cols[3 * k + 2] + i));
    const auto s = hn::MulAdd(r.rz[k], r.rz[k], hn::MulAdd(r.ry[k], r.ry[k], hn::Mul(r.rx[k], r.rx[k])));
    r.len[k] = hn::Sqrt(s);
  }
  return r;
}

// Rib k from corner k to corner k + 1: r0 = b - a (r1 - r2), c = r0 x r1 (=
// r1 x r2), |c|^2 and r1 . r2.
struct TRibCross {
  V r0x, r0y, r0z, cx, cy, cz, cc, dot;
};

HWY_INLINE TRibCross RibCross(const TCorners& r, int k) {
  const int e = (k + 1) & 3;
  TRibCross c;
  c.r0x = hn::Sub(r.rx[k], r.rx[e]);
  c.r0y = hn::Sub(r.ry[k], r.ry[e]);
  c.r0z = hn::Sub(r.rz[k], r.rz[e]);
  c.cx = hn::NegMulAdd(c.r0z, r.ry[k], hn::Mul(c.r0y, r.rz[k]));
  c.cy = hn::NegMulAdd(c.r0x, r.rz[k], hn::Mul(c.r0z, r.rx[k]));
  c.cz = hn::NegMulAdd(c.r0y, r.rx[k], hn::Mul(c.r0x, r.ry[k]));
  c.cc = hn::MulAdd(c.cz, c.cz, hn::MulAdd(c.cy, c.cy, hn::Mul(c.cx, c.cx)));
  c.dot = hn::MulAdd(r.rz[k], r.rz[e], hn::MulAdd(r.ry[k], r.ry[e], hn::Mul(r.rx[k], r.rx[e])));
  return c;
}

// The frames from i on that the bound of SimdKernel.h hands back among
// those kept, and those at h to within rounding (prox). Its own function,
// not inlined, taking the corners again: it runs for few vectors, and the
// main loop then need not keep them all in registers for it.
HWY_NOINLINE M DoubtfulFrames(const double* const* cols, std::size_t i, const double* p, M keep, M prox) {
  const D d;
  const double reach = std::max(std::fabs(p[0]), std::max(std::fabs(p[1]), std::fabs(p[2])));
  const TCorners r = CornersFrom(d, cols, i, hn::Set(d, p[0]), hn::Set(d, p[1]), hn::Set(d, p[2]));
  const auto reachV = hn::Set(d, reach);
  auto doubt = hn::FirstN(d, 0);
  for (int k = 0; k < 4; ++k) {
    const int e = (k + 1) & 3;
    const TRibCross c = RibCross(r, k);
    const auto prod = hn::Mul(r.len[k], r.len[e]);
    const auto sum = hn::Add(r.len[k], r.len[e]);
    // This kernel's rounding of c (and of the coordinates, within reach +
    // L1 + L2 of the origin) ...
    const auto a = hn::Mul(sum, hn::MulAdd(hn::Set(d, 21.0), r.len[k], hn::Mul(hn::Set(d, 6.0), hn::Add(reachV, sum))));
    auto rib = hn::Lt(hn::Mul(c.cc, hn::Set(d, kRoundingScale)), hn::Mul(a, a));
    // ... its denominator within the rib's span ...
    const auto p2 = hn::Mul(prod, prod);
    rib = hn::Or(rib, hn::And(hn::Lt(c.dot, hn::Zero(d)), hn::Lt(hn::Mul(c.cc, hn::Set(d, kSpanScale)), p2)));
    // ... and the exact sums' own cancellations near the line: the
    // denominator's, and the numerator's beyond the rib's ends.
    const auto s0 = hn::MulAdd(c.r0z, c.r0z, hn::MulAdd(c.r0y, c.r0y, hn::Mul(c.r0x, c.r0x)));
    const auto ce = hn::Mul(c.cc, hn::Set(d, kExactScale));
    rib = hn::Or(rib, hn::Lt(ce, hn::Mul(hn::Set(d, 24.0), hn::Mul(s0, hn::Mul(r.len[k], r.len[k])))));
    const auto t = hn::Mul(ce, sum);
    rib = hn::Or(rib, hn::Lt(hn::Mul(t, t), hn::Mul(hn::Mul(hn::Set(d, 324.0), s0), hn::Mul(p2, p2))));
    rib = hn::Or(rib, hn::Lt(c.cc, hn::Set(d, kThresholdBand * kThresholdBand)));
    doubt = hn::Or(doubt, rib);
  }
  // A corner beyond the range of double (a state gone to infinity) gives
  // no number either way: nothing to hand back.
  doubt = hn::Or(prox, hn::And(doubt, keep));
  for (int k = 0; k < 4; ++k) doubt = hn::And(doubt, hn::IsFinite(r.len[k]));
  return doubt;
}

// The plain sums' rib: c times this is the rib's velocity (times 4 pi),
// without cancellation (see above), and no velocity on the rib's line.
HWY_INLINE V PlainRib(D d, const TRibCross& c, V prod, V sum) {
  const auto within = hn::Lt(c.dot, hn::Zero(d));
  const auto num = hn::IfThenElse(within, hn::Sub(prod, c.dot), hn::Set(d, 1.0));
  const auto den = hn::Mul(prod, hn::IfThenElse(within, c.cc, hn::Add(prod, c.dot)));
  const auto tiny = hn::Set(d, 1e-10);
  const auto onLine =
      hn::And(hn::And(hn::Lt(hn::Abs(c.cx), tiny), hn::Lt(hn::Abs(c.cy), tiny)), hn::Lt(hn::Abs(c.cz), tiny));
  return hn::IfThenZeroElse(onLine, hn::Div(hn::Mul(sum, num), den));
}

template <bool kDecided>
std::size_t SumFramesOf(const double* const* cols, std::size_t begin, std::size_t end, const double* p, double h,
                        double* out, std::size_t* doubtful) {
  std::size_t doubtfulCount = 0;
  const D d;
  const std::size_t N = hn::Lanes(d);
  const auto px = hn::Set(d, p[0]), py = hn::Set(d, p[1]), pz = hn::Set(d, p[2]);
  const auto hv = hn::Set(d, h);
  const bool proximity = h > 0;
  const double reach = std::max(std::fabs(p[0]), std::max(std::fabs(p[1]), std::fabs(p[2])));
  // A corner within h of p has coordinates below reach + h; its distance is
  // off by the rounding of both to double and a few roundings more.
  const auto band = hn::Set(d, kProximityUnits * kDoubleUnit * (reach + 2 * std::max(h, 0.0)));
  // The cheap test's coefficients (see below), divided by K.
  const auto cheapS = hn::Set(d, 26 / kExactScale + 2 * 27 * 27 / kRoundingScale);
  const auto cheapSpan = hn::Set(d, 1 / (2 * kSpanScale));
  const auto cheapR = hn::Set(d, 2 * 6 * 6 * reach * reach / kRoundingScale);
  const auto cheapFloor = hn::Set(d, kThresholdBand * kThresholdBand);
  auto ax = hn::Zero(d), ay = hn::Zero(d), az = hn::Zero(d);
  for (std::size_t i = begin; i < end; i += N) {
    const TCorners r = CornersFrom(d, cols, i, px, py, pz);
    auto keep = hn::FirstN(d, end - i);
    // The proximity rule by the nearest corner: the frame counts when it is
    // not closer than h; the rule could go either way when it is within the
    // band of h (a corner farther off cannot matter then, and a nearer one
    // leaves the frame out surely).
    auto prox = hn::FirstN(d, 0);
    if (proximity) {
      const auto nearest = hn::Min(hn::Min(r.len[0], r.len[1]), hn::Min(r.len[2], r.len[3]));
      if (kDecided) prox = hn::And(keep, hn::Lt(hn::Abs(hn::Sub(nearest, hv)), band));
      keep = hn::And(keep, hn::Not(hn::Lt(nearest, hv)));
    }
    auto fx = hn::Zero(d), fy = hn::Zero(d), fz = hn::Zero(d);
    // For the cheap test (see below): the smallest |c|^2 and the largest L1 +
    // L2 of the frame's ribs.
    auto ccMin = hn::Zero(d), sumMax = hn::Zero(d);
    for (int k = 0; k < 4; ++k) {
      const int e = (k + 1) & 3;
      const TRibCross c = RibCross(r, k);
      const auto prod = hn::Mul(r.len[k], r.len[e]);
      const auto sum = hn::Add(r.len[k], r.len[e]);
      // (the 1 / 4 pi is applied to the whole sum at the end)
      V f;
      if (kDecided) {
        // A rib the exact sums give no velocity (every component of c below
        // 1e-10) is in the threshold band, and its frame handed back: no
        // test of its own here, the frame's sum is dropped.
        f = hn::Div(sum, hn::Mul(prod, hn::Add(prod, c.dot)));
        ccMin = k ? hn::Min(ccMin, c.cc) : c.cc;
        sumMax = k ? hn::Max(sumMax, sum) : sum;
      } else {
        f = PlainRib(d, c, prod, sum);
      }
      fx = hn::MulAdd(c.cx, f, fx);
      fy = hn::MulAdd(c.cy, f, fy);
      fz = hn::MulAdd(c.cz, f, fz);
    }
    if (kDecided) {
      // Frames with a rib a cheap test says may be in the band: the bound of
      // SimdKernel.h holds for every rib in its band (s0 <= S^2, L1 <= S, P
      // <= S^2 / 4: the exact sums' parts below 26 S^4 / kExactScale, the
      // kernel's c below (S (27 S + 6 R))^2 / kRoundingScale) ...
      // cc K < S^2 (26 kRoundingScale S^2 + kExactScale (27 S + 6 R)^2)
      // + 1e-18 K, K = kExactScale kRoundingScale (the last term for the
      // threshold band).
      // With (27 S + 6 R)^2 <= 2 (27 S)^2 + 2 (6 R)^2, and divided by K:
      // cc < S^2 (a S^2 + b) + 1e-18 with a and b fixed for the point; it
      // grows with S, so one test of the frame's smallest cc against its
      // largest S holds for each of its ribs. The kernel's denominator
      // counts only within a rib's span (r1 . r2 < 0: p within the sphere
      // on the rib as diameter, so P <= s0 / 2), below s0^2 / (4
      // kSpanScale): the frame's longest rib in place of s0, with a margin
      // of 2 for the roundings, is added to the right-hand side.
      const auto s2 = hn::Mul(sumMax, sumMax);
      const auto l2 = hn::LoadU(d, cols[TSimdFrames::kLongestRibColumn] + i);
      const auto cheap =
          hn::MulAdd(l2, hn::Mul(l2, cheapSpan), hn::MulAdd(s2, hn::MulAdd(cheapS, s2, cheapR), cheapFloor));
      const auto maybe = hn::Or(prox, hn::And(keep, hn::Lt(ccMin, cheap)));
      // ... then by the bound itself, for the frames the cheap test kept.
      if (!hn::AllFalse(d, maybe)) {
        const auto doubt = DoubtfulFrames(cols, i, p, keep, prox);
        if (!hn::AllFalse(d, doubt)) {
          keep = hn::AndNot(doubt, keep);
          HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)];
          hn::Store(hn::VecFromMask(d, doubt), d, lanes);
          for (std::size_t l = 0; l < N; ++l)
            if (lanes[l] != 0) doubtful[doubtfulCount++] = i + l;
        }
      }
    }
    const auto g = hn::LoadU(d, cols[12] + i);
    // The frames left out drop here (their sums may be no number at all).
    ax = hn::MulAdd(hn::IfThenElseZero(keep, fx), g, ax);
    ay = hn::MulAdd(hn::IfThenElseZero(keep, fy), g, ay);
    az = hn::MulAdd(hn::IfThenElseZero(keep, fz), g, az);
  }
  const auto inv4pi = hn::Set(d, 1.0 / (4.0 * 3.14159265358979323846));
  out[0] += hn::GetLane(hn::SumOfLanes(d, hn::Mul(ax, inv4pi)));
  out[1] += hn::GetLane(hn::SumOfLanes(d, hn::Mul(ay, inv4pi)));
  out[2] += hn::GetLane(hn::SumOfLanes(d, hn::Mul(az, inv4pi)));
  return doubtfulCount;
}

std::size_t SumFrames(const double* const* cols, std::size_t begin, std::size_t end, const double* p, double h,
                      double* out, std::size_t* doubtful) {
  return doubtful ? SumFramesOf<true>(cols, begin, end, p, h, out, doubtful)
                  : SumFramesOf<false>(cols, begin, end, p, h, out, nullptr);
}

}  // namespace HWY_NAMESPACE
}  // namespace quarnel::simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quarnel {
namespace simd {
HWY_EXPORT(SumFrames);
}  // namespace simd

namespace {
// Room past the last frame for the widest vector (eight doubles) and then some.
constexpr std::size_t kPadding = 16;
}  // namespace

void TSimdFrames::Clear() { size_ = 0; }

void TSimdFrames::Grow(std::size_t capacity) {
  std::vector<double> data(kColumns * (capacity + kPadding), 0.0);
  for (std::size_t c = 0; c < kColumns; ++c)
    if (size_) std::memcpy(data.data() + c * (capacity + kPadding), Column(c), size_ * sizeof(double));
  data_.swap(data);
  capacity_ = capacity + kPadding;
}

void TSimdFrames::Reserve(std::size_t frames) {
  if (frames + kPadding > capacity_) Grow(frames);
}

void TSimdFrames::Add(const double corners[4][3], double gamma) {
  if (size_ + kPadding >= capacity_) Grow(2 * size_ + 64);
  double longest = 0;
  for (int k = 0; k < 4; ++k) {
    double rib = 0;
    for (int a = 0; a < 3; ++a) {
      data_[static_cast<std::size_t>(3 * k + a) * capacity_ + size_] = corners[k][a];
      const double d = corners[(k + 1) & 3][a] - corners[k][a];
      rib += d * d;
    }
    longest = std::max(longest, rib);
  }
  data_[kLongestRibColumn * capacity_ + size_] = longest;
  data_[kGammaColumn * capacity_ + size_] = gamma;
  ++size_;
}

bool BeyondSimdReach(const T3dPoint& p) {
  for (const Extended x : {p.x, p.y, p.z})
    if (std::isfinite(x) && std::fabs(x) > kSimdReach) return true;
  return false;
}

bool TSimdFrames::Add(const TVortexFrame& frame, Extended gamma) {
  if (frame.Ribs.size() != 4) return false;
  double c[4][3];
  for (std::size_t k = 0; k < 4; ++k) {
    const TRib& rib = frame.Ribs[k];
    const TRib& next = frame.Ribs[(k + 1) & 3];
    // A corner that is no number (a state gone to infinity) still closes the
    // frame: the frame's sum is then no number here as in the exact sums,
    // instead of every point summing it exactly.
    auto same = [](Extended a, Extended b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (!same(rib.b.x, next.a.x) || !same(rib.b.y, next.a.y) || !same(rib.b.z, next.a.z)) return false;
    c[k][0] = static_cast<double>(rib.a.x);
    c[k][1] = static_cast<double>(rib.a.y);
    c[k][2] = static_cast<double>(rib.a.z);
    if (BeyondSimdReach(rib.a)) return false;
  }
  Add(c, static_cast<double>(gamma));
  return true;
}

void TSimdFrames::Permute(const std::vector<std::size_t>& order) {
  std::vector<double> data(data_.size(), 0.0);
  for (std::size_t c = 0; c < kColumns; ++c) {
    const double* from = Column(c);
    double* to = data.data() + c * capacity_;
    for (std::size_t i = 0; i < size_; ++i) to[order[i]] = from[i];
  }
  data_.swap(data);
}

namespace {
void Columns(const TSimdFrames& frames, const double* cols[TSimdFrames::kColumns]) {
  for (std::size_t c = 0; c < TSimdFrames::kColumns; ++c) cols[c] = frames.Column(c);
}
}  // namespace

void SimdFramesVelocity(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3], double h,
                        double v[3]) {
  if (begin >= end) return;
  const double* cols[TSimdFrames::kColumns];
  Columns(frames, cols);
  HWY_DYNAMIC_DISPATCH(simd::SumFrames)(cols, begin, end, p, h, v, nullptr);
}

std::size_t SimdFramesVelocityDecided(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3],
                                      double h, double v[3], std::size_t* doubtful) {
  if (begin >= end) return 0;
  const double* cols[TSimdFrames::kColumns];
  Columns(frames, cols);
  return HWY_DYNAMIC_DISPATCH(simd::SumFrames)(cols, begin, end, p, h, v, doubtful);
}

void SimdFramesVelocityDecided(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3],
                               double h, double v[3], std::vector<std::size_t>& doubtful) {
  if (begin >= end) return;
  thread_local std::vector<std::size_t> room;
  if (room.size() < end - begin) room.resize(end - begin);
  const std::size_t found = SimdFramesVelocityDecided(frames, begin, end, p, h, v, room.data());
  doubtful.insert(doubtful.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(found));
}

void SimdFramesVelocityScalar(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3],
                              double h, double v[3]) {
  const double* cols[TSimdFrames::kColumns];
  Columns(frames, cols);
  for (std::size_t i = begin; i < end; ++i) {
    double r[4][3], len[4];
    bool near = false;
    for (int k = 0; k < 4; ++k) {
      for (int a = 0; a < 3; ++a) r[k][a] = p[a] - cols[3 * k + a][i];
      len[k] = std::sqrt(r[k][0] * r[k][0] + r[k][1] * r[k][1] + r[k][2] * r[k][2]);
      near |= h > 0 && len[k] < h;
    }
    if (near) continue;
    double f[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const double* r1 = r[k];
      const double* r2 = r[(k + 1) & 3];
      const double r0[3] = {r1[0] - r2[0], r1[1] - r2[1], r1[2] - r2[2]};
      const double c[3] = {r0[1] * r1[2] - r0[2] * r1[1], r0[2] * r1[0] - r0[0] * r1[2], r0[0] * r1[1] - r0[1] * r1[0]};
      if (std::fabs(c[0]) < 1e-10 && std::fabs(c[1]) < 1e-10 && std::fabs(c[2]) < 1e-10) continue;
      const double dot = r1[0] * r2[0] + r1[1] * r2[1] + r1[2] * r2[2];
      const double prod = len[k] * len[(k + 1) & 3];
      const double sum = len[k] + len[(k + 1) & 3];
      const double q = dot < 0 ? sum * (prod - dot) / (prod * (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]))
                               : sum / (prod * (prod + dot));
      for (int a = 0; a < 3; ++a) f[a] += c[a] * q / (4.0 * 3.14159265358979323846);
    }
    const double g = cols[TSimdFrames::kGammaColumn][i];
    for (int a = 0; a < 3; ++a) v[a] += f[a] * g;
  }
}

const char* SimdKernelTarget() {
  // The target HWY_DYNAMIC_DISPATCH picks: the best one compiled in that the
  // processor supports.
  const std::int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
  return hwy::TargetName(targets & -targets);
}
}  // namespace quarnel
#endif  // HWY_ONCE
