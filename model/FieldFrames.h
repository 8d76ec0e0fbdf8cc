// The frames of the velocity field prepared for many evaluations on one
// unchanging state: closed four-rib frames as TQuadFrame (rib vectors and
// their squared lengths computed once), any other frame kept as it is.
// Consecutive prepared frames whose intensities split exactly form runs that
// the run kernel sums (RunVelocity). Every sum gives the bits of the
// plain rib-by-rib sums of the model.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "numerics/CoredRib.h"
#include "numerics/FrameKernel.h"
#include "numerics/MathUtils.h"

namespace quarnel {

class TFieldFrames {
 public:
  /// Appends frame (which must outlive this object) with intensity gamma,
  /// its ribs with the given core (CoredRib.h). A cored frame is summed rib
  /// by rib by CoredRibVelocity, in the same order; the run kernel and the
  /// prepared frames serve the frames without a core.
  void Add(const TVortexFrame& frame, Extended gamma, const TRibCore& core = {});
  /// Appends frame with intensity gamma for NormalSum alone: its prepared
  /// run carries unit intensity, so VelocityAt is not for such frames.
  void AddForNormalSum(const TVortexFrame& frame, Extended gamma, const TRibCore& core = {});
  void Reserve(std::size_t frames);
  std::size_t Size() const { return entries_.size(); }
  Extended Gamma(std::size_t i) const { return entries_[i].gamma; }

  /// V(frame i, p): the frame's velocity at p with unit intensity. sp is p
  /// split (SplitPoint), or null when p does not split exactly.
  T3dVector UnitVelocity(std::size_t i, const T3dPoint& p, const TSplitPoint* sp) const;

  /// The sum over all frames in order of their velocity times their
  /// intensity, leaving out every frame with a corner closer than h to p.
  T3dVector VelocityAt(const T3dPoint& p, Extended h) const;

  /// VelocityAt(points[i], h) into out[i] for every i (out as long as
  /// points), the points spread over the worker threads.
  void VelocitiesAt(std::span<const T3dPoint> points, Extended h, std::span<T3dVector> out) const;

  /// Room for the frames' terms of VelocityAtOverFrames, kept by its caller
  /// from one call to the next.
  struct TTerms {
    std::vector<T3dVector> terms;
    std::vector<unsigned char> counted;
  };
  /// VelocityAt(p, h), bit for bit, with the frames' own terms spread over at
  /// most maxThreads threads and then added in frame order on this one: for
  /// a single point among many frames (a streamline's step).
  T3dVector VelocityAtOverFrames(const T3dPoint& p, Extended h, int maxThreads, TTerms& room) const;

  /// start - sum over the frames in order of DotProduct(V(F, p), n) * gamma,
  /// every frame counted however near: the free frames' part of an
  /// intensity system's right-hand side. For frames added by AddForNormalSum.
  Extended NormalSum(const T3dPoint& p, const T3dVector& n, Extended start) const;

 private:
  struct TEntry {
    const TVortexFrame* frame;
    Extended gamma;
    std::ptrdiff_t quad;  ///< index into quads_, or -1 for a frame summed rib by rib
    bool kernel;          ///< prepared, with its intensity in quads_ for the run kernel
    TRibCore core;        ///< the core of its ribs (a cored frame is summed rib by rib)
  };
  /// Entries [begin, end): all for the run kernel (from quads_[quad] on), or
  /// all summed one by one.
  struct TRun {
    std::size_t begin, end;
    std::size_t quad;
    bool kernel;
  };
  std::vector<TEntry> entries_;
  std::vector<TQuadFrame> quads_;
  std::vector<TRun> runs_;
  /// Whether term i of VelocityAt's sum at p counts, and its value.
  bool Term(std::size_t i, const T3dPoint& p, const TSplitPoint* sp, Extended h, T3dVector& t) const;
  void Append(const TVortexFrame& frame, Extended gamma, Extended runGamma, const TRibCore& core);
};

/// The exact velocity field of a state: the bound frames with their
/// intensities, then the free frames with their own; the free frames' ribs
/// with freeCore, the bound frames' with boundCore (none by default: the
/// model as defined).
TFieldFrames ExactFrames(const TVortexFrameArray& bound, const TFloatArray& gammas, const TVortexFrameArray& free,
                         const TRibCore& freeCore = {}, const TRibCore& boundCore = {});

/// V(F, p) of any frame, rib by rib, as the model defines it.
T3dVector PlainFrameVelocity(const TVortexFrame& frame, const T3dPoint& p);

/// The contribution of one frame to the velocity at p: false when a corner
/// lies closer than h (the frame is left out), else its unit velocity in v.
bool PlainFrameVelocityOutside(const TVortexFrame& frame, const T3dPoint& p, Extended h, T3dVector& v);

/// The same two with a core on the frame's ribs (CoredRibVelocity rib by rib
/// in the same order; the plain ones without a core).
T3dVector CoredFrameVelocity(const TVortexFrame& frame, const T3dPoint& p, const TRibCore& core);
bool CoredFrameVelocityOutside(const TVortexFrame& frame, const T3dPoint& p, Extended h, const TRibCore& core,
                               T3dVector& v);

}  // namespace quarnel
