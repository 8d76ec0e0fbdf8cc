// A long time step keeps the window alive: while the workers compute, the
// window's own events (timers, repaints) are handled, but no command runs
// inside the step: one that arrives then runs once the step is over.
#include <QPushButton>
#include <QTimer>

#include "tests/ui/MainWindowTestSupport.h"
#include "ui/scene/SceneViewer.h"

using namespace quarnel;

class MainWindowLongStep : public MainWindowTest {};

TEST_F(MainWindowLongStep, WindowRepaintsDuringAStepAndCommandsWaitForItsEnd) {
  // Enough free frames inside the tube that one step takes well over the
  // repaint period: copies of the outlet ring shrunk and spread along x.
  form->btnStep->click();
  const TVortexFrame shed = Model().FreeVortexFrames[0];
  for (int i = 0; i < 2500; ++i) {
    TVortexFrame f = shed;
    for (TRib& r : f.Ribs) {
      r.a.x = 0.05L + 0.00018L * i, r.b.x = r.a.x;
      r.a.y *= 0.5L, r.a.z *= 0.5L, r.b.y *= 0.5L, r.b.z *= 0.5L;
    }
    Model().FreeVortexFrames.push_back(f);
  }
  const std::size_t framesBefore = Model().FreeVortexFrames.size();

  int ticksDuringStep = 0;
  std::size_t framesSeenByApply = 0;
  bool clicked = false, stepping = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!stepping) return;
    ++ticksDuringStep;
    form->GLSceneViewer1->update();
    if (!clicked) {
      clicked = true;
      // "Применить" asked for in the middle of the step.
      form->btnSaveParams->click();
      framesSeenByApply = Model().FreeVortexFrames.size();
    }
  });
  timer.start(5);

  stepping = true;
  form->btnStepClick();
  stepping = false;

  EXPECT_GT(ticksDuringStep, 0) << "no event was handled during the step";
  EXPECT_TRUE(clicked);
  EXPECT_EQ(framesSeenByApply, framesBefore) << "the apply ran inside the step";
  EXPECT_EQ(Model().StepCount, 2);
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 2");
  // The apply runs once the step is over.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Model().FreeVortexFrames.empty(); }, 60000));
  EXPECT_EQ(Model().StepCount, 0);
}
