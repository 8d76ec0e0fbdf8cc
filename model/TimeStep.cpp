// One time step of the free frames: move every corner on the state at the
// start of the step, shed a frame from the outlet ring, cull the frames that
// lie wholly upstream of the inflow section, redraw and count.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "model/FastField.h"
#include "model/FieldFrames.h"
#include "model/Model.h"
#include "model/NumberText.h"
#include "model/ShedRules.h"
#include "numerics/GaussRecord.h"
#include "runtime/BlockDistribution.h"
#include "runtime/MemoryLimits.h"
#include "runtime/WorkerPool.h"

namespace quarnel {

Extended TimeStepOfText(const std::string& text) {
  Extended dt = 0;
  if (!TryTextToExtended(text, dt)) throw EConvertError(Message(TMessageId::BadTimeStep, text));
  return dt;
}

void TFlowModel::DoTimeStep(const std::string& timeStepText) { DoTimeStepWith(TimeStepOfText(timeStepText)); }

namespace {

EResourceError StepOutOfMemory(std::size_t freeFrames) {
  return EResourceError(Message(TMessageId::StepOutOfMemory, freeFrames));
}

}  // namespace

long double AvailableMemoryBytes() { return MemoryRoomBytes(TFlowModel::kStepReserveBytes); }

void TFlowModel::CheckStepCount() const {
  // The step counter never wraps: a study at the largest count can make no
  // further step.
  if (StepCount == std::numeric_limits<Integer>::max()) throw EResourceError(kStepCountLimitMessage);
}

void TFlowModel::CheckStepMemory() const {
  // The run may grow without limit, but not past the memory left: refuse the
  // step before anything changes, so the state stays usable.
  const long double needed =
      (static_cast<long double>(FreeVortexFrames.size()) + 1) * kStepBytesPerFreeFrame + kStepReserveBytes;
  // Over several processes the decision is taken on the least memory any of
  // them has left, so they all refuse the same step.
  TBlockDistribution* const spread = BlockDistribution();
  if (AvailableMemory && needed > (spread ? spread->Min(AvailableMemory()) : AvailableMemory()))
    throw StepOutOfMemory(FreeVortexFrames.size());
}

void TFlowModel::DoTimeStepWith(Extended dt) {
  CheckStepCount();
  CheckStepMemory();
  TVortexFrameArray next;
  TFastStepRecord fast;
  Extended fastest = 0;
  try {
    next = MovedFreeFrames(dt, &fast, &fastest);
  } catch (const std::bad_alloc&) {
    throw StepOutOfMemory(FreeVortexFrames.size());
  }
  LastStepFastestCorner = fastest;
  LastStepStart = StepCount;
  CommitFreeFrames(next, dt);
  RecordFastError(fast);
}

std::vector<T3dPoint> TFlowModel::StepPoints() const {
  std::vector<T3dPoint> points;
  for (const TVortexFrame& f : FreeVortexFrames)
    for (const TRib& rib : f.Ribs) points.push_back(rib.b);
  const TVortexFrame ring = OutletRing();
  for (std::size_t k = 0; k < 4; ++k) points.push_back(ring.Ribs[k].a);
  return points;
}

namespace {

// The fast mode's error at the sample of points whose fast velocities are
// given: each evaluated exactly (spread over the worker threads), the points
// before motionEnd in motion's field (the free corners, whose field may core
// the bound ribs too) and the others in exact's.
double SampleError(const TFieldFrames& exact, const TFieldFrames& motion, std::size_t motionEnd,
                   const std::vector<T3dPoint>& points, const std::vector<T3dVector>& fast, Extended h, int samples) {
  const std::vector<std::size_t> sample = SampleIndices(points.size(), samples);
  std::vector<T3dVector> f(sample.size()), e(sample.size());
  ParallelFor(sample.size(), [&](std::size_t j) {
    f[j] = fast[sample[j]];
    e[j] = (sample[j] < motionEnd ? motion : exact).VelocityAt(points[sample[j]], h);
  });
  return LargestRelativeDifference(f, e);
}

}  // namespace

TVortexFrameArray TFlowModel::MovedFreeFrames(Extended dt, TFastStepRecord* fastRecord, Extended* fastestCorner) const {
  const StepBounds bounds = ComputeStepBounds();
  const TVortexFrame ring = OutletRing();
  const Extended outletGamma = OutletGamma();

  // Every velocity of the step is taken with all frames at their old places,
  // so they are independent: the frames are prepared once and the points are
  // spread over the worker threads, each summed in its own fixed order.
  const std::vector<T3dPoint> points = StepPoints();
  const std::size_t shedFirst = points.size() - 4;
  std::vector<T3dVector> velocities(points.size());
  const Extended h = ActiveDiscrStep;
  // The convect and Kutta rules also need the velocity at the outlet's
  // centre, from the same field; every process computes that one point
  // itself.
  const bool convect = Variants.Shedding != TSheddingRule::Whole;
  const T3dPoint outletCentre = Point3d(TubeLength / 2, 0, 0);
  T3dVector centreVelocity = Vector3d(0, 0, 0);
  // With a vortex core the free frames' ribs are cored in every velocity;
  // with the core on the bound ribs too, the free corners (the points before
  // shedFirst) move in a field of their own, whose bound ribs are cored as
  // well, and the outlet ring's corners and centre keep the bound line
  // vortices.
  const TRibCore freeCore = FreeRibCore(), boundCore = BoundRibCoreInMotion();
  const bool ownMotion = boundCore.Cored();
  if (!Fast.Enabled) {
    const TFieldFrames frames = ExactFrames(VortexFrames, Gammas, FreeVortexFrames, freeCore);
    const TFieldFrames motion =
        ownMotion ? ExactFrames(VortexFrames, Gammas, FreeVortexFrames, freeCore, boundCore) : TFieldFrames();
    DistributedFor(points.size(), velocities.data(), [&](std::size_t i) {
      velocities[i] = (ownMotion && i < shedFirst ? motion : frames).VelocityAt(points[i], h);
    });
    if (convect) centreVelocity = frames.VelocityAt(outletCentre, h);
  } else {
    const double theta = FastOpeningAngle(Fast);
    const double clusterError = FastClusterError(Fast, static_cast<double>(InflowSpeed));
    const TFastField fast(&VortexFrames, &Gammas, FreeVortexFrames, theta, clusterError, Fast.Tolerance, freeCore);
    std::optional<TFastField> motion;
    if (ownMotion)
      motion.emplace(&VortexFrames, &Gammas, FreeVortexFrames, theta, clusterError, Fast.Tolerance, freeCore,
                     boundCore);
    DistributedFor(points.size(), velocities.data(), [&](std::size_t i) {
      velocities[i] = (ownMotion && i < shedFirst ? *motion : fast).VelocityAt(points[i], h);
    });
    if (convect) centreVelocity = fast.VelocityAt(outletCentre, h);
    const bool due = FastErrorLast < 0 || (Fast.MonitorEvery > 0 && StepCount % Fast.MonitorEvery == 0);
    if (fastRecord) {
      fastRecord->TreeUsed = fast.ExpansionsUsed() ? 1 : 0;
      if (due) {
        // The error is measured against the exact sums of the same model:
        // the cored ones in a study with a core.
        const TFieldFrames exact = ExactFrames(VortexFrames, Gammas, FreeVortexFrames, freeCore);
        const TFieldFrames exactMotion =
            ownMotion ? ExactFrames(VortexFrames, Gammas, FreeVortexFrames, freeCore, boundCore) : TFieldFrames();
        fastRecord->Error =
            SampleError(exact, ownMotion ? exactMotion : exact, shedFirst, points, velocities, h, Fast.MonitorSamples);
        fastRecord->Sampled = SampleIndices(points.size(), Fast.MonitorSamples).size();
        fastRecord->Points = points.size();
      }
    }
  }
  if (fastestCorner) {
    // A speed that is no number is left out here: the frame it moves is
    // told of as no longer finite.
    Extended fastest = 0;
    for (std::size_t i = 0; i < shedFirst; ++i) fastest = std::fmax(fastest, VectorLength(velocities[i]));
    const Extended speed = std::fabs(InflowSpeed);
    *fastestCorner = speed > 0 ? fastest / speed : fastest;
  }
  const std::vector<T3dPoint> substepped =
      Variants.Substeps ? SubsteppedCorners(velocities, dt, bounds) : std::vector<T3dPoint>();

  // Move the existing frames into copies. Each corner is moved once, as the end of the rib that ends there,
  // and written into both ribs. Room for the shed frame is made at once.
  TVortexFrameArray moved;
  moved.reserve(FreeVortexFrames.size() + 1);
  moved.resize(FreeVortexFrames.size());
  std::size_t point = 0;
  for (std::size_t i = 0; i < FreeVortexFrames.size(); ++i) {
    const TVortexFrame& frame = FreeVortexFrames[i];
    TVortexFrame& copy = moved[i];
    copy = frame;  // its own RibsCount, Gamma and the rest; every corner is written below
    const std::size_t n = frame.Ribs.size();
    for (std::size_t k = 0; k < n; ++k, ++point) {
      const T3dVector& V = velocities[point];
      const T3dPoint N = !substepped.empty()
                             ? substepped[point]
                             : MoveFreePointBy(frame.Ribs[k].b, T3dVector{V.x * dt, V.y * dt, V.z * dt}, bounds);
      copy.Ribs[k].b = N;
      copy.Ribs[(k + 1) % n].a = N;
    }
  }

  // Shed a new frame from the outlet ring frame (with collocation on every
  // wall, from the outlet's rim: OutletRing), with its intensity before
  // this step's re-solution: all of it, with the convect rule the part the
  // step carries past the rim (ConvectedShedGamma), with the Kutta rule the
  // shear layer's ½ U_e² dt (KuttaShedGamma).
  TVortexFrame shed;
  shed.Ribs.resize(4);
  shed.RibsCount = 4;
  switch (Variants.Shedding) {
    case TSheddingRule::Whole: shed.Gamma = outletGamma; break;
    case TSheddingRule::Convect:
      shed.Gamma = ConvectedShedGamma(outletGamma, centreVelocity.x, dt, TubeLength / RectCount);
      break;
    case TSheddingRule::Kutta: shed.Gamma = KuttaShedGamma(outletGamma, centreVelocity, dt); break;
  }
  shed.ShedStep = StepCount + 1;
  for (std::size_t k = 0; k < 4; ++k) {
    const T3dPoint P = ring.Ribs[k].a;
    const T3dVector& V = velocities[shedFirst + k];
    const T3dPoint N = MoveShedPointFrom(Point3d(V.x * dt + P.x, V.y * dt + P.y, V.z * dt + P.z), bounds);
    shed.Ribs[k].a = N;
    shed.Ribs[(k + 3) % 4].b = N;
  }

  // Cull and compact, keeping the survivors' order. With a wake length, the
  // same pass also drops the frames that lie wholly further than that behind
  // the outlet.
  const Extended halfH = TubeHeight / 2, halfW = TubeWidth / 2;
  const bool wakeLimited = WakeLength > 0;
  const Extended wakeEndX = TubeLength / 2 + WakeLength;
  std::size_t j = 0;
  for (std::size_t i = 0; i < moved.size(); ++i) {
    const std::vector<TRib>& ribs = moved[i].Ribs;
    bool allUpstream = true;
    for (const TRib& rib : ribs)
      if (!(rib.a.x <= 0)) allUpstream = false;
    const bool firstWithin = !ribs.empty() && std::fabs(ribs[0].a.y) <= halfH && std::fabs(ribs[0].a.z) <= halfW;
    if (allUpstream && firstWithin) continue;
    if (wakeLimited && !ribs.empty()) {
      bool allBeyond = true;
      for (const TRib& rib : ribs)
        if (!(rib.a.x > wakeEndX)) allBeyond = false;
      if (allBeyond) continue;
    }
    if (j != i) moved[j] = std::move(moved[i]);
    ++j;
  }
  moved.resize(j);
  moved.push_back(std::move(shed));
  return moved;
}

void TFlowModel::CommitFreeFrames(TVortexFrameArray& next, Extended dt) {
  FreeVortexFrames.swap(next);
  TellFreeFrames();
  StepCount = StepCount + 1;
  ModelTime = ModelTime + dt;
  if (listener_) listener_->StepCounted(StepCount, ModelTime);
}

void TFlowModel::TellFreeFrames() {
  if (listener_) listener_->FreeFramesChanged(*this);
}

void TFlowModel::BeginRun() {
  StepCount = 0;
  ModelTime = 0;
  LastStepFastestCorner = 0;
  LastStepStart = 0;
  if (!FreeVortexFrames.empty()) GammasSolved = false;
  FreeVortexFrames.clear();
  TellFreeFrames();
}

void TFlowModel::RestoreRun(TVortexFrameArray freeFrames, Integer stepCount, Extended modelTime, double fastErrorLast,
                            double fastErrorMax) {
  FreeVortexFrames = std::move(freeFrames);
  StepCount = stepCount;
  ModelTime = modelTime;
  FastErrorLast = fastErrorLast;
  FastErrorMax = fastErrorMax;
  FastErrorSampled = FastErrorPoints = 0;
  FastTreeUsed = -1;
  LastStepFastestCorner = 0;
  LastStepStart = 0;
}

void TFlowModel::RestoreGammas(std::vector<Extended> gammas, bool solved) {
  Gammas = std::move(gammas);
  GammasSolved = solved;
}

// The same arithmetic as DoTimeStep, UpdateMatrix and SolveGammas one after
// the other (the kept columns and their elimination replayed on the new
// right-hand side), but everything that can fail (the moved frames, the
// assembly and elimination, the right-hand sides, the replay) is computed
// into copies first; the model takes them over only when all are there.
void TFlowModel::TimeStep(const std::string& timeStepText) { TimeStep(TimeStepOfText(timeStepText)); }

void TFlowModel::TimeStep(Extended dt) {
  CheckStepCount();
  CheckStepMemory();
  const std::size_t n = CalcPoints.size();
  TVortexFrameArray next;
  TFloatArray rhs, x;
  TFloatMatr sized;
  std::int16_t result = 0;
  TFastStepRecord fast;
  Extended fastest = 0;
  try {
    next = MovedFreeFrames(dt, &fast, &fastest);
    EnsureKeptElimination();
    rhs = RightHandSides(next);
    x = Gammas;
    x.resize(n, 0);
    result = GaussReplay(intensityCache_.record, rhs, x);
    sized = SizedMatrixOrEmpty();
  } catch (const std::bad_alloc&) {
    throw StepOutOfMemory(FreeVortexFrames.size());
  }
  if (!sized.empty()) InfluenceMatr.swap(sized);
  for (std::size_t i = 0; i < n; ++i) {
    TFloatArray& row = InfluenceMatr[i];
    CopyExtended(row.data(), intensityCache_.record.rows[i].data(), n);
    row[n] = rhs[i];
  }
  Gammas.swap(x);
  GammasSolved = result == 0;
  GammasFast = Fast.Enabled;
  LastStepFastestCorner = fastest;
  LastStepStart = StepCount;
  CommitFreeFrames(next, dt);
  RecordFastError(fast);
}

void TFlowModel::SetFastMode(const TFastSettings& settings) {
  Fast = settings;
  FastErrorLast = -1;
  FastErrorMax = -1;
  FastErrorSampled = FastErrorPoints = 0;
  FastTreeUsed = -1;
}

void TFlowModel::RecordFastError(const TFastStepRecord& fast) {
  if (fast.TreeUsed >= 0) FastTreeUsed = fast.TreeUsed;
  const double error = fast.Error;
  if (error < 0) return;
  FastErrorSampled = fast.Sampled;
  FastErrorPoints = fast.Points;
  FastErrorLast = error;
  // A NaN, once measured, stays the largest (nothing compares greater).
  if (std::isnan(error) || error > FastErrorMax) FastErrorMax = error;
}

double TFlowModel::MeasureFastError() {
  if (!Fast.Enabled) return -1;
  const std::vector<T3dPoint> points = StepPoints();
  const TRibCore freeCore = FreeRibCore(), boundCore = BoundRibCoreInMotion();
  const std::size_t shedFirst = points.size() - 4;
  const double theta = FastOpeningAngle(Fast);
  const double clusterError = FastClusterError(Fast, static_cast<double>(InflowSpeed));
  const TFastField fast(&VortexFrames, &Gammas, FreeVortexFrames, theta, clusterError, Fast.Tolerance, freeCore);
  const bool ownMotion = boundCore.Cored();
  std::optional<TFastField> motion;
  if (ownMotion)
    motion.emplace(&VortexFrames, &Gammas, FreeVortexFrames, theta, clusterError, Fast.Tolerance, freeCore, boundCore);
  // Only the sampled points are needed fast; the others stay zero.
  std::vector<T3dVector> velocities(points.size());
  const Extended h = ActiveDiscrStep;
  for (std::size_t i : SampleIndices(points.size(), Fast.MonitorSamples))
    velocities[i] = (ownMotion && i < shedFirst ? *motion : fast).VelocityAt(points[i], h);
  const TFieldFrames exact = ExactFrames(VortexFrames, Gammas, FreeVortexFrames, freeCore);
  const TFieldFrames exactMotion =
      ownMotion ? ExactFrames(VortexFrames, Gammas, FreeVortexFrames, freeCore, boundCore) : TFieldFrames();
  TFastStepRecord record;
  record.Error =
      SampleError(exact, ownMotion ? exactMotion : exact, shedFirst, points, velocities, h, Fast.MonitorSamples);
  record.Sampled = SampleIndices(points.size(), Fast.MonitorSamples).size();
  record.Points = points.size();
  // Only the sample was summed fast: an expansion there says the tree is
  // used, none says nothing of the other points.
  record.TreeUsed = fast.ExpansionsUsed() ? 1 : -1;
  RecordFastError(record);
  return record.Error;
}

}  // namespace quarnel
