// One time step of the free frames: move every corner on the state at the
// start of the step, shed a frame from the outlet ring, cull the frames that
// lie wholly upstream of the inflow section, redraw and count.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "FieldFrames.h"
#include "Model.h"
#include "NumberText.h"
#include "WorkerPool.h"

void TFlowModel::DoTimeStep() {
  const std::string text = view_ ? view_->TimeStepText() : std::string("0.04");
  Extended dt = 0;
  if (!TryTextToExtended(text, dt)) throw EConvertError("'" + text + "' is not a valid floating point value");
  DoTimeStepWith(dt);
}

long double AvailableMemoryBytes() {
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    long double kib = -1;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemAvailable: %Lf kB", &kib) == 1) break;
    std::fclose(f);
    if (kib >= 0) return kib * 1024;
  }
  return 1e30L;
}

void TFlowModel::DoTimeStepWith(Extended dt) {
  // The run may grow without limit, but not past the machine's memory: refuse
  // the step before anything changes, so the state stays usable.
  const long double needed =
      (static_cast<long double>(FreeVortexFrames.size()) + 1) * kStepBytesPerFreeFrame + 64.0L * 1024 * 1024;
  if (AvailableMemory && needed > AvailableMemory())
    throw EResourceError("Недостаточно памяти для следующего шага по времени: свободных рамок " +
                         std::to_string(FreeVortexFrames.size()) + ". Расчет остановлен.");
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
  ParallelFor(points.size(), [&](std::size_t i) { velocities[i] = frames.VelocityAt(points[i], h); });

  // Move the existing frames into copies. Each corner is moved once, as the
  // end of the rib that ends there, and written into both ribs.
  TVortexFrameArray moved(FreeVortexFrames.size());
  std::size_t point = 0;
  for (std::size_t i = 0; i < FreeVortexFrames.size(); ++i) {
    const TVortexFrame& frame = FreeVortexFrames[i];
    TVortexFrame& copy = moved[i];
    copy.Ribs.resize(frame.Ribs.size());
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

  // Room for the shed frame first, so nothing below can fail half-way.
  FreeVortexFrames.reserve(FreeVortexFrames.size() + 1);

  // Cull and compact, keeping the survivors' order, their own RibsCount and
  // Gamma. With a wake length, the same pass also drops the frames that lie
  // wholly further than that behind the outlet.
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
    FreeVortexFrames[j].Ribs = std::move(moved[i].Ribs);
    FreeVortexFrames[j].RibsCount = FreeVortexFrames[i].RibsCount;
    FreeVortexFrames[j].ShedStep = FreeVortexFrames[i].ShedStep;
    FreeVortexFrames[j].Gamma = FreeVortexFrames[i].Gamma;
    ++j;
  }
  FreeVortexFrames.resize(j);
  FreeVortexFrames.push_back(std::move(shed));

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

void TFlowModel::TimeStep() {
  DoTimeStep();
  UpdateMatrix();
  SolveGammas();
}
