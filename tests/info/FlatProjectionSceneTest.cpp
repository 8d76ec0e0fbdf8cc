// The flat projection's scene without any display: the fixed sketch, the
// markers of the free frames and the zoom that keeps their size on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "model/Model.h"
#include "tests/support/FourRibFrame.h"
#include "ui/info/FlatProjectionScene.h"

using namespace quarnel;

namespace {

// A square frame of four ribs whose rib 0 starts at `start`.
TVortexFrame FrameFrom(T3dPoint start) {
  const T3dPoint c1{start.x, start.y, start.z - 0.1L}, c2{start.x, start.y - 0.1L, start.z - 0.1L},
      c3{start.x, start.y - 0.1L, start.z};
  return FourRibFrame(start, c1, c2, c3, 0.5L);
}

const TSphere* Marker(const TFlatProjectionScene& s, int i) {
  return dynamic_cast<const TSphere*>(s.VortexesRoot->Child(i));
}

TEST(FlatProjectionScene, FixedSketchThroughAnOrthogonalCamera) {
  TFlatProjectionScene s;
  const TCamera* camera = s.GLScene2.Camera();
  ASSERT_EQ(camera, s.GLCamera1);
  EXPECT_EQ(camera->Style(), TCameraStyle::Orthogonal);
  EXPECT_EQ(WorldPosition(*camera).z, 2.0f);
  EXPECT_EQ(camera->Target(), s.GLDummyCube1);
  EXPECT_EQ(camera->SceneScale(), 1.0f);
  EXPECT_EQ(s.GLScene2.Light(), nullptr);
  EXPECT_EQ(s.VortexesRoot->Count(), 0);

  struct TLineCase {
    const TPolyline* Line;
    TVec3f From, To;
    std::uint16_t Pattern;
  };
  for (const TLineCase& c : {TLineCase{s.GLLinesTube, {-0.5f, 0.2f, 0}, {0.5f, 0.2f, 0}, 0xFFFF},
                             TLineCase{s.GLLinesInflow, {0, 0.2f, 0}, {0, 0, 0}, 0xF0F0}}) {
    ASSERT_EQ(c.Line->NodeCount(), 2) << c.Line->Name();
    EXPECT_EQ(c.Line->Nodes()[0].x, c.From.x);
    EXPECT_EQ(c.Line->Nodes()[0].y, c.From.y);
    EXPECT_EQ(c.Line->Nodes()[1].x, c.To.x);
    EXPECT_EQ(c.Line->Nodes()[1].y, c.To.y);
    EXPECT_EQ(c.Line->StipplePattern(), c.Pattern) << c.Line->Name();
    EXPECT_EQ(c.Line->LineWidth(), 2.0f);
    EXPECT_FALSE(c.Line->NodesVisible());
    EXPECT_EQ(c.Line->LineColor().b, kFrameColor.b);
  }
}

TEST(FlatProjectionScene, OneMarkerPerFreeFrameByPositionAlongAndDistanceFromTheAxis) {
  TFlatProjectionScene s;
  const TVortexFrameArray frames = {
      FrameFrom({0.5L, 0.2L, 0.2L}),   // a corner of the initial outlet: above the wall line
      FrameFrom({0.3L, 0.1L, 0.0L}),   // these two: same x, same distance from the axis,
      FrameFrom({0.3L, 0.0L, -0.1L}),  // different places around it
      FrameFrom({-0.25L, -0.03L, 0.04L}),
  };
  s.DrawProjection(frames);
  s.DrawProjection(frames);  // a redraw replaces, never adds
  ASSERT_EQ(s.VortexesRoot->Count(), 4);

  const struct { float x, y; } expected[] = {{-0.5f, 0.28284271f}, {-0.3f, 0.1f}, {-0.3f, 0.1f}, {0.25f, 0.05f}};
  for (int i = 0; i < 4; ++i) {
    const TSphere* m = Marker(s, i);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->Position().x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(m->Position().y, expected[i].y) << i;
    EXPECT_EQ(m->Position().z, 0.0f);
    EXPECT_EQ(m->Radius(), 0.008f);
    EXPECT_EQ(m->Slices(), 16);
    EXPECT_EQ(m->Stacks(), 16);
    EXPECT_EQ(m->Emission().r, 1.0f);
    EXPECT_EQ(m->Emission().g, 0.0f);
    EXPECT_EQ(m->Emission().b, 0.0f);
  }
  EXPECT_EQ(Marker(s, 1)->Position().y, Marker(s, 2)->Position().y);

  s.DrawProjection({});
  EXPECT_EQ(s.VortexesRoot->Count(), 0);
}

TEST(FlatProjectionScene, ZoomKeepsTheMarkersSizeOnScreenAndNewMarkersStartAgain) {
  TFlatProjectionScene s;
  const TVortexFrameArray frames = {FrameFrom({0.5L, 0.2L, 0.2L}), FrameFrom({0.1L, 0.0L, 0.1L})};
  s.DrawProjection(frames);
  s.ZoomIn();
  s.ZoomIn();
  EXPECT_NEAR(s.GLCamera1->SceneScale(), 1.21f, 1e-6f);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(Marker(s, i)->Radius(), 0.008f / 1.21f, 1e-9f);
    // The size on screen is the radius times the magnification.
    EXPECT_NEAR(Marker(s, i)->Radius() * s.GLCamera1->SceneScale(), 0.008f, 1e-9f);
  }

  s.DrawProjection(frames);  // the next showing
  EXPECT_NEAR(s.GLCamera1->SceneScale(), 1.21f, 1e-6f);
  EXPECT_EQ(Marker(s, 0)->Radius(), 0.008f);

  s.ZoomOut();
  s.ZoomOut();
  EXPECT_NEAR(s.GLCamera1->SceneScale(), 1.0f, 1e-6f);
  EXPECT_NEAR(Marker(s, 0)->Radius(), 0.008f * 1.21f, 1e-8f);
}

// Endless zooming stops at a scale that still draws; the markers stop with
// it, keep a size, and the other button takes both back by the usual step.
TEST(FlatProjectionScene, ZoomStopsWhereItStillDrawsAndCanBeUndone) {
  TFlatProjectionScene s;
  s.DrawProjection({FrameFrom({0.5L, 0.2L, 0.2L})});
  for (int i = 0; i < 2000; ++i) s.ZoomIn();
  float scale = s.GLCamera1->SceneScale(), radius = Marker(s, 0)->Radius();
  EXPECT_TRUE(std::isfinite(scale) && scale <= kMaxSceneScale) << scale;
  EXPECT_GT(radius, 0.0f);
  EXPECT_NEAR(radius * scale, 0.008f, 1e-6f);  // the marker kept its size on screen
  const TProjection pr = CameraProjection(*s.GLCamera1, 600, 400);
  EXPECT_TRUE(std::isfinite(static_cast<float>(1 / pr.HalfWidth)) && pr.HalfWidth > 0);
  s.ZoomOut();
  EXPECT_EQ(s.GLCamera1->SceneScale(), static_cast<float>(static_cast<Extended>(scale) / 1.1L));
  EXPECT_EQ(Marker(s, 0)->Radius(), static_cast<float>(static_cast<Extended>(radius) * 1.1L));

  for (int i = 0; i < 4000; ++i) s.ZoomOut();
  scale = s.GLCamera1->SceneScale();
  EXPECT_TRUE(scale >= kMinSceneScale && scale > 0) << scale;
  EXPECT_TRUE(std::isfinite(Marker(s, 0)->Radius()));
  EXPECT_TRUE(std::isfinite(static_cast<float>(CameraProjection(*s.GLCamera1, 600, 400).HalfWidth)));
  s.ZoomIn();
  EXPECT_EQ(s.GLCamera1->SceneScale(), static_cast<float>(static_cast<Extended>(scale) * 1.1L));
}

}  // namespace
