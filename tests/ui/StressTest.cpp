// A stress run on the real main window: a few hundred random clicks, texts,
// menu choices and drags during a continuous run, then "Стоп". Nothing may
// crash or hang, and the window must end consistent with its model.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <random>

#include "model/NumberText.h"
#include "tests/ui/MainWindowTestSupport.h"
#include "ui/scene/SceneViewer.h"

using namespace quarnel;

// Seeded random actions drive the real window through its own widgets, and afterwards its labels
// and scene groups are compared with the model. The first test acts from a timer, so its actions
// land between the events of a continuous run; the second calls its actions straight from a loop
// in the test body and hands over to the event loop only now and then. In both, a modal watcher
// has to stay alive throughout, since a choice may open a window that would otherwise wait for a
// user.
class MainWindowStress : public MainWindowTest {};

TEST_F(MainWindowStress, RandomActionsDuringARunLeaveAConsistentWindow) {
  // The seed fixes the numbers drawn, not the actions: case 11 draws a different count of numbers
  // depending on which buttons are enabled, so timing can shift what follows.
  std::mt19937 random(20261215);
  auto pick = [&](const std::vector<const char*>& list) { return QString::fromUtf8(list[random() % list.size()]); };
  const std::vector<const char*> sizes = {"1.0", "0.4", "2", "0.3", "0", "-1", "abc", "", "1,5", "1e999", " 0.5 "};
  // 2147483648 is one more than a signed 32-bit integer holds.
  const std::vector<const char*> counts = {"12", "2", "4", "8", "7", "0", "-2", "12.0", "", "x", "2147483648"};
  const std::vector<const char*> steps = {"0.04", "0.02", "0.1", "-0.02", "0", "abc", "", "0,04"};
  const std::vector<const char*> coords = {"1.0", "0.0", "0.1", "-0.3", "0.25", "abc", "", "1,0", "1e300"};
  const std::vector<const char*> lineSteps = {"0.02", "0.05", "0", "-0.1", "1e-9", "abc"};
  // The switch below draws indices with the literal sizes of these arrays (5, 3, 7, 9 and 3), so
  // adding or removing an entry means changing its literal too.
  QLineEdit* sizeBoxes[] = {form->edTubeLength, form->edTubeHeight, form->edTubeWidth, form->edSpeed, form->edH};
  QLineEdit* countBoxes[] = {form->edRectCount, form->edHeightRibsCount, form->edWidthRibsCount};
  QLineEdit* coordBoxes[] = {form->edSpeedX,    form->edSpeedY,    form->edSpeedZ,        form->edFlowLineX,
                             form->edFlowLineY, form->edFlowLineZ, form->edFlowLineLength};
  QAbstractButton* viewButtons[] = {form->btnViewUp,    form->btnViewLeft,  form->btnViewRight,
                                    form->SpeedButton1, form->SpeedButton4, form->SpeedButton3,
                                    form->CheckBox1,    form->cbShowTube,   form->cbShowFreeFrames};
  QAction* menuItems[] = {form->miInflowPoints, form->N3, form->imChooseDiscrStep};

  TModalWatcher watcher;  // answers every box and closes every window a choice opens
  int actions = 0;
  bool finished = false;
  QElapsedTimer clock;
  clock.start();

  // Start through a one-shot call of its own, so the acting timer keeps firing
  // inside the run's event handling.
  auto startRun = [&] { QTimer::singleShot(0, form.get(), [&] { form->btnStart->click(); }); };
  // Only queues the click; the run begins once the waiting loop below lets events through.
  startRun();

  // Declared after everything its handler captures by reference, so it is destroyed first and
  // cannot fire into dead variables.
  QTimer actor;
  QObject::connect(&actor, &QTimer::timeout, [&] {
    if (finished) return;
    // Whichever limit comes first ends the acting. When it is the clock, finished is still set,
    // and the check for 300 actions is what reports the slow run.
    if (actions >= 300 || clock.elapsed() > 60000) {
      finished = true;
      if (form->btnStop->isEnabled()) form->btnStop->click();
      return;
    }
    // Counts ticks, including those that end up doing nothing, such as two of three draws of case
    // 5.
    ++actions;
    switch (random() % 12) {
      case 0: sizeBoxes[random() % 5]->setText(pick(sizes)); break;
      case 1: countBoxes[random() % 3]->setText(pick(counts)); break;
      case 2: form->edStep->setText(pick(steps)); break;
      case 3: coordBoxes[random() % 7]->setText(pick(coords)); break;
      case 4: form->edFlowLineStep->setText(pick(lineSteps)); break;
      case 5:
        // One in three of one case in twelve: about 8 applies in 300 actions, leaving the run time
        // to grow between them.
        if (random() % 3 == 0) form->btnSaveParams->click();
        break;
      case 6: form->btnCountSpeed->click(); break;
      case 7: form->btnFlowLine->click(); break;
      case 8: viewButtons[random() % 9]->click(); break;
      case 9: menuItems[random() % 3]->trigger(); break;
      case 10: {
        QWidget* viewer = form->GLSceneViewer1;
        // The press falls at x from 100 to 399 and the move ends 40 pixels left to 39 right of it,
        // so drags turn the model both ways. The release ends the drag before the next action.
        const int x = 100 + static_cast<int>(random() % 300);
        QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(x, 200));
        QTest::mouseMove(viewer, QPoint(x - 40 + static_cast<int>(random() % 80), 210));
        QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(x, 210));
        break;
      }
      case 11:
        // A running calculation is stopped by one draw in four. Otherwise, if a step is allowed,
        // it is an even choice between a single step and a new continuous run.
        if (form->btnStop->isEnabled() && random() % 4 == 0) {
          form->btnStop->click();
        } else if (form->btnStep->isEnabled()) {
          if (random() % 2)
            form->btnStep->click();
          else
            startRun();
        }
        break;
    }
  });
  actor.start(5);

  QElapsedTimer wait;
  wait.start();
  // Waits for the acting to end and also for the run to wind down, which shows in Stop being
  // disabled and Start enabled. The limit is twice the actor's own 60 seconds, so a hang fails the
  // checks below instead of blocking the suite.
  while ((!finished || form->btnStop->isEnabled() || !form->btnStart->isEnabled()) && wait.elapsed() < 120000) {
    QTest::qWait(20);
    // The actor ignores its ticks once finished, so a run still going can only be stopped from
    // here.
    if (finished && form->btnStop->isEnabled()) form->btnStop->click();  // after a time-step error
  }
  actor.stop();
  // With no more actions coming, lets events still queued be handled before window and model are
  // compared.
  QTest::qWait(100);

  std::printf("stress: %d actions, %zu modal windows answered, %d steps at the end\n", actions, watcher.Seen.size(),
              Model().StepCount);
  EXPECT_TRUE(finished) << "the stress run did not finish in time";
  EXPECT_EQ(actions, 300);
  EXPECT_TRUE(form->btnStart->isEnabled());
  EXPECT_TRUE(form->btnStep->isEnabled());
  EXPECT_FALSE(form->btnStop->isEnabled());
  const TFlowModel& m = Model();
  // An apply may have been the last thing to happen, leaving no steps; the labels are compared
  // only when there are some.
  if (m.StepCount > 0) {
    EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: " + std::to_string(m.StepCount));
    EXPECT_EQ(Utf8(form->lbModelTime->text()), "Время: " + FormatGeneral(m.ModelTime));
  }
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), static_cast<int>(m.FreeVortexFrames.size()));
  // Each frame has a polyline and a sphere, 48 + 48 = 96 at start-up. Streamlines go into the same
  // group, hence at least and not equal.
  EXPECT_GE(Scene().DiscreteRoot->Count(), static_cast<int>(2 * m.VortexFrames.size()));
  EXPECT_EQ(m.Gammas.size(), m.VortexFrames.size());
  EXPECT_TRUE(form->isVisible());
}

// Ten thousand random actions, one after another, with pastes among them:
// into the edit boxes, and into every text box of each window a menu choice
// or button opens, with the clipboard empty or holding a text. Nothing may
// crash or hang, and the window ends consistent with its model.
TEST_F(MainWindowStress, TenThousandActionsWithPastes) {
  std::mt19937 random(20261216);
  QClipboard* clipboard = QApplication::clipboard();
  auto fillClipboard = [&] {
    switch (random() % 3) {
      case 0: clipboard->clear(QClipboard::Clipboard); break;
      case 1: clipboard->setText(QStringLiteral("0.3")); break;
      case 2: clipboard->setText(QStringLiteral("x\n1.5\t2")); break;
    }
    // Where the platform has a separate selection, a middle click pastes from it, so that click
    // meets an empty source.
    if (clipboard->supportsSelection()) clipboard->clear(QClipboard::Selection);
  };
  int pastesInWindows = 0;
  TModalWatcher watcher([&](QWidget* modal) {
    // Each box gets three kinds of paste, with the clipboard drawn anew before each.
    for (QPlainTextEdit* box : modal->findChildren<QPlainTextEdit*>()) {
      fillClipboard();
      QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
      fillClipboard();
      QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
      fillClipboard();
      QTest::mouseClick(box->viewport(), Qt::MiddleButton, {}, QPoint(10, 10));
      // Counts boxes, not pastes.
      ++pastesInWindows;
    }
  });

  QLineEdit* edits[] = {form->edSpeedX,    form->edSpeedY,     form->edSpeedZ,         form->edFlowLineX,
                        form->edFlowLineY, form->edFlowLineZ,  form->edFlowLineLength, form->edFlowLineStep,
                        form->edStep,      form->edTubeLength, form->edRectCount};
  // Mostly texts every command takes, so that few message boxes slow the run.
  const std::vector<const char*> texts = {"0.1", "0.0", "-0.2", "0.05", "1.0", "0.3", "12", "4", "abc"};
  QAbstractButton* viewButtons[] = {form->btnViewUp,    form->btnViewLeft,  form->btnViewRight,
                                    form->SpeedButton1, form->SpeedButton4, form->SpeedButton3,
                                    form->CheckBox1,    form->cbShowTube,   form->cbShowFreeFrames};
  QAction* menuItems[] = {form->miInflowPoints, form->N3, form->imChooseDiscrStep};
  QElapsedTimer clock;
  clock.start();
  int actions = 0;
  for (; actions < 10000 && clock.elapsed() < 90000; ++actions) {
    // A percentage split by the bounds below: 30 texts, 15 keys, 30 view buttons, 10 drags, 8
    // steps, and the last 7 shared by the rarer commands.
    const int kind = static_cast<int>(random() % 100);
    if (kind < 30) {
      edits[random() % std::size(edits)]->setText(QString::fromUtf8(texts[random() % texts.size()]));
    } else if (kind < 45) {
      QLineEdit* edit = edits[random() % std::size(edits)];
      fillClipboard();
      edit->setFocus();
      // Key and modifier are drawn separately, so only Ctrl+V and Shift+Insert paste; the other
      // two pairings send keys that do not.
      QTest::keyClick(edit, random() % 2 ? Qt::Key_V : Qt::Key_Insert,
                      random() % 2 ? Qt::ControlModifier : Qt::ShiftModifier);
    } else if (kind < 75) {
      viewButtons[random() % std::size(viewButtons)]->click();
    } else if (kind < 85) {
      QWidget* viewer = form->GLSceneViewer1;
      const int x = 100 + static_cast<int>(random() % 300);
      QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(x, 200));
      QTest::mouseMove(viewer, QPoint(x - 20 + static_cast<int>(random() % 40), 210));
      QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(x, 210));
    } else if (kind < 93) {
      // Steps, kept few: an apply of valid texts starts the frames anew.
      if (Model().StepCount > 40 || random() % 4 == 0) {
        // Earlier actions may have left "abc" in these two boxes, so both get valid texts before
        // the apply.
        form->edTubeLength->setText(QStringLiteral("1.0"));
        form->edRectCount->setText(QStringLiteral("12"));
        form->btnSaveParams->click();
      }
      form->edStep->setText(QStringLiteral("0.04"));
      form->btnStep->click();
    } else if (kind < 95) {
      form->btnFlowLine->click();
    } else if (kind < 97) {
      form->SpeedButton4->click();
    } else if (kind < 98) {
      menuItems[random() % 3]->trigger();
    } else if (kind < 99) {
      form->btnFlowLineCoords->click();
    } else if (random() % 2) {
      form->btnCountSpeed->click();
    }
    // The loop never returns to the event loop by itself, so queued events are handled here, 50
    // times in 10000 actions.
    if (actions % 200 == 0) QApplication::processEvents();
  }
  QTest::qWait(50);
  std::printf("stress: %d actions in %lld ms, %d text boxes pasted into, %zu modal windows\n", actions,
              static_cast<long long>(clock.elapsed()), pastesInWindows, watcher.Seen.size());
  EXPECT_EQ(actions, 10000);
  // Without this the test could pass with no window's text box ever pasted into.
  EXPECT_GT(pastesInWindows, 0);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->btnStart->isEnabled());
  const TFlowModel& m = Model();
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), static_cast<int>(m.FreeVortexFrames.size()));
  EXPECT_EQ(m.Gammas.size(), m.VortexFrames.size());
  if (m.StepCount > 0) {
    EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: " + std::to_string(m.StepCount));
  }
}
