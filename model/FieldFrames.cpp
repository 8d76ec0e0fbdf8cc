#include "model/FieldFrames.h"

#include <algorithm>

#include "runtime/WorkerPool.h"

namespace quarnel {

T3dVector PlainFrameVelocity(const TVortexFrame& frame, const T3dPoint& p) {
  T3dVector v = Vector3d(0, 0, 0);
  for (const TRib& rib : frame.Ribs) v = VectorAdd(v, RibVelocityByRef(rib.a, rib.b, p));
  return v;
}

bool PlainFrameVelocityOutside(const TVortexFrame& frame, const T3dPoint& p, Extended h, T3dVector& v) {
  // Testing rib starts covers every corner only if the ribs form a closed loop; on false, v is
  // left unwritten.
  for (const TRib& rib : frame.Ribs)
    if (PointDistance(p, rib.a) < h) return false;
  v = PlainFrameVelocity(frame, p);
  return true;
}

T3dVector CoredFrameVelocity(const TVortexFrame& frame, const T3dPoint& p, const TRibCore& core) {
  if (!core.Cored()) return PlainFrameVelocity(frame, p);
  T3dVector v = Vector3d(0, 0, 0);
  for (const TRib& rib : frame.Ribs) v = VectorAdd(v, CoredRibVelocity(rib.a, rib.b, p, core));
  return v;
}

bool CoredFrameVelocityOutside(const TVortexFrame& frame, const T3dPoint& p, Extended h, const TRibCore& core,
                               T3dVector& v) {
  if (!core.Cored()) return PlainFrameVelocityOutside(frame, p, h, v);
  for (const TRib& rib : frame.Ribs)
    if (PointDistance(p, rib.a) < h) return false;
  v = CoredFrameVelocity(frame, p, core);
  return true;
}

void TFieldFrames::Reserve(std::size_t frames) {
  entries_.reserve(frames);
  quads_.reserve(frames);
}

void TFieldFrames::Add(const TVortexFrame& frame, Extended gamma, const TRibCore& core) {
  Append(frame, gamma, gamma, core);
}

void TFieldFrames::AddForNormalSum(const TVortexFrame& frame, Extended gamma, const TRibCore& core) {
  Append(frame, gamma, 1, core);
}

void TFieldFrames::Append(const TVortexFrame& frame, Extended gamma, Extended runGamma, const TRibCore& core) {
  TEntry e{&frame, gamma, -1, false, core};
  if (!core.Cored()) {
    quads_.emplace_back();
    if (PrepareQuadFrame(frame, quads_.back())) {
      e.quad = static_cast<std::ptrdiff_t>(quads_.size() - 1);
      e.kernel = PrepareQuadRun(quads_.back(), runGamma);
    } else {
      quads_.pop_back();
    }
  }
  const std::size_t i = entries_.size();
  entries_.push_back(e);
  if (!runs_.empty() && runs_.back().kernel == e.kernel && runs_.back().end == i)
    runs_.back().end = i + 1;
  else
    runs_.push_back({i, i + 1, e.kernel ? static_cast<std::size_t>(e.quad) : 0, e.kernel});
}

T3dVector TFieldFrames::UnitVelocity(std::size_t i, const T3dPoint& p, const TSplitPoint* sp) const {
  const TEntry& e = entries_[i];
  if (e.quad >= 0 && sp) return PreparedFrameVelocity(quads_[static_cast<std::size_t>(e.quad)], *sp);
  return CoredFrameVelocity(*e.frame, p, e.core);
}

// The runs of kernel frames are summed by the run kernel straight into V's
// components; every other frame adds its own term as written.
T3dVector TFieldFrames::VelocityAt(const T3dPoint& p, Extended h) const {
  TKernelPoint kp;
  const bool kernel = PrepareKernelPoint(p, h, kp);
  const bool split = kernel || SplitPoint(p, kp.p);
  Extended V[3] = {0, 0, 0};
  for (const TRun& run : runs_) {
    if (run.kernel && kernel) {
      RunVelocity(&quads_[run.quad], run.end - run.begin, kp, V);
      continue;
    }
    for (std::size_t i = run.begin; i < run.end; ++i) {
      const TEntry& e = entries_[i];
      T3dVector v;
      const bool counted = e.quad >= 0 && split
                               ? PreparedFrameVelocityOutside(quads_[static_cast<std::size_t>(e.quad)], kp.p, h, v)
                               : CoredFrameVelocityOutside(*e.frame, p, h, e.core, v);
      if (counted) {
        const T3dVector s = VectorScale(v, e.gamma);
        V[0] = V[0] + s.x;
        V[1] = V[1] + s.y;
        V[2] = V[2] + s.z;
      }
    }
  }
  return Vector3d(V[0], V[1], V[2]);
}

void TFieldFrames::VelocitiesAt(std::span<const T3dPoint> points, Extended h, std::span<T3dVector> out) const {
  // Up to four points a task, with at least four tasks a thread to even out
  // the load; each point is its own sum whatever the split.
  const std::size_t n = std::min(points.size(), out.size());
  const std::size_t threads = static_cast<std::size_t>(WorkerThreadCount());
  const std::size_t per = std::clamp<std::size_t>(n / (4 * threads), 1, 4);
  ParallelFor((n + per - 1) / per, [&](std::size_t t) {
    const std::size_t end = std::min(n, (t + 1) * per);
    for (std::size_t i = t * per; i < end; ++i) out[i] = VelocityAt(points[i], h);
  });
}

bool TFieldFrames::Term(std::size_t i, const T3dPoint& p, const TSplitPoint* sp, Extended h, T3dVector& t) const {
  const TEntry& e = entries_[i];
  T3dVector v;
  const bool counted = e.quad >= 0 && sp
                           ? PreparedFrameVelocityOutside(quads_[static_cast<std::size_t>(e.quad)], *sp, h, v)
                           : CoredFrameVelocityOutside(*e.frame, p, h, e.core, v);
  if (counted) t = VectorScale(v, e.gamma);
  return counted;
}

// Each frame's term is what VelocityAt adds for it; the terms are computed in
// blocks on several threads and added one by one in frame order, so the sum
// is the same. A kernel frame's term comes from the run kernel, one frame a
// call from a zero sum: its V(F, p) * gamma, or +0 where the proximity rule
// leaves it out (the sum, which starts at +0, is never -0, so adding +0 or a
// zero of either sign leaves it as it is).
T3dVector TFieldFrames::VelocityAtOverFrames(const T3dPoint& p, Extended h, int maxThreads, TTerms& room) const {
  constexpr std::size_t kBlock = 64;
  const std::size_t n = entries_.size();
  if (maxThreads < 2 || n < 2 * kBlock) return VelocityAt(p, h);
  TKernelPoint kp;
  const bool kernel = PrepareKernelPoint(p, h, kp);
  const bool split = kernel || SplitPoint(p, kp.p);
  room.terms.resize(n);
  room.counted.resize(n);
  ParallelFor((n + kBlock - 1) / kBlock,
              [&](std::size_t b) {
                const std::size_t end = std::min(n, (b + 1) * kBlock);
                for (std::size_t i = b * kBlock; i < end; ++i) {
                  const TEntry& e = entries_[i];
                  if (e.kernel && kernel) {
                    Extended v[3] = {0, 0, 0};
                    RunVelocity(&quads_[static_cast<std::size_t>(e.quad)], 1, kp, v);
                    room.terms[i] = Vector3d(v[0], v[1], v[2]);
                    room.counted[i] = 1;
                  } else {
                    room.counted[i] = Term(i, p, split ? &kp.p : nullptr, h, room.terms[i]);
                  }
                }
              },
              maxThreads);
  Extended V[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i)
    if (room.counted[i]) {
      const T3dVector& t = room.terms[i];
      V[0] = V[0] + t.x;
      V[1] = V[1] + t.y;
      V[2] = V[2] + t.z;
    }
  return Vector3d(V[0], V[1], V[2]);
}

// A prepared frame's unit velocity comes from the run kernel, one frame a
// call, its run's intensity being 1 and the proximity distance 0 (no frame
// left out): the kernel adds V(F, p) * 1 to a zero sum, which gives V(F, p)
// itself, bit for bit, since no component of V(F, p) is -0 (each is a sum
// that starts at +0).
Extended TFieldFrames::NormalSum(const T3dPoint& p, const T3dVector& n, Extended start) const {
  TKernelPoint kp;
  const bool kernel = PrepareKernelPoint(p, 0, kp);
  const bool split = kernel || SplitPoint(p, kp.p);
  Extended sum = start;
  for (const TEntry& e : entries_) {
    T3dVector u;
    if (e.quad >= 0 && split) {
      const TQuadFrame& q = quads_[static_cast<std::size_t>(e.quad)];
      Extended v[3] = {0, 0, 0};
      if (e.kernel && kernel) {
        RunVelocity(&q, 1, kp, v);
        u = Vector3d(v[0], v[1], v[2]);
      } else {
        u = PreparedFrameVelocity(q, kp.p);
      }
    } else {
      u = CoredFrameVelocity(*e.frame, p, e.core);
    }
    sum = sum - DotProduct(u, n) * e.gamma;
  }
  return sum;
}

TFieldFrames ExactFrames(const TVortexFrameArray& bound, const TFloatArray& gammas, const TVortexFrameArray& free,
                         const TRibCore& freeCore, const TRibCore& boundCore) {
  TFieldFrames frames;
  frames.Reserve(bound.size() + free.size());
  for (std::size_t i = 0; i < bound.size(); ++i) frames.Add(bound[i], gammas[i], boundCore);
  for (const TVortexFrame& f : free) frames.Add(f, f.Gamma, freeCore);
  return frames;
}

}  // namespace quarnel
