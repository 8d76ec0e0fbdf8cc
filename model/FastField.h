// The fast mode's velocity field over one unchanging state (see FastMode.h):
// the bound frames summed directly by the double-precision vector kernel,
// the free frames through a Barnes-Hut tree, and any frame that is not a
// closed four-rib frame summed exactly as the model does.
#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "numerics/CoredRib.h"
#include "numerics/FrameTree.h"
#include "numerics/MathUtils.h"
#include "numerics/SimdKernel.h"

namespace quarnel {

class TFastField {
 public:
  /// The bound frames with their intensities (both may be null: none) and
  /// the free frames with their own, for the tree's opening angle theta and
  /// the error allowed to one cluster's expansion (see TFrameTree::Velocity).
  /// With tolerance > 0, a point where the expansions' estimated errors add
  /// up to more than tolerance times its velocity is summed again with
  /// smaller bounds (see VelocityAt). The frames must outlive this object.
  ///
  /// With a core on the free frames' ribs (freeCore) the tree expands a
  /// cluster only where the core changes none of its frames' velocities by
  /// more than the cluster's error (TFrameTree::SetCore): the far field of a
  /// cored rib is the uncored one to within it. Every other free frame is
  /// summed directly in double by the cored rib formula (CoredRib.h), a frame
  /// whose proximity rule double cannot decide exactly. With a core on the
  /// bound ribs (boundCore), the bound frames are summed so too.
  TFastField(const TVortexFrameArray* bound, const TFloatArray* gammas, const TVortexFrameArray& free, double theta,
             double clusterError, double tolerance = 0, const TRibCore& freeCore = {}, const TRibCore& boundCore = {});

  /// The velocity at p, every frame with a corner closer than h left out
  /// (none when h <= 0). A frame double cannot decide like the exact sums
  /// (a corner at h to within rounding, p on or very near a rib's line) or
  /// beyond the double kernel's reach (kSimdReach) is summed exactly instead;
  /// at a point beyond that reach every frame is, bound frames then free
  /// frames, giving the exact sums' bits.
  T3dVector VelocityAt(const T3dPoint& p, Extended h) const;

  /// Whether clusters of free frames act through their expansions (else
  /// every frame is summed directly: an opening angle of 0, or a tree that
  /// would not save enough, see the constructor).
  bool UsesTree() const { return theta_ > 0; }
  /// Whether any velocity returned so far took a cluster's expansion (else
  /// every frame was summed directly, and the tolerance changed nothing).
  bool ExpansionsUsed() const { return expansionsUsed_.load(std::memory_order_relaxed); }

 private:
  /// The frames as given, for the exact sums at a point beyond the kernel's
  /// reach.
  const TVortexFrameArray* boundGiven_;
  const TFloatArray* gammasGiven_;
  const TVortexFrameArray& freeGiven_;
  TSimdFrames bound_;
  TFrameTree tree_;
  /// The frames in bound_ and in the tree (in the order given to it), for
  /// the exact sums of the frames double cannot decide.
  std::vector<std::pair<const TVortexFrame*, Extended>> boundFrames_, treeFrames_;
  double theta_, clusterError_, tolerance_;
  /// How often a point is summed again with smaller bounds before every
  /// frame is summed directly.
  static constexpr int kRetries = 2;
  /// The share of tolerance times the velocity that the expansions'
  /// estimated errors at a point may add up to.
  static constexpr double kMargin = 0.25;
  /// The points where the tree's cost is counted, and the share of the
  /// direct sum's cost below which it is used. The count weighs a frame
  /// summed directly and a term of an expansion alike, and leaves out the
  /// tree's own traversal: measured on long, thin wakes, a step with the
  /// tree took 0.93 of the direct step at a count of 0.43 and more than the
  /// direct step at 0.7, so the tree is used below 0.4.
  static constexpr int kWorkSamples = 32;
  static constexpr double kWorthwhile = 0.4;
  std::vector<std::pair<const TVortexFrame*, Extended>> others_;
  /// The frames summed directly with a core, each with its own, and the
  /// cores.
  struct TCoredFrame {
    const TVortexFrame* frame;
    Extended gamma;
    bool bound;
  };
  std::vector<TCoredFrame> cored_;
  TRibCore freeCore_, boundCore_;
  /// Adds frame's cored velocity at p (double, or exact where double cannot
  /// decide the proximity rule) to v or V.
  void AddCored(const TCoredFrame& f, const T3dPoint& p, const double q[3], Extended h, double v[3],
                T3dVector& V) const;
  /// Set by VelocityAt (on any thread) at a point whose sum used an expansion.
  mutable std::atomic<bool> expansionsUsed_{false};
};

/// The largest relative difference |fast - exact| / |exact| over the pairs
/// (the absolute difference where exact is zero).
double LargestRelativeDifference(const std::vector<T3dVector>& fast, const std::vector<T3dVector>& exact);

/// count indices spread evenly over n items (fewer when n is smaller; all n
/// for a count of 0 or below), the same for the same n and count.
std::vector<std::size_t> SampleIndices(std::size_t n, int count);

}  // namespace quarnel
