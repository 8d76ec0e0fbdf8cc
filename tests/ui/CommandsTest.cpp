// The command table driven through the real window: each control and menu
// item runs its model operation, failures come as one modal message box with
// one OK button and the command's own text, and the information windows are
// filled and shown modally.
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "model/Commands.h"
#include "model/NumberText.h"
#include "tests/ui/MainWindowTestSupport.h"
#include "ui/info/DiscrStepAdvisorWindow.h"
#include "ui/info/FlatProjectionWindow.h"
#include "ui/info/FlowLineCoordsWindow.h"
#include "ui/info/InflowReportWindow.h"

using namespace quarnel;

class MainWindowCommands : public MainWindowTest {};

namespace {

/// Runs the action with a watcher that answers every modal window it opens.
std::vector<TModalSeen> Answering(const std::function<void()>& action, TModalWatcher::THandler onOpen = {}) {
  TModalWatcher watcher(std::move(onOpen));
  action();
  return watcher.Seen;
}

/// Exactly one message box with one OK button; returns its text.
std::string OnlyMessage(const std::vector<TModalSeen>& seen) {
  EXPECT_EQ(seen.size(), 1u);
  if (seen.size() != 1) return "<" + std::to_string(seen.size()) + " modal windows>";
  EXPECT_EQ(seen[0].ClassName, "QMessageBox");
  EXPECT_EQ(seen[0].Buttons, 1);
  EXPECT_TRUE(seen[0].HasOk);
  return seen[0].Text;
}

void Type(QLineEdit* edit, const char* text) { edit->setText(QString::fromUtf8(text)); }

}  // namespace

// --- Apply -----------------------------------------------------------------------

struct TApplyFailure {
  const char* Field;
  const char* Text;
  const char* Message;
};

class MainWindowApplyFailure : public MainWindowTest, public ::testing::WithParamInterface<TApplyFailure> {};

// A rejected apply shows the first failing field's message and leaves the
// running simulation exactly as it was: parameters, free frames, counters,
// intensities, labels and scene.
TEST_P(MainWindowApplyFailure, ShowsTheMessageAndKeepsTheModel) {
  form->btnStep->click();
  form->btnStep->click();
  const TFlowModel before = Model();
  const int freeDrawn = Scene().FreeVortexesRoot->Count();
  const QString stepLabel = form->lbModelStep->text();

  Type(form->findChild<QLineEdit*>(GetParam().Field), GetParam().Text);
  const std::string message = OnlyMessage(Answering([&] { form->btnSaveParams->click(); }));

  EXPECT_EQ(message, GetParam().Message);
  EXPECT_EQ(Model().TubeLength, before.TubeLength);
  EXPECT_EQ(Model().RectCount, before.RectCount);
  EXPECT_EQ(Model().DiscrStep, before.DiscrStep);
  EXPECT_EQ(Model().StepCount, 2);
  EXPECT_EQ(Model().FreeVortexFrames.size(), before.FreeVortexFrames.size());
  EXPECT_EQ(Model().Gammas, before.Gammas);
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), freeDrawn);
  EXPECT_EQ(form->lbModelStep->text(), stepLabel);
  EXPECT_EQ(Utf8(form->findChild<QLineEdit*>(GetParam().Field)->text()), GetParam().Text)
      << "the rejected text stays in its box";
}

INSTANTIATE_TEST_SUITE_P(
    EveryField, MainWindowApplyFailure,
    ::testing::Values(
        TApplyFailure{"edTubeLength", "1,5", "Длина трубы должна быть положительным числом!"},
        TApplyFailure{"edTubeHeight", "0", "Высота трубы должна быть положительным числом!"},
        TApplyFailure{"edTubeWidth", "-0.4", "Ширина трубы должна быть положительным числом!"},
        TApplyFailure{"edRectCount", "11", "Кол-во прямоугольных рамок должно быть положительным четным числом!"},
        TApplyFailure{"edRectCount", "12.0", "Кол-во прямоугольных рамок должно быть положительным четным числом!"},
        TApplyFailure{"edHeightRibsCount", "0",
                      "Кол-во рамок по высоте приточ. отверстия должно быть положительным числом!"},
        TApplyFailure{"edWidthRibsCount", "abc",
                      "Кол-во рамок по ширине приточ. отверстия должно быть положительным числом!"},
        TApplyFailure{"edH", "", "Шаг дискретности должен быть положительным числом!"}));

TEST_F(MainWindowCommands, ApplyNamesOnlyTheFirstFailingField) {
  Type(form->edTubeLength, "abc");
  Type(form->edTubeHeight, "-1");
  EXPECT_EQ(OnlyMessage(Answering([&] { form->btnSaveParams->click(); })),
            "Длина трубы должна быть положительным числом!");
}

// A successful apply takes all eight texts, rebuilds and redraws, even when
// nothing changed: free frames, streamlines, counters and labels are gone.
TEST_F(MainWindowCommands, ApplyRebuildsFromTheEightTexts) {
  form->btnStep->click();
  form->btnFlowLine->click();
  ASSERT_EQ(Model().StepCount, 1);

  Type(form->edTubeLength, "2");
  Type(form->edTubeHeight, "0.4");
  Type(form->edTubeWidth, "1");
  Type(form->edSpeed, "abc");  // not a number: a speed of 0, accepted
  Type(form->edRectCount, "4");
  Type(form->edHeightRibsCount, "2");
  Type(form->edWidthRibsCount, "3");
  Type(form->edH, "0.01");
  EXPECT_TRUE(Answering([&] { form->btnSaveParams->click(); }).empty());

  EXPECT_EQ(Model().TubeLength, 2.0L);
  EXPECT_EQ(Model().TubeWidth, 1.0L);
  EXPECT_EQ(Model().InflowSpeed, 0.0L);
  EXPECT_EQ(Model().RectCount, 4);
  EXPECT_EQ(Model().HeightRibsCount, 2);
  EXPECT_EQ(Model().WidthRibsCount, 3);
  EXPECT_EQ(Model().DiscrStep, 0.01L);
  EXPECT_EQ(Model().StepCount, 0);
  EXPECT_TRUE(Model().FreeVortexFrames.empty());
  EXPECT_EQ(Scene().DiscreteRoot->Count(), 2 * (4 + 2 * 3)) << "frames and markers, no streamline";
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), 0);
  EXPECT_TRUE(form->lbModelStep->text().isEmpty());
  EXPECT_TRUE(form->lbModelTime->text().isEmpty());
}

// --- Point velocity ------------------------------------------------------------

TEST_F(MainWindowCommands, CountSpeedShowsTheVelocityOfTheTypedPoint) {
  Type(form->edSpeedX, "0.25");
  Type(form->edSpeedY, "0.1");
  Type(form->edSpeedZ, "-0.05");
  const std::string message = OnlyMessage(Answering([&] { form->btnCountSpeed->click(); }));
  EXPECT_EQ(message, MessageText(*CountSpeedCommand(Model(), "0.25", "0.1", "-0.05").Message));
  EXPECT_EQ(message.rfind("Скорость: Vx = ", 0), 0u) << message;
}

TEST_F(MainWindowCommands, CountSpeedRefusesADecimalComma) {
  for (QLineEdit* edit : {form->edSpeedX, form->edSpeedY, form->edSpeedZ}) {
    SCOPED_TRACE(Utf8(edit->objectName()));
    const QString kept = edit->text();
    Type(edit, "1,0");
    EXPECT_EQ(OnlyMessage(Answering([&] { form->btnCountSpeed->click(); })), "Введите корректные координаты точки!");
    edit->setText(kept);
  }
}

// --- Streamline ------------------------------------------------------------------

// The initial inputs trace 52 points from (1, 0, 0): a polyline after the
// 96 frames and markers, and the rows in the coordinates window, which the
// button then shows modally.
TEST_F(MainWindowCommands, FlowLineDrawsAndListsTheLine) {
  EXPECT_TRUE(Answering([&] { form->btnFlowLine->click(); }).empty());
  ASSERT_EQ(Scene().DiscreteRoot->Count(), 97);
  auto* line = dynamic_cast<TPolyline*>(Scene().DiscreteRoot->Child(96));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->NodeCount(), 52);

  const QStringList rows = form->fFlowLineCoords->mmFlowLineCoords->toPlainText().split('\n');
  ASSERT_EQ(rows.size(), 52);
  EXPECT_EQ(Utf8(rows[0]), "1.000000\t0.000000\t0.000000");

  const std::vector<TModalSeen> seen = Answering([&] { form->btnFlowLineCoords->click(); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ObjectName, "fFlowLineCoords");

  // A second line replaces the rows and adds a second polyline.
  Type(form->edFlowLineLength, "0");
  form->btnFlowLine->click();
  EXPECT_EQ(Scene().DiscreteRoot->Count(), 98);
  EXPECT_EQ(form->fFlowLineCoords->mmFlowLineCoords->toPlainText().split('\n').size(), 1);
}

TEST_F(MainWindowCommands, FlowLineFailuresKeepSceneAndRows) {
  form->btnFlowLine->click();
  const QString rows = form->fFlowLineCoords->mmFlowLineCoords->toPlainText();
  struct {
    QLineEdit* Edit;
    const char* Text;
    const char* Message;
  } const cases[] = {
      {form->edFlowLineX, "1,0", "Введите корректные параметры для построения линии тока!"},
      {form->edFlowLineZ, "", "Введите корректные параметры для построения линии тока!"},
      {form->edFlowLineLength, "abc", "Введите корректные параметры для построения линии тока!"},
      {form->edFlowLineStep, "0", "Введите корректные параметры для построения линии тока!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const QString kept = c.Edit->text();
    Type(c.Edit, c.Text);
    EXPECT_EQ(OnlyMessage(Answering([&] { form->btnFlowLine->click(); })), c.Message);
    EXPECT_EQ(Scene().DiscreteRoot->Count(), 97);
    EXPECT_EQ(form->fFlowLineCoords->mmFlowLineCoords->toPlainText(), rows);
    c.Edit->setText(kept);
  }
}

// --- Single step ---------------------------------------------------------------

TEST_F(MainWindowCommands, SingleStepsCountAndDrawTheFreeFrames) {
  form->btnStep->click();
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 1");
  EXPECT_EQ(Utf8(form->lbModelTime->text()), "Время: 0.04");
  EXPECT_EQ(Model().FreeVortexFrames.size(), 1u);
  form->btnStep->click();
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 2");
  EXPECT_EQ(Utf8(form->lbModelTime->text()), "Время: 0.08");
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), static_cast<int>(Model().FreeVortexFrames.size()));
  // Steps change no button.
  EXPECT_TRUE(form->btnStart->isEnabled());
  EXPECT_FALSE(form->btnStop->isEnabled());
  EXPECT_TRUE(form->btnStep->isEnabled());
  // The labels are sized to their texts.
  EXPECT_GE(form->lbModelTime->width(), form->lbModelTime->sizeHint().width());
}

// The longest time the label shows (15 significant digits) stays whole inside
// its group, clear of the step label.
TEST_F(MainWindowCommands, LongTimesStayWholeInsideTheGroup) {
  form->edStep->setText(QStringLiteral("27.6770370367037"));
  for (int i = 0; i < 3; ++i) form->btnStep->click();
  const QLabel* time = form->lbModelTime;
  ASSERT_EQ(Utf8(time->text()), "Время: " + FormatGeneral(Model().ModelTime));
  EXPECT_EQ(time->text().size(), 23);
  EXPECT_GE(time->width(), time->sizeHint().width());
  EXPECT_TRUE(form->GroupBox4->contentsRect().contains(time->geometry()))
      << time->geometry().x() << "+" << time->geometry().width();
  EXPECT_LT(form->lbModelStep->geometry().right(), time->geometry().left());
  form->GroupBox4->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/run_group_long_time.png"));
  // A short time is back at its own place.
  form->edStep->setText(QStringLiteral("0.04"));
  form->btnSaveParams->click();
  form->btnStep->click();
  EXPECT_EQ(time->pos(), QPoint(127, 68));
}

// A time step that does not convert is reported by the error display with
// the text in the message; nothing changes.
TEST_F(MainWindowCommands, SingleStepWithABadTimeStepShowsTheConversionError) {
  form->btnStep->click();
  for (const char* text : {"abc", "", "0,04"}) {
    SCOPED_TRACE(text);
    Type(form->edStep, text);
    const std::vector<TModalSeen> seen = Answering([&] { form->btnStep->click(); });
    EXPECT_EQ(OnlyMessage(seen), std::string("'") + text + "' is not a valid floating point value");
    if (!seen.empty()) {
      EXPECT_EQ(seen[0].Icon, QMessageBox::Critical);
    }
    EXPECT_EQ(Model().StepCount, 1);
    EXPECT_EQ(Model().FreeVortexFrames.size(), 1u);
    EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 1");
  }
}

// --- Information windows -------------------------------------------------------

TEST_F(MainWindowCommands, InflowReportIsRebuiltAndShownModally) {
  form->btnStep->click();
  std::string shown;
  const std::vector<TModalSeen> seen = Answering([&] { form->miInflowPoints->trigger(); },
                                                 [&](QWidget*) { shown = Utf8(form->Form2->Memo1->toPlainText()); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ObjectName, "Form2");
  EXPECT_EQ(shown, InflowReportText(Model()));
  // A second opening shows the report again, not twice.
  Answering([&] { form->miInflowPoints->trigger(); });
  EXPECT_EQ(Utf8(form->Form2->Memo1->toPlainText()), InflowReportText(Model()));
}

TEST_F(MainWindowCommands, DiscrStepAdvisorShowsTheThreeLengths) {
  std::vector<std::string> fields;
  std::string rule;
  const std::vector<TModalSeen> seen = Answering(
      [&] { form->imChooseDiscrStep->trigger(); },
      [&](QWidget*) {
        for (QLineEdit* e : {form->frmDiscrStepInfo->edCircleRibLength, form->frmDiscrStepInfo->edCircleDistance,
                             form->frmDiscrStepInfo->edMinCalcPointRibDistance})
          fields.push_back(Utf8(e->text()));
        rule = Utf8(form->frmDiscrStepInfo->edCircleDistance->toolTip());
      });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ObjectName, "frmDiscrStepInfo");
  EXPECT_EQ(fields, (std::vector<std::string>{"0.40000", "0.08333", "0.03333"}));
  // The ring-spacing rule is the ring spacing's tooltip: 1.25 inflow cells, not kept.
  EXPECT_EQ(rule, MessageText(RingSpacingRuleMessage(RingSpacingRule(Model()))));
  EXPECT_NE(rule.find("не выполнено"), std::string::npos) << rule;

  // After an apply with a wider tube the rib length follows the width.
  Type(form->edTubeWidth, "1");
  form->btnSaveParams->click();
  Answering([&] { form->imChooseDiscrStep->trigger(); });
  EXPECT_EQ(Utf8(form->frmDiscrStepInfo->edCircleRibLength->text()), "1.00000");
}

TEST_F(MainWindowCommands, FlatProjectionShowsTheFreeFramesModally) {
  form->btnStep->click();
  form->btnStep->click();
  int markers = -1;
  const std::vector<TModalSeen> seen =
      Answering([&] { form->N3->trigger(); },
                [&](QWidget*) { markers = form->frmFlatProjection->Projection.VortexesRoot->Count(); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ObjectName, "frmFlatProjection");
  EXPECT_EQ(markers, static_cast<int>(Model().FreeVortexFrames.size()));
}

// --- Exit --------------------------------------------------------------------------

TEST_F(MainWindowCommands, ExitClosesTheWindowAtOnceWhenNoRunIsGoing) {
  form->miExit->trigger();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->ClosePending());
}
