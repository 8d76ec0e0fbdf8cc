// A recording listener and small helpers shared by the model tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Model.h"
#include "model/ModelEvents.h"
#include "model/NumberText.h"
#include "runtime/WorkerPool.h"
#include "tests/support/MessageText.h"

namespace quarnel {

struct TDrawnFrame {
  TVortexFrame Frame;
  bool Outlet = false;  ///< the outlet ring frame, from which free frames are shed
};

/// Records what the model tells, in the terms a window shows it: the step
/// and time labels' texts, the bound and free frames drawn, the calc point
/// markers, the tube's size, the streamlines and the rows of the last one.
/// TimeStep is the time-step text a test hands the steps.
class TRecordingView : public TModelListener {
 public:
  std::string StepText = "<unset>", TimeText = "<unset>";
  std::vector<TDrawnFrame> Discrete, Free;
  std::vector<T3dPoint> Markers;
  std::vector<std::vector<T3dPoint>> FlowLines;
  std::vector<std::string> Rows;
  std::string TimeStep = "0.04";
  Extended FitL = 0, FitH = 0, FitW = 0;

  void StepCounted(Integer step, Extended time) override {
    StepText = step != 0 ? "Шаг: " + std::to_string(step) : std::string();
    TimeText = step != 0 ? "Время: " + FormatGeneral(time) : std::string();
  }
  void Rebuilt(const TFlowModel& model) override {
    Discrete.clear();
    Markers.clear();
    FlowLines.clear();
    Free.clear();
    for (std::size_t i = 0; i < model.VortexFrames.size(); ++i)
      Discrete.push_back({model.VortexFrames[i], static_cast<Integer>(i) == model.RectCount - 1});
    FitL = model.TubeLength, FitH = model.TubeHeight, FitW = model.TubeWidth;
    for (const TCalcPoint& cp : model.CalcPoints) Markers.push_back(cp.p);
  }
  void FreeFramesChanged(const TFlowModel& model) override {
    Free.clear();
    for (const TVortexFrame& f : model.FreeVortexFrames) Free.push_back({f, false});
  }
  void FlowLineAdded(const TFlowLine& line) override {
    FlowLines.push_back(line.Points);
    Rows = line.Rows;
  }
};

/// The initial texts with another ring count, inflow grid and, when given,
/// discretization step: the small studies the tests apply.
inline TParameterTexts SmallTexts(const char* rings, const char* rows, const char* cols, const char* h = nullptr) {
  TParameterTexts texts;
  texts.edRectCount = rings;
  texts.edHeightRibsCount = rows;
  texts.edWidthRibsCount = cols;
  if (h) texts.edH = h;
  return texts;
}

/// A model with SmallTexts applied (a failed apply fails the test).
inline TFlowModel SmallModel(const char* rings, const char* rows, const char* cols, const char* h = nullptr) {
  TFlowModel model;
  model.RebuildSequence();
  EXPECT_FALSE(model.ApplyParameters(SmallTexts(rings, rows, cols, h)).has_value());
  return model;
}

inline bool SamePoint(const T3dPoint& a, const T3dPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline bool SameFrames(const TVortexFrameArray& a, const TVortexFrameArray& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Gamma != b[i].Gamma || a[i].RibsCount != b[i].RibsCount || a[i].Ribs.size() != b[i].Ribs.size())
      return false;
    for (std::size_t k = 0; k < a[i].Ribs.size(); ++k)
      if (!SamePoint(a[i].Ribs[k].a, b[i].Ribs[k].a) || !SamePoint(a[i].Ribs[k].b, b[i].Ribs[k].b)) return false;
  }
  return true;
}

/// Every field of the model state compared bit for bit (NaN-free states).
inline bool SameState(const TFlowModel& a, const TFlowModel& b) {
  if (a.TubeLength != b.TubeLength || a.TubeHeight != b.TubeHeight || a.TubeWidth != b.TubeWidth ||
      a.InflowSpeed != b.InflowSpeed || a.RectCount != b.RectCount || a.HeightRibsCount != b.HeightRibsCount ||
      a.WidthRibsCount != b.WidthRibsCount || a.DiscrStep != b.DiscrStep || a.ActiveDiscrStep != b.ActiveDiscrStep ||
      a.DiscrStepMargin != b.DiscrStepMargin || a.DiscrStepSqr != b.DiscrStepSqr || a.StepCount != b.StepCount ||
      a.ModelTime != b.ModelTime || a.MinCalcPointRibDistance != b.MinCalcPointRibDistance ||
      a.WakeLength != b.WakeLength)
    return false;
  if (a.Gammas != b.Gammas || a.InfluenceMatr != b.InfluenceMatr) return false;
  if (a.CalcPoints.size() != b.CalcPoints.size()) return false;
  for (std::size_t i = 0; i < a.CalcPoints.size(); ++i)
    if (!SamePoint(a.CalcPoints[i].p, b.CalcPoints[i].p)) return false;
  return SameFrames(a.VortexFrames, b.VortexFrames) && SameFrames(a.FreeVortexFrames, b.FreeVortexFrames);
}

/// A fresh model after start-up, drawn into a recording view.
class TModelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    model.SetListener(&view);
    model.RebuildSequence();
  }
  TRecordingView view;
  TFlowModel model;
};

/// Bit for bit when tolerance is 0, else within it per coordinate.
/// start after one step of dt on one worker thread; the same step on four
/// threads must give the same state (checked). The thread count is restored.
inline TFlowModel SteppedOnOneAndFourThreads(const TFlowModel& start, Extended dt) {
  const int threads = WorkerThreadCount();
  TFlowModel one = start, many = start;
  SetWorkerThreadCount(1);
  one.TimeStep(dt);
  SetWorkerThreadCount(4);
  many.TimeStep(dt);
  SetWorkerThreadCount(threads);
  EXPECT_TRUE(SameState(one, many));
  return one;
}

inline void ExpectPoint(const T3dPoint& got, const T3dPoint& expected, double tolerance, const char* name) {
  if (tolerance == 0) {
    EXPECT_TRUE(SamePoint(got, expected))
        << name << ": " << (double)got.x << " " << (double)got.y << " " << (double)got.z;
    return;
  }
  EXPECT_NEAR((double)got.x, (double)expected.x, tolerance) << name;
  EXPECT_NEAR((double)got.y, (double)expected.y, tolerance) << name;
  EXPECT_NEAR((double)got.z, (double)expected.z, tolerance) << name;
}

}  // namespace quarnel
