/*
 * Feeds the texts of the parameter form to the model and checks what is accepted, which message a
 * refusal returns, and what either outcome leaves in the model and in the view that listens to it.
 * A refusal has to leave the state as it was, which is checked by comparing with a copy taken
 * beforehand. An accepted form rebuilds the model and clears the study: free frames, step count
 * and time. The wake length goes through a call of its own and outlives that reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "model/Model.h"
#include "model/NumberText.h"
#include "tests/model/ModelTestSupport.h"

using namespace quarnel;

namespace {

class ApplyParametersTest : public TModelFixture {};

struct BadCase {
  const char* field;
  const char* text;
  const char* message;
};

const char* kLength = "Длина трубы должна быть положительным числом!";
// One message serves for odd, zero, negative, non-integer and out-of-range counts alike: 11 gets
// the same text as abc.
const char* kRings = "Кол-во прямоугольных рамок должно быть положительным четным числом!";

TEST_F(ApplyParametersTest, EachBadTextGivesItsMessageAndChangesNothing) {
  const BadCase cases[] = {
      {"L", "0", kLength},
      {"L", "1,5", kLength},
      {"L", "-1", kLength},
      {"L", "", kLength},
      {"L", "nan", kLength},
      {"L", "inf", kLength},
      {"L", "1e99999", kLength},
      {"H", "abc", "Высота трубы должна быть положительным числом!"},
      {"W", "0.0", "Ширина трубы должна быть положительным числом!"},
      {"R", "11", kRings},
      {"R", "0", kRings},
      {"R", "-4", kRings},
      {"R", "12.0", kRings},
      {"R", "abc", kRings},
      {"R", "2147483648", kRings},
      {"Hr", "0", "Кол-во рамок по высоте приточ. отверстия должно быть положительным числом!"},
      {"Wr", "-1", "Кол-во рамок по ширине приточ. отверстия должно быть положительным числом!"},
      {"h", "0", "Шаг дискретности должен быть положительным числом!"},
      {"h", " ", "Шаг дискретности должен быть положительным числом!"},
  };
  // A state in the middle of a study: free frames, counters, intensities.
  view.TimeStep = "0.04";
  model.TimeStep(view.TimeStep);
  model.TimeStep(view.TimeStep);
  // Copied after two steps, so that a refusal which cleared free frames or counters would differ
  // from it.
  const TFlowModel before = model;
  for (const BadCase& c : cases) {
    // Starts from the default texts, which are accepted as they stand, so the refusal can only
    // come from the one field replaced below.
    TParameterTexts t;
    // The conditional chain below yields the chosen member itself, so the assignment writes into
    // t. A name without a branch ends up in edH, so a new field in the table needs its own branch.
    const std::string f = c.field;
    (f == "L"    ? t.edTubeLength
     : f == "H"  ? t.edTubeHeight
     : f == "W"  ? t.edTubeWidth
     : f == "R"  ? t.edRectCount
     : f == "Hr" ? t.edHeightRibsCount
     : f == "Wr" ? t.edWidthRibsCount
                 : t.edH) = c.text;
    const auto message = model.ApplyParameters(t);
    // ASSERT, because the next line dereferences the message.
    ASSERT_TRUE(message.has_value()) << c.field << " '" << c.text << "'";
    EXPECT_EQ(*message, c.message) << c.field << " '" << c.text << "'";
    EXPECT_TRUE(SameState(model, before)) << c.field << " '" << c.text << "'";
  }
  // The view is not part of the copied model, so its step text is checked separately: no refusal
  // may have reset the display.
  EXPECT_EQ(view.StepText, "Шаг: 2");
}

TEST_F(ApplyParametersTest, FirstFailingFieldWins) {
  TParameterTexts t;
  t.edTubeLength = "x";
  t.edTubeHeight = "-1";
  t.edH = "0";
  // All three texts are bad and one message comes back, the length's, which fixes its check ahead
  // of those for height and step.
  EXPECT_EQ(TextOf(model.ApplyParameters(t)), kLength);
}

TEST_F(ApplyParametersTest, AcceptedTexts) {
  for (const char* rings : {"12", "2", "100", " 4 ", "+6"}) {
    TParameterTexts t;
    t.edRectCount = rings;
    EXPECT_FALSE(model.ApplyParameters(t).has_value()) << rings;
  }
  TParameterTexts t;
  t.edSpeed = "abc";  // converts to a speed of 0, not an error
  t.edTubeLength = "2e0";
  ASSERT_FALSE(model.ApplyParameters(t).has_value());
  EXPECT_EQ(model.InflowSpeed, 0);
  EXPECT_EQ(model.TubeLength, 2);
  // Without inflow the intensities must be exactly zero, hence no tolerance.
  for (std::size_t i = 0; i < model.Gammas.size(); ++i) EXPECT_EQ(model.Gammas[i], 0) << i;
}

TEST_F(ApplyParametersTest, SystemsTooLargeForMemoryAreRefusedNamingTheField) {
  TParameterTexts t;
  // Even, positive and within the 32-bit range, so it passes the number checks and is refused for
  // its size alone.
  t.edRectCount = "2000000000";
  EXPECT_EQ(TextOf(model.ApplyParameters(t)),
            "Кол-во прямоугольных рамок слишком велико: система уравнений не поместится в памяти!");
  // Back to the defaults, or the ring count would be refused again.
  t = TParameterTexts{};
  t.edHeightRibsCount = "2147483647";
  // The product of the two counts is about 4.6e18, far past 32 bits, so a product wrapped to a
  // small number would slip through here.
  t.edWidthRibsCount = "2147483647";
  EXPECT_EQ(TextOf(model.ApplyParameters(t)),
            "Кол-во рамок приточ. отверстия слишком велико: система уравнений не поместится в памяти!");
  // 100000 * 1000 is 1e8, which fits in 32 bits: this refusal rests on size, not on overflow.
  t.edHeightRibsCount = "100000";
  t.edWidthRibsCount = "1000";
  EXPECT_TRUE(model.ApplyParameters(t).has_value());
  EXPECT_EQ(model.VortexFrames.size(), 48u);
}

TEST_F(ApplyParametersTest, SuccessfulApplyResetsEvenWithUnchangedValues) {
  model.TimeStep(view.TimeStep);
  ASSERT_EQ(model.FreeVortexFrames.size(), 1u);
  ASSERT_FALSE(model.ApplyParameters(TParameterTexts{}).has_value());
  EXPECT_TRUE(model.FreeVortexFrames.empty());
  EXPECT_EQ(model.StepCount, 0);
  EXPECT_EQ(model.ModelTime, 0);
  EXPECT_EQ(view.StepText, "");
  EXPECT_EQ(view.TimeText, "");
  EXPECT_TRUE(view.Free.empty());
}

// The wake length: its texts, what a refusal leaves, that a reset keeps it,
// and the text it is shown with again.
TEST_F(ApplyParametersTest, WakeLengthTexts) {
  struct TCase {
    const char* Text;
    bool Accepted;
    Extended Value;  // after an accepted text
    const char* Shown;
  };
  const TCase cases[] = {
      {"", true, 0, ""},          {"   ", true, 0, ""},          {"0", true, 0, ""},         {"-0", true, 0, ""},
      {"2.5", true, 2.5L, "2.5"}, {" 1e3 ", true, 1000, "1000"}, {"0.1", true, 0.1L, "0.1"}, {"-1", false, 0, ""},
      {"abc", false, 0, ""},      {"0,5", false, 0, ""},         {"1e99999", false, 0, ""},  {"inf", false, 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Set anew for each row, so that a refusal is seen to keep 7 and a blank text is seen to
    // replace it with 0.
    model.WakeLength = 7;
    const std::optional<TMessage> refusal = model.ApplyWakeLength(c.Text);
    if (!c.Accepted) {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(*refusal, kWakeLengthRefusal);
      EXPECT_EQ(model.WakeLength, 7);
      continue;
    }
    ASSERT_FALSE(refusal.has_value());
    EXPECT_EQ(model.WakeLength, c.Value);
    // -0 compares equal to 0, so the check above would miss a stored negative zero from the text
    // "-0".
    EXPECT_FALSE(std::signbit(model.WakeLength));
    EXPECT_EQ(WakeLengthText(model.WakeLength), c.Shown);
    Extended back = 0;
    // A length of 0 is shown as an empty text, which TryTextToExtended refuses, so only non-empty
    // texts are read back.
    if (*c.Shown) {
      EXPECT_TRUE(TryTextToExtended(WakeLengthText(model.WakeLength), back) && back == c.Value);
    }
  }
  ASSERT_FALSE(model.ApplyWakeLength("3").has_value());
  ASSERT_FALSE(model.ApplyParameters(TParameterTexts{}).has_value());
  EXPECT_EQ(model.WakeLength, 3);
}

TEST_F(ApplyParametersTest, DerivedStepsFollowTheEnteredStep) {
  EXPECT_EQ(model.DiscrStepSqr, 0.05L * 0.05L);
  TParameterTexts t;
  t.edH = "0.03";
  ASSERT_FALSE(model.ApplyParameters(t).has_value());
  // Compared with a long double literal: a text read through double would miss these bits.
  EXPECT_EQ(model.DiscrStep, 0.03L);
  EXPECT_EQ(model.DiscrStepSqr, 0.03L * 0.03L);
  EXPECT_EQ(model.ActiveDiscrStep, 0.03L);
  EXPECT_EQ(model.DiscrStepMargin, 0.03L * 1.001L);
}

TEST_F(ApplyParametersTest, ResetDrawsTheNewModel) {
  ASSERT_EQ(view.Discrete.size(), 48u);
  ASSERT_EQ(view.Markers.size(), 48u);
  // The rings come first in the list and the last of them is the outlet: index 11 of 12 here,
  // index 1 once the count is 2.
  for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(view.Discrete[i].Outlet, i == 11) << i;
  TParameterTexts t;
  t.edTubeLength = "2";
  t.edTubeWidth = "1";
  t.edRectCount = "2";
  ASSERT_FALSE(model.ApplyParameters(t).has_value());
  EXPECT_EQ(view.FitL, 2);
  EXPECT_EQ(view.FitW, 1);
  // 2 rings and the 36 inflow frames left as they were, against 12 + 36 = 48 before.
  EXPECT_EQ(view.Discrete.size(), 38u);
  EXPECT_TRUE(view.Discrete[1].Outlet);
  EXPECT_FALSE(view.Discrete[0].Outlet);
}

}  // namespace
