// A stress run on the real main window: a few hundred random clicks, texts,
// menu choices and drags during a continuous run, then "Стоп". Nothing may
// crash or hang, and the window must end consistent with its model.
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <random>

#include "MainWindowTestSupport.h"
#include "NumberText.h"
#include "SceneViewer.h"

class MainWindowStress : public MainWindowTest {};

TEST_F(MainWindowStress, RandomActionsDuringARunLeaveAConsistentWindow) {
  std::mt19937 random(20261215);
  auto pick = [&](const std::vector<const char*>& list) { return QString::fromUtf8(list[random() % list.size()]); };
  const std::vector<const char*> sizes = {"1.0", "0.4", "2", "0.3", "0", "-1", "abc", "", "1,5", "1e999", " 0.5 "};
  const std::vector<const char*> counts = {"12", "2", "4", "8", "7", "0", "-2", "12.0", "", "x", "2147483648"};
  const std::vector<const char*> steps = {"0.04", "0.02", "0.1", "-0.02", "0", "abc", "", "0,04"};
  const std::vector<const char*> coords = {"1.0", "0.0", "0.1", "-0.3", "0.25", "abc", "", "1,0", "1e300"};
  const std::vector<const char*> lineSteps = {"0.02", "0.05", "0", "-0.1", "1e-9", "abc"};
  QLineEdit* sizeBoxes[] = {form->edTubeLength, form->edTubeHeight, form->edTubeWidth, form->edSpeed, form->edH};
  QLineEdit* countBoxes[] = {form->edRectCount, form->edHeightRibsCount, form->edWidthRibsCount};
  QLineEdit* coordBoxes[] = {form->edSpeedX, form->edSpeedY, form->edSpeedZ, form->edFlowLineX,
                             form->edFlowLineY, form->edFlowLineZ, form->edFlowLineLength};
  QAbstractButton* viewButtons[] = {form->btnViewUp, form->btnViewLeft, form->btnViewRight, form->SpeedButton1,
                                    form->SpeedButton4, form->SpeedButton3, form->CheckBox1, form->cbShowTube,
                                    form->cbShowFreeFrames};
  QAction* menuItems[] = {form->miInflowPoints, form->N3, form->imChooseDiscrStep};

  TModalWatcher watcher;  // answers every box and closes every window a choice opens
  int actions = 0;
  bool finished = false;
  QElapsedTimer clock;
  clock.start();

  // Start through a one-shot call of its own, so the acting timer keeps firing
  // inside the run's event handling.
  auto startRun = [&] { QTimer::singleShot(0, form.get(), [&] { form->btnStart->click(); }); };
  startRun();

  QTimer actor;
  QObject::connect(&actor, &QTimer::timeout, [&] {
    if (finished) return;
    if (actions >= 300 || clock.elapsed() > 60000) {
      finished = true;
      if (form->btnStop->isEnabled()) form->btnStop->click();
      return;
    }
    ++actions;
    switch (random() % 12) {
      case 0: sizeBoxes[random() % 5]->setText(pick(sizes)); break;
      case 1: countBoxes[random() % 3]->setText(pick(counts)); break;
      case 2: form->edStep->setText(pick(steps)); break;
      case 3: coordBoxes[random() % 7]->setText(pick(coords)); break;
      case 4: form->edFlowLineStep->setText(pick(lineSteps)); break;
      case 5: if (random() % 3 == 0) form->btnSaveParams->click(); break;
      case 6: form->btnCountSpeed->click(); break;
      case 7: form->btnFlowLine->click(); break;
      case 8: viewButtons[random() % 9]->click(); break;
      case 9: menuItems[random() % 3]->trigger(); break;
      case 10: {
        QWidget* viewer = form->GLSceneViewer1;
        const int x = 100 + static_cast<int>(random() % 300);
        QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(x, 200));
        QTest::mouseMove(viewer, QPoint(x - 40 + static_cast<int>(random() % 80), 210));
        QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(x, 210));
        break;
      }
      case 11:
        if (form->btnStop->isEnabled() && random() % 4 == 0) {
          form->btnStop->click();
        } else if (form->btnStep->isEnabled()) {
          if (random() % 2) form->btnStep->click();
          else startRun();
        }
        break;
    }
  });
  actor.start(5);

  QElapsedTimer wait;
  wait.start();
  while ((!finished || form->btnStop->isEnabled() || !form->btnStart->isEnabled()) && wait.elapsed() < 120000) {
    QTest::qWait(20);
    if (finished && form->btnStop->isEnabled()) form->btnStop->click();  // after a time-step error
  }
  actor.stop();
  QTest::qWait(100);

  std::printf("stress: %d actions, %zu modal windows answered, %d steps at the end\n", actions, watcher.Seen.size(),
              Model().StepCount);
  EXPECT_TRUE(finished) << "the stress run did not finish in time";
  EXPECT_EQ(actions, 300);
  EXPECT_TRUE(form->btnStart->isEnabled());
  EXPECT_TRUE(form->btnStep->isEnabled());
  EXPECT_FALSE(form->btnStop->isEnabled());
  const TFlowModel& m = Model();
  if (m.StepCount > 0) {
    EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: " + std::to_string(m.StepCount));
    EXPECT_EQ(Utf8(form->lbModelTime->text()), "Время: " + FormatGeneral(m.ModelTime));
  }
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), static_cast<int>(m.FreeVortexFrames.size()));
  EXPECT_GE(Scene().DiscreteRoot->Count(), static_cast<int>(2 * m.VortexFrames.size()));
  EXPECT_EQ(m.Gammas.size(), m.VortexFrames.size());
  EXPECT_TRUE(form->isVisible());
}
