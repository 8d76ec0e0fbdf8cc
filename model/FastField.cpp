#include "model/FastField.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/FastMode.h"
#include "model/FieldFrames.h"
#include "model/NumberText.h"

namespace quarnel {

bool ValidFastTolerance(double tolerance) { return tolerance >= kMinFastTolerance && tolerance <= kMaxFastTolerance; }

bool TryTextToFastTolerance(std::string_view text, double& tolerance) {
  double value = 0;
  if (!TryTextToDouble(text, value) || !ValidFastTolerance(value)) return false;
  tolerance = value;
  return true;
}

std::string FastToleranceText(double tolerance) { return ShortestDoubleRoundTrip(tolerance); }

// A cluster seen under more than this angle is always opened: its
// expansion's error estimate is only trusted below it.
double FastOpeningAngle(double) { return 0.5; }

double FastOpeningAngle(const TFastSettings& settings) {
  return settings.OpeningAngle >= 0 ? settings.OpeningAngle : FastOpeningAngle(settings.Tolerance);
}

// The clusters' errors add up over the dozens a point meets, mostly with the
// same sign along a wake; each gets a fiftieth of the tolerance, relative to
// the inflow speed (the size of the velocities of the flow).
double FastClusterError(const TFastSettings& settings, double inflowSpeed) {
  const double speed = std::fabs(inflowSpeed) > 0 ? std::fabs(inflowSpeed) : 1.0;
  return settings.Tolerance * speed / 50;
}

TFastField::TFastField(const TVortexFrameArray* bound, const TFloatArray* gammas, const TVortexFrameArray& free,
                       double theta, double clusterError, double tolerance, const TRibCore& freeCore,
                       const TRibCore& boundCore)
    : boundGiven_(bound),
      gammasGiven_(gammas),
      freeGiven_(free),
      theta_(theta),
      clusterError_(clusterError),
      tolerance_(tolerance),
      freeCore_(freeCore),
      boundCore_(boundCore) {
  if (bound && gammas) {
    bound_.Reserve(bound->size());
    for (std::size_t i = 0; i < bound->size() && i < gammas->size(); ++i)
      if (boundCore.Cored())
        cored_.push_back({&(*bound)[i], (*gammas)[i], true});
      else if (bound_.Add((*bound)[i], (*gammas)[i]))
        boundFrames_.emplace_back(&(*bound)[i], (*gammas)[i]);
      else
        others_.emplace_back(&(*bound)[i], (*gammas)[i]);
  }
  TSimdFrames frames;
  frames.Reserve(free.size());
  for (const TVortexFrame& f : free)
    if (frames.Add(f, f.Gamma))
      treeFrames_.emplace_back(&f, f.Gamma);
    else if (freeCore.Cored())
      cored_.push_back({&f, f.Gamma, false});
    else
      others_.emplace_back(&f, f.Gamma);
  // With a core the tree expands only the clusters the core leaves as they
  // are to within their error, and hands every other frame back.
  if (freeCore.Cored()) tree_.SetCore(std::sqrt(static_cast<double>(freeCore.Delta2)));
  // With an opening angle of 0 every frame is summed directly: one leaf
  // holds them all, and no moments are computed.
  tree_.Build(std::move(frames), theta > 0 ? 32 : std::numeric_limits<std::size_t>::max(), false);
  // Where the frames lie close together for their size (a wake's compact
  // cloud of tube-sized frames), few clusters are far enough to expand within
  // the bounds, and the tree costs more than summing directly. What it would
  // cost is counted at a sample of the frames' own corners (the points a step
  // evaluates), and the moments are computed only when it saves enough.
  if (theta_ > 0) {
    const TSimdFrames& f = tree_.Frames();
    const std::vector<std::size_t> sample = SampleIndices(f.Size(), kWorkSamples);
    double work = 0;
    for (std::size_t i : sample) {
      const double p[3] = {f.Corner(i, 0, 0), f.Corner(i, 0, 1), f.Corner(i, 0, 2)};
      work += tree_.Work(p, 0, theta_, clusterError_);
    }
    if (!sample.empty() && work < kWorthwhile * static_cast<double>(sample.size() * f.Size()))
      tree_.ComputeExpansions();
    else
      theta_ = 0;
  }
}

void TFastField::AddCored(const TCoredFrame& f, const T3dPoint& p, const double q[3], Extended h, double v[3],
                          T3dVector& V) const {
  const TRibCore& core = f.bound ? boundCore_ : freeCore_;
  const std::vector<TRib>& ribs = f.frame->Ribs;
  if (h > 0) {
    // The proximity rule in double where it is clear; a corner at h to
    // within rounding is decided, and the frame summed, exactly.
    const double hd = static_cast<double>(h);
    bool near = false;
    for (const TRib& rib : ribs) {
      const double d[3] = {q[0] - static_cast<double>(rib.a.x), q[1] - static_cast<double>(rib.a.y),
                           q[2] - static_cast<double>(rib.a.z)};
      const double distance = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
      if (std::fabs(distance - hd) <= 1e-12 * (hd + std::fabs(q[0]) + std::fabs(q[1]) + std::fabs(q[2]))) {
        T3dVector e;
        if (CoredFrameVelocityOutside(*f.frame, p, h, core, e)) V = VectorAdd(V, VectorScale(e, f.gamma));
        return;
      }
      if (distance < hd) near = true;
    }
    if (near) return;
  }
  const double delta2 = static_cast<double>(core.Delta2), gamma = static_cast<double>(f.gamma);
  for (const TRib& rib : ribs) {
    const double a[3] = {static_cast<double>(rib.a.x), static_cast<double>(rib.a.y), static_cast<double>(rib.a.z)};
    const double b[3] = {static_cast<double>(rib.b.x), static_cast<double>(rib.b.y), static_cast<double>(rib.b.z)};
    double r[3];
    CoredRibVelocityDouble(a, b, q, core.Kind, delta2, r);
    v[0] += r[0] * gamma;
    v[1] += r[1] * gamma;
    v[2] += r[2] * gamma;
  }
}

T3dVector TFastField::VelocityAt(const T3dPoint& p, Extended h) const {
  const double q[3] = {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)};
  const double hd = static_cast<double>(h);
  T3dVector V{0, 0, 0};
  auto addExact = [&](const TVortexFrame& frame, Extended gamma, const TRibCore& core) {
    T3dVector f;
    if (h > 0 ? CoredFrameVelocityOutside(frame, p, h, core, f) : (f = CoredFrameVelocity(frame, p, core), true))
      V = VectorAdd(V, VectorScale(f, gamma));
  };
  if (BeyondSimdReach(p)) {
    if (boundGiven_ && gammasGiven_)
      for (std::size_t i = 0; i < boundGiven_->size() && i < gammasGiven_->size(); ++i)
        addExact((*boundGiven_)[i], (*gammasGiven_)[i], boundCore_);
    for (const TVortexFrame& f : freeGiven_) addExact(f, f.Gamma, freeCore_);
    return V;
  }
  double v[3] = {0, 0, 0};
  // The frames with a core, directly (none in the model as defined).
  double c[3] = {0, 0, 0};
  for (const TCoredFrame& f : cored_) AddCored(f, p, q, h, c, V);
  // The indices of the frames the vector kernel hands back, a buffer kept by
  // each thread (no allocation per point once it has grown).
  thread_local std::vector<std::size_t> doubtful;
  doubtful.clear();
  SimdFramesVelocityDecided(bound_, 0, bound_.Size(), q, hd, v, doubtful);
  for (std::size_t i : doubtful) addExact(*boundFrames_[i].first, boundFrames_[i].second, TRibCore{});
  // (A free frame is here only without a core: with one, all are in cored_.)
  for (const auto& [frame, gamma] : others_) addExact(*frame, gamma, TRibCore{});
  // The free frames through the tree. Its expansions' errors are bounded by
  // a share of the tolerance times the inflow speed; at a point whose
  // velocity is much slower (a corner flung out of the wake) that would be
  // far more than the tolerance of its own velocity, so the sum is taken
  // again with bounds drawn from the velocity found there, and at last with
  // every frame summed directly.
  T3dVector exactTree{0, 0, 0};
  double t[3] = {0, 0, 0};
  // With a core, the cored double sums of the frames the tree hands back.
  double ct[3] = {0, 0, 0};
  double limit = clusterError_;
  // Whether the sum kept (the last attempt's) took any expansion.
  bool expanded = false;
  for (int attempt = 0;; ++attempt) {
    doubtful.clear();
    exactTree = T3dVector{0, 0, 0};
    t[0] = t[1] = t[2] = 0;
    ct[0] = ct[1] = ct[2] = 0;
    const bool last = attempt == kRetries || limit <= 0;
    const std::size_t expandedBefore = TFrameTree::Counts().expanded;
    const double estimate = tree_.Velocity(q, hd, last ? 0 : theta_, limit, t, &doubtful);
    expanded = TFrameTree::Counts().expanded != expandedBefore;
    for (std::size_t i : doubtful) {
      if (freeCore_.Cored()) {
        AddCored({treeFrames_[i].first, treeFrames_[i].second, false}, p, q, h, ct, exactTree);
        continue;
      }
      T3dVector f;
      const TVortexFrame& frame = *treeFrames_[i].first;
      if (h > 0 ? PlainFrameVelocityOutside(frame, p, h, f) : (f = PlainFrameVelocity(frame, p), true))
        exactTree = VectorAdd(exactTree, VectorScale(f, treeFrames_[i].second));
    }
    if (last || tolerance_ <= 0 || estimate <= 0) break;
    const double u[3] = {v[0] + t[0] + ct[0] + c[0] + static_cast<double>(V.x + exactTree.x),
                         v[1] + t[1] + ct[1] + c[1] + static_cast<double>(V.y + exactTree.y),
                         v[2] + t[2] + ct[2] + c[2] + static_cast<double>(V.z + exactTree.z)};
    const double speed = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // The estimates are of the size of the errors, not bounds: a margin.
    if (estimate <= kMargin * tolerance_ * speed) break;
    limit *= 0.5 * kMargin * tolerance_ * speed / estimate;
  }
  if (expanded && !expansionsUsed_.load(std::memory_order_relaxed))
    expansionsUsed_.store(true, std::memory_order_relaxed);
  if (!freeCore_.Cored() && !boundCore_.Cored())
    return VectorAdd(VectorAdd(V, exactTree), T3dVector{v[0] + t[0], v[1] + t[1], v[2] + t[2]});
  return VectorAdd(VectorAdd(V, exactTree),
                   T3dVector{v[0] + t[0] + c[0] + ct[0], v[1] + t[1] + c[1] + ct[1], v[2] + t[2] + c[2] + ct[2]});
}

double LargestRelativeDifference(const std::vector<T3dVector>& fast, const std::vector<T3dVector>& exact) {
  double largest = 0;
  for (std::size_t i = 0; i < fast.size() && i < exact.size(); ++i) {
    const T3dVector d{fast[i].x - exact[i].x, fast[i].y - exact[i].y, fast[i].z - exact[i].z};
    const double diff = static_cast<double>(VectorLength(d));
    const double size = static_cast<double>(VectorLength(exact[i]));
    const double r = size > 0 ? diff / size : diff;
    if (std::isnan(r)) return r;  // a velocity that is not a number: the error is too
    largest = std::max(largest, r);
  }
  return largest;
}

std::vector<std::size_t> SampleIndices(std::size_t n, int count) {
  std::vector<std::size_t> indices;
  const std::size_t k = count > 0 ? std::min(n, static_cast<std::size_t>(count)) : n;
  for (std::size_t j = 0; j < k; ++j) indices.push_back((2 * j + 1) * n / (2 * k));
  return indices;
}

}  // namespace quarnel
