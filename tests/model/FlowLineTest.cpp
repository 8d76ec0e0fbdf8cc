#include <gtest/gtest.h>

#include <cmath>

#include "model/Commands.h"
#include "model/Model.h"
#include "model/NumberText.h"
#include "tests/model/ModelTestSupport.h"

using namespace quarnel;

namespace {

class FlowLineTest : public TModelFixture {};

TEST_F(FlowLineTest, InitialInputsGiveFiftyTwoPoints) {
  TFlowLine line;
  const TCommandResult r = FlowLineCommand(model, {"1.0", "0.0", "0.0", "1.0", "0.02"}, &line);
  ASSERT_TRUE(r.Ok) << TextOf(r.Message);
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

TEST_F(FlowLineTest, CommandRefusesBadRequests) {
  FlowLineCommand(model, {"1.0", "0.0", "0.0", "0.1", "0.02"});
  const auto rowsBefore = view.Rows;
  const std::size_t linesBefore = view.FlowLines.size();
  // A step of zero or below with a positive length is the command's bad
  // input too: such a line would never travel its length.
  const std::array<std::string, 5> cases[] = {
      {"1,0", "0", "0", "1", "0.02"}, {"1", "0", "0", "1", ""},           {"1", "0", "0", "1", "0"},
      {"1", "0", "0", "1", "-0.02"},  {"1", "0", "0", "1e-300", "-1e30"},
  };
  for (const auto& texts : cases) {
    const TCommandResult r = FlowLineCommand(model, texts);
    EXPECT_FALSE(r.Ok) << texts[4];
    EXPECT_EQ(TextOf(r.Message), "Введите корректные параметры для построения линии тока!") << texts[4];
  }
  EXPECT_EQ(view.Rows, rowsBefore);
  EXPECT_EQ(view.FlowLines.size(), linesBefore);
  // Length 0 with a zero step is fine: no step is needed.
  EXPECT_TRUE(FlowLineCommand(model, {"1", "0", "0", "0", "0"}).Ok);
}

// However long the request (Length / Step), a line that a stop rule ends
// early is traced as it is; one that goes on ends at the bound of the
// tracing, with the note, its points as far as it came.
TEST_F(FlowLineTest, LongRequestsAreTracedUpToTheBound) {
  // Few frames, so that a hundred thousand steps take little time.
  TParameterTexts t;
  t.edRectCount = "2";
  t.edHeightRibsCount = "1";
  t.edWidthRibsCount = "1";
  ASSERT_FALSE(model.ApplyParameters(t));
  struct TCase {
    std::array<std::string, 5> Texts;
    std::size_t Points;
    std::string Note;
  } const cases[] = {
      // Inside at x < 0: the first step meets the first stop rule, and the
      // line of its start alone says why.
      {{"-0.2", "0", "0", "1e30", "1e-25"}, 1, MessageText(Message(TMessageId::FlowLineEndsAtStart))},
      // Through the inflow section and out of the outlet end: 25 steps of
      // 0.02 take it from x = 0.01 past x = 0.5; then on outside.
      {{"0.01", "0", "0", "1e30", "0.02"}, kMaxFlowLineSteps + 1, MessageText(kFlowLineBoundNote)},
      // Exactly the bound's number of steps, the last one within the length:
      // no note.
      {{"1", "0", "0", "0.99", "0.00001"}, 99001, ""},
  };
  for (const TCase& c : cases) {
    TFlowLine line;
    const TCommandResult r = FlowLineCommand(model, c.Texts, &line);
    EXPECT_TRUE(r.Ok) << c.Texts[0];
    EXPECT_EQ(TextOf(r.Message), c.Note) << c.Texts[0];
    EXPECT_EQ(TextOf(line.Note), c.Note) << c.Texts[0];
    EXPECT_EQ(line.Points.size(), c.Points) << c.Texts[0];
    EXPECT_EQ(line.Rows.size(), c.Points) << c.Texts[0];
    EXPECT_EQ(view.Rows.size(), c.Points) << c.Texts[0];
    ASSERT_FALSE(view.FlowLines.empty());
    EXPECT_EQ(view.FlowLines.back().size(), c.Points) << c.Texts[0];
  }
}

}  // namespace
