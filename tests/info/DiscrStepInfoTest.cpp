// The discretization step advisor: the three values as the main window fills
// them in, and the window itself.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <ostream>

#include "model/Commands.h"
#include "model/Model.h"
#include "tests/info/InfoTestSupport.h"
#include "ui/info/DiscrStepAdvisorWindow.h"

using namespace quarnel;

namespace {

struct TAdvisorCase {
  const char* Name;
  TParameterTexts Texts;
  const char* RibLength;
  const char* FrameDistance;
  const char* MinDistance;
};

void PrintTo(const TAdvisorCase& c, std::ostream* os) { *os << c.Name; }

TParameterTexts With(void (*change)(TParameterTexts&)) {
  TParameterTexts t;
  change(t);
  return t;
}

class AdvisorValuesShown : public ::testing::TestWithParam<TAdvisorCase> {};

TEST_P(AdvisorValuesShown, ThreeFieldsAfterAnApply) {
  const TAdvisorCase& c = GetParam();
  TFlowModel model;
  ASSERT_FALSE(model.ApplyParameters(c.Texts).has_value());
  TfrmDiscrStepInfo window;
  const std::array<Extended, 3> v = AdvisorValues(model);
  window.SetValues(AdvisorText(v[0]), AdvisorText(v[1]), AdvisorText(v[2]));
  EXPECT_EQ(window.edCircleRibLength->text(), QString::fromLatin1(c.RibLength));
  EXPECT_EQ(window.edCircleDistance->text(), QString::fromLatin1(c.FrameDistance));
  EXPECT_EQ(window.edMinCalcPointRibDistance->text(), QString::fromLatin1(c.MinDistance));
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, AdvisorValuesShown,
    ::testing::Values(TAdvisorCase{"Initial", TParameterTexts{}, "0.40000", "0.08333", "0.03333"},
                      // The rib runs across the top wall: it follows the width, not the height.
                      TAdvisorCase{"WidthOne", With([](TParameterTexts& t) { t.edTubeWidth = "1"; }), "1.00000",
                                   "0.08333", "0.03333"},
                      // Two ring frames stand at x = -L/2 and +L/2: their distance is L.
                      TAdvisorCase{"TwoRingFrames", With([](TParameterTexts& t) { t.edRectCount = "2"; }), "0.40000",
                                   "1.00000", "0.03333"}),
    [](const ::testing::TestParamInfo<TAdvisorCase>& info) { return std::string(info.param.Name); });

TEST(DiscrStepInfoWindow, FixedSizeReadOnlyFieldsAndCloseButton) {
  TfrmDiscrStepInfo window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Подбор шага дискретности"));
  EXPECT_EQ(window.minimumSize(), QSize(398, 258));
  EXPECT_EQ(window.maximumSize(), QSize(398, 258));
  for (QLineEdit* field : {window.edCircleRibLength, window.edCircleDistance, window.edMinCalcPointRibDistance}) {
    EXPECT_EQ(field->text(), QStringLiteral("0.0"));
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->palette().color(QPalette::Base), window.palette().color(QPalette::Window));
  }
  EXPECT_EQ(window.SpeedButton1->text(), QStringLiteral("Закрыть"));
  EXPECT_EQ(window.SpeedButton1->focusPolicy(), Qt::NoFocus);

  window.SetValues("1.00000", "2.00000", "3.00000");
  EXPECT_TRUE(ExecAndRun(&window, [&] { window.SpeedButton1->click(); }));
  EXPECT_EQ(window.edCircleDistance->text(), QStringLiteral("2.00000"));  // kept until the next filling
}

// Every label shows its whole text: the wrapping ones within their given
// width and height, the value labels right-aligned against their fields.
TEST(DiscrStepInfoWindow, NoLabelIsCut) {
  TfrmDiscrStepInfo window;
  const QList<QLabel*> labels = window.findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 8);
  int valueLabels = 0;
  for (QLabel* label : labels) {
    const QRect g = label->geometry();
    EXPECT_GE(g.left(), 0) << label->text().toStdString();
    EXPECT_LE(g.right(), window.width()) << label->text().toStdString();
    if (label->wordWrap()) {
      EXPECT_LE(label->heightForWidth(g.width()), g.height()) << label->text().toStdString();
    } else {
      EXPECT_GE(g.width(), label->sizeHint().width()) << label->text().toStdString();
    }
    if (label->buddy()) {
      ++valueLabels;
      EXPECT_EQ(g.left() + g.width(), 306) << label->text().toStdString();
      EXPECT_EQ(label->buddy()->x(), 312);
    }
  }
  EXPECT_EQ(valueLabels, 3);
}

}  // namespace
