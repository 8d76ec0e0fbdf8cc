// The flat projection window in a real GL view (under Xvfb): its markers at
// every showing, the zoom buttons, closing, the layout, and the picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QToolButton>
#include <clocale>
#include <ostream>

#include "model/Model.h"
#include "tests/info/InfoTestSupport.h"
#include "tests/support/FourRibFrame.h"
#include "tests/support/ScreenPicture.h"
#include "ui/info/FlatProjectionWindow.h"
#include "ui/scene/SceneViewer.h"

using namespace quarnel;

void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height();
}

namespace {

void Save(const QImage& image, const char* name) {
  image.save(QStringLiteral(INFO_TEST_OUTPUT_DIR "/") + QLatin1String(name));
}

TVortexFrame FrameFrom(T3dPoint start) {
  const T3dPoint c1{start.x, start.y, start.z - 0.1L}, c2{start.x, start.y - 0.1L, start.z - 0.1L},
      c3{start.x, start.y - 0.1L, start.z};
  return FourRibFrame(start, c1, c2, c3);
}

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool IsFrameBlue(QRgb c) { return qBlue(c) > 110 && qRed(c) < 60 && qGreen(c) < 60; }

int CountPixels(const QImage& image, bool (*test)(QRgb)) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += test(image.pixel(x, y));
  return n;
}

// The pixel of a picture point: with SceneScale s the larger side of the
// viewer spans 2 / s units, centred on the origin.
QPoint PixelOf(const QImage& image, double x, double y, double scale) {
  const double perUnit = std::max(image.width(), image.height()) / 2.0 * scale;
  return QPoint(static_cast<int>(image.width() / 2.0 + x * perUnit),
                static_cast<int>(image.height() / 2.0 - y * perUnit));
}

bool RedNear(const QImage& image, QPoint p, int reach = 2) {
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx)
      if (image.valid(p.x() + dx, p.y() + dy) && IsRed(image.pixel(p.x() + dx, p.y() + dy))) return true;
  return false;
}

struct TFlatWindowFixture : ::testing::Test {
  TFlowModel Model;
  QWidget Owner;  // stands in for the main window
  TfrmFlatProjection* Window = nullptr;

  void SetUp() override {
    Model.RebuildSequence();
    Window = new TfrmFlatProjection(&Model, &Owner);
  }
  /// Shows the window modally, runs `whileOpen` and closes it with its button.
  void Showing(const std::function<void()>& whileOpen) {
    EXPECT_TRUE(ExecAndRun(Window, [&] {
      whileOpen();
      Window->SpeedButton1->click();
    }));
  }
  QImage Picture() { return Window->GLSceneViewer1->RenderImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(TFlatWindowFixture, RightAfterStartOnlyTheTwoLines) {
  EXPECT_FALSE(Window->isVisible());
  EXPECT_EQ(Window->windowTitle(), QStringLiteral("frmFlatProjection"));
  EXPECT_EQ(Window->size(), QSize(718, 408));
  EXPECT_EQ(Window->parent(), &Owner);
  Showing([&] {
    EXPECT_EQ(Window->Projection.VortexesRoot->Count(), 0);
    const QImage image = Picture();
    Save(image, "flat_projection_start.png");
    ASSERT_EQ(image.size(), QSize(702, 353));
    EXPECT_EQ(CountPixels(image, IsRed), 0);
    // The wall line at height 0.2 from x = -0.5 to 0.5, the dashed inflow
    // line at x = 0 from 0.2 down to the axis.
    for (double x : {-0.45, -0.2, 0.2, 0.45}) {
      const QPoint p = PixelOf(image, x, 0.2, 1);
      EXPECT_TRUE(IsFrameBlue(image.pixel(p)) || IsFrameBlue(image.pixel(p.x(), p.y() - 1))) << x;
    }
    int inflowOn = 0, inflowOff = 0;
    const QPoint top = PixelOf(image, 0, 0.19, 1), bottom = PixelOf(image, 0, 0.01, 1);
    for (int y = top.y(); y <= bottom.y(); ++y) {
      const bool on = IsFrameBlue(image.pixel(top.x(), y)) || IsFrameBlue(image.pixel(top.x() - 1, y));
      (on ? inflowOn : inflowOff)++;
    }
    EXPECT_GT(inflowOn, 20);
    EXPECT_GT(inflowOff, 20) << "the inflow line is dashed";
    EXPECT_EQ(IsFrameBlue(image.pixel(PixelOf(image, 0.7, 0.2, 1))), false) << "the wall ends at 0.5";
  });
}

TEST_F(TFlatWindowFixture, EveryShowingDrawsTheFreeFramesOfThatMoment) {
  Model.TimeStep();
  Model.TimeStep();
  Model.TimeStep();
  Showing(
      [&] { EXPECT_EQ(Window->Projection.VortexesRoot->Count(), static_cast<int>(Model.FreeVortexFrames.size())); });
  EXPECT_EQ(Model.FreeVortexFrames.size(), 3u);

  Model.FreeVortexFrames = {FrameFrom({0.5L, 0.2L, 0.2L})};
  Showing([&] {
    ASSERT_EQ(Window->Projection.VortexesRoot->Count(), 1);
    const QImage image = Picture();
    Save(image, "flat_projection_marker.png");
    EXPECT_TRUE(RedNear(image, PixelOf(image, -0.5, 0.2828, 1)));  // above the wall line, at the left
    EXPECT_LT(CountPixels(image, IsRed), 60);                      // a small disc
  });

  Model.ApplyParameters(TParameterTexts{});  // no free frames after an apply
  Showing([&] { EXPECT_EQ(Window->Projection.VortexesRoot->Count(), 0); });
}

TEST_F(TFlatWindowFixture, ZoomIsKeptBetweenShowingsAndNewMarkersStartAtTheirSize) {
  Model.FreeVortexFrames = {FrameFrom({0.5L, 0.2L, 0.2L})};
  int redAtFirst = 0;
  Showing([&] {
    redAtFirst = CountPixels(Picture(), IsRed);
    Window->SpeedButton4->click();
    Window->SpeedButton4->click();
    EXPECT_NEAR(Window->SceneScale(), 1.21f, 1e-6f);
    // The marker moves away from the centre but keeps its size on screen.
    const QImage image = Picture();
    EXPECT_TRUE(RedNear(image, PixelOf(image, -0.5, 0.2828, 1.21)));
    EXPECT_NEAR(CountPixels(image, IsRed), redAtFirst, redAtFirst / 4 + 2);
  });
  Showing([&] {
    EXPECT_NEAR(Window->SceneScale(), 1.21f, 1e-6f);
    const auto* marker = dynamic_cast<const TSphere*>(Window->Projection.VortexesRoot->Child(0));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Radius(), 0.008f);
    const QImage image = Picture();
    Save(image, "flat_projection_zoomed.png");
    EXPECT_GT(CountPixels(image, IsRed), redAtFirst) << "new markers look 1.21 times larger";
    Window->SpeedButton3->click();
    Window->SpeedButton3->click();
    EXPECT_NEAR(Window->SceneScale(), 1.0f, 1e-6f);
  });
}

struct TPlaceCase {
  const char* Control;
  QRect Design;
  QRect Enlarged;  // after the client area grew by 100 x 60
};

// Shrunk to a single pixel and given its size back, in the same showing and
// in the next one, the window shows its lines again on the screen.
TEST_F(TFlatWindowFixture, ViewDrawsAgainAfterShrinkingToAPixel) {
  auto drawn = [&] { return CountPixels(ScreenPicture(Window->GLSceneViewer1), IsFrameBlue) > 200; };
  const QSize full = Window->size();
  Showing([&] {
    EXPECT_TRUE(WaitFor(drawn)) << "before shrinking";
    Window->resize(1, 1);
    WaitFor([] { return false; }, 200);
    Window->resize(full);
    EXPECT_TRUE(WaitFor(drawn)) << "after shrinking";
    Save(ScreenPicture(Window->GLSceneViewer1), "flat_after_shrinking.png");
  });
  Showing([&] { EXPECT_TRUE(WaitFor(drawn)) << "in the next showing"; });
}

TEST_F(TFlatWindowFixture, ControlsFollowTheirAnchors) {
  const TPlaceCase cases[] = {
      {"Bevel1", {5, 5, 708, 359}, {5, 5, 808, 419}},
      {"GLSceneViewer1", {8, 8, 702, 353}, {8, 8, 802, 413}},
      {"SpeedButton4", {8, 373, 23, 22}, {8, 433, 23, 22}},
      {"SpeedButton3", {33, 373, 23, 22}, {33, 433, 23, 22}},
      {"SpeedButton1", {576, 370, 134, 28}, {576, 430, 134, 28}},
  };
  Showing([&] {
    for (const TPlaceCase& c : cases) {
      const QWidget* control = Window->findChild<QWidget*>(QLatin1String(c.Control));
      ASSERT_NE(control, nullptr) << c.Control;
      EXPECT_EQ(control->geometry(), c.Design) << c.Control;
    }
    // Under a window manager the new size arrives some events later: wait
    // for the controls to have moved (or the time to run out) before reading.
    Window->resize(Window->size() + QSize(100, 60));
    auto enlarged = [&] {
      for (const TPlaceCase& c : cases)
        if (Window->findChild<QWidget*>(QLatin1String(c.Control))->geometry() != c.Enlarged) return false;
      return true;
    };
    WaitFor(enlarged);
    for (const TPlaceCase& c : cases)
      EXPECT_EQ(Window->findChild<QWidget*>(QLatin1String(c.Control))->geometry(), c.Enlarged) << c.Control;
    Save(Window->grab().toImage(), "flat_projection_window_enlarged.png");
  });
  EXPECT_EQ(Window->SpeedButton1->text(), QStringLiteral("Закрыть"));
  EXPECT_FALSE(Window->SpeedButton4->icon().isNull());
  EXPECT_FALSE(Window->SpeedButton3->icon().isNull());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
