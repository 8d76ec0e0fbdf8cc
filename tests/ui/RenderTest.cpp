// The real main window's viewer, rendered on an X server: the picture right
// after start-up shows the tube with its frames on the window-coloured
// background, and the layer check boxes take the tube and the discretization
// out of the picture. The pictures are saved in the build folder for a look.
#include <QCheckBox>
#include <QImage>
#include <QPalette>
#include <QToolButton>
#include <functional>

#include "tests/support/PixelCount.h"
#include "tests/support/ScreenPicture.h"
#include "tests/ui/MainWindowTestSupport.h"
#include "ui/scene/SceneViewer.h"

#ifndef UI_TEST_OUTPUT_DIR
#define UI_TEST_OUTPUT_DIR "."
#endif

using namespace quarnel;

class MainWindowRender : public MainWindowTest {};

namespace {

bool Grey(QColor c) {
  return std::abs(c.red() - c.green()) <= 3 && std::abs(c.green() - c.blue()) <= 3 && c.red() >= 20 && c.red() <= 225;
}
bool Orange(QColor c) { return c.red() >= 200 && c.green() >= 40 && c.green() <= 170 && c.blue() <= 60; }
bool Near(QColor c, int r, int g, int b) {
  return std::abs(c.red() - r) <= 2 && std::abs(c.green() - g) <= 2 && std::abs(c.blue() - b) <= 2;
}
// The outlet frame's dark red-violet and the other frames' dark blue (the
// blue of the z axis and of the node markers is a purer, brighter one).
bool Outlet(QColor c) { return Near(c, 142, 35, 107); }
bool FrameBlue(QColor c) { return Near(c, 35, 35, 142); }

void Save(const QImage& image, const char* name) {
  const std::string path = std::string(UI_TEST_OUTPUT_DIR) + "/" + name;
  EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
}

}  // namespace

TEST_F(MainWindowRender, ViewerShowsTheTubeAndItsLayers) {
  QTest::qWait(100);
  const QImage start = form->GLSceneViewer1->RenderImage();
  Save(start, "main_viewer_start.png");
  Save(form->grab().toImage(), "main_window_start.png");
  ASSERT_EQ(start.size(), QSize(729, 469) * form->GLSceneViewer1->devicePixelRatio());

  // The background in the window face colour, the tube in lit greys filling
  // the middle, the bound frames in dark blue and the outlet frame in its own
  // colour.
  const QColor face = form->GLSceneViewer1->palette().color(QPalette::Window);
  const QColor corner = start.pixelColor(3, 3);
  EXPECT_LE(std::abs(corner.red() - face.red()) + std::abs(corner.green() - face.green()) +
                std::abs(corner.blue() - face.blue()),
            6);
  EXPECT_TRUE(Grey(start.pixelColor(start.width() / 2, start.height() / 2)));
  const int grey = CountPixels(start, Grey);
  EXPECT_GT(grey, start.width() * start.height() / 8);
  EXPECT_GT(CountPixels(start, FrameBlue), 500);
  EXPECT_GT(CountPixels(start, Outlet), 100);

  // Without the tube the inflow grid and the calc point markers come into view.
  form->cbShowTube->click();
  const QImage noTube = form->GLSceneViewer1->RenderImage();
  Save(noTube, "main_viewer_without_tube.png");
  EXPECT_LT(CountPixels(noTube, Grey), grey / 20);
  const int orange = CountPixels(noTube, Orange);
  EXPECT_GT(orange, 48 * 4) << "48 markers of a few pixels each";

  // Without the discretization too, only the axes remain.
  form->CheckBox1->click();
  const QImage axesOnly = form->GLSceneViewer1->RenderImage();
  EXPECT_EQ(CountPixels(axesOnly, Orange), 0);
  EXPECT_EQ(CountPixels(axesOnly, Outlet), 0);
  EXPECT_EQ(CountPixels(axesOnly, FrameBlue), 0);

  // The free frame of a step shows in its own layer, in the frames' blue.
  form->btnStep->click();
  EXPECT_GT(CountPixels(form->GLSceneViewer1->RenderImage(), FrameBlue), 20);
  form->cbShowFreeFrames->click();
  EXPECT_EQ(CountPixels(form->GLSceneViewer1->RenderImage(), FrameBlue), 0);
}

// Shrinking the window until the view has no pixels left, then giving it
// its size back: the screen shows the scene again, and goes on following the
// model and the view controls.
TEST_F(MainWindowRender, ViewerDrawsAgainAfterShrinkingToNothing) {
  TSceneViewer* viewer = form->GLSceneViewer1;
  const QSize full = form->size(), viewerSize = viewer->size();
  ASSERT_TRUE(WaitFor([&] { return CountPixels(ScreenPicture(viewer), Grey) > 10000; }));
  const int greyBefore = CountPixels(ScreenPicture(viewer), Grey);

  for (const QSize tiny : {QSize(241, 100), QSize(1, 1), QSize(100, 300)}) {
    SCOPED_TRACE(std::to_string(tiny.width()) + " x " + std::to_string(tiny.height()));
    form->resize(tiny);
    QTest::qWait(200);
    form->resize(full);
    ASSERT_TRUE(WaitFor([&] { return viewer->size() == viewerSize; }));
    form->btnStep->click();
    form->btnViewLeft->click();
    form->btnViewRight->click();
    const bool drawn = WaitFor([&] { return CountPixels(ScreenPicture(viewer), Grey) > greyBefore / 2; });
    const QImage picture = ScreenPicture(viewer);
    Save(picture, "main_viewer_after_shrinking.png");
    EXPECT_TRUE(drawn) << CountPixels(picture, Grey) << " grey pixels, " << greyBefore << " before";
  }
}
