// The fast mode's vector kernel: one translation unit compiled once per
// instruction set by Highway (foreach_target re-includes this file), the best
// one chosen at the first call. Only this file may contract products into
// fused multiply-adds (explicitly, through MulAdd); it never enters an exact
// sum.
#include "SimdKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "SimdKernel.cpp"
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
// A rib from a to b at p, with r1 = p - a and r2 = p - b, gives
//   c (L1 + L2) / (4 pi L1 L2 (L1 L2 + r1 . r2)),   c = r0 x r1 = r1 x r2,
// the exact sums' formula c (r0 . r1 / L1 - r0 . r2 / L2) / (4 pi |c|^2)
// rewritten so that nothing cancels: beyond the rib's ends (r1 . r2 >= 0) the
// denominator is a sum of non-negative terms, and within its span (r1 . r2 <
// 0) it is taken as |c|^2 / (L1 L2 - r1 . r2), again a sum of positive terms
// (L1^2 L2^2 - (r1 . r2)^2 = |c|^2). What is left is the rounding of c itself,
// a relative error of a few units of double times L1 L2 / |c| (see
// SimdKernel.h for the bound and the band).
// With `doubtful` given, a frame whose sum double cannot decide like the
// exact one (see SimdFramesVelocityDecided) is left out and its index appended.
template <bool kDecided>
std::size_t SumFramesOf(const double* const* cols, std::size_t begin, std::size_t end, const double* p, double h,
                        double* out, std::size_t* doubtful) {
  std::size_t doubtfulCount = 0;
  const hn::ScalableTag<double> d;
  const std::size_t N = hn::Lanes(d);
  const auto px = hn::Set(d, p[0]), py = hn::Set(d, p[1]), pz = hn::Set(d, p[2]);
  const auto tiny = hn::Set(d, 1e-10);
  const auto one = hn::Set(d, 1.0);
  const auto inv4pi = hn::Set(d, 1.0 / (4.0 * 3.14159265358979323846));
  const auto hv = hn::Set(d, h);
  const bool proximity = h > 0;
  const double reach = std::max(std::fabs(p[0]), std::max(std::fabs(p[1]), std::fabs(p[2])));
  // A corner within h of p has coordinates below reach + h; its distance is
  // off by the rounding of both to double and a few roundings more.
  const auto band = hn::Set(d, kProximityUnits * kDoubleUnit * (reach + 2 * std::max(h, 0.0)));
  const auto reachV = hn::Set(d, reach);
  const auto roundingScale = hn::Set(d, kRoundingScale);
  const auto exactScale = hn::Set(d, kExactScale);
  const auto nearThreshold = hn::Set(d, kThresholdBand * kThresholdBand);
  const auto c21 = hn::Set(d, 21.0), c6 = hn::Set(d, 6.0), c24 = hn::Set(d, 24.0), c324 = hn::Set(d, 324.0);
  // The cheap test's coefficients (see below), divided by K.
  const auto cheapS = hn::Set(d, 26 / kExactScale + 2 * 27 * 27 / kRoundingScale);
  const auto cheapR = hn::Set(d, 2 * 6 * 6 * reach * reach / kRoundingScale);
  const auto cheapFloor = hn::Set(d, kThresholdBand * kThresholdBand);
  auto ax = hn::Zero(d), ay = hn::Zero(d), az = hn::Zero(d);
  for (std::size_t i = begin; i < end; i += N) {
    std::remove_const_t<decltype(px)> rx[4], ry[4], rz[4], len[4];
    for (int k = 0; k < 4; ++k) {
      rx[k] = hn::Sub(px, hn::LoadU(d, cols[3 * k] + i));
      ry[k] = hn::Sub(py, hn::LoadU(d, cols[3 * k + 1] + i));
      rz[k] = hn::Sub(pz, hn::LoadU(d, cols[3 * k + 2] + i));
      const auto s = hn::MulAdd(rz[k], rz[k], hn::MulAdd(ry[k], ry[k], hn::Mul(rx[k], rx[k])));
      len[k] = hn::Sqrt(s);
    }
    // Rib k from corner k to corner e = k + 1: r0 = r1 - r2 = b - a, c = r0 x r1
    // (= r1 x r2) and |c|^2. Taken again, not kept, where the frames a cheap
    // test flags are checked by the bound itself.
    const auto ribCross = [&](int k) {
      const int e = (k + 1) & 3;
      const auto r0x = hn::Sub(rx[k], rx[e]), r0y = hn::Sub(ry[k], ry[e]), r0z = hn::Sub(rz[k], rz[e]);
      const auto cx = hn::NegMulAdd(r0z, ry[k], hn::Mul(r0y, rz[k]));
      const auto cy = hn::NegMulAdd(r0x, rz[k], hn::Mul(r0z, rx[k]));
      const auto cz = hn::NegMulAdd(r0y, rx[k], hn::Mul(r0x, ry[k]));
      const auto cc = hn::MulAdd(cz, cz, hn::MulAdd(cy, cy, hn::Mul(cx, cx)));
      return std::array{r0x, r0y, r0z, cx, cy, cz, cc};
    };
    auto keep = hn::FirstN(d, end - i);
    // The proximity rule by the nearest corner: the frame counts when it is
    // not closer than h; the rule could go either way when it is within the
    // band of h (a corner farther off cannot matter then, and a nearer one
    // leaves the frame out surely).
    auto prox = hn::Lt(hv, hn::Zero(d));  // all false
    if (proximity) {
      const auto nearest = hn::Min(hn::Min(len[0], len[1]), hn::Min(len[2], len[3]));
      if (kDecided) prox = hn::And(keep, hn::Lt(hn::Abs(hn::Sub(nearest, hv)), band));
      keep = hn::And(keep, hn::Not(hn::Lt(nearest, hv)));
    }
    auto fx = hn::Zero(d), fy = hn::Zero(d), fz = hn::Zero(d);
    // Frames with a rib a cheap test says may be in the band (see below).
    auto maybe = prox;
    for (int k = 0; k < 4; ++k) {
      const int e = (k + 1) & 3;
      const auto [r0x, r0y, r0z, cx, cy, cz, cc] = ribCross(k);
      const auto dot = hn::MulAdd(rz[k], rz[e], hn::MulAdd(ry[k], ry[e], hn::Mul(rx[k], rx[e])));
      const auto prod = hn::Mul(len[k], len[e]);
      const auto sum = hn::Add(len[k], len[e]);
      const auto within = hn::Lt(dot, hn::Zero(d));
      const auto num = hn::IfThenElse(within, hn::Sub(prod, dot), one);
      const auto den = hn::Mul(prod, hn::IfThenElse(within, cc, hn::Add(prod, dot)));
      // (the 1 / 4 pi is applied to the whole sum at the end)
      auto f = hn::Div(hn::Mul(sum, num), den);
      if (kDecided) {
        // A rib the exact sums give no velocity (every component of c below
        // 1e-10) is in the threshold band below, and its frame handed back:
        // no test of its own here, the frame's sum is dropped.
        // The bound of SimdKernel.h, first by a cheap test that holds for
        // every rib in its band (s0 <= S^2, L1 <= S, P <= S^2 / 4: the
        // exact sums' parts below 26 S^4 / kExactScale, the kernel's below
        // (S (27 S + 6 R))^2 / kRoundingScale) ...
        // cc K < S^2 (26 kRoundingScale S^2 + kExactScale (27 S + 6 R)^2)
        // + 1e-18 K, K = kExactScale kRoundingScale (the last term for the
        // threshold band).
        // With (27 S + 6 R)^2 <= 2 (27 S)^2 + 2 (6 R)^2, and divided by K:
        // cc < S^2 (a S^2 + b) + 1e-18 with a and b fixed for the point.
        const auto s2 = hn::Mul(sum, sum);
        const auto cheap = hn::MulAdd(s2, hn::MulAdd(cheapS, s2, cheapR), cheapFloor);
        maybe = hn::Or(maybe, hn::Lt(cc, cheap));
      } else {
        const auto onLine =
            hn::And(hn::And(hn::Lt(hn::Abs(cx), tiny), hn::Lt(hn::Abs(cy), tiny)), hn::Lt(hn::Abs(cz), tiny));
        f = hn::IfThenZeroElse(onLine, f);
      }
      fx = hn::MulAdd(cx, f, fx);
      fy = hn::MulAdd(cy, f, fy);
      fz = hn::MulAdd(cz, f, fz);
    }
    if (kDecided && !hn::AllFalse(d, hn::Or(prox, hn::And(maybe, keep)))) {
      // ... then by the bound itself, for the frames the cheap test kept.
      auto doubt = hn::Lt(hv, hn::Zero(d));  // all false
      for (int k = 0; k < 4; ++k) {
        const int e = (k + 1) & 3;
        const auto [r0x, r0y, r0z, cx, cy, cz, cc] = ribCross(k);
        const auto prod = hn::Mul(len[k], len[e]);
        const auto sum = hn::Add(len[k], len[e]);
        // This kernel's rounding of c (and of the coordinates, within reach +
        // L1 + L2 of the origin) ...
        const auto a = hn::Mul(sum, hn::MulAdd(c21, len[k], hn::Mul(c6, hn::Add(reachV, sum))));
        auto rib = hn::Lt(hn::Mul(cc, roundingScale), hn::Mul(a, a));
        // ... and the exact sums' own cancellations near the line: the
        // denominator's, and the numerator's beyond the rib's ends.
        const auto s0 = hn::MulAdd(r0z, r0z, hn::MulAdd(r0y, r0y, hn::Mul(r0x, r0x)));
        const auto ce = hn::Mul(cc, exactScale);
        rib = hn::Or(rib, hn::Lt(ce, hn::Mul(c24, hn::Mul(s0, hn::Mul(len[k], len[k])))));
        const auto t = hn::Mul(ce, sum), p2 = hn::Mul(prod, prod);
        rib = hn::Or(rib, hn::Lt(hn::Mul(t, t), hn::Mul(hn::Mul(c324, s0), hn::Mul(p2, p2))));
        rib = hn::Or(rib, hn::Lt(cc, nearThreshold));
        doubt = hn::Or(doubt, rib);
      }
      // A corner beyond the range of double (a state gone to infinity) gives
      // no number either way: nothing to hand back.
      doubt = hn::Or(prox, hn::And(doubt, keep));
      for (int k = 0; k < 4; ++k) doubt = hn::And(doubt, hn::IsFinite(len[k]));
      if (!hn::AllFalse(d, doubt)) {
        keep = hn::AndNot(doubt, keep);
        HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)];
        hn::Store(hn::VecFromMask(d, doubt), d, lanes);
        for (std::size_t l = 0; l < N; ++l)
          if (lanes[l] != 0) doubtful[doubtfulCount++] = i + l;
      }
    }
    const auto g = hn::LoadU(d, cols[12] + i);
    // The frames left out drop here (their sums may be no number at all).
    ax = hn::MulAdd(hn::IfThenElseZero(keep, fx), g, ax);
    ay = hn::MulAdd(hn::IfThenElseZero(keep, fy), g, ay);
    az = hn::MulAdd(hn::IfThenElseZero(keep, fz), g, az);
  }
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
  for (int k = 0; k < 4; ++k)
    for (int a = 0; a < 3; ++a) data_[static_cast<std::size_t>(3 * k + a) * capacity_ + size_] = corners[k][a];
  data_[kGammaColumn * capacity_ + size_] = gamma;
  ++size_;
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
