// Large applies in the window: the progress dialog and its cancel, the
// question before one estimated above a minute, a close during one; and
// input given during a long computation, handled as soon as it ends.
#include <xcb/xcb.h>

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "runtime/WorkerPool.h"
#include "study/StudyFile.h"
#include "tests/support/BitCompare.h"
#include "tests/ui/MainWindowTestSupport.h"
#include "tests/ui/WindowManagerClose.h"

using namespace quarnel;

namespace {

/// The model's state, bit for bit (the fields a study keeps and a step reads).
bool SameStudy(const TFlowModel& a, const TFlowModel& b) {
  const Extended sa[] = {a.TubeLength,      a.TubeHeight,      a.TubeWidth,    a.InflowSpeed, a.DiscrStep,
                         a.ActiveDiscrStep, a.DiscrStepMargin, a.DiscrStepSqr, a.ModelTime,   a.MinCalcPointRibDistance,
                         a.WakeLength};
  const Extended sb[] = {b.TubeLength,      b.TubeHeight,      b.TubeWidth,    b.InflowSpeed, b.DiscrStep,
                         b.ActiveDiscrStep, b.DiscrStepMargin, b.DiscrStepSqr, b.ModelTime,   b.MinCalcPointRibDistance,
                         b.WakeLength};
  for (std::size_t i = 0; i < std::size(sa); ++i)
    if (!Same(sa[i], sb[i])) return false;
  if (a.RectCount != b.RectCount || a.HeightRibsCount != b.HeightRibsCount || a.WidthRibsCount != b.WidthRibsCount ||
      a.StepCount != b.StepCount || a.AppliedTexts.edHeightRibsCount != b.AppliedTexts.edHeightRibsCount)
    return false;
  if (a.CalcPoints.size() != b.CalcPoints.size()) return false;
  for (std::size_t i = 0; i < a.CalcPoints.size(); ++i)
    if (!Same(a.CalcPoints[i].p, b.CalcPoints[i].p) || !Same(a.CalcPoints[i].n, b.CalcPoints[i].n)) return false;
  return Same(a.Gammas, b.Gammas) && Same(a.InfluenceMatr, b.InfluenceMatr) && Same(a.VortexFrames, b.VortexFrames) &&
         Same(a.FreeVortexFrames, b.FreeVortexFrames);
}

}  // namespace

class MainWindowLargeApply : public MainWindowTest {
 protected:
  void TypeGrid(const char* rows, const char* cols) {
    form->edHeightRibsCount->setText(QString::fromUtf8(rows));
    form->edWidthRibsCount->setText(QString::fromUtf8(cols));
  }
  /// A grid whose apply lasts seconds even on many idle cores (n = 12 +
  /// 60 x 60 = 3612), so that what a test does under its progress dialog
  /// (a cancel, a close) always comes while the apply is still running.
  /// Every such test ends the apply early; none waits for its end.
  void TypeLongGrid() {
    TypeGrid("60", "60");
    form->ApplyProgressSeconds = 0.1;
    form->ApplyAskSeconds = 1e9;
  }
};

TEST_F(MainWindowLargeApply, CancelInTheProgressDialogLeavesTheStudyBitForBit) {
  form->btnStep->click();
  form->btnStep->click();
  const TFlowModel before = Model();
  // The dialog is cancelled long before the apply would end.
  TypeLongGrid();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);
  QString label;
  TModalWatcher watcher(
      [&](QWidget* modal) {
        auto* dialog = qobject_cast<QProgressDialog*>(modal);
        if (!dialog) return;
        // The dialog as it shows a moment later, saved for a look.
        QTimer::singleShot(150, dialog, [dialog, &label] {
          label = dialog->labelText();
          dialog->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/apply_progress.png"));
        });
      },
      250);
  form->btnSaveParams->click();

  ASSERT_EQ(watcher.Seen.size(), 1u);
  EXPECT_EQ(watcher.Seen[0].ObjectName, "ApplyProgress");
  EXPECT_TRUE(label.contains(QString::fromUtf8("Осталось около"))) << Utf8(label);
  // (The watcher that closed the dialog ran on a timer inside the apply, too.)
  EXPECT_GE(ticks, 3) << "the window did not handle its events during the apply";
  EXPECT_TRUE(SameStudy(Model(), before)) << "the cancelled apply changed the study";
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 2");
  EXPECT_EQ(form->ApplyProgressDialog(), nullptr);
  EXPECT_TRUE(form->statusBar()->currentMessage().contains(QString::fromUtf8("отменено")));
  // The study goes on: a step gives what it gives on the untouched state.
  TFlowModel expected = before;
  expected.SetListener(nullptr);
  expected.TimeStep();
  form->btnStep->click();
  EXPECT_TRUE(SameStudy(Model(), expected));
}

TEST_F(MainWindowLargeApply, AnApplyUnderTheDialogGivesTheBitsOfAPlainOne) {
  TypeGrid("8", "7");
  TFlowModel expected = Model();
  expected.SetListener(nullptr);
  TParameterTexts texts = expected.AppliedTexts;
  texts.edHeightRibsCount = "8";
  texts.edWidthRibsCount = "7";
  ASSERT_FALSE(expected.ApplyParameters(texts));
  form->ApplyProgressSeconds = 0;
  TModalWatcher watcher({}, 60000);
  form->btnSaveParams->click();
  ASSERT_EQ(watcher.Seen.size(), 1u);
  EXPECT_EQ(watcher.Seen[0].ObjectName, "ApplyProgress");
  EXPECT_TRUE(SameStudy(Model(), expected));
  EXPECT_FALSE(QApplication::activeModalWidget()) << "the dialog stayed after the apply";
}

TEST_F(MainWindowLargeApply, AnApplyEstimatedAboveAMinuteAsksFirst) {
  struct TCase {
    bool Answer;
    bool Applied;
  };
  for (const TCase c : {TCase{false, false}, TCase{true, true}}) {
    form->btnStep->click();
    const TFlowModel before = Model();
    // Any texts may be given a huge estimate; these apply in an instant.
    form->EstimateApply = [](const TParameterTexts&) {
      return std::optional<TApplyCost>(TApplyCost{18237, 6060, 18.6L * 1024 * 1024 * 1024});
    };
    std::string question;
    TModalWatcher watcher(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          if (!box) return;
          question = Utf8(box->text());
          box->button(c.Answer ? QMessageBox::Yes : QMessageBox::No)->click();
        },
        60000);
    form->btnSaveParams->click();
    EXPECT_NE(question.find("18237"), std::string::npos) << question;
    EXPECT_NE(question.find("1 ч 41 мин"), std::string::npos) << question;
    EXPECT_NE(question.find("18.6 ГиБ"), std::string::npos) << question;
    if (c.Applied) {
      // (The apply itself is instant here; its dialog may come and go
      // between two polls of the watcher.)
      EXPECT_EQ(Model().StepCount, 0);
    } else {
      EXPECT_EQ(watcher.Seen.size(), 1u);
      EXPECT_TRUE(SameStudy(Model(), before)) << "answering no changed the study";
    }
  }
}

TEST_F(MainWindowLargeApply, ClosingDuringAnApplyCancelsItAndCloses) {
  const TFlowModel before = Model();
  TypeLongGrid();
  bool closeAsked = false;
  TModalWatcher watcher(
      [&](QWidget* modal) {
        if (!qobject_cast<QProgressDialog*>(modal)) return;
        closeAsked = true;
        form->close();
      },
      60000);
  form->btnSaveParams->click();
  EXPECT_TRUE(closeAsked);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
  EXPECT_TRUE(SameStudy(Model(), before));
}

// Clicks given while the workers compute are held by the window system's
// queue; they must run as soon as the computation ends, not at the next
// mouse move. The click comes from the X server (xdotool), as a user's does.
TEST_F(MainWindowLargeApply, AClickDuringALongComputationRunsRightAfterIt) {
  form->activateWindow();
  // The focus on a button, as after a click on "Применить": a focused edit
  // box's blinking cursor repaints twice a second, and each repaint would
  // wake the event loop and deliver the held click by chance.
  form->btnSaveParams->setFocus();
  const QPoint p = form->btnStep->mapToGlobal(form->btnStep->rect().center());
  ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xdotool"), {"sleep", "0.6", "mousemove", QString::number(p.x()),
                                                                  QString::number(p.y()), "click", "1"}));
  // A computation as long as a step of thousands of free frames: the window
  // repaints meanwhile (the wait hook) but runs no command inside it.
  ParallelFor(2, [](std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(2000)); });
  EXPECT_EQ(Model().StepCount, 0) << "the click ran inside the computation";
  // No further input comes: the held click must be handled on its own.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Model().StepCount == 1; }, 3000))
      << "the click given during the computation was not handled after it";
}

// The window manager's close request during the progress dialog is honoured
// as a close of the program is: the apply is cancelled (the study as it was)
// and the window closes.
TEST_F(MainWindowLargeApply, WindowManagerCloseDuringAnApplyCancelsItAndCloses) {
  const TFlowModel before = Model();
  TypeLongGrid();
  bool sent = false;
  TModalWatcher watcher(
      [&](QWidget* modal) {
        if (!qobject_cast<QProgressDialog*>(modal) || sent) return;
        sent = true;
        SendWindowManagerClose(form.get());
      },
      60000);
  form->btnSaveParams->click();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
  EXPECT_TRUE(SameStudy(Model(), before));
}

// Opening a study whose system is large runs its apply as a large apply:
// the question above the threshold ("No" opens nothing), the progress dialog
// whose cancel leaves the open study bit for bit, and a completed opening
// that gives the file's study.
TEST_F(MainWindowLargeApply, OpeningALargeStudyRunsUnderTheProgressDialog) {
  QTemporaryDir folder;
  const QString path = folder.filePath("large.quarnel");
  TFlowModel large;
  TParameterTexts texts;
  texts.edHeightRibsCount = "30";
  texts.edWidthRibsCount = "30";
  ASSERT_FALSE(large.ApplyParameters(texts).has_value());
  ASSERT_FALSE(SaveStudy(large, TStudyExtras{}, path.toStdString()).has_value());

  form->btnStep->click();
  const TFlowModel before = Model();
  form->ApplyProgressSeconds = 0.1;
  struct TCase {
    const char* Name;
    double AskSeconds;
    bool CancelProgress;
    bool Opened;
  } cases[] = {
      {"question answered No", 0, false, false},
      {"progress cancelled", 1e9, true, false},
      {"opened", 1e9, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    form->ApplyAskSeconds = c.AskSeconds;
    std::vector<std::string> modals;
    bool opened = false;
    {
      TModalWatcher watcher(
          [&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::No)->click();
          },
          60000);
      // The cancel is queued as the dialog shows, so it comes at the apply's
      // first handling of events, however fast the apply is.
      watcher.OnShow = [&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(modal); dialog && c.CancelProgress)
          QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
      };
      opened = form->OpenStudyFile(path);
      for (const TModalSeen& seen : watcher.Seen) modals.push_back(seen.ObjectName);
    }
    EXPECT_EQ(opened, c.Opened);
    ASSERT_FALSE(modals.empty());
    EXPECT_EQ(modals[0], c.AskSeconds == 0 ? "LongApplyQuestion" : "ApplyProgress");
    if (!c.Opened) {
      EXPECT_TRUE(SameStudy(Model(), before));
    } else {
      EXPECT_TRUE(SameStudy(Model(), large));
    }
  }
  EXPECT_NE(Utf8(form->statusBar()->currentMessage()).find("Открытие исследования отменено"), std::string::npos);
}
