#include "model/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "model/FastField.h"
#include "model/FieldFrames.h"
#include "model/NumberText.h"
#include "numerics/FrameKernel.h"
#include "runtime/BlockDistribution.h"
#include "runtime/MemoryLimits.h"
#include "runtime/WorkerPool.h"

namespace quarnel {

namespace {

// The memory the system of one model may take: three quarters of what the
// process may hold (the machine's memory, or less under a cgroup or an
// address-space limit).
long double SystemMemoryLimit() { return 0.75L * MemoryCeilingBytes(); }

TRib Rib(T3dPoint a, T3dPoint b) { return TRib{a, b}; }

TVortexFrame FrameOf(T3dPoint c0, T3dPoint c1, T3dPoint c2, T3dPoint c3) {
  TVortexFrame f;
  f.Ribs = {Rib(c0, c1), Rib(c1, c2), Rib(c2, c3), Rib(c3, c0)};
  f.RibsCount = 4;
  f.Gamma = 0;
  return f;
}

bool SameKey(const std::vector<Extended>& a, const std::vector<Extended>& b) {
  return a.size() == b.size() && SameBits(a.data(), b.data(), a.size());
}

}  // namespace

// An apply that runs out of memory anywhere (reading the texts, building
// the new state) returns kOutOfMemoryMessage with the state as it was; one
// cancelled through its progress returns kApplyCancelledMessage, likewise.
std::optional<TMessage> TFlowModel::ApplyParameters(const TParameterTexts& texts, const TProgressCallback& progress) {
  return ApplyParameters(texts, Variants, progress);
}

std::optional<TMessage> TFlowModel::ApplyParameters(const TParameterTexts& texts, const TModelVariants& variants,
                                                    const TProgressCallback& progress) {
  try {
    return ApplyParametersOrThrow(texts, variants, progress);
  } catch (const std::bad_alloc&) {
    return kOutOfMemoryMessage;
  } catch (const ECancelled&) {
    return kApplyCancelledMessage;
  }
}

std::optional<TMessage> TFlowModel::ReadParameters(const TParameterTexts& texts, TParameterValues& v,
                                                   TWallCollocation collocation) {
  v.Length = TextToExtendedOrZero(texts.edTubeLength);
  if (!(v.Length > 0)) return Message(TMessageId::BadTubeLength);
  v.Height = TextToExtendedOrZero(texts.edTubeHeight);
  if (!(v.Height > 0)) return Message(TMessageId::BadTubeHeight);
  v.Width = TextToExtendedOrZero(texts.edTubeWidth);
  if (!(v.Width > 0)) return Message(TMessageId::BadTubeWidth);
  v.Speed = TextToExtendedOrZero(texts.edSpeed);
  v.Rects = TextToIntegerOrZero(texts.edRectCount);
  if (!(v.Rects > 0) || v.Rects % 2 != 0) return Message(TMessageId::BadRectCount);
  v.Rows = TextToIntegerOrZero(texts.edHeightRibsCount);
  if (!(v.Rows > 0)) return Message(TMessageId::BadHeightRibsCount);
  v.Cols = TextToIntegerOrZero(texts.edWidthRibsCount);
  if (!(v.Cols > 0)) return Message(TMessageId::BadWidthRibsCount);
  // A system that cannot be held in 32-bit counts or in the machine's memory
  // would crash the program; refuse it, naming the field that makes it so.
  const long double memoryLimit = SystemMemoryLimit();
  if (SystemBytes(v.Rects) > memoryLimit) return Message(TMessageId::RectCountTooLarge);
  const long double n =
      static_cast<long double>(v.Rects) + static_cast<long double>(v.Rows) * static_cast<long double>(v.Cols);
  if (n > static_cast<long double>(INT32_MAX) || SystemBytes(n) > memoryLimit)
    return Message(TMessageId::InflowFramesTooLarge);
  if (collocation == TWallCollocation::EveryWall) {
    // The wall panels multiply the frames; a system that fits without them
    // may not fit with them, which is the collocation's to say.
    const long double panels = BoundFrameCount(v.Rects, v.Rows, v.Cols, collocation);
    if (panels > static_cast<long double>(INT32_MAX) || SystemBytes(panels) > memoryLimit)
      return Message(TMessageId::WallCollocationTooLarge);
  }
  v.Step = TextToExtendedOrZero(texts.edH);
  if (!(v.Step > 0)) return Message(TMessageId::BadDiscrStep);
  return std::nullopt;
}

TFlowModel TFlowModel::ResetWith(const TParameterValues& v, const TParameterTexts& texts,
                                 const TModelVariants& variants) const {
  TFlowModel next;
  next.AvailableMemory = AvailableMemory;
  next.WakeLength = WakeLength;
  next.Fast = Fast;
  next.Variants = variants;
  next.FastErrorLast = FastErrorLast;
  next.FastErrorMax = FastErrorMax;
  next.FastErrorSampled = FastErrorSampled;
  next.FastErrorPoints = FastErrorPoints;
  next.FastTreeUsed = FastTreeUsed;
  next.TubeLength = v.Length;
  next.TubeHeight = v.Height;
  next.TubeWidth = v.Width;
  next.InflowSpeed = v.Speed;
  next.RectCount = v.Rects;
  next.HeightRibsCount = v.Rows;
  next.WidthRibsCount = v.Cols;
  next.DiscrStep = v.Step;
  next.DiscrStepSqr = next.DiscrStep * next.DiscrStep;
  next.AppliedTexts = texts;
  next.ResetModel();
  return next;
}

std::optional<TApplyCost> TFlowModel::EstimateApply(const TParameterTexts& texts) const {
  return EstimateApply(texts, Variants);
}

std::optional<TApplyCost> TFlowModel::EstimateApply(const TParameterTexts& texts,
                                                    const TModelVariants& variants) const {
  TParameterValues values;
  if (ReadParameters(texts, values, variants.Collocation)) return std::nullopt;
  TApplyCost cost;
  cost.Frames = static_cast<double>(BoundFrameCount(values.Rects, values.Rows, values.Cols, variants.Collocation));
  cost.Bytes = SystemBytes(cost.Frames);
  const TIntensityCache& cache = intensityCache_;
  const bool kept = cache.assembled && SameKey(cache.key, ResetWith(values, texts, variants).GeometryKey());
  const int threads = WorkerThreadCount();
  if (!kept) cost.Seconds += AssemblySeconds(cost.Frames, threads);
  if (!kept || !cache.eliminated) cost.Seconds += EliminationSeconds(cost.Frames, threads);
  return cost;
}

// The rebuild runs in a model of its own; the present state stays untouched
// until the new one is complete and is then replaced by moves alone. The
// kept system moves over when the new geometry is the same bit for bit (and
// back when the rebuild fails or is cancelled), so an apply that changes only
// the speed assembles and eliminates nothing.
std::optional<TMessage> TFlowModel::ApplyParametersOrThrow(const TParameterTexts& texts, const TModelVariants& variants,
                                                           const TProgressCallback& progress) {
  TParameterValues values;
  if (std::optional<TMessage> refusal = ReadParameters(texts, values, variants.Collocation)) return refusal;

  TFlowModel next = ResetWith(values, texts, variants);
  const bool kept = intensityCache_.assembled && SameKey(intensityCache_.key, next.GeometryKey());
  if (kept) next.intensityCache_ = std::move(intensityCache_);
  try {
    TApplyMeter meter(progress, static_cast<double>(next.CalcPoints.size()), !kept,
                      !kept || !next.intensityCache_.eliminated);
    next.meter_ = progress ? &meter : nullptr;
    next.BuildMatrix();
    next.SolveGammas();
    next.meter_ = nullptr;
    if (!meter.Done()) throw ECancelled();
  } catch (...) {
    if (kept) intensityCache_ = std::move(next.intensityCache_);
    throw;
  }

  TModelListener* const listener = listener_;
  *this = std::move(next);
  listener_ = listener;
  TellRebuilt();
  return std::nullopt;
}

std::optional<TMessage> ReadWakeLength(std::string_view text, Extended& value) {
  Extended read = 0;
  if (text.find_first_not_of(' ') != std::string_view::npos) {
    if (!TryTextToExtended(text, read) || !std::isfinite(read) || !(read >= 0)) return kWakeLengthRefusal;
    if (read == 0) read = 0;  // -0 reads as the plain "no limit"
  }
  value = read;
  return std::nullopt;
}

std::optional<TMessage> TFlowModel::ApplyWakeLength(const std::string& text) {
  Extended value = 0;
  if (std::optional<TMessage> refusal = ReadWakeLength(text, value)) return refusal;
  WakeLength = value;
  return std::nullopt;
}

std::optional<TMessage> TFlowModel::CheckParameters(const TParameterTexts& texts) {
  TParameterValues values;
  return ReadParameters(texts, values);
}

std::optional<TMessage> TFlowModel::CheckParameters(const TParameterTexts& texts, const TModelVariants& variants) {
  TParameterValues values;
  return ReadParameters(texts, values, variants.Collocation);
}

std::optional<Integer> FirstNonFiniteFreeFrame(const TFlowModel& model) {
  for (const TVortexFrame& f : model.FreeVortexFrames)
    for (const TRib& rib : f.Ribs)
      if (!std::isfinite(rib.a.x) || !std::isfinite(rib.a.y) || !std::isfinite(rib.a.z)) return f.ShedStep;
  return std::nullopt;
}

std::string WakeLengthText(Extended wakeLength) {
  return wakeLength > 0 ? ShortestRoundTrip(wakeLength) : std::string();
}

void TFlowModel::RebuildSequence() {
  ResetModel();
  BuildMatrix();
  SolveGammas();
}

void TFlowModel::ResetModel() {
  FreeVortexFrames.clear();
  BuildDiscretization();
  ActiveDiscrStep = DiscrStep;
  DiscrStepMargin = ActiveDiscrStep * 1.001L;
  StepCount = 0;
  ModelTime = 0;
  TellRebuilt();
}

void TFlowModel::TellRebuilt() {
  if (!listener_) return;
  listener_->StepCounted(0, 0);
  listener_->Rebuilt(*this);
}

void TFlowModel::TellWholeState() {
  if (!listener_) return;
  listener_->StepCounted(StepCount, ModelTime);
  listener_->Rebuilt(*this);
  TellFreeFrames();
}

void TFlowModel::BuildDiscretization() {
  const Extended L = TubeLength, H = TubeHeight, W = TubeWidth;
  const Extended dx = L / RectCount;
  const Extended dh = H / HeightRibsCount;
  const Extended dw = W / WidthRibsCount;
  const Extended halfH = H / 2, halfW = W / 2;

  VortexFrames.assign(static_cast<std::size_t>(RectCount), TVortexFrame{});
  Extended x = -L / 2;
  for (Integer i = 0; i < RectCount; ++i) {
    if (i == RectCount / 2) x = x + dx;  // no ring frame at x = 0, the inflow section
    VortexFrames[static_cast<std::size_t>(i)] = FrameOf(Point3d(x, halfH, halfW), Point3d(x, halfH, -halfW),
                                                        Point3d(x, -halfH, -halfW), Point3d(x, -halfH, halfW));
    x = x + dx;
  }

  CalcPoints.assign(static_cast<std::size_t>(RectCount), TCalcPoint{});
  x = -L / 2 + dx / 2;
  for (Integer i = 0; i < RectCount; ++i) {
    CalcPoints[static_cast<std::size_t>(i)] = TCalcPoint{Point3d(x, halfH, 0), Vector3d(0, -1, 0)};
    x = x + dx;
  }

  const std::size_t grid = static_cast<std::size_t>(HeightRibsCount) * static_cast<std::size_t>(WidthRibsCount);
  VortexFrames.resize(VortexFrames.size() + grid);
  CalcPoints.resize(CalcPoints.size() + grid);
  std::size_t index = static_cast<std::size_t>(RectCount);
  for (Integer a = 0; a < HeightRibsCount; ++a) {
    for (Integer b = 0; b < WidthRibsCount; ++b) {
      const Extended y0 = a * dh + (-H / 2);
      const Extended z0 = b * dw + (-W / 2);
      VortexFrames[index] =
          FrameOf(Point3d(0, y0, z0), Point3d(0, y0, z0 + dw), Point3d(0, y0 + dh, z0 + dw), Point3d(0, y0 + dh, z0));
      CalcPoints[index] = TCalcPoint{Point3d(0, y0 + dh * 0.5L, z0 + dw * 0.5L), Vector3d(-1, 0, 0)};
      ++index;
    }
  }
  MinCalcPointRibDistance = std::min(dx / 2, std::min(dh / 2, dw / 2));
  if (Variants.Collocation == TWallCollocation::EveryWall) BuildWallPanels();
}

// Collocation on every wall. Each station (the stretch between two
// neighbouring ring positions, or a ring position and the inflow grid) is
// covered by four wall panels, one on each wall, each a closed frame over
// the whole width of its wall with a calc point at its centre and the wall's
// inward normal. Its circulation runs so that a positive intensity drives
// flow through it out of the tube; its rib on a station's end then runs as
// the ring frame's rib on that wall does. The panels replace the ring frames
// and their calc points, ahead of the inflow grid; their corners lie on the
// tube's edges, where the ring frames' do.
//
// Why the system stays well posed: a closed frame is a doublet panel of
// uniform strength, and the four panels of one station at one strength sum
// to two ring frames of opposite circulation at the station's ends (the
// ribs along the edges cancel pairwise). The uniform inflow grid sums to a
// ring at x = 0. So the panels and the grid span every combination of ring
// frames the model as defined has, and besides them a strength of its own
// for each wall. No set of the frames closes a surface (the tube is open at
// both ends, and the grid with the panels of one side still leaves the far
// end open), so no combination of intensities induces zero velocity
// everywhere: there is no null space. The inflow rows fix the strength the
// panels carry along the tube (the flux, as the ring frames' total
// circulation does in the model as defined), the wall rows how it is shared
// between the walls.
void TFlowModel::BuildWallPanels() {
  const Extended L = TubeLength, H = TubeHeight, W = TubeWidth;
  const Extended dx = L / RectCount;
  const Extended halfH = H / 2, halfW = W / 2;

  // The station ends: the ring positions by the running sum as the ring
  // frames take them, with the inflow grid's plane at exactly 0.
  std::vector<Extended> ends(static_cast<std::size_t>(RectCount) + 1);
  Extended x = -L / 2;
  for (Integer k = 0; k <= RectCount; ++k) {
    ends[static_cast<std::size_t>(k)] = k == RectCount / 2 ? Extended(0) : x;
    x = x + dx;
  }

  const std::size_t rings = static_cast<std::size_t>(RectCount);
  TVortexFrameArray panels;
  std::vector<TCalcPoint> points;
  panels.reserve(4 * rings + VortexFrames.size() - rings);
  points.reserve(panels.capacity());
  Extended xc = -L / 2 + dx / 2;
  for (std::size_t i = 0; i < rings; ++i) {
    const Extended x0 = ends[i], x1 = ends[i + 1];
    // The walls in their order round the tube: y = +H/2, z = +W/2, y = -H/2,
    // z = -W/2. Seen from outside the tube, each panel runs counter-clockwise.
    panels.push_back(FrameOf(Point3d(x0, halfH, -halfW), Point3d(x0, halfH, halfW), Point3d(x1, halfH, halfW),
                             Point3d(x1, halfH, -halfW)));
    points.push_back(TCalcPoint{Point3d(xc, halfH, 0), Vector3d(0, -1, 0)});
    panels.push_back(FrameOf(Point3d(x0, -halfH, halfW), Point3d(x1, -halfH, halfW), Point3d(x1, halfH, halfW),
                             Point3d(x0, halfH, halfW)));
    points.push_back(TCalcPoint{Point3d(xc, 0, halfW), Vector3d(0, 0, -1)});
    panels.push_back(FrameOf(Point3d(x0, -halfH, -halfW), Point3d(x1, -halfH, -halfW), Point3d(x1, -halfH, halfW),
                             Point3d(x0, -halfH, halfW)));
    points.push_back(TCalcPoint{Point3d(xc, -halfH, 0), Vector3d(0, 1, 0)});
    panels.push_back(FrameOf(Point3d(x0, -halfH, -halfW), Point3d(x0, halfH, -halfW), Point3d(x1, halfH, -halfW),
                             Point3d(x1, -halfH, -halfW)));
    points.push_back(TCalcPoint{Point3d(xc, 0, -halfW), Vector3d(0, 0, 1)});
    xc = xc + dx;
  }
  // The inflow grid keeps its frames and calc points, after the panels.
  panels.insert(panels.end(), VortexFrames.begin() + static_cast<std::ptrdiff_t>(rings), VortexFrames.end());
  points.insert(points.end(), CalcPoints.begin() + static_cast<std::ptrdiff_t>(rings), CalcPoints.end());
  VortexFrames.swap(panels);
  CalcPoints.swap(points);
}

Integer TFlowModel::WallFrameCount() const {
  return Variants.Collocation == TWallCollocation::EveryWall ? 4 * RectCount : RectCount;
}

bool TFlowModel::IsOutletFrame(std::size_t i) const {
  const std::size_t walls = static_cast<std::size_t>(WallFrameCount());
  const std::size_t outlet = Variants.Collocation == TWallCollocation::EveryWall ? 4 : 1;
  return i < walls && i + outlet >= walls;
}

// With collocation on every wall the outlet's rim carries on each wall the
// intensity of that wall's outlet panel. A shed frame is closed and carries
// one intensity: the rim's mean, each wall's weighted by its rib's length,
// which is the one intensity nearest the rim's (least squares along the
// rim). Whatever differs from the mean stays bound, on the ribs along the
// tube's edges. With equal intensities on the four walls (a square tube and
// grid) this is the ring frame's shed.
TVortexFrame TFlowModel::OutletRing() const {
  if (Variants.Collocation != TWallCollocation::EveryWall) return VortexFrames[static_cast<std::size_t>(RectCount - 1)];
  const std::size_t top = static_cast<std::size_t>(WallFrameCount()) - 4, bottom = top + 2;
  return FrameOf(VortexFrames[top].Ribs[2].a, VortexFrames[top].Ribs[3].a, VortexFrames[bottom].Ribs[1].a,
                 VortexFrames[bottom].Ribs[2].a);
}

Extended TFlowModel::OutletGamma() const {
  if (Variants.Collocation != TWallCollocation::EveryWall) return Gammas[static_cast<std::size_t>(RectCount - 1)];
  const std::size_t top = static_cast<std::size_t>(WallFrameCount()) - 4;
  const Extended W = TubeWidth, H = TubeHeight;
  return (W * (Gammas[top] + Gammas[top + 2]) + H * (Gammas[top + 1] + Gammas[top + 3])) / (2 * (W + H));
}

std::vector<Extended> TFlowModel::GeometryKey() const {
  std::vector<Extended> key;
  key.reserve(2 + VortexFrames.size() * 25 + CalcPoints.size() * 6);
  key.push_back(static_cast<Extended>(VortexFrames.size()));
  for (const TVortexFrame& f : VortexFrames) {
    key.push_back(static_cast<Extended>(f.Ribs.size()));
    for (const TRib& r : f.Ribs) key.insert(key.end(), {r.a.x, r.a.y, r.a.z, r.b.x, r.b.y, r.b.z});
  }
  key.push_back(static_cast<Extended>(CalcPoints.size()));
  for (const TCalcPoint& cp : CalcPoints) key.insert(key.end(), {cp.p.x, cp.p.y, cp.p.z, cp.n.x, cp.n.y, cp.n.z});
  return key;
}

void TFlowModel::AssembleBoundColumns() {
  const std::size_t n = CalcPoints.size();
  TIntensityCache& cache = intensityCache_;
  cache.assembled = false;
  cache.eliminated = false;
  // Column j is bound frame j: the system needs a frame for every calc point.
  if (VortexFrames.size() < n)
    throw std::invalid_argument("the intensity system needs a bound frame for every calc point");
  cache.key = GeometryKey();
  TFieldFrames frames;
  frames.Reserve(n);
  for (std::size_t j = 0; j < n; ++j) frames.Add(VortexFrames[j], 0);
  cache.bound.resize(n);
  auto assembleRow = [&](std::size_t i) {
    const TCalcPoint& cp = CalcPoints[i];
    TSplitPoint sp;
    const TSplitPoint* split = SplitPoint(cp.p, sp) ? &sp : nullptr;
    TFloatArray& row = cache.bound[i];
    row.resize(n);
    for (std::size_t j = 0; j < n; ++j) row[j] = DotProduct(frames.UnitVelocity(j, cp.p, split), cp.n);
  };
  if (!meter_) {
    ParallelFor(n, assembleRow);
  } else {
    // Blocks of rows, a few per thread, with the progress between them; each
    // row is computed alike whatever block it falls in.
    const std::size_t block = std::max<std::size_t>(4 * static_cast<std::size_t>(WorkerThreadCount()), (n + 255) / 256);
    for (std::size_t first = 0; first < n; first += block) {
      const std::size_t count = std::min(block, n - first);
      ParallelFor(count, [&](std::size_t r) { assembleRow(first + r); });
      if (!meter_->Assembly(static_cast<double>(first + count) / static_cast<double>(n))) throw ECancelled();
    }
  }
  cache.assembled = true;
}

Extended TFlowModel::RightHandSide(std::size_t i, const TFieldFrames& freeFrames) const {
  const TCalcPoint& cp = CalcPoints[i];
  return freeFrames.NormalSum(cp.p, cp.n, static_cast<Integer>(i) < WallFrameCount() ? Extended(0) : -InflowSpeed);
}

// The bound columns are kept from one assembly to the next while the bound
// frames and calc points stay the same bit for bit; only the right-hand side
// is computed anew. Rows are independent and spread over the worker threads.
void TFlowModel::BuildMatrix() {
  const std::size_t n = CalcPoints.size();
  if (!intensityCache_.assembled || !SameKey(intensityCache_.key, GeometryKey())) AssembleBoundColumns();
  InfluenceMatr.assign(n, TFloatArray(n + 1, 0));
  GammasFast = false;
  const TFieldFrames none;
  ParallelFor(n, [&](std::size_t i) {
    CopyExtended(InfluenceMatr[i].data(), intensityCache_.bound[i].data(), n);
    InfluenceMatr[i][n] = RightHandSide(i, none);
  });
}

TFloatArray TFlowModel::RightHandSides(const TVortexFrameArray& freeFrames) const {
  if (Fast.Enabled) {
    // The fast mode: the free frames' velocity at each calc point, every
    // frame counted however near (as the exact sum counts them), summed
    // directly by the vector kernel: for the few calc points a tree's
    // expansions would cost more to build than they save.
    const TFastField fast(nullptr, nullptr, freeFrames, 0, 0, 0, FreeRibCore());
    TFloatArray rhs(CalcPoints.size());
    const Integer walls = WallFrameCount();
    DistributedFor(rhs.size(), rhs.data(), [&](std::size_t i) {
      const TCalcPoint& cp = CalcPoints[i];
      const Extended base = static_cast<Integer>(i) < walls ? Extended(0) : -InflowSpeed;
      rhs[i] = base - DotProduct(fast.VelocityAt(cp.p, 0), cp.n);
    });
    return rhs;
  }
  TFieldFrames frames;
  frames.Reserve(freeFrames.size());
  const TRibCore core = FreeRibCore();
  for (const TVortexFrame& f : freeFrames) frames.AddForNormalSum(f, f.Gamma, core);
  TFloatArray rhs(CalcPoints.size());
  // The right-hand sides carry the cost of an update (every free frame at
  // every calc point); they may be spread over processes.
  DistributedFor(rhs.size(), rhs.data(), [&](std::size_t i) { rhs[i] = RightHandSide(i, frames); });
  return rhs;
}

TFloatMatr TFlowModel::SizedMatrixOrEmpty() const {
  const std::size_t n = CalcPoints.size();
  bool sized = InfluenceMatr.size() == n;
  for (std::size_t i = 0; sized && i < n; ++i) sized = InfluenceMatr[i].size() == n + 1;
  return sized ? TFloatMatr() : TFloatMatr(n, TFloatArray(n + 1, 0));
}

// Everything that can fail (the assembly, the right-hand sides, a matrix of
// the right size) comes before the first change, so a failure leaves the
// state as it was. A model that was reset but never assembled is assembled
// here.
void TFlowModel::UpdateMatrix() {
  const std::size_t n = CalcPoints.size();
  if (!intensityCache_.assembled || !SameKey(intensityCache_.key, GeometryKey())) AssembleBoundColumns();
  TFloatArray rhs = RightHandSides(FreeVortexFrames);
  GammasFast = Fast.Enabled;
  TFloatMatr sized = SizedMatrixOrEmpty();
  if (!sized.empty()) InfluenceMatr.swap(sized);
  for (std::size_t i = 0; i < n; ++i) {
    TFloatArray& row = InfluenceMatr[i];
    CopyExtended(row.data(), intensityCache_.bound[i].data(), n);
    row[n] = rhs[i];
  }
}

void TFlowModel::EnsureKeptElimination() {
  TIntensityCache& cache = intensityCache_;
  if (!cache.assembled || !SameKey(cache.key, GeometryKey())) AssembleBoundColumns();
  if (!cache.eliminated) {
    TProgressCallback progress;
    if (meter_) progress = [this](double fraction) { return meter_->Elimination(fraction); };
    GaussRecordElimination(
        static_cast<Integer>(CalcPoints.size()), cache.bound, cache.record,
        [](std::size_t count, const std::function<void(std::size_t)>& body) { ParallelFor(count, body); }, progress);
    cache.eliminated = true;
  }
}

// When the coefficient columns are the kept ones, their elimination (done
// once) is replayed on the right-hand side: the same pivots, multipliers and
// eliminated rows as a full elimination, so the same bits, in O(n^2).
// InfluenceMatr is left in the eliminated form the full elimination gives.
// The replay works on copies, taken over once nothing can fail.
std::int16_t TFlowModel::SolveGammas() {
  const std::size_t n = CalcPoints.size();
  TIntensityCache& cache = intensityCache_;
  bool kept = cache.assembled && cache.bound.size() == n && InfluenceMatr.size() == n;
  for (std::size_t i = 0; kept && i < n; ++i) {
    const TFloatArray& row = InfluenceMatr[i];
    const TFloatArray& bound = cache.bound[i];
    kept = row.size() == n + 1 && SameBits(row.data(), bound.data(), n);
  }
  if (!kept) {
    Gammas.resize(n, 0);
    const std::int16_t result = GaussSolve(static_cast<Integer>(n), InfluenceMatr, Gammas);
    GammasSolved = result == 0;
    return result;
  }

  EnsureKeptElimination();
  TFloatArray rhs(n);
  for (std::size_t i = 0; i < n; ++i) rhs[i] = InfluenceMatr[i][n];
  TFloatArray x = Gammas;
  x.resize(n, 0);
  const std::int16_t result = GaussReplay(cache.record, rhs, x);
  Gammas.swap(x);
  GammasSolved = result == 0;
  for (std::size_t i = 0; i < n; ++i) {
    TFloatArray& row = InfluenceMatr[i];
    CopyExtended(row.data(), cache.record.rows[i].data(), n);
    row[n] = rhs[i];
  }
  return result;
}

TRibCore TFlowModel::FreeRibCore() const {
  if (Variants.Core.Kind == TCoreKind::None) return TRibCore{};
  return RibCoreOf(Variants.Core.Kind, Variants.Core.Factor * ActiveDiscrStep);
}

TRibCore TFlowModel::BoundRibCoreInMotion() const { return Variants.Core.OnBoundRibs ? FreeRibCore() : TRibCore{}; }

TFieldFrames TFlowModel::ExactField() const {
  return ExactFrames(VortexFrames, Gammas, FreeVortexFrames, FreeRibCore());
}

void TFlowModel::VelocitiesAt(const TFieldFrames& field, std::span<const T3dPoint> points,
                              std::span<T3dVector> out) const {
  field.VelocitiesAt(points, ActiveDiscrStep, out);
}

std::vector<T3dVector> TFlowModel::VelocitiesAt(std::span<const T3dPoint> points) const {
  std::vector<T3dVector> out(points.size());
  if (points.empty()) return out;
  VelocitiesAt(ExactField(), points, out);
  return out;
}

int VelocityThreads(std::size_t frames) {
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(WorkerThreadCount()),
                                                std::max<std::size_t>(1, frames / kFramesPerVelocityThread)));
}

int StreamlineThreads(std::size_t frames) {
  const int threads = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(WorkerThreadCount()), frames / kFramesPerStreamlineThread));
  return threads >= kMinStreamlineThreads ? threads : 1;
}

// A single velocity (the point command, one point of a report). Preparing
// the frames for the run kernel would cost more than it saves for one point,
// so each frame is summed as written; with many frames, the frames' own sums
// are spread over the worker threads (no more than keep each busy for a
// while, see kFramesPerVelocityThread) and then added in frame order, which
// gives the same bits as adding them one by one.
T3dVector TFlowModel::VelocityAt(T3dPoint P) const {
  const Extended h = ActiveDiscrStep;
  const TRibCore core = FreeRibCore();
  const std::size_t bound = VortexFrames.size(), total = bound + FreeVortexFrames.size();
  auto gammaAt = [&](std::size_t i) { return i < bound ? Gammas[i] : FreeVortexFrames[i - bound].Gamma; };
  T3dVector V = Vector3d(0, 0, 0);
  constexpr std::size_t kChunk = 32;
  // The free frames' ribs with the study's core, if any.
  auto outside = [&](std::size_t i, T3dVector& v) {
    return i < bound ? PlainFrameVelocityOutside(VortexFrames[i], P, h, v)
                     : CoredFrameVelocityOutside(FreeVortexFrames[i - bound], P, h, core, v);
  };
  const int threads = VelocityThreads(total);
  if (threads < 2) {
    for (std::size_t i = 0; i < total; ++i) {
      T3dVector v;
      if (outside(i, v)) V = VectorAdd(V, VectorScale(v, gammaAt(i)));
    }
    return V;
  }
  struct TPart {
    T3dVector v;
    bool counted;
  };
  std::vector<TPart> parts(total);
  ParallelFor((total + kChunk - 1) / kChunk,
              [&](std::size_t c) {
                const std::size_t end = std::min(total, (c + 1) * kChunk);
                for (std::size_t i = c * kChunk; i < end; ++i) parts[i].counted = outside(i, parts[i].v);
              },
              threads);
  for (std::size_t i = 0; i < total; ++i)
    if (parts[i].counted)
      V = VectorAdd(V, VectorScale(parts[i].v, gammaAt(i)));  // else left out: a corner closer than h
  return V;
}

}  // namespace quarnel
