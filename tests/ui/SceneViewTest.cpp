// The main scene as the window fills it, and the view controls: the shift and
// zoom buttons, the mouse drag on the viewer and the three layer check boxes.
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

#include "tests/ui/MainWindowTestSupport.h"
#include "ui/scene/SceneViewer.h"

using namespace quarnel;

class MainWindowScene : public MainWindowTest {};

namespace {

bool SameColour(TColor a, TColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

/// Sends one mouse event to the viewer at the given x (y fixed unless given).
void Mouse(TSceneViewer* viewer, QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons,
           int y = 200) {
  const QPointF local(x, y);
  QMouseEvent event(type, local, viewer->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(viewer, &event);
}

}  // namespace

// Right after start-up, without any command: 48 frame polylines of five nodes
// (ring frame 11, at the outlet, in its own colour), then 48 orange spheres at
// the calc points; the tube faces fitted; no free frames.
TEST_F(MainWindowScene, StartUpDrawsTheInitialDiscretization) {
  TSceneGroup* discrete = Scene().DiscreteRoot;
  ASSERT_EQ(discrete->Count(), 96);
  for (int i = 0; i < 48; ++i) {
    SCOPED_TRACE(i);
    auto* line = dynamic_cast<TPolyline*>(discrete->Child(i));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->NodeCount(), 5);
    EXPECT_TRUE(SameColour(line->LineColor(), i == 11 ? kOutletFrameColor : kFrameColor));
    EXPECT_EQ(line->Nodes().front().x, line->Nodes().back().x);
  }
  EXPECT_FLOAT_EQ(dynamic_cast<TPolyline*>(discrete->Child(11))->Nodes()[0].x, 0.5f);
  for (int i = 48; i < 96; ++i) {
    SCOPED_TRACE(i);
    auto* sphere = dynamic_cast<TSphere*>(discrete->Child(i));
    ASSERT_NE(sphere, nullptr);
    const T3dPoint p = Model().CalcPoints[static_cast<std::size_t>(i - 48)].p;
    EXPECT_EQ(sphere->Position().x, static_cast<float>(p.x));
    EXPECT_EQ(sphere->Position().y, static_cast<float>(p.y));
    EXPECT_EQ(sphere->Position().z, static_cast<float>(p.z));
    EXPECT_TRUE(SameColour(sphere->Diffuse(), kCalcPointColor));
  }
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), 0);
  EXPECT_FLOAT_EQ(Scene().plLeftOuter->Position().z, 0.2f);
  EXPECT_FLOAT_EQ(Scene().plTopOuter->Position().y, 0.2f);
  EXPECT_FLOAT_EQ(Scene().plTopOuter->Width(), 1.0f);
  EXPECT_EQ(form->GLSceneViewer1->Scene(), &Scene());
}

// An apply removes the streamlines and the free frames and redraws the
// discretization, but keeps the view: camera, target, zoom and turn.
TEST_F(MainWindowScene, ApplyKeepsTheViewAndClearsTheDrawings) {
  form->btnStep->click();
  form->btnStep->click();
  form->btnFlowLine->click();
  form->btnViewLeft->click();
  form->SpeedButton1->click();
  form->SpeedButton4->click();
  Scene().TurnModel(30);
  ASSERT_EQ(Scene().DiscreteRoot->Count(), 97);
  ASSERT_EQ(Scene().FreeVortexesRoot->Count(), 2);
  const TVec3f camera = Scene().GLCamera1->Position();
  const TVec3f target = Scene().GLDummyCube1->Position();
  const float scale = Scene().GLCamera1->SceneScale();

  form->edTubeWidth->setText("1");
  form->btnSaveParams->click();

  EXPECT_EQ(Scene().DiscreteRoot->Count(), 96);
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), 0);
  EXPECT_FLOAT_EQ(Scene().plLeftOuter->Position().z, 0.5f);
  EXPECT_EQ(Scene().GLCamera1->Position().x, camera.x);
  EXPECT_EQ(Scene().GLCamera1->Position().y, camera.y);
  EXPECT_EQ(Scene().GLDummyCube1->Position().x, target.x);
  EXPECT_EQ(Scene().GLDummyCube1->Position().y, target.y);
  EXPECT_EQ(Scene().GLCamera1->SceneScale(), scale);
  EXPECT_EQ(Scene().GLBaseControl1->TurnAngle(), 30.0f);
}

// Each arrow moves the camera and its target together by 0.1 along the axis
// and in the direction of its own; the zoom buttons scale by 1.1.
TEST_F(MainWindowScene, ShiftAndZoomButtons) {
  struct {
    QToolButton* Button;
    int Axis;  // 0 x, 1 y
    float Delta;
  } const shifts[] = {{form->btnViewLeft, 0, +0.1f},
                      {form->btnViewRight, 0, -0.1f},
                      {form->btnViewUp, 1, -0.1f},
                      {form->SpeedButton1, 1, +0.1f}};
  auto coord = [](TVec3f v, int axis) { return axis == 0 ? v.x : v.y; };
  for (const auto& s : shifts) {
    SCOPED_TRACE(Utf8(s.Button->objectName()));
    const TVec3f camera = Scene().GLCamera1->Position(), target = Scene().GLDummyCube1->Position();
    s.Button->click();
    EXPECT_NEAR(coord(Scene().GLCamera1->Position(), s.Axis), coord(camera, s.Axis) + s.Delta, 1e-6);
    EXPECT_NEAR(coord(Scene().GLDummyCube1->Position(), s.Axis), coord(target, s.Axis) + s.Delta, 1e-6);
    EXPECT_EQ(coord(Scene().GLCamera1->Position(), 1 - s.Axis), coord(camera, 1 - s.Axis));
    EXPECT_EQ(Scene().GLCamera1->Position().z, camera.z);
  }
  for (int i = 0; i < 10; ++i) form->btnViewLeft->click();
  EXPECT_NEAR(Scene().GLCamera1->Position().x, 1.7f, 1e-5);
  EXPECT_NEAR(Scene().GLDummyCube1->Position().x, 1.0f, 1e-5);

  ASSERT_EQ(Scene().GLCamera1->SceneScale(), 3.0f);
  form->SpeedButton4->click();
  EXPECT_NEAR(Scene().GLCamera1->SceneScale(), 3.3f, 1e-5);
  form->SpeedButton3->click();
  EXPECT_NEAR(Scene().GLCamera1->SceneScale(), 3.0f, 1e-5);
  form->SpeedButton3->click();
  EXPECT_NEAR(Scene().GLCamera1->SceneScale(), 3.0f / 1.1f, 1e-5);
}

// Dragging on the viewer turns the model group a quarter degree per pixel the
// mouse moves left; vertical moves and moves without a button turn nothing.
TEST_F(MainWindowScene, MouseDragTurnsTheModel) {
  TSceneViewer* viewer = form->GLSceneViewer1;
  auto turn = [&] { return Scene().GLBaseControl1->TurnAngle(); };

  Mouse(viewer, QEvent::MouseMove, 300, Qt::NoButton, Qt::NoButton);
  Mouse(viewer, QEvent::MouseMove, 250, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(turn(), 0.0f) << "no button down";

  Mouse(viewer, QEvent::MouseButtonPress, 300, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(form->RotateFlag);
  EXPECT_EQ(form->RotatePrevX, 300);
  Mouse(viewer, QEvent::MouseMove, 300, Qt::NoButton, Qt::LeftButton, 100);  // straight up
  EXPECT_EQ(turn(), 0.0f);
  Mouse(viewer, QEvent::MouseMove, 281, Qt::NoButton, Qt::LeftButton);
  Mouse(viewer, QEvent::MouseMove, 260, Qt::NoButton, Qt::LeftButton);
  EXPECT_NEAR(turn(), 10.0f, 1e-5) << "40 pixels to the left";
  EXPECT_EQ(form->RotatePrevX, 260);
  Mouse(viewer, QEvent::MouseMove, 301, Qt::NoButton, Qt::LeftButton);
  Mouse(viewer, QEvent::MouseMove, 300, Qt::NoButton, Qt::LeftButton);
  EXPECT_NEAR(turn(), 0.0f, 1e-5) << "and back";
  Mouse(viewer, QEvent::MouseButtonRelease, 300, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(form->RotateFlag);
  Mouse(viewer, QEvent::MouseMove, 200, Qt::NoButton, Qt::NoButton);
  EXPECT_NEAR(turn(), 0.0f, 1e-5) << "the drag has ended";

  // Any button starts a drag.
  Mouse(viewer, QEvent::MouseButtonPress, 100, Qt::RightButton, Qt::RightButton);
  Mouse(viewer, QEvent::MouseMove, 102, Qt::NoButton, Qt::RightButton);
  EXPECT_NEAR(turn(), -0.5f, 1e-6);
  Mouse(viewer, QEvent::MouseButtonRelease, 102, Qt::RightButton, Qt::NoButton);
}

// The check boxes show and hide their layers; a hidden layer keeps growing
// and shows its new drawings when ticked again.
TEST_F(MainWindowScene, LayerCheckBoxes) {
  struct {
    QCheckBox* Box;
    TSceneGroup* Group;
  } const layers[] = {{form->CheckBox1, Scene().DiscreteRoot},
                      {form->cbShowTube, Scene().TubeRoot},
                      {form->cbShowFreeFrames, Scene().FreeVortexesRoot}};
  for (const auto& l : layers) {
    SCOPED_TRACE(Utf8(l.Box->objectName()));
    l.Box->click();
    EXPECT_FALSE(l.Group->Visible());
    for (const auto& other : layers)
      if (other.Group != l.Group) {
        EXPECT_TRUE(other.Group->Visible());
      }
    l.Box->click();
    EXPECT_TRUE(l.Group->Visible());
  }
  form->CheckBox1->click();
  form->btnFlowLine->click();
  EXPECT_EQ(Scene().DiscreteRoot->Count(), 97);
  EXPECT_FALSE(Scene().DiscreteRoot->Visible());
  form->CheckBox1->click();
  EXPECT_TRUE(Scene().DiscreteRoot->Visible());
  EXPECT_TRUE(Scene().AxesRoot->Visible());
}
