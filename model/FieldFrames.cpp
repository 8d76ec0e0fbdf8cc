#include "model/FieldFrames.h"

namespace quarnel {

T3dVector PlainFrameVelocity(const TVortexFrame& frame, const T3dPoint& p) {
  T3dVector v = Vector3d(0, 0, 0);
  for (const TRib& rib : frame.Ribs) v = VectorAdd(v, RibVelocityByRef(rib.a, rib.b, p));
  return v;
}

bool PlainFrameVelocityOutside(const TVortexFrame& frame, const T3dPoint& p, Extended h, T3dVector& v) {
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
  TEntry e{&frame, gamma, -1, false, core};
  if (!core.Cored()) {
    quads_.emplace_back();
    if (PrepareQuadFrame(frame, quads_.back())) {
      e.quad = static_cast<std::ptrdiff_t>(quads_.size() - 1);
      e.kernel = PrepareQuadRun(quads_.back(), gamma);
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

TFieldFrames ExactFrames(const TVortexFrameArray& bound, const TFloatArray& gammas, const TVortexFrameArray& free,
                         const TRibCore& freeCore, const TRibCore& boundCore) {
  TFieldFrames frames;
  frames.Reserve(bound.size() + free.size());
  for (std::size_t i = 0; i < bound.size(); ++i) frames.Add(bound[i], gammas[i], boundCore);
  for (const TVortexFrame& f : free) frames.Add(f, f.Gamma, freeCore);
  return frames;
}

}  // namespace quarnel
