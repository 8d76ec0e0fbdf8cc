// The fast mode in the model: a step with every frame summed directly (an
// opening angle of zero) follows the exact step to within double's rounding,
// the tree's step to within its tolerance; the error monitor's numbers are
// the relative differences an exact evaluation (the reference model) gives;
// the settings reach a rebuilt model and switching back to exact gives the
// exact bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "model/FastField.h"
#include "model/FieldFrames.h"
#include "model/Model.h"
#include "tests/reference/ReferenceModel.h"
#include "tests/support/BitCompare.h"
#include "tests/support/FourRibFrame.h"

using namespace quarnel;

namespace {

TFlowModel StateAfter(int steps) {
  TFlowModel m;
  m.RebuildSequence();
  for (int k = 0; k < steps; ++k) m.TimeStep();
  return m;
}

TFastSettings Fast(double tolerance, double angle = -1) {
  TFastSettings s;
  s.Enabled = true;
  s.Tolerance = tolerance;
  s.OpeningAngle = angle;
  return s;
}

double RelativeDifference(Extended a, Extended b) {
  return static_cast<double>(std::fabs(a - b) / std::max<Extended>(std::fabs(b), 1e-300L));
}

}  // namespace

// From the same state, one step fast and one exact (the reference's): every
// corner and intensity within the bound of the mode.
TEST(FastMode, StepFollowsTheExactStepWithinItsBound) {
  const TFlowModel start = StateAfter(60);
  TFlowModel exact = start;
  reference::TimeStep(exact, 0.04L);
  struct TCase {
    TFastSettings settings;
    double bound;
  };
  for (const TCase& c : {TCase{Fast(1e-6, 0), 1e-11}, TCase{Fast(1e-6), 1e-6}, TCase{Fast(1e-3), 1e-3}}) {
    TFlowModel fast = start;
    fast.SetFastMode(c.settings);
    fast.TimeStep();
    ASSERT_EQ(fast.FreeVortexFrames.size(), exact.FreeVortexFrames.size());
    double worst = 0;
    for (std::size_t i = 0; i < fast.FreeVortexFrames.size(); ++i)
      for (std::size_t k = 0; k < 4; ++k) {
        const T3dPoint a = fast.FreeVortexFrames[i].Ribs[k].a, b = exact.FreeVortexFrames[i].Ribs[k].a;
        worst = std::max(worst, static_cast<double>(PointDistance(a, b)));
      }
    // A corner moves by v dt, |v| about 1: the corner's error is dt times the velocity's.
    EXPECT_LE(worst, 0.04 * c.bound) << c.settings.Tolerance << " " << c.settings.OpeningAngle;
    for (std::size_t i = 0; i < fast.Gammas.size(); ++i)
      EXPECT_LE(RelativeDifference(fast.Gammas[i], exact.Gammas[i]), 1e3 * c.bound) << i;
    // The step measured its error (the first fast step always does), within the bound.
    EXPECT_GE(fast.FastErrorLast, 0);
    EXPECT_LE(fast.FastErrorMax, c.bound);
  }
}

// The monitor's number is the largest |fast - exact| / |exact| over its
// sample of the step's points, exact as the reference model sums it.
TEST(FastMode, MeasuredErrorIsTheRelativeDifferenceAnExactEvaluationGives) {
  TFlowModel m = StateAfter(80);
  for (double tolerance : {1e-2, 1e-6}) {
    TFastSettings s = Fast(tolerance);
    s.MonitorSamples = 24;
    m.SetFastMode(s);
    const double measured = m.MeasureFastError();
    std::vector<T3dPoint> points;
    for (const TVortexFrame& f : m.FreeVortexFrames)
      for (const TRib& r : f.Ribs) points.push_back(r.b);
    for (std::size_t k = 0; k < 4; ++k) points.push_back(m.VortexFrames[m.RectCount - 1].Ribs[k].a);
    const TFastField field(&m.VortexFrames, &m.Gammas, m.FreeVortexFrames, FastOpeningAngle(s),
                           FastClusterError(s, static_cast<double>(m.InflowSpeed)), s.Tolerance);
    double largest = 0;
    const std::vector<std::size_t> sample = SampleIndices(points.size(), s.MonitorSamples);
    ASSERT_EQ(sample.size(), 24u);
    for (std::size_t i : sample) {
      const T3dVector fast = field.VelocityAt(points[i], m.ActiveDiscrStep);
      const T3dVector exact = reference::VelocityAt(m, points[i]);
      const T3dVector d{fast.x - exact.x, fast.y - exact.y, fast.z - exact.z};
      largest = std::max(largest, static_cast<double>(VectorLength(d) / VectorLength(exact)));
    }
    EXPECT_NEAR(measured, largest, 1e-9 * largest + 1e-300) << tolerance;
    EXPECT_EQ(m.FastErrorLast, measured);
    EXPECT_EQ(m.FastErrorMax, measured);
  }
}

// The monitor measures at the first fast step and then every K steps; the
// largest is kept. The exact mode measures nothing, and a model switched back
// to exact steps with the exact bits.
TEST(FastMode, MonitorScheduleAndTheWayBackToExact) {
  const TFlowModel start = StateAfter(20);
  TFlowModel m = start;
  TFastSettings s = Fast(1e-3);
  s.MonitorEvery = 4;
  m.SetFastMode(s);
  std::vector<Integer> measuredAt;
  double largest = 0;
  for (int k = 0; k < 9; ++k) {
    const double before = m.FastErrorLast;
    const Integer step = m.StepCount;
    m.TimeStep();
    // A measurement gives a new value (the state has moved on).
    if (m.FastErrorLast != before) measuredAt.push_back(step);
    largest = std::max(largest, m.FastErrorLast);
    EXPECT_EQ(m.FastErrorMax, largest);
  }
  // The first fast step, then the steps that start at a multiple of 4.
  EXPECT_EQ(measuredAt, (std::vector<Integer>{20, 24, 28}));
  // A rebuild keeps the mode; switching it off gives the exact bits again.
  ASSERT_FALSE(m.ApplyParameters(TParameterTexts{}).has_value());
  EXPECT_TRUE(m.Fast.Enabled);
  TFlowModel exact = start, back = start;
  back.SetFastMode(s);
  back.SetFastMode(TFastSettings{});
  exact.TimeStep();
  back.TimeStep();
  EXPECT_TRUE(Same(exact.FreeVortexFrames, back.FreeVortexFrames));
  EXPECT_TRUE(Same(exact.Gammas, back.Gammas));
  EXPECT_EQ(back.FastErrorMax, -1);
}

// The tree's expansions are bounded by a share of the tolerance times the
// inflow speed. Far to the side of a wake the velocity is a small fraction of
// that speed, and the same bounds are far more than the tolerance of the
// velocity there: the field sums such a point again with bounds drawn from
// its own velocity, and so keeps to the tolerance relative to it. The wake is
// 120 long, so that at these tolerances the tree is worth its cost and used;
// a frame drawn out far beyond the others (kept out of the tree) changes
// nothing of that.
TEST(FastMode, SlowPointsKeepTheToleranceOfTheirOwnVelocity) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  TVortexFrameArray wake;
  for (int i = 0; i < 4500; ++i) {
    const double x = 60 + 60 * u(rng), y = 0.5 * u(rng), z = 0.5 * u(rng);
    T3dPoint c[4];
    for (int k = 0; k < 4; ++k)
      c[k] = {x + 0.05 * u(rng), y + 0.2 * (k == 1 || k == 2 ? 1 : -1), z + 0.2 * (k < 2 ? 1 : -1)};
    wake.push_back(FourRibFrame(c, -0.06 + 0.01 * u(rng)));
  }
  wake.push_back(
      FourRibFrame({2.0L, 0.0L, 0.0L}, {40.0L, 3.0L, 0.1L}, {2.1L, 0.3L, 0.2L}, {2.1L, -0.2L, 0.1L}, -0.05L));
  auto error = [&](const TFastField& field, const T3dPoint& p) {
    T3dVector exact{0, 0, 0};
    for (const TVortexFrame& f : wake) exact = VectorAdd(exact, VectorScale(reference::FrameVelocity(f, p), f.Gamma));
    const T3dVector fast = field.VelocityAt(p, 0);
    const T3dVector d{fast.x - exact.x, fast.y - exact.y, fast.z - exact.z};
    return std::pair{static_cast<double>(VectorLength(d) / VectorLength(exact)),
                     static_cast<double>(VectorLength(exact))};
  };
  struct TCase {
    double tolerance;
    T3dPoint p;
    bool slow;
  };
  for (const TCase& c : {TCase{1e-4, {20.0L, 12.0L, 0.3L}, true}, TCase{1e-4, {70.0L, 3.0L, 3.0L}, true},
                         TCase{1e-4, {-6.0L, 3.0L, 3.0L}, true}, TCase{1e-3, {50.0L, -8.0L, 6.0L}, true},
                         TCase{1e-4, {20.3L, 0.1L, -0.1L}, false}, TCase{1e-4, {3.0L, 0.1L, -0.1L}, false}}) {
    const double clusterError = c.tolerance / 50;  // an inflow speed of 1
    const TFastField bounded(nullptr, nullptr, wake, 0.5, clusterError);
    const TFastField relative(nullptr, nullptr, wake, 0.5, clusterError, c.tolerance);
    const auto [before, speed] = error(bounded, c.p);
    const auto [after, same] = error(relative, c.p);
    if (c.slow) {
      EXPECT_LT(speed, 0.01) << c.p.x;
      EXPECT_GT(before, c.tolerance) << c.p.x;  // the bounds from the inflow speed miss the tolerance
    } else {
      EXPECT_EQ(after, before) << c.p.x;  // in and near the wake nothing changes
    }
    EXPECT_LT(after, c.tolerance) << c.tolerance << " " << c.p.x;
  }
}

// A free frame flung beyond the double kernel's reach (1e150: its products
// overflow to an infinite denominator and the rib gives nothing; 1e160: the
// square of a distance overflows and every sum is no number) is summed
// exactly: the velocities elsewhere keep the tolerance, those at its own
// corners (points beyond the reach) are the exact sums' bits, and a step
// measures a finite error within the tolerance and leaves every corner finite.
TEST(FastMode, FramesAndPointsBeyondTheKernelsReachAreSummedExactly) {
  for (const Extended far : {1e150L, 1e160L, -1e200L}) {
    SCOPED_TRACE(static_cast<double>(far));
    TFlowModel m = StateAfter(8);
    for (TRib& rib : m.FreeVortexFrames[2].Ribs) {
      rib.a.x += far;
      rib.b.x += far;
    }
    const TFastField field(&m.VortexFrames, &m.Gammas, m.FreeVortexFrames, 0.5, 1e-6 / 50, 1e-6);
    auto exact = [&](const T3dPoint& p) {
      T3dVector v{0, 0, 0};
      for (std::size_t i = 0; i < m.VortexFrames.size(); ++i)
        v = VectorAdd(v, VectorScale(reference::FrameVelocity(m.VortexFrames[i], p), m.Gammas[i]));
      for (const TVortexFrame& f : m.FreeVortexFrames)
        v = VectorAdd(v, VectorScale(reference::FrameVelocity(f, p), f.Gamma));
      return v;
    };
    for (const TVortexFrame& f : m.FreeVortexFrames)
      for (const TRib& rib : f.Ribs) {
        const T3dVector fast = field.VelocityAt(rib.b, 0), e = exact(rib.b);
        if (std::fabs(rib.b.x) > 1e100L) {
          EXPECT_TRUE(Same(fast, e)) << Show(fast) << " " << Show(e);
        } else {
          const T3dVector d{fast.x - e.x, fast.y - e.y, fast.z - e.z};
          EXPECT_LT(static_cast<double>(VectorLength(d) / VectorLength(e)), 1e-6) << Show(fast);
        }
      }
    m.SetFastMode(Fast(1e-6));
    m.TimeStep();
    EXPECT_GE(m.FastErrorLast, 0);
    EXPECT_LE(m.FastErrorLast, 1e-6);
    EXPECT_FALSE(FirstNonFiniteFreeFrame(m).has_value());
  }
}

// The field counts what the tree would cost at a sample of the frames'
// corners and expands clusters only where that saves enough: a compact cloud
// of tube-sized frames (what the wakes of the initial parameters become) is
// summed directly, while a long wake at a looser tolerance goes through the
// tree; either way within the tolerance, and the field says whether any
// expansion was taken.
TEST(FastMode, TheTreeIsUsedOnlyWhereItSaves) {
  auto wake = [](double length) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    TVortexFrameArray frames;
    for (int i = 0; i < 1500; ++i) {
      const double x = length * (1 + u(rng)) / 2, y = 0.5 * u(rng), z = 0.5 * u(rng);
      T3dPoint c[4];
      for (int k = 0; k < 4; ++k)
        c[k] = {x + 0.05 * u(rng), y + 0.2 * (k == 1 || k == 2 ? 1 : -1), z + 0.2 * (k < 2 ? 1 : -1)};
      frames.push_back(FourRibFrame(c, -0.06 + 0.01 * u(rng)));
    }
    return frames;
  };
  struct TCase {
    double length, tolerance;
    bool tree;
  };
  for (const TCase& c : {TCase{4, 1e-6, false}, TCase{160, 1e-4, true}}) {
    const TVortexFrameArray frames = wake(c.length);
    const TFastField field(nullptr, nullptr, frames, 0.5, c.tolerance / 50, c.tolerance);
    EXPECT_EQ(field.UsesTree(), c.tree) << c.length;
    EXPECT_FALSE(TFastField(nullptr, nullptr, frames, 0, 0).UsesTree());
    for (const T3dPoint& p :
         {T3dPoint{0.3L, 0.1L, 0.0L}, T3dPoint{c.length / 2, -0.2L, 0.1L}, T3dPoint{c.length, 0.0L, 0.3L}}) {
      T3dVector exact{0, 0, 0};
      for (const TVortexFrame& f : frames) {
        T3dVector v;
        if (PlainFrameVelocityOutside(f, p, 0.05L, v)) exact = VectorAdd(exact, VectorScale(v, f.Gamma));
      }
      const T3dVector fast = field.VelocityAt(p, 0.05L);
      const T3dVector d{fast.x - exact.x, fast.y - exact.y, fast.z - exact.z};
      EXPECT_LT(static_cast<double>(VectorLength(d) / VectorLength(exact)), c.tolerance) << c.length << " " << p.x;
    }
    // Whether any of those sums took an expansion: never where the tree is
    // not used, and at the long wake's far points where it is.
    EXPECT_EQ(field.ExpansionsUsed(), c.tree) << c.length;
  }
}

// The tolerance is read as the parameters are (the decimal grammar, spaces
// around it), to the nearest double within the mode's range; its text reads
// back to the same double, so showing a tolerance and reading it again
// changes nothing.
TEST(FastMode, ToleranceTextReadsAsTheParametersAndRoundTrips) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1e-6", true, 1e-6},
      {" 1e-6", true, 1e-6},
      {"1e-6 ", true, 1e-6},
      {"+2.5E-3", true, 2.5e-3},
      {"0.1", true, 0.1},
      {"1e-12", true, 1e-12},
      {".001", true, 0.001},
      {"0x1p-20", false, 0},
      {"1,5e-6", false, 0},
      {"nan", false, 0},
      {"inf", false, 0},
      {"", false, 0},
      {"0.10000000000000001", true, 0.1},
      {"0.1000001", false, 0},
      {"9.9e-13", false, 0},
      {"\t1e-6", false, 0},
      {"1e-6x", false, 0},
      {"-1e-6", false, 0},
  };
  for (const Case& c : cases) {
    double tolerance = -7;
    EXPECT_EQ(TryTextToFastTolerance(c.text, tolerance), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(tolerance, c.ok ? c.value : -7) << "'" << c.text << "'";
  }
  for (const double tolerance : {1.2345678e-7, 3.3333333e-5, 1e-6, 0.1, 1e-12, std::nextafter(1e-6, 1.0),
                                 std::nextafter(0.1, 0.0), 1.0 / 3.0 * 1e-3}) {
    const std::string text = FastToleranceText(tolerance);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), tolerance) << text;
    double back = 0;
    ASSERT_TRUE(TryTextToFastTolerance(text, back)) << text;
    EXPECT_EQ(back, tolerance) << text;
  }
  EXPECT_EQ(FastToleranceText(1.2345678e-7), "1.2345678e-07");
  EXPECT_EQ(FastToleranceText(1e-6), "1e-06");
}
