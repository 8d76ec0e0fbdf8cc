// The optimised model against the reference algorithm: the same Gammas, free
// frames and InfluenceMatr bit for bit, step after step, whatever the number
// of threads; the matrix a user reads or overwrites behaves as before.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "model/FieldFrames.h"
#include "model/Model.h"
#include "runtime/WorkerPool.h"
#include "tests/reference/ReferenceModel.h"
#include "tests/support/BitCompare.h"
#include "tests/support/FourRibFrame.h"

using namespace quarnel;

namespace {

class ModelIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override { threadsBefore_ = WorkerThreadCount(); }
  void TearDown() override { SetWorkerThreadCount(threadsBefore_); }

  static void ExpectSameState(const TFlowModel& fast, const TFlowModel& ref, const std::string& where) {
    EXPECT_TRUE(Same(fast.Gammas, ref.Gammas)) << where;
    EXPECT_TRUE(Same(fast.FreeVortexFrames, ref.FreeVortexFrames)) << where;
    EXPECT_TRUE(Same(fast.InfluenceMatr, ref.InfluenceMatr)) << where;
    EXPECT_EQ(fast.StepCount, ref.StepCount) << where;
    EXPECT_TRUE(Same(fast.ModelTime, ref.ModelTime)) << where;
  }

 private:
  int threadsBefore_ = 1;
};

struct TRunCase {
  const char* name;
  TParameterTexts texts;
  Extended dt;
  int steps;
};

TParameterTexts Texts(const char* rings, const char* rows, const char* cols, const char* h, const char* speed = "1.0") {
  TParameterTexts t;
  t.edRectCount = rings;
  t.edHeightRibsCount = rows;
  t.edWidthRibsCount = cols;
  t.edH = h;
  t.edSpeed = speed;
  return t;
}

TParameterTexts Tube(const char* length, const char* height, const char* width, const char* h) {
  TParameterTexts t;
  t.edTubeLength = length;
  t.edTubeHeight = height;
  t.edTubeWidth = width;
  t.edH = h;
  return t;
}

TEST_F(ModelIdentityTest, StepsMatchTheReferenceWithOneThreadAndWithMany) {
  const TRunCase cases[] = {
      {"initial parameters", TParameterTexts{}, 0.04L, 50},
      {"fine step, frames driven upstream and culled", Texts("12", "6", "6", "0.02"), -0.03L, 40},
      {"finer rings and grid, large time step", Texts("20", "8", "5", "0.05", "2.5"), 0.09L, 25},
      {"short tube, lower than wide", Tube("0.6", "0.25", "0.45", "0.04"), 0.05L, 30},
  };
  for (const TRunCase& c : cases) {
    TFlowModel ref;
    ASSERT_FALSE(ref.ApplyParameters(c.texts).has_value()) << c.name;
    // ApplyParameters ran the optimised rebuild; the reference rebuilds anew.
    reference::BuildMatrix(ref);
    reference::SolveGammas(ref);
    TFlowModel one, many;
    SetWorkerThreadCount(1);
    ASSERT_FALSE(one.ApplyParameters(c.texts).has_value());
    SetWorkerThreadCount(4);
    ASSERT_FALSE(many.ApplyParameters(c.texts).has_value());
    ExpectSameState(one, ref, std::string(c.name) + ", rebuild");
    ExpectSameState(many, ref, std::string(c.name) + ", rebuild");
    for (int s = 1; s <= c.steps; ++s) {
      reference::TimeStep(ref, c.dt);
      SetWorkerThreadCount(1);
      one.DoTimeStepWith(c.dt);
      one.UpdateMatrix();
      one.SolveGammas();
      SetWorkerThreadCount(4);
      many.DoTimeStepWith(c.dt);
      many.UpdateMatrix();
      many.SolveGammas();
      const std::string where = std::string(c.name) + ", step " + std::to_string(s);
      ExpectSameState(one, ref, where + ", one thread");
      ExpectSameState(many, ref, where + ", four threads");
      if (HasFailure()) return;
    }
    EXPECT_GT(ref.FreeVortexFrames.size(), 5u) << c.name;
  }
}

TEST_F(ModelIdentityTest, InfluenceMatrReadsAsTheAssembledThenTheEliminatedMatrix) {
  TFlowModel fast, ref;
  fast.RebuildSequence();
  for (int s = 0; s < 4; ++s) fast.TimeStep();
  ref = fast;
  fast.UpdateMatrix();
  reference::UpdateMatrix(ref);
  EXPECT_TRUE(Same(fast.InfluenceMatr, ref.InfluenceMatr));  // assembled
  EXPECT_EQ(fast.SolveGammas(), reference::SolveGammas(ref));
  ExpectSameState(fast, ref, "after the solve");  // eliminated

  // A matrix overwritten between assembly and solve is solved as it stands.
  fast.UpdateMatrix();
  reference::UpdateMatrix(ref);
  fast.InfluenceMatr[3][5] = ref.InfluenceMatr[3][5] = ref.InfluenceMatr[3][5] * 1.5L;
  EXPECT_EQ(fast.SolveGammas(), reference::SolveGammas(ref));
  ExpectSameState(fast, ref, "after a changed coefficient");

  // Bound frames and calc points changed in place: the columns are assembled anew.
  for (TFlowModel* m : {&fast, &ref}) {
    m->VortexFrames[2].Ribs[0].a.y = 0.21L;
    m->VortexFrames[2].Ribs[3].b.y = 0.21L;
    m->CalcPoints[30].n = Vector3d(-0.6L, 0.8L, 0);
  }
  fast.UpdateMatrix();
  reference::UpdateMatrix(ref);
  EXPECT_TRUE(Same(fast.InfluenceMatr, ref.InfluenceMatr));
  EXPECT_EQ(fast.SolveGammas(), reference::SolveGammas(ref));
  ExpectSameState(fast, ref, "after changed geometry");
}

TEST_F(ModelIdentityTest, SingularSystemFailsAtEverySolveAndKeepsTheIntensities) {
  TFlowModel fast;
  fast.RebuildSequence();
  fast.TimeStep();
  // Two calc points at the same place with the same normal: two equal rows.
  fast.CalcPoints[13] = fast.CalcPoints[12];
  TFlowModel ref = fast;
  fast.BuildMatrix();
  reference::BuildMatrix(ref);
  EXPECT_EQ(fast.SolveGammas(), -1);
  EXPECT_EQ(reference::SolveGammas(ref), -1);
  ExpectSameState(fast, ref, "first solve");
  for (int s = 0; s < 3; ++s) {
    fast.DoTimeStepWith(0.04L);
    fast.UpdateMatrix();
    EXPECT_EQ(fast.SolveGammas(), -1);
    reference::TimeStep(ref, 0.04L);
    ExpectSameState(fast, ref, "step " + std::to_string(s));
  }
}

TEST_F(ModelIdentityTest, FramesThatAreNotClosedQuadsAreSummedAsWritten) {
  TFlowModel fast;
  fast.RebuildSequence();
  for (int s = 0; s < 3; ++s) fast.TimeStep();
  // A five-rib frame, an open frame, a frame whose corners differ only in the
  // sign of a zero, and a frame without ribs.
  TVortexFrame pentagon, open = fast.FreeVortexFrames[0], none;
  const T3dPoint c[5] = {{0.1L, 0, 0}, {0.1L, 0.1L, 0}, {0.15L, 0.12L, 0.05L}, {0.1L, 0.05L, 0.1L}, {0.1L, 0, 0.08L}};
  for (int k = 0; k < 5; ++k) pentagon.Ribs.push_back({c[k], c[(k + 1) % 5]});
  pentagon.RibsCount = 5;
  pentagon.Gamma = 0.3L;
  open.Ribs[2].a.z += 0.01L;
  TVortexFrame signedZero = FourRibFrame({0.2L, 0, 0}, {0.2L, 0.1L, 0}, {0.2L, 0.1L, 0.1L}, {0.2L, 0, 0.1L}, -0.2L);
  signedZero.Ribs[3].b = {0.2L, -0.0L, -0.0L};  // ends at -0 where rib 0 starts at +0
  none.Gamma = 1;
  // A closed quad with a corner coordinate that two doubles cannot hold.
  TVortexFrame tiny = fast.FreeVortexFrames[1];
  tiny.Ribs[0].a.z = tiny.Ribs[3].b.z = 1e-4000L;
  for (const TVortexFrame& f : {pentagon, open, signedZero, none, tiny}) fast.FreeVortexFrames.push_back(f);
  TFlowModel ref = fast;
  // The last points do not split into doubles either: summed as written.
  for (const T3dPoint& p : {T3dPoint{0.12L, 0.05L, 0.03L}, T3dPoint{0.2L, 0, 0}, T3dPoint{0.2L, 0.05L, 0.0L},
                            T3dPoint{-0.3L, 0.1L, -0.15L}, T3dPoint{1e-4000L, 0.1L, 0.1L}, T3dPoint{0.3L, -0.0L, 0.1L}})
    EXPECT_TRUE(Same(fast.VelocityAt(p), reference::VelocityAt(ref, p)));
  fast.DoTimeStepWith(0.04L);
  fast.UpdateMatrix();
  fast.SolveGammas();
  reference::TimeStep(ref, 0.04L);
  ExpectSameState(fast, ref, "after a step");
}

// The initial parameters after three steps with copies of the free frames
// shifted along the tube: about 1250 frames, enough for a single velocity to
// be spread over four threads (VelocityThreads).
TFlowModel ManyFrames() {
  TFlowModel m;
  m.RebuildSequence();
  for (int s = 0; s < 3; ++s) m.TimeStep();
  const TVortexFrameArray base = m.FreeVortexFrames;
  for (int copy = 1; copy <= 400; ++copy)
    for (TVortexFrame f : base) {
      for (TRib& r : f.Ribs) r.a.x -= copy * 0.0023L, r.b.x -= copy * 0.0023L;
      m.FreeVortexFrames.push_back(f);
    }
  return m;
}

TEST_F(ModelIdentityTest, VelocityAtWithManyFramesIsTheFrameOrderSumOnAnyThreadCount) {
  const TFlowModel m = ManyFrames();
  SetWorkerThreadCount(4);
  ASSERT_GE(VelocityThreads(m.VortexFrames.size() + m.FreeVortexFrames.size()), 4);
  for (const T3dPoint& p :
       {T3dPoint{0.1L, 0.05L, 0.03L}, T3dPoint{-0.2L, -0.17L, 0.01L}, m.FreeVortexFrames[7].Ribs[2].a}) {
    const T3dVector expected = reference::VelocityAt(m, p);
    for (int threads : {1, 2, 4}) {
      SetWorkerThreadCount(threads);
      EXPECT_TRUE(Same(m.VelocityAt(p), expected)) << threads << " threads";
    }
  }
}

// Points of every kind: inside and outside the tube, on a free corner (its
// frame left out), within h of corners, on a rib, at a calc point, with
// coordinates that two doubles cannot hold, and signed zeros.
std::vector<T3dPoint> PointsOfEveryKind(const TFlowModel& m) {
  std::vector<T3dPoint> points;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 5; ++k) points.push_back({-0.6L + 0.2L * i, -0.22L + 0.11L * j, -0.2L + 0.1L * k});
  const TRib& rib = m.FreeVortexFrames[5].Ribs[1];
  points.push_back(rib.a);
  points.push_back({rib.a.x + 0.3L * m.ActiveDiscrStep, rib.a.y, rib.a.z});
  points.push_back({rib.a.x + m.ActiveDiscrStep, rib.a.y, rib.a.z});
  points.push_back({(rib.a.x + rib.b.x) / 2, (rib.a.y + rib.b.y) / 2, (rib.a.z + rib.b.z) / 2});
  points.push_back(m.CalcPoints[3].p);
  points.push_back(m.VortexFrames[0].Ribs[0].a);
  points.push_back({1e-4000L, 0.1L, 0.1L});
  points.push_back({0.1L / 3, 0.1L / 7, 0.3L / 11});
  points.push_back({0.3L, -0.0L, 0.0L});
  return points;
}

// The initial parameters after 20 steps.
TFlowModel TwentySteps() {
  TFlowModel m;
  m.RebuildSequence();
  for (int s = 0; s < 20; ++s) m.TimeStep();
  return m;
}

TEST_F(ModelIdentityTest, VelocitiesAtAreTheReferenceVelocitiesOnAnyThreadCount) {
  for (const bool many : {false, true}) {
    const TFlowModel m = many ? ManyFrames() : TwentySteps();
    const std::vector<T3dPoint> points = PointsOfEveryKind(m);
    std::vector<T3dVector> expected;
    for (const T3dPoint& p : points) expected.push_back(reference::VelocityAt(m, p));
    for (int threads : {1, 3, 8}) {
      SetWorkerThreadCount(threads);
      const std::vector<T3dVector> v = m.VelocitiesAt(points);
      ASSERT_EQ(v.size(), points.size());
      for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_TRUE(Same(v[i], expected[i])) << (many ? "many frames, " : "") << threads << " threads, point " << i;
      // One point at a time, its frames' terms spread over the threads.
      const TFieldFrames field = m.ExactField();
      TFieldFrames::TTerms room;
      for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_TRUE(Same(field.VelocityAtOverFrames(points[i], m.ActiveDiscrStep, threads, room), expected[i]))
            << (many ? "many frames, " : "") << threads << " threads over frames, point " << i;
    }
  }
  EXPECT_TRUE(TFlowModel().VelocitiesAt({}).empty());
}

// A streamline's steps take their velocities from the prepared frames,
// spread over threads or not: the line is the one traced with the plain sums.
TEST_F(ModelIdentityTest, StreamlinesAreTracedWithTheReferenceVelocities) {
  for (const bool many : {false, true}) {
    TFlowModel m = many ? ManyFrames() : TwentySteps();
    // The reference line: the same rules with reference::VelocityAt.
    const T3dPoint start{0.05L, 0.07L, -0.05L};
    const Extended step = 0.01L;
    const int steps = 40;
    std::vector<T3dPoint> expected{start};
    T3dPoint P = start;
    for (int s = 0; s < steps; ++s) {
      const T3dVector V = reference::VelocityAt(m, P);
      const T3dVector D = VectorScale(V, step / VectorLength(V));
      const T3dPoint prev = P;
      P = T3dPoint{P.x + D.x, P.y + D.y, P.z + D.z};
      const bool inPrev = m.IsInsideTube(prev), inNew = m.IsInsideTube(P);
      if (inPrev && P.x < 0) break;
      if (inPrev != inNew && std::fabs(P.x) < m.TubeLength / 2 && std::fabs(prev.x) < m.TubeLength / 2) break;
      expected.push_back(P);
    }
    ASSERT_GT(expected.size(), 20u);
    for (int threads : {1, 4}) {
      SetWorkerThreadCount(threads);
      const TFlowLine line = m.BuildFlowLine(start, step * steps - step / 2, step);
      ASSERT_EQ(line.Points.size(), expected.size()) << threads << " threads";
      for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(Same(line.Points[i], expected[i])) << threads << " threads, point " << i;
    }
  }
}

// A listener that notes the thread of every call.
class TThreadRecordingView : public TModelListener {
 public:
  void Note() {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.insert(std::this_thread::get_id());
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.clear();
  }
  std::set<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }
  void Rebuilt(const TFlowModel&) override { Note(); }
  void FreeFramesChanged(const TFlowModel&) override { Note(); }
  void StepCounted(Integer, Extended) override { Note(); }

 private:
  std::mutex mutex_;
  std::set<std::thread::id> threads_;
};

TEST_F(ModelIdentityTest, AStepRunOnAnotherThreadTellsItsListenerOnlyFromThatThread) {
  SetWorkerThreadCount(2);
  TThreadRecordingView view;
  TFlowModel model(&view);
  model.RebuildSequence();
  TFlowModel ref = model;
  ref.SetListener(nullptr);
  view.Clear();  // the rebuild ran here; only the steps count
  std::thread::id stepper;
  std::thread worker([&] {
    stepper = std::this_thread::get_id();
    for (int s = 0; s < 5; ++s) model.TimeStep();
  });
  worker.join();
  const std::set<std::thread::id> threads = view.Threads();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(*threads.begin(), stepper);
  for (int s = 0; s < 5; ++s) reference::TimeStep(ref, 0.04L);
  ExpectSameState(model, ref, "after five steps on another thread");
}

}  // namespace

namespace {

// A model that was reset but never assembled (no matrix at all) is assembled
// by UpdateMatrix itself: the bits of the reference's full assembly.
TEST_F(ModelIdentityTest, UpdateOnAResetModelThatWasNeverAssembled) {
  TFlowModel stepped;
  stepped.RebuildSequence();
  for (int s = 0; s < 3; ++s) stepped.TimeStep();
  for (const int threads : {1, 4}) {
    SetWorkerThreadCount(threads);
    TFlowModel fast, ref;
    fast.ResetModel();
    ref.ResetModel();
    ASSERT_TRUE(fast.InfluenceMatr.empty());
    fast.FreeVortexFrames = ref.FreeVortexFrames = stepped.FreeVortexFrames;
    fast.UpdateMatrix();
    reference::BuildMatrix(ref);
    reference::UpdateMatrix(ref);
    EXPECT_TRUE(Same(fast.InfluenceMatr, ref.InfluenceMatr)) << threads << " threads";
    EXPECT_EQ(fast.SolveGammas(), reference::SolveGammas(ref));
    ExpectSameState(fast, ref, std::to_string(threads) + " threads");
  }
}

// Fewer bound frames than calc points is no system at all: refused with an
// exception, nothing indexed out of range and nothing changed.
TEST_F(ModelIdentityTest, FewerBoundFramesThanCalcPointsIsRefused) {
  TFlowModel m;
  m.RebuildSequence();
  m.VortexFrames.pop_back();
  const TFloatMatr before = m.InfluenceMatr;
  EXPECT_THROW(m.UpdateMatrix(), std::invalid_argument);
  EXPECT_THROW(m.BuildMatrix(), std::invalid_argument);
  EXPECT_TRUE(Same(m.InfluenceMatr, before));
}

}  // namespace
