// A Barnes-Hut treecode over closed four-rib frames in double precision, for
// the fast mode: the frames are split in halves along the longest side of
// their cloud, again and again, down to small leaves. Seen from a point far
// enough away, a cluster acts through the Taylor expansion of its vector
// potential about its centre, A(x) = sum gamma/(4 pi) loop integral of
// dl / |x - y|, kept to order kMaxOrder in the offset y - c (order 1 is the
// dipole of moment sum(gamma * A), order 2 adds the quadrupole, and so on).
// The moments of a leaf are integrated along its frames' ribs (exact on
// straight ribs), those of a larger cluster shifted from its two halves.
// Nearer clusters are opened, and leaves are summed directly by the vector
// kernel with the exact sums' proximity rule.
#pragma once

#include <cstddef>
#include <vector>

#include "numerics/SimdKernel.h"

namespace quarnel {

class TFrameTree {
 public:
  /// The highest order of the expansions the tree keeps.
  static constexpr int kMaxOrder = 6;
  /// A frame larger than this many times the median frame (the largest
  /// distance of a corner from its centre) stays out of the tree and is
  /// summed directly.
  static constexpr double kLooseSize = 4;

  /// Takes the frames over (they are put in the tree's order) and builds the
  /// tree: leaves of at most leafSize frames. Without expansions the
  /// clusters' moments are not computed, and Velocity must then be given an
  /// opening angle of 0.
  void Build(TSimdFrames frames, std::size_t leafSize = 32, bool expansions = true);
  /// Computes the clusters' moments of a tree built without them.
  void ComputeExpansions();
  const TSimdFrames& Frames() const { return frames_; }
  std::size_t NodeCount() const { return nodes_.size(); }

  /// Adds to v the velocity of all frames at p. A cluster may act through an
  /// expansion when its radius R (the farthest corner from its centre) and
  /// the distance d from its centre to p have R < theta * d and d - R > h
  /// (so no frame in it could be one the proximity rule leaves out). With
  /// clusterError > 0 it then takes the lowest order whose estimated error
  /// ClusterErrorEstimate is at most clusterError, and is opened when none
  /// is; with clusterError <= 0 the order kMaxOrder. theta = 0 sums every
  /// frame directly, exactly as SimdFramesVelocity over all of them would
  /// but in the tree's order. h as in SimdFramesVelocity.
  /// With doubtful given, the frames double cannot decide (see
  /// SimdFramesVelocityDecided) are left out and their indices in the order
  /// the frames were given to Build appended to it. Returns the sum of the
  /// estimated errors of the expansions used (0 with clusterError <= 0).
  double Velocity(const double p[3], double h, double theta, double clusterError, double v[3],
                  std::vector<std::size_t>* doubtful = nullptr) const;

  /// What Velocity at p would cost, in frames summed directly, an expansion
  /// of order o counted as the (o + 2)(o + 3)(o + 4) / 6 coefficients it
  /// sums (about the time of as many frames); the moments are not needed.
  double Work(const double p[3], double h, double theta, double clusterError) const;

  /// The same with every accepted cluster expanded to the given order (1 to
  /// kMaxOrder; for tests of the expansion's order).
  void VelocityOfOrder(const double p[3], double h, double theta, int order, double v[3]) const;

  /// The estimated size of the error of a cluster's expansion of the given
  /// order at distance d: the first term left out, S R^order / d^(order+3)
  /// (S the sum of the frames' |gamma| |A|, their dipole moments without
  /// cancellation) times a constant, summed as the geometric series of the
  /// terms after it (a factor 1 / (1 - R/d)).
  static double ClusterErrorEstimate(double s, double radius, double d, int order);

  /// A vortex core of radius delta on the frames' ribs (CoredRib.h); 0, the
  /// default, for the line vortex. With a core, a cluster acts through its
  /// (line-vortex) expansion only where the core changes none of its frames'
  /// velocities by more than the cluster's error as well: for a rib of
  /// length l at a distance D or more from p, the core changes its velocity
  /// by at most |gamma| l rho (1 - K(rho)) / (4 pi D^3) (rho <= D the
  /// distance from the rib's line, K the core's share), and rho (1 - K)
  /// stays below delta / 2 for each of the three cores, so a cluster whose
  /// frames' |gamma| times perimeter add up to P, at d - R >= D, is taken
  /// when P delta / (8 pi D^3) fits the error too (the bound is added to the
  /// returned estimate). Every frame the tree would sum directly is then
  /// handed back (doubtful must be given) for the caller's cored sum.
  void SetCore(double delta) { coreDelta_ = delta; }

  /// Statistics of the last calls on this thread (for benchmarks): clusters
  /// expanded and frames summed directly.
  struct TCounts {
    std::size_t expanded = 0, direct = 0;
  };
  static TCounts& Counts();

 private:
  struct TNode {
    double c[3];             ///< the centre of the expansion: the mean of the frames' centres
    double radius;           ///< the largest distance from c to a corner of a frame in the node
    double s;                ///< sum of |gamma| * |vector area| of the frames
    double perimeter;        ///< sum of |gamma| * perimeter of the frames
    std::size_t begin, end;  ///< the frames, in the tree's order
    std::size_t child[2];    ///< 0 for a leaf (the root is node 0, never a child)
  };
  std::size_t BuildNode(std::vector<std::size_t>& index, std::vector<double>& centres, std::size_t begin,
                        std::size_t end, std::size_t leafSize);
  /// The order node acts through at p (0: it is opened), e its estimated error.
  int Accept(const TNode& node, const double p[3], double h, double theta, double clusterError, int order,
             double& e) const;
  void LeafMoments(const TNode& node, double* moments) const;
  double Sum(const double p[3], double h, double theta, double clusterError, int order, double v[3],
             std::vector<std::size_t>* doubtful) const;
  void Direct(std::size_t begin, std::size_t end, const double p[3], double h, double v[3],
              std::vector<std::size_t>* doubtful) const;
  void Expansion(std::size_t node, const double p[3], int order, double v[3]) const;

  TSimdFrames frames_;
  std::vector<TNode> nodes_;
  double coreDelta_ = 0;
  /// Per node: the moments gamma * loop integral of s^k dl_j (s = y - c)
  /// for every multi-index k up to kMaxOrder, and the velocity coefficients
  /// made of them (see FrameTree.cpp).
  std::vector<double> moments_, coefficients_;
  std::size_t treeEnd_ = 0;            ///< the frames in the tree come first, those summed directly after
  std::vector<std::size_t> original_;  ///< the given index of the frame at each place of the tree's order
};

}  // namespace quarnel
