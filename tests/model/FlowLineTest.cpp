#include <gtest/gtest.h>

#include <cmath>

#include "Commands.h"
#include "Model.h"
#include "ModelTestSupport.h"
#include "NumberText.h"

namespace {

class FlowLineTest : public TModelFixture {};

TEST_F(FlowLineTest, InitialInputsGiveFiftyTwoPoints) {
  TFlowLine line;
  const TCommandResult r = FlowLineCommand(model, {"1.0", "0.0", "0.0", "1.0", "0.02"}, &line);
  ASSERT_TRUE(r.Ok) << r.Message;
  EXPECT_EQ(line.Points.size(), 52u);
  EXPECT_EQ(view.Rows, line.Rows);
  EXPECT_EQ(view.Rows[0], "1.000000\t0.000000\t0.000000");
  ASSERT_EQ(view.FlowLines.size(), 1u);
  EXPECT_EQ(view.FlowLines[0].size(), 52u);
  // Rows are three fixed 6-decimal coordinates separated by TABs.
  const T3dPoint p = line.Points[7];
  EXPECT_EQ(line.Rows[7], FormatFixed(p.x, 10, 6) + "\t" + FormatFixed(p.y, 10, 6) + "\t" + FormatFixed(p.z, 10, 6));
  // A second line is added after the first; the rows hold only the last.
  FlowLineCommand(model, {"0.3", "0.0", "0.0", "0.1", "0.02"});
  EXPECT_EQ(view.FlowLines.size(), 2u);
  EXPECT_EQ(view.Rows[0], "0.300000\t0.000000\t0.000000");
}

TEST_F(FlowLineTest, InsideTest) {
  EXPECT_TRUE(model.IsInsideTube(Point3d(0.49L, 0.19L, -0.19L)));
  EXPECT_FALSE(model.IsInsideTube(Point3d(0.5L, 0, 0)));
  EXPECT_FALSE(model.IsInsideTube(Point3d(0, 0.2L, 0)));
  EXPECT_FALSE(model.IsInsideTube(Point3d(0, 0, -0.2L)));
}

TEST_F(FlowLineTest, StopRules) {
  // Inside with x < 0, a step ending in x < 0: the start point alone (the
  // flow runs towards +x, so step backwards through a negative step).
  // A line from inside downstream of the inflow leaves through the outlet
  // and goes on outside.
  TFlowLine out = model.BuildFlowLine(Point3d(0.3L, 0, 0), 0.6L, 0.02L);
  EXPECT_GT(out.Points.back().x, 0.5L);
  // Length 0 or negative: one node, one row.
  for (Extended len : {0.0L, -1.0L}) {
    TFlowLine one = model.BuildFlowLine(Point3d(0.1L, 0, 0), len, 0.02L);
    EXPECT_EQ(one.Points.size(), 1u);
    EXPECT_EQ(view.Rows.size(), 1u);
    EXPECT_EQ(view.FlowLines.back().size(), 1u);
  }
  // No accepted step crosses a side wall between the end planes, inward or
  // outward; this line leaves through the outlet, turns round outside and
  // comes back towards the tube.
  TFlowLine around = model.BuildFlowLine(Point3d(0.2L, 0.19L, 0.19L), 3.0L, 0.05L);
  EXPECT_GT(around.Points.size(), 10u);
  for (std::size_t i = 1; i < around.Points.size(); ++i) {
    const T3dPoint a = around.Points[i - 1], b = around.Points[i];
    if (std::fabs(a.x) < 0.5L && std::fabs(b.x) < 0.5L) {
      EXPECT_EQ(model.IsInsideTube(a), model.IsInsideTube(b)) << i;
    }
  }
}

TEST_F(FlowLineTest, FirstRuleEndsInsideLineAtPlaneXZero) {
  // In a uniform flow towards -x (inflow speed -1), a line from inside at
  // x = 0.05 reaches x = 0 and stops at its last point with x >= 0.
  TParameterTexts t;
  t.edSpeed = "-1";
  model.ApplyParameters(t);
  TFlowLine line = model.BuildFlowLine(Point3d(0.05L, 0.01L, 0.02L), 1.0L, 0.02L);
  ASSERT_GE(line.Points.size(), 1u);
  EXPECT_GE(line.Points.back().x, 0);
  EXPECT_LT(line.Points.size(), 10u);
  // Starting inside at x < 0 with the first step ending at x < 0: start point alone.
  TFlowLine alone = model.BuildFlowLine(Point3d(-0.1L, 0.01L, 0.02L), 1.0L, 0.02L);
  EXPECT_EQ(alone.Points.size(), 1u);
}

TEST_F(FlowLineTest, ZeroVelocityEndsTheLine) {
  TParameterTexts t;
  t.edSpeed = "0";
  model.ApplyParameters(t);
  TFlowLine line = model.BuildFlowLine(Point3d(0.1L, 0, 0), 1.0L, 0.02L);
  EXPECT_EQ(line.Points.size(), 1u);
  EXPECT_EQ(view.FlowLines.size(), 1u);
}

TEST_F(FlowLineTest, CommandRefusesBadAndEndlessRequests) {
  FlowLineCommand(model, {"1.0", "0.0", "0.0", "0.1", "0.02"});
  const auto rowsBefore = view.Rows;
  const std::size_t linesBefore = view.FlowLines.size();
  struct Case {
    std::array<std::string, 5> texts;
    const char* message;
  } cases[] = {
      {{"1,0", "0", "0", "1", "0.02"}, "Введите корректные параметры для построения линии тока!"},
      {{"1", "0", "0", "1", ""}, "Введите корректные параметры для построения линии тока!"},
      {{"1", "0", "0", "1", "0"}, "Шаг построения линии тока должен быть положительным числом!"},
      {{"1", "0", "0", "1", "-0.02"}, "Шаг построения линии тока должен быть положительным числом!"},
      {{"1", "0", "0", "1e30", "1e-30"},
       "Слишком много точек линии тока: отношение длины к шагу построения не должно превышать 100000!"},
  };
  for (const Case& c : cases) {
    const TCommandResult r = FlowLineCommand(model, c.texts);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message, c.message);
  }
  EXPECT_EQ(view.Rows, rowsBefore);
  EXPECT_EQ(view.FlowLines.size(), linesBefore);
  // Length 0 with a zero step is fine: no step is needed.
  EXPECT_TRUE(FlowLineCommand(model, {"1", "0", "0", "0", "0"}).Ok);
  // At the bound exactly: accepted, and the tracing ends.
  EXPECT_TRUE(FlowLineCommand(model, {"5", "0", "0", "1", "0.00001"}).Ok);
}

}  // namespace
