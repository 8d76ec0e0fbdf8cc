// A Barnes-Hut treecode over closed four-rib frames in double precision, for
// the fast mode: the frames are split in halves along the longest side of
// their cloud, again and again, down to small leaves. Seen from a point far
// enough away, a cluster acts through its multipole expansion about its
// centre: the dipole of moment sum(gamma * A) (A a frame's vector area) and
// the quadrupole after it; nearer clusters are opened, and leaves are summed
// directly by the vector kernel with the exact sums' proximity rule.
#pragma once

#include <cstddef>
#include <vector>

#include "SimdKernel.h"

class TFrameTree {
 public:
  /// Takes the frames over (they are put in the tree's order) and builds the
  /// tree: leaves of at most leafSize frames.
  void Build(TSimdFrames frames, std::size_t leafSize = 32);
  const TSimdFrames& Frames() const { return frames_; }
  std::size_t NodeCount() const { return nodes_.size(); }

  /// Adds to v the velocity of all frames at p. A cluster acts through its
  /// expansion when its radius R (the farthest corner from its centre) and
  /// the distance d from its centre to p have R < theta * d and d - R > h
  /// (so no frame in it could be one the proximity rule leaves out), and,
  /// when clusterError > 0, the estimated error of its expansion
  /// ClusterErrorEstimate is at most clusterError; theta = 0 sums every frame
  /// directly, exactly as SimdFramesVelocity over all of them would but in
  /// the tree's order. h as in SimdFramesVelocity.
  /// With doubtful given, the frames double cannot decide (see
  /// SimdFramesVelocityDecided) are left out and their indices in the order
  /// the frames were given to Build appended to it.
  void Velocity(const double p[3], double h, double theta, double clusterError, double v[3],
                std::vector<std::size_t>* doubtful = nullptr) const;

  /// The same with the dipole term alone (for tests of the expansion's order).
  void VelocityDipoleOnly(const double p[3], double h, double theta, double v[3]) const;

  /// The estimated size of the error of a cluster's dipole and quadrupole
  /// expansion at distance d: 0.1 * S * R^2 / d^5, S the sum of the
  /// frames' |gamma| |A| (their dipole moments without cancellation). On
  /// clusters of shed wakes the actual error came out 4 to 80 times below it.
  static double ClusterErrorEstimate(double s, double radius, double d);

 private:
  struct TNode {
    double c[3];             ///< the centre of the expansion: the mean of the frames' centres
    double radius;           ///< the largest distance from c to a corner of a frame in the node
    double m[3];             ///< dipole moment: sum of gamma * vector area
    double q[9];             ///< second moment q[3 * i + j]: sum of gamma * integral of n_i s_j over a frame's surface
    double s;                ///< sum of |gamma| * |vector area| of the frames
    std::size_t begin, end;  ///< the frames, in the tree's order
    std::size_t child[2];    ///< 0 for a leaf (the root is node 0, never a child)
  };
  std::size_t BuildNode(std::vector<std::size_t>& index, std::vector<double>& centres, std::size_t begin,
                        std::size_t end, std::size_t leafSize);
  void Sum(const double p[3], double h, double theta, double clusterError, bool quadrupole, double v[3],
           std::vector<std::size_t>* doubtful) const;
  void Direct(std::size_t begin, std::size_t end, const double p[3], double h, double v[3],
              std::vector<std::size_t>* doubtful) const;

  TSimdFrames frames_;
  std::vector<TNode> nodes_;
  std::vector<std::size_t> original_;  ///< the given index of the frame at each place of the tree's order
};

/// The velocity at p of a cluster with dipole moment m and second moment q
/// about centre c (see TFrameTree): the first two terms of the expansion.
void MultipoleVelocity(const double c[3], const double m[3], const double q[9], const double p[3], double v[3]);
