#include "FieldFrames.h"

T3dVector PlainFrameVelocity(const TVortexFrame& frame, const T3dPoint& p) {
  T3dVector v = Vector3d(0, 0, 0);
  for (const TRib& rib : frame.Ribs) v = VectorAdd(v, RibVelocityFast(rib.a, rib.b, p));
  return v;
}

bool PlainFrameVelocityOutside(const TVortexFrame& frame, const T3dPoint& p, Extended h, T3dVector& v) {
  for (const TRib& rib : frame.Ribs)
    if (PointDistance(p, rib.a) < h) return false;
  v = PlainFrameVelocity(frame, p);
  return true;
}

void TFieldFrames::Reserve(std::size_t frames) {
  entries_.reserve(frames);
  quads_.reserve(frames);
}

void TFieldFrames::Add(const TVortexFrame& frame, Extended gamma) {
  TQuadFrame q;
  if (PrepareQuadFrame(frame, q)) {
    quads_.push_back(q);
    entries_.push_back({&frame, gamma, static_cast<std::ptrdiff_t>(quads_.size() - 1)});
  } else {
    entries_.push_back({&frame, gamma, -1});
  }
}

T3dVector TFieldFrames::UnitVelocity(std::size_t i, const T3dPoint& p, const TSplitPoint* sp) const {
  const TEntry& e = entries_[i];
  if (e.quad >= 0 && sp) return QuadFrameVelocity(quads_[static_cast<std::size_t>(e.quad)], *sp);
  return PlainFrameVelocity(*e.frame, p);
}

T3dVector TFieldFrames::VelocityAt(const T3dPoint& p, Extended h) const {
  TSplitPoint sp;
  const bool split = SplitPoint(p, sp);
  T3dVector V = Vector3d(0, 0, 0);
  for (const TEntry& e : entries_) {
    T3dVector v;
    const bool counted = e.quad >= 0 && split
                             ? QuadFrameVelocityOutside(quads_[static_cast<std::size_t>(e.quad)], sp, h, v)
                             : PlainFrameVelocityOutside(*e.frame, p, h, v);
    if (counted) V = VectorAdd(V, VectorScale(v, e.gamma));
  }
  return V;
}
