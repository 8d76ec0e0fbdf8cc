// One time step of the free frames: move every corner on the state at the
// start of the step, shed a frame from the outlet ring, cull the frames that
// lie wholly upstream of the inflow section, redraw and count.
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "BlockDistribution.h"
#include "FieldFrames.h"
#include "GaussRecord.h"
#include "MemoryLimits.h"
#include "Model.h"
#include "NumberText.h"
#include "WorkerPool.h"

namespace {

// The time step of the view's text; EConvertError when it does not convert.
Extended TimeStepOfView(const TModelView* view) {
  const std::string text = view ? view->TimeStepText() : std::string("0.04");
  Extended dt = 0;
  if (!TryTextToExtended(text, dt)) throw EConvertError("'" + text + "' is not a valid floating point value");
  return dt;
}

}  // namespace

void TFlowModel::DoTimeStep() { DoTimeStepWith(TimeStepOfView(view_)); }

namespace {

EResourceError StepOutOfMemory(std::size_t freeFrames) {
  return EResourceError("Недостаточно памяти для следующего шага по времени: свободных рамок " +
                        std::to_string(freeFrames) + ". Расчет остановлен.");
}

}  // namespace

long double AvailableMemoryBytes() { return MemoryRoomBytes(TFlowModel::kStepReserveBytes); }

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
  CheckStepMemory();
  TVortexFrameArray next;
  try {
    next = MovedFreeFrames(dt);
  } catch (const std::bad_alloc&) {
    throw StepOutOfMemory(FreeVortexFrames.size());
  }
  CommitFreeFrames(next, dt);
}

TVortexFrameArray TFlowModel::MovedFreeFrames(Extended dt) const {
  const StepBounds bounds = ComputeStepBounds();
  const std::size_t outlet = static_cast<std::size_t>(RectCount - 1);
  const TVortexFrame& ring = VortexFrames[outlet];

  // Every velocity of the step is taken with all frames at their old places,
  // so they are independent: the frames are prepared once and the points are
  // spread over the worker threads, each summed in its own fixed order.
  // Points: every corner of every free frame, as the end of the rib that ends
  // there, then the four corners of the outlet ring frame.
  TFieldFrames frames;
  frames.Reserve(VortexFrames.size() + FreeVortexFrames.size());
  for (std::size_t i = 0; i < VortexFrames.size(); ++i) frames.Add(VortexFrames[i], Gammas[i]);
  for (const TVortexFrame& f : FreeVortexFrames) frames.Add(f, f.Gamma);
  std::vector<T3dPoint> points;
  for (const TVortexFrame& f : FreeVortexFrames)
    for (const TRib& rib : f.Ribs) points.push_back(rib.b);
  const std::size_t shedFirst = points.size();
  for (std::size_t k = 0; k < 4; ++k) points.push_back(ring.Ribs[k].a);
  std::vector<T3dVector> velocities(points.size());
  const Extended h = ActiveDiscrStep;
  DistributedFor(points.size(), velocities.data(),
                 [&](std::size_t i) { velocities[i] = frames.VelocityAt(points[i], h); });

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
      const T3dPoint N = MoveFreePointBy(frame.Ribs[k].b, T3dVector{V.x * dt, V.y * dt, V.z * dt}, bounds);
      copy.Ribs[k].b = N;
      copy.Ribs[(k + 1) % n].a = N;
    }
  }

  // Shed a new frame from the outlet ring frame, with its intensity before
  // this step's re-solution.
  TVortexFrame shed;
  shed.Ribs.resize(4);
  shed.RibsCount = 4;
  shed.Gamma = Gammas[outlet];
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
  DrawFreeFrames();
  StepCount = StepCount + 1;
  ModelTime = ModelTime + dt;
  if (view_) {
    view_->SetModelStepText("Шаг: " + std::to_string(StepCount));
    view_->SetModelTimeText("Время: " + FormatGeneral(ModelTime));
  }
}

void TFlowModel::DrawFreeFrames() {
  if (!view_) return;
  view_->DeleteChildren(TSceneRoot::FreeVortexesRoot);
  for (const TVortexFrame& f : FreeVortexFrames) view_->DrawVortexFrame(f, TSceneRoot::FreeVortexesRoot, kFrameColor);
}

// The same arithmetic as DoTimeStep, UpdateMatrix and SolveGammas one after
// the other (the kept columns and their elimination replayed on the new
// right-hand side), but everything that can fail (the moved frames, the
// assembly and elimination, the right-hand sides, the replay) is computed
// into copies first; the model takes them over only when all are there.
void TFlowModel::TimeStep() {
  const Extended dt = TimeStepOfView(view_);
  CheckStepMemory();
  const std::size_t n = CalcPoints.size();
  TVortexFrameArray next;
  TFloatArray rhs, x;
  TFloatMatr sized;
  std::int16_t result = 0;
  try {
    next = MovedFreeFrames(dt);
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
  CommitFreeFrames(next, dt);
}
