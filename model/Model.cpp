#include "Model.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "NumberText.h"

namespace {

// Bytes the intensity system of n frames needs at the least: the n x (n + 1)
// augmented matrix plus a kept copy of its eliminated form.
long double SystemBytes(long double n) {
  return 2.0L * n * (n + 1.0L) * static_cast<long double>(sizeof(Extended));
}

// The memory the system of one model may take: three quarters of the
// machine's physical memory.
long double SystemMemoryLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 4.0L * 1024 * 1024 * 1024;
  return 0.75L * static_cast<long double>(pages) * static_cast<long double>(pageSize);
}

TRib Rib(T3dPoint a, T3dPoint b) { return TRib{a, b}; }

TVortexFrame FrameOf(T3dPoint c0, T3dPoint c1, T3dPoint c2, T3dPoint c3) {
  TVortexFrame f;
  f.Ribs = {Rib(c0, c1), Rib(c1, c2), Rib(c2, c3), Rib(c3, c0)};
  f.RibsCount = 4;
  f.Gamma = 0;
  return f;
}

}  // namespace

std::optional<std::string> TFlowModel::ApplyParameters(const TParameterTexts& texts) {
  const Extended length = TextToExtendedOrZero(texts.edTubeLength);
  if (!(length > 0)) return "Длина трубы должна быть положительным числом!";
  const Extended height = TextToExtendedOrZero(texts.edTubeHeight);
  if (!(height > 0)) return "Высота трубы должна быть положительным числом!";
  const Extended width = TextToExtendedOrZero(texts.edTubeWidth);
  if (!(width > 0)) return "Ширина трубы должна быть положительным числом!";
  const Extended speed = TextToExtendedOrZero(texts.edSpeed);
  const Integer rects = TextToIntegerOrZero(texts.edRectCount);
  if (!(rects > 0) || rects % 2 != 0)
    return "Кол-во прямоугольных рамок должно быть положительным четным числом!";
  const Integer rows = TextToIntegerOrZero(texts.edHeightRibsCount);
  if (!(rows > 0)) return "Кол-во рамок по высоте приточ. отверстия должно быть положительным числом!";
  const Integer cols = TextToIntegerOrZero(texts.edWidthRibsCount);
  if (!(cols > 0)) return "Кол-во рамок по ширине приточ. отверстия должно быть положительным числом!";
  // A system that cannot be held in 32-bit counts or in the machine's memory
  // would crash the program; refuse it, naming the field that makes it so.
  const long double memoryLimit = SystemMemoryLimit();
  if (SystemBytes(rects) > memoryLimit)
    return "Кол-во прямоугольных рамок слишком велико: система уравнений не поместится в памяти!";
  const long double n = static_cast<long double>(rects) +
                        static_cast<long double>(rows) * static_cast<long double>(cols);
  if (n > static_cast<long double>(INT32_MAX) || SystemBytes(n) > memoryLimit)
    return "Кол-во рамок приточ. отверстия слишком велико: система уравнений не поместится в памяти!";
  const Extended step = TextToExtendedOrZero(texts.edH);
  if (!(step > 0)) return "Шаг дискретности должен быть положительным числом!";

  TubeLength = length;
  TubeHeight = height;
  TubeWidth = width;
  InflowSpeed = speed;
  RectCount = rects;
  HeightRibsCount = rows;
  WidthRibsCount = cols;
  DiscrStep = step;
  DiscrStepSqr = DiscrStep * DiscrStep;
  RebuildSequence();
  return std::nullopt;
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
  if (!view_) return;
  view_->SetModelStepText("");
  view_->SetModelTimeText("");
  view_->DeleteChildren(TSceneRoot::DiscreteRoot);
  view_->DeleteChildren(TSceneRoot::FreeVortexesRoot);
  for (std::size_t i = 0; i < VortexFrames.size(); ++i) {
    const bool outlet = static_cast<Integer>(i) == RectCount - 1;
    view_->DrawVortexFrame(VortexFrames[i], TSceneRoot::DiscreteRoot,
                           outlet ? kOutletFrameColor : kFrameColor);
  }
  view_->FitTubeFaces(TubeLength, TubeHeight, TubeWidth);
  for (const TCalcPoint& cp : CalcPoints) view_->AddCalcPointMarker(cp.p);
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
    VortexFrames[static_cast<std::size_t>(i)] =
        FrameOf(Point3d(x, halfH, halfW), Point3d(x, halfH, -halfW), Point3d(x, -halfH, -halfW),
                Point3d(x, -halfH, halfW));
    x = x + dx;
  }

  CalcPoints.assign(static_cast<std::size_t>(RectCount), TCalcPoint{});
  x = -L / 2 + dx / 2;
  for (Integer i = 0; i < RectCount; ++i) {
    CalcPoints[static_cast<std::size_t>(i)] = TCalcPoint{Point3d(x, halfH, 0), Vector3d(0, -1, 0)};
    x = x + dx;
  }

  const std::size_t grid =
      static_cast<std::size_t>(HeightRibsCount) * static_cast<std::size_t>(WidthRibsCount);
  VortexFrames.resize(VortexFrames.size() + grid);
  CalcPoints.resize(CalcPoints.size() + grid);
  std::size_t index = static_cast<std::size_t>(RectCount);
  for (Integer a = 0; a < HeightRibsCount; ++a) {
    for (Integer b = 0; b < WidthRibsCount; ++b) {
      const Extended y0 = a * dh + (-H / 2);
      const Extended z0 = b * dw + (-W / 2);
      VortexFrames[index] = FrameOf(Point3d(0, y0, z0), Point3d(0, y0, z0 + dw),
                                    Point3d(0, y0 + dh, z0 + dw), Point3d(0, y0 + dh, z0));
      CalcPoints[index] =
          TCalcPoint{Point3d(0, y0 + dh * 0.5L, z0 + dw * 0.5L), Vector3d(-1, 0, 0)};
      ++index;
    }
  }
  MinCalcPointRibDistance = std::min(dx / 2, std::min(dh / 2, dw / 2));
}

T3dVector TFlowModel::FrameVelocity(const TVortexFrame& frame, T3dPoint p) {
  T3dVector v = Vector3d(0, 0, 0);
  for (const TRib& rib : frame.Ribs) v = VectorAdd(v, RibVelocity(rib.a, rib.b, p));
  return v;
}

void TFlowModel::FillBoundRow(std::size_t i) {
  const std::size_t n = CalcPoints.size();
  TFloatArray& row = InfluenceMatr[i];
  const TCalcPoint& cp = CalcPoints[i];
  for (std::size_t j = 0; j < n; ++j) row[j] = DotProduct(FrameVelocity(VortexFrames[j], cp.p), cp.n);
  row[n] = static_cast<Integer>(i) < RectCount ? Extended(0) : -InflowSpeed;
}

void TFlowModel::BuildMatrix() {
  const std::size_t n = CalcPoints.size();
  InfluenceMatr.assign(n, TFloatArray(n + 1, 0));
  for (std::size_t i = 0; i < n; ++i) FillBoundRow(i);
}

void TFlowModel::UpdateMatrix() {
  const std::size_t n = CalcPoints.size();
  for (std::size_t i = 0; i < n; ++i) {
    FillBoundRow(i);
    const TCalcPoint& cp = CalcPoints[i];
    for (const TVortexFrame& f : FreeVortexFrames)
      InfluenceMatr[i][n] = InfluenceMatr[i][n] - DotProduct(FrameVelocity(f, cp.p), cp.n) * f.Gamma;
  }
}

std::int16_t TFlowModel::SolveGammas() {
  const std::size_t n = CalcPoints.size();
  Gammas.resize(n, 0);
  return GaussSolve(static_cast<Integer>(n), InfluenceMatr, Gammas);
}

T3dVector TFlowModel::VelocityAt(T3dPoint P) const {
  const Extended h = ActiveDiscrStep;
  T3dVector V = Vector3d(0, 0, 0);
  auto addFrame = [&](const TVortexFrame& frame, Extended gamma) {
    for (const TRib& rib : frame.Ribs)
      if (PointDistance(P, rib.a) < h) return;  // a corner closer than h: left out
    V = VectorAdd(V, VectorScale(FrameVelocity(frame, P), gamma));
  };
  for (std::size_t i = 0; i < VortexFrames.size(); ++i) addFrame(VortexFrames[i], Gammas[i]);
  for (const TVortexFrame& f : FreeVortexFrames) addFrame(f, f.Gamma);
  return V;
}
