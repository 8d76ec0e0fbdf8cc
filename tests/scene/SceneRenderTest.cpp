// Renders scenes in a real GL widget (run under Xvfb) and checks the pixels:
// the window-coloured background, the frame and calc point colours, the tube
// faces and their hiding, frame lines whole over the walls they lie on,
// one-sided planes, the orthogonal projection and
// dashed lines, repainting on change, and the mouse signals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QVector4D>
#include <clocale>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "model/Model.h"
#include "tests/support/PixelCount.h"
#include "ui/scene/MainScene.h"
#include "ui/scene/SceneViewer.h"

#ifndef SCENE_TEST_OUTPUT_DIR
#define SCENE_TEST_OUTPUT_DIR "."
#endif

using namespace quarnel;

namespace {

bool Near(QColor c, int r, int g, int b, int tol = 2) {
  return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol && std::abs(c.blue() - b) <= tol;
}

void Save(const QImage& image, const char* name) {
  const std::string path = std::string(SCENE_TEST_OUTPUT_DIR) + "/" + name;
  EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
}

/// The camera's whole transform for a picture of the given size, built
/// apart from the renderer from the camera's angles and the model turn.
QMatrix4x4 ViewProjection(const TMainScene& scene, int width, int height) {
  const TCamera& camera = *scene.GLCamera1;
  const TProjection pr = CameraProjection(camera, width, height);
  QMatrix4x4 m;
  m.perspective(static_cast<float>(pr.FovY), static_cast<float>(pr.HalfWidth / pr.HalfHeight),
                static_cast<float>(pr.Near), static_cast<float>(pr.Far));
  const TVec3f eye = WorldPosition(camera), target = WorldPosition(*scene.GLDummyCube1);
  m.lookAt(QVector3D(eye.x, eye.y, eye.z), QVector3D(target.x, target.y, target.z), QVector3D(0, 1, 0));
  m.rotate(-scene.GLBaseControl1->TurnAngle(), 0, 1, 0);
  return m;
}

/// The point lies in front of the camera.
bool InFront(const QMatrix4x4& mvp, TVec3f p) { return (mvp * QVector4D(p.x, p.y, p.z, 1)).w() > 0.1f; }

QPointF ToPixel(const QMatrix4x4& mvp, TVec3f p, QSize size) {
  const QVector3D ndc = mvp.map(QVector3D(p.x, p.y, p.z));
  return {(ndc.x() + 1) / 2 * size.width(), (1 - ndc.y()) / 2 * size.height()};
}

class MainSceneRender : public testing::Test {
 protected:
  void SetUp() override {
    viewer.resize(729, 469);
    viewer.SetScene(&scene);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    model.RebuildSequence();
  }

  /// A lit grey that only the tube faces have: well below the window face
  /// colour and neither of the line colours.
  static bool TubeGrey(QColor c) {
    const int r = c.red(), g = c.green(), b = c.blue();
    return std::abs(r - g) <= 2 && std::abs(g - b) <= 2 && r >= 20 && r <= 225;
  }

  TMainScene scene;
  TMainSceneView view{scene};
  TFlowModel model{&view};
  TSceneViewer viewer;
};

TEST_F(MainSceneRender, InitialSceneShowsFramesCalcPointsAndTube) {
  const QImage image = viewer.RenderImage();
  ASSERT_FALSE(image.isNull());
  Save(image, "main_scene.png");
  EXPECT_EQ(image.size(), QSize(729, 469) * viewer.devicePixelRatio());

  const QColor window = viewer.palette().color(QPalette::Window);
  EXPECT_EQ(image.pixelColor(0, 0).rgb(), window.rgb());
  EXPECT_EQ(image.pixelColor(image.width() - 1, 0).rgb(), window.rgb());

  const int outlet = CountPixels(image, [](QColor c) { return Near(c, 142, 35, 107); });
  const int frames = CountPixels(image, [](QColor c) { return Near(c, 35, 35, 142); });
  const int grey = CountPixels(image, TubeGrey);
  EXPECT_GT(outlet, 50);
  EXPECT_GT(frames, 500);
  EXPECT_GT(grey, 5000);

  // The calc points of the ring frames lie on the top wall, which the camera
  // (below its plane) sees only through the near side face: they show once
  // the tube is hidden.
  auto orange = [](QColor c) { return c.red() >= 245 && c.green() >= 50 && c.green() <= 160 && c.blue() <= 40; };
  scene.SetTubeVisible(false);
  const QImage bare = viewer.RenderImage();
  Save(bare, "main_scene_no_tube.png");
  EXPECT_EQ(CountPixels(bare, TubeGrey), 0);
  EXPECT_GT(CountPixels(bare, orange), 20);
  EXPECT_GT(CountPixels(bare, [](QColor c) { return Near(c, 142, 35, 107); }), outlet);
  EXPECT_GT(CountPixels(bare, [](QColor c) { return Near(c, 35, 35, 142); }), frames);
}

TEST_F(MainSceneRender, TurningChangesThePictureAndTurningBackRestoresIt) {
  const QImage before = viewer.RenderImage();
  scene.TurnModel(30);
  const QImage turned = viewer.RenderImage();
  Save(turned, "main_scene_turned.png");
  EXPECT_NE(before, turned);
  scene.TurnModel(-30);
  EXPECT_EQ(viewer.RenderImage(), before);
}

// Frame lines lying on a tube wall keep their whole width of 3 pixels over
// the wall, head on and at grazing angles, near and far: at every sample
// along a projected blue rib on a side wall in plain sight, the 5 pixels
// across the line hold 3 of the frames' blue. Samples near a rib's ends
// (where the node markers sit) and under a calc point sphere in front of the
// line are left out. Depth fighting between a line and the wall it lies on
// eats into the line, down to a dashed thread.
TEST_F(MainSceneRender, FrameLinesOnTheWallsKeepTheirWidth) {
  struct {
    Extended Length, Side;  // of the tube
    float Turn;             // degrees
    int ZoomSteps;          // clicks of zoom in (+) or out (-)
  } const cases[] = {{1, 0.4L, 0, 0},
                     {1, 0.4L, 40, 0},
                     {1, 0.4L, 65, 0},
                     {1, 0.4L, 66, 0},
                     {1, 0.4L, -60, 4},
                     {1, 0.4L, -95, 8},
                     {1, 0.4L, -100, 0},
                     {1, 0.4L, 0, -6},
                     {1, 0.4L, -75, -4},
                     {1, 0.4L, 20, 25},
                     // A long wide tube around the camera: walls from 1.5 to
                     // 30 units away.
                     {60, 8, 0, 0},
                     {60, 8, 70, 0},
                     {60, 8, 85, -4},
                     {60, 8, 60, 6}};
  scene.AxesRoot->SetVisible(false);  // the z axis crosses the wall's ribs in front of them
  auto frameBlue = [](QColor c) { return Near(c, 35, 35, 142); };
  int picture = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("tube " + std::to_string(static_cast<double>(c.Length)) + ", turn " + std::to_string(c.Turn) +
                 ", zoom " + std::to_string(c.ZoomSteps));
    if (model.TubeLength != c.Length) {
      model.TubeLength = c.Length;
      model.TubeHeight = model.TubeWidth = c.Side;
      model.RebuildSequence();
    }
    scene.TurnModel(c.Turn);
    for (int i = 0; i < std::abs(c.ZoomSteps); ++i) c.ZoomSteps > 0 ? scene.ZoomIn() : scene.ZoomOut();
    const float L = static_cast<float>(model.TubeLength), H = static_cast<float>(model.TubeHeight),
                W = static_cast<float>(model.TubeWidth);
    // The camera in the model's frame. A side wall is in plain sight from
    // inside the tube, or from its own outer side; anything else may hide
    // its ribs.
    const float turn = scene.GLBaseControl1->TurnAngle() * static_cast<float>(std::numbers::pi) / 180;
    const TVec3f eye = WorldPosition(*scene.GLCamera1);
    const TVec3f cam{eye.x * std::cos(turn) + eye.z * std::sin(turn), eye.y,
                     -eye.x * std::sin(turn) + eye.z * std::cos(turn)};
    const bool inside = std::abs(cam.x) < L / 2 && std::abs(cam.y) < H / 2 && std::abs(cam.z) < W / 2;
    const QImage image = viewer.RenderImage();
    const QMatrix4x4 mvp = ViewProjection(scene, image.width(), image.height());

    int samples = 0, whole = 0;
    QImage marked = image;
    for (int i = 0; i < scene.DiscreteRoot->Count(); ++i) {
      const auto* line = dynamic_cast<const TPolyline*>(scene.DiscreteRoot->Child(i));
      if (!line || !frameBlue(QColor::fromRgbF(line->LineColor().r, line->LineColor().g, line->LineColor().b)))
        continue;
      const std::vector<TVec3f>& nodes = line->Nodes();
      for (size_t k = 1; k < nodes.size(); ++k) {
        const TVec3f a = nodes[k - 1], b = nodes[k];
        if (std::abs(a.z) != W / 2 || b.z != a.z) continue;  // on a side wall
        if (!inside && !(a.z * cam.z > W * W / 4)) continue;
        if (!InFront(mvp, a) || !InFront(mvp, b)) continue;
        const QPointF pa = ToPixel(mvp, a, image.size()), pb = ToPixel(mvp, b, image.size());
        const double length = std::hypot(pb.x() - pa.x(), pb.y() - pa.y());
        // Across the line: along x for a steep line, along y for a flat one.
        const QPoint across = std::abs(pb.y() - pa.y()) > std::abs(pb.x() - pa.x()) ? QPoint(1, 0) : QPoint(0, 1);
        const double margin = 8 + 0.2 * length;
        for (double t = margin / length; t < 1 - margin / length; t += 1 / length) {
          const QPoint p = (pa + t * (pb - pa)).toPoint();
          if (!image.rect().adjusted(3, 3, -3, -3).contains(p)) continue;
          int width = 0;
          bool marker = false;  // a calc point sphere in front of the line
          for (int d = -2; d <= 2; ++d) {
            width += frameBlue(image.pixelColor(p + d * across));
            marker = marker || image.pixelColor(p + d * across).red() > 200;
          }
          if (marker) continue;
          ++samples;
          if (width >= 3) {
            ++whole;
          } else {
            marked.setPixelColor(p, QColor(255, 0, 0));
          }
        }
      }
    }
    Save(marked, ("main_scene_wall_lines_" + std::to_string(picture++) + ".png").c_str());
    EXPECT_GT(samples, 100);
    EXPECT_GE(whole, samples * 99 / 100) << whole << " of " << samples << " samples show the whole width";
    for (int i = 0; i < std::abs(c.ZoomSteps); ++i) c.ZoomSteps > 0 ? scene.ZoomOut() : scene.ZoomIn();
    scene.TurnModel(-c.Turn);
  }
}

TEST_F(MainSceneRender, SceneBackgroundOverridesTheWindowColour) {
  scene.SetBackground(TColor{0, 0, 0, 1});
  EXPECT_EQ(viewer.RenderImage().pixelColor(0, 0).rgb(), qRgb(0, 0, 0));
}

TEST_F(MainSceneRender, ChangesRepaintWithoutBeingAsked) {
  QSignalSpy swapped(&viewer, &QOpenGLWidget::frameSwapped);
  QTest::qWait(50);
  swapped.clear();
  scene.TurnModel(5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return swapped.count() > 0; }, 5000));
}

TEST_F(MainSceneRender, MouseIsReportedWithXAndButtons) {
  struct Event {
    const char* kind;
    int x;
    Qt::MouseButtons buttons;
  };
  std::vector<Event> got;
  QObject::connect(&viewer, &TSceneViewer::MouseDown, [&](int x, Qt::MouseButtons b) {
    got.push_back({"down", x, b});
  });
  QObject::connect(&viewer, &TSceneViewer::MouseMove, [&](int x, Qt::MouseButtons b) {
    got.push_back({"move", x, b});
  });
  QObject::connect(&viewer, &TSceneViewer::MouseUp, [&](int x, Qt::MouseButtons b) { got.push_back({"up", x, b}); });

  auto send = [&](QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(x, y), viewer.mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&viewer, &event);
  };
  send(QEvent::MouseButtonPress, 300, 100, Qt::RightButton, Qt::RightButton);
  send(QEvent::MouseMove, 260, 140, Qt::NoButton, Qt::RightButton);
  send(QEvent::MouseButtonRelease, 260, 140, Qt::RightButton, Qt::NoButton);
  send(QEvent::MouseMove, 200, 10, Qt::NoButton, Qt::NoButton);

  ASSERT_EQ(got.size(), 4u);
  const Event want[] = {{"down", 300, Qt::RightButton},
                        {"move", 260, Qt::RightButton},
                        {"up", 260, Qt::RightButton},
                        {"move", 200, Qt::NoButton}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(got[i].kind, want[i].kind) << i;
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].buttons, want[i].buttons) << i;
  }
}

/// A flat, unlit-by-any-light scene through an orthogonal camera: the kind of
/// picture a projection window shows.
class FlatSceneRender : public testing::Test {
 protected:
  void SetUp() override {
    TSceneGroup& root = scene.RootGroup();
    auto* target = root.AddChild(std::make_unique<TDummy>("target"));
    auto camera = std::make_unique<TCamera>("camera");
    camera->SetStyle(TCameraStyle::Orthogonal);
    camera->SetPosition(0, 0, 2);
    camera->SetTarget(target);
    scene.SetCamera(root.AddChild(std::move(camera)));

    plane = root.AddChild(std::make_unique<TPlane>("plane"));
    plane->SetWidth(0.2f);
    plane->SetHeight(0.2f);
    plane->SetDiffuse({0, 1, 0, 1});

    auto* marker = root.AddChild(std::make_unique<TSphere>("marker"));
    marker->SetPosition(0.5f, 0.25f, 0);
    marker->SetRadius(0.02f);
    marker->SetEmission({1, 0, 0, 1});

    dashed = root.AddChild(std::make_unique<TPolyline>("dashed"));
    dashed->AddNode(-0.5f, -0.3f, 0);
    dashed->AddNode(0.5f, -0.3f, 0);
    dashed->SetLineWidth(2);
    dashed->SetStipplePattern(0xF0F0);
    dashed->SetLineColor({0.137255f, 0.137255f, 0.556863f, 1});

    viewer.resize(702, 353);
    viewer.SetScene(&scene);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
  }

  TScene scene;
  TPlane* plane = nullptr;
  TPolyline* dashed = nullptr;
  TSceneViewer viewer;
};

TEST_F(FlatSceneRender, OrthogonalPlacementOneSidedPlanesAndDashes) {
  const QImage image = viewer.RenderImage();
  Save(image, "flat_scene.png");
  const QColor window = viewer.palette().color(QPalette::Window);

  // The larger side spans x from -1 to 1: x = 0.5 is at three quarters of the
  // width; y = 0.25 is 0.25 * 351 pixels above the middle.
  const QColor marker = image.pixelColor(526, 88);
  EXPECT_GE(marker.red(), 240);
  EXPECT_LE(marker.green(), 20);
  EXPECT_LE(marker.blue(), 20);

  // A plane facing the camera shows (dark: only ambient light reaches it),
  // facing away it is not drawn at all.
  EXPECT_NE(image.pixelColor(351, 176).rgb(), window.rgb());
  plane->SetNormal({0, 0, -1});
  const QImage back = viewer.RenderImage();
  EXPECT_EQ(back.pixelColor(351, 176).rgb(), window.rgb());

  // The dashed line at y = -0.3 breaks into runs of about four pixels.
  const int row = 176 + static_cast<int>(0.3 * 351);
  int runs = 0, on = 0;
  bool inside = false;
  for (int x = 150; x < 550; ++x) {
    bool hit = false;
    for (int dy = -2; dy <= 2; ++dy) hit = hit || Near(back.pixelColor(x, row + dy), 35, 35, 142);
    if (hit) ++on;
    if (hit && !inside) ++runs;
    inside = hit;
  }
  EXPECT_GT(runs, 30);
  EXPECT_GT(on, 100);
  EXPECT_LT(on, 300);

  dashed->SetStipplePattern(TPolyline::kSolid);
  const QImage solid = viewer.RenderImage();
  int solid_on = 0;
  for (int x = 200; x < 500; ++x)
    solid_on += Near(solid.pixelColor(x, row), 35, 35, 142) || Near(solid.pixelColor(x, row + 1), 35, 35, 142);
  EXPECT_EQ(solid_on, 300);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
