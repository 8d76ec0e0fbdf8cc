// The main scene: its fixed tree, what the model's drawing operations leave
// in it, the refit of the tube faces and the view controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/Model.h"
#include "ui/scene/MainScene.h"

using namespace quarnel;

namespace {

// Each channel is compared exactly, with no tolerance, so an expected colour must be written with
// the same single-precision literals the scene stores: 0.2f matches, while a value one rounding
// step away fails.
bool SameColor(TColor a, TColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Narrows each coordinate of a model point to float on its own. The drawing tests compare nodes
// exactly against this result, so they hold only while the scene also rounds the unmodified model
// coordinate once, without doing arithmetic on it first.
TVec3f Rounded(const T3dPoint& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

// Exact comparison as in SameColor. By the rules of floating point -0 equals 0 here, and a NaN
// coordinate never matches, not even itself.
bool SameVec(TVec3f a, TVec3f b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

/// A fresh main scene drawn from a model through the model view adapter.
class MainSceneFixture : public testing::Test {
 protected:
  // The order of these three members matters: view is built on scene, and model takes the address
  // of view. Members are constructed from top to bottom and destroyed in reverse, so the model
  // goes before the view it points to, and the view before its scene.
  TMainScene scene;
  TMainSceneView view{scene};
  TFlowModel model{&view};
};

TEST_F(MainSceneFixture, TreeHoldsTheFixedObjectsInOrder) {
  struct Entry {
    const char* name;
    const TSceneNode* node;
    const char* parent;
    TNodeKind kind;
  };
  // Each row gives the name, the public pointer of the scene, the name of the expected parent and
  // the kind. The loop below ties them together, so a renamed or re-parented node fails with its
  // name in the message.
  const Entry entries[] = {
      {"GLLightSource1", scene.GLLightSource1, "SceneRoot", TNodeKind::Light},
      {"GLCamera1", scene.GLCamera1, "SceneRoot", TNodeKind::Camera},
      {"GLDummyCube1", scene.GLDummyCube1, "SceneRoot", TNodeKind::Dummy},
      {"GLBaseControl1", scene.GLBaseControl1, "SceneRoot", TNodeKind::Group},
      {"DiscreteRoot", scene.DiscreteRoot, "GLBaseControl1", TNodeKind::Group},
      {"FreeVortexesRoot", scene.FreeVortexesRoot, "GLBaseControl1", TNodeKind::Group},
      {"AxesRoot", scene.AxesRoot, "GLBaseControl1", TNodeKind::Group},
      {"AxesDummyCube", scene.AxesDummyCube, "AxesRoot", TNodeKind::Axes},
      {"TubeRoot", scene.TubeRoot, "GLBaseControl1", TNodeKind::Group},
  };
  for (const Entry& e : entries) {
    // ASSERT rather than EXPECT, because the following lines dereference the node; a null pointer
    // has to end the test here.
    ASSERT_NE(e.node, nullptr) << e.name;
    EXPECT_EQ(e.node->Name(), e.name);
    // The lookup by name must give the very object the public pointer refers to, not merely one
    // with the same name.
    EXPECT_EQ(scene.RootGroup().FindNode(e.name), e.node);
    ASSERT_NE(e.node->Parent(), nullptr) << e.name;
    EXPECT_EQ(e.node->Parent()->Name(), e.parent) << e.name;
    EXPECT_EQ(e.node->Kind(), e.kind) << e.name;
  }
  // Four children under the root: light, camera, dummy cube and GLBaseControl1. GLBaseControl1
  // also has four, since AxesDummyCube hangs one level lower, under AxesRoot.
  EXPECT_EQ(scene.RootGroup().Count(), 4);
  EXPECT_EQ(scene.GLBaseControl1->Count(), 4);
  EXPECT_EQ(scene.GLBaseControl1->Child(0), scene.DiscreteRoot);
  EXPECT_EQ(scene.GLBaseControl1->Child(3), scene.TubeRoot);

  EXPECT_TRUE(SameVec(scene.GLLightSource1->Position(), {1, 3, 2}));
  EXPECT_TRUE(SameColor(scene.GLLightSource1->Diffuse(), {1, 1, 1, 1}));
  EXPECT_EQ(scene.Light(), scene.GLLightSource1);
  EXPECT_EQ(scene.Camera(), scene.GLCamera1);
  EXPECT_TRUE(SameVec(scene.GLCamera1->Position(), {0.7f, 0.1f, 2.5f}));
  // The camera looks at the dummy cube at the origin, which is why the view shifts tested further
  // down have to move both nodes.
  EXPECT_EQ(scene.GLCamera1->Target(), scene.GLDummyCube1);
  EXPECT_EQ(scene.GLCamera1->Style(), TCameraStyle::Perspective);
  EXPECT_EQ(scene.GLCamera1->FocalLength(), 50);
  EXPECT_EQ(scene.GLCamera1->SceneScale(), 3);
  EXPECT_EQ(scene.GLCamera1->DepthOfView(), 100);
  EXPECT_TRUE(SameVec(scene.GLDummyCube1->Position(), {0, 0, 0}));
  EXPECT_TRUE(scene.Lighting());
  EXPECT_TRUE(SameColor(scene.GlobalAmbient(), {0.2f, 0.2f, 0.2f, 1}));
  EXPECT_FALSE(scene.Background().has_value());
  // The enum values are the other way to name these two groups; both ways must lead to the same
  // nodes.
  EXPECT_EQ(scene.Root(TSceneRoot::DiscreteRoot), scene.DiscreteRoot);
  EXPECT_EQ(scene.Root(TSceneRoot::FreeVortexesRoot), scene.FreeVortexesRoot);
}

TEST_F(MainSceneFixture, TubeFacesStartAtTheirDesign) {
  struct Face {
    const char* name;
    const TPlane* plane;
    TVec3f centre, normal;
    float grey;
  };
  // Every wall is a pair of planes at the same centre with opposite normals, the outer one
  // pointing away from the tube's axis. The inner right face has its own grey, 0.45 instead of
  // 0.5. The row order is also the expected child order under TubeRoot.
  const Face faces[] = {
      {"plLeftOuter", scene.plLeftOuter, {0, 0, 0.2f}, {0, 0, 1}, 0.8f},
      {"plLeftInner", scene.plLeftInner, {0, 0, 0.2f}, {0, 0, -1}, 0.5f},
      {"plRightOuter", scene.plRightOuter, {0, 0, -0.2f}, {0, 0, -1}, 0.8f},
      {"plRightInner", scene.plRightInner, {0, 0, -0.2f}, {0, 0, 1}, 0.45f},
      {"plTopOuter", scene.plTopOuter, {0, 0.2f, 0}, {0, 1, 0}, 0.8f},
      {"plTopInner", scene.plTopInner, {0, 0.2f, 0}, {0, -1, 0}, 0.5f},
      {"plBottomOuter", scene.plBottomOuter, {0, -0.2f, 0}, {0, -1, 0}, 0.8f},
      {"plBottomInner", scene.plBottomInner, {0, -0.2f, 0}, {0, 1, 0}, 0.5f},
  };
  // Checked before the loop, which asks for children 0 to 7.
  ASSERT_EQ(scene.TubeRoot->Count(), 8);
  for (int i = 0; i < 8; ++i) {
    const Face& f = faces[i];
    SCOPED_TRACE(f.name);
    EXPECT_EQ(scene.TubeRoot->Child(i), f.plane);
    EXPECT_EQ(f.plane->Name(), f.name);
    EXPECT_TRUE(SameVec(f.plane->Position(), f.centre));
    EXPECT_TRUE(SameVec(f.plane->Normal(), f.normal));
    // One width and one height serve all eight faces because the initial tube is as high as it is
    // wide: 0.4 both ways, with length 1 along x.
    EXPECT_EQ(f.plane->Width(), 1);
    EXPECT_EQ(f.plane->Height(), 0.4f);
    EXPECT_TRUE(SameColor(f.plane->Diffuse(), {f.grey, f.grey, f.grey, 1}));
    EXPECT_TRUE(SameColor(f.plane->Ambient(), {0.2f, 0.2f, 0.2f, 1}));
    // A side wall's height runs along y, a top or bottom wall's along z.
    EXPECT_TRUE(SameVec(f.plane->Up(), f.centre.y == 0 ? TVec3f{0, 1, 0} : TVec3f{0, 0, 1}));
  }
}

TEST_F(MainSceneFixture, InitialModelDrawsFramesThenCalcPoints) {
  model.RebuildSequence();
  const std::size_t n = model.VortexFrames.size();
  ASSERT_EQ(n, 48u);
  ASSERT_EQ(model.CalcPoints.size(), n);
  // One polyline for each of the 48 frames, then one sphere for each of the 48 calculation points:
  // 48 + 48 = 96. The loops below rely on this order, children 0 to 47 being lines and 48 to 95
  // spheres.
  ASSERT_EQ(scene.DiscreteRoot->Count(), 96);
  EXPECT_EQ(scene.FreeVortexesRoot->Count(), 0);

  for (int i = 0; i < 48; ++i) {
    SCOPED_TRACE(i);
    // The kind is asserted first because the static_cast on the next line does no check of its
    // own.
    ASSERT_EQ(scene.DiscreteRoot->Child(i)->Kind(), TNodeKind::Polyline);
    const auto* line = static_cast<const TPolyline*>(scene.DiscreteRoot->Child(i));
    const auto& ribs = model.VortexFrames[static_cast<std::size_t>(i)].Ribs;
    // Four ribs give five nodes: the b end of each rib in order, then the first b again to close
    // the outline.
    ASSERT_EQ(line->NodeCount(), 5);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(SameVec(line->Nodes()[static_cast<std::size_t>(k)], Rounded(ribs[static_cast<std::size_t>(k)].b)));
    EXPECT_TRUE(SameVec(line->Nodes()[4], Rounded(ribs[0].b)));
    // Index 11 is the last ring frame of the initial tube, and the only frame drawn in the outlet
    // colour.
    EXPECT_TRUE(SameColor(line->LineColor(), i == 11 ? kOutletFrameColor : kFrameColor));
    EXPECT_EQ(line->LineWidth(), 3);
    EXPECT_EQ(line->StipplePattern(), 0xFFFF);
    EXPECT_TRUE(line->NodesVisible());
  }
  // The outlet frame stands at x = +L/2.
  const auto* outlet = static_cast<const TPolyline*>(scene.DiscreteRoot->Child(11));
  for (const TVec3f& p : outlet->Nodes()) EXPECT_FLOAT_EQ(p.x, 0.5f);

  for (int i = 48; i < 96; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(scene.DiscreteRoot->Child(i)->Kind(), TNodeKind::Sphere);
    const auto* s = static_cast<const TSphere*>(scene.DiscreteRoot->Child(i));
    EXPECT_EQ(s->Radius(), 0.008f);
    EXPECT_EQ(s->Slices(), 4);
    EXPECT_EQ(s->Stacks(), 4);
    EXPECT_TRUE(SameColor(s->Diffuse(), {1, 0.25f, 0, 1}));
    EXPECT_TRUE(SameColor(s->Emission(), {1, 0.25f, 0, 1}));
    // Child 48 shows CalcPoints[0] and child 95 shows CalcPoints[47], hence the offset.
    EXPECT_TRUE(SameVec(s->Position(), Rounded(model.CalcPoints[static_cast<std::size_t>(i - 48)].p)));
  }

  // The faces fitted to the initial tube equal the design.
  EXPECT_TRUE(SameVec(scene.plLeftOuter->Position(), {0, 0, 0.2f}));
  EXPECT_TRUE(SameVec(scene.plBottomInner->Position(), {0, -0.2f, 0}));
  for (int i = 0; i < 8; ++i) {
    const auto* face = static_cast<const TPlane*>(scene.TubeRoot->Child(i));
    EXPECT_EQ(face->Width(), 1);
    EXPECT_EQ(face->Height(), 0.4f);
  }
}

TEST_F(MainSceneFixture, FitTubeFacesMovesEveryFaceToItsWallAndIsIdempotent) {
  struct Want {
    const TPlane* plane;
    TVec3f centre;
    float width, height;
  };
  // Expected faces for L = 2, H = 0.4, W = 1. The side walls stand at z = W/2 = 0.5 and -0.5 and
  // measure L by H, 2 by 0.4. The top and bottom lie at y = H/2 = 0.2 and -0.2 and measure L by W,
  // 2 by 1.
  const Want want[] = {
      {scene.plLeftOuter, {0, 0, 0.5f}, 2, 0.4f},   {scene.plLeftInner, {0, 0, 0.5f}, 2, 0.4f},
      {scene.plRightOuter, {0, 0, -0.5f}, 2, 0.4f}, {scene.plRightInner, {0, 0, -0.5f}, 2, 0.4f},
      {scene.plTopOuter, {0, 0.2f, 0}, 2, 1},       {scene.plTopInner, {0, 0.2f, 0}, 2, 1},
      {scene.plBottomOuter, {0, -0.2f, 0}, 2, 1},   {scene.plBottomInner, {0, -0.2f, 0}, 2, 1},
  };
  auto check = [&] {
    for (const Want& w : want) {
      SCOPED_TRACE(w.plane->Name());
      EXPECT_TRUE(SameVec(w.plane->Position(), w.centre));
      EXPECT_EQ(w.plane->Width(), w.width);
      EXPECT_EQ(w.plane->Height(), w.height);
    }
  };
  scene.FitTubeFaces(2.0L, 0.4L, 1.0L);
  check();
  // The same fit again must change nothing. A fit that scaled or shifted the current faces,
  // instead of setting them from the three sizes, would show here.
  scene.FitTubeFaces(2.0L, 0.4L, 1.0L);
  check();

  // Through the model: an apply with L = 2, W = 1 fits the same way, and the
  // faces go back to the design with the initial tube.
  TParameterTexts texts;
  // Only length and width are replaced; the other texts keep their defaults, so the height stays
  // 0.4 and the same table applies.
  texts.edTubeLength = "2";
  texts.edTubeWidth = "1";
  // An empty result means the parameters were accepted.
  ASSERT_FALSE(model.ApplyParameters(texts).has_value());
  check();
  // Default texts bring back the initial tube, and with it the side walls at 0.2 and the 0.4
  // height of the top face.
  ASSERT_FALSE(model.ApplyParameters(TParameterTexts{}).has_value());
  EXPECT_TRUE(SameVec(scene.plRightInner->Position(), {0, 0, -0.2f}));
  EXPECT_TRUE(SameVec(scene.plTopOuter->Position(), {0, 0.2f, 0}));
  EXPECT_EQ(scene.plTopOuter->Height(), 0.4f);
  EXPECT_EQ(scene.plTopOuter->Width(), 1);
}

TEST_F(MainSceneFixture, RectCountTwoColoursOnlyTheLastRingFrame) {
  TParameterTexts texts;
  texts.edRectCount = "2";
  ASSERT_FALSE(model.ApplyParameters(texts).has_value());
  const int frames = static_cast<int>(model.VortexFrames.size());
  // Applying the parameters has already redrawn the model, so each frame again has one line and
  // one sphere without a call to RebuildSequence.
  ASSERT_EQ(scene.DiscreteRoot->Count(), 2 * frames);
  for (int i = 0; i < frames; ++i) {
    const auto* line = static_cast<const TPolyline*>(scene.DiscreteRoot->Child(i));
    // With two ring frames the outlet frame is index 1, where the initial tube has it at 11: the
    // colour follows the last ring, not a fixed index.
    EXPECT_TRUE(SameColor(line->LineColor(), i == 1 ? kOutletFrameColor : kFrameColor)) << i;
  }
  // The two rings stand at the ends of a tube of length 1: frame 1 at x = 0.5, frame 0 at x =
  // -0.5.
  EXPECT_FLOAT_EQ(static_cast<const TPolyline*>(scene.DiscreteRoot->Child(1))->Nodes()[0].x, 0.5f);
  EXPECT_FLOAT_EQ(static_cast<const TPolyline*>(scene.DiscreteRoot->Child(0))->Nodes()[0].x, -0.5f);
}

TEST_F(MainSceneFixture, RebuildClearsStreamlinesAndFreeFramesButKeepsTheView) {
  model.RebuildSequence();
  model.BuildFlowLine({0.1L, 0.05L, 0.05L}, 0.2L, 0.02L);
  // The streamline is appended to the same group as the 96 initial drawings, so it becomes child
  // 96.
  ASSERT_EQ(scene.DiscreteRoot->Count(), 97);
  const auto* flow = static_cast<const TPolyline*>(scene.DiscreteRoot->Child(96));
  EXPECT_GT(flow->NodeCount(), 1);
  EXPECT_TRUE(SameColor(flow->LineColor(), kFlowLineColor));
  EXPECT_EQ(flow->LineWidth(), 2);
  EXPECT_EQ(flow->StipplePattern(), 0xFFFF);
  EXPECT_FALSE(flow->NodesVisible());

  model.DoTimeStepWith(0.04L);
  ASSERT_EQ(scene.FreeVortexesRoot->Count(), static_cast<int>(model.FreeVortexFrames.size()));
  // Guards Child(0) below, and makes sure there are free frames to clear, without which the later
  // check for zero would prove nothing.
  ASSERT_GT(scene.FreeVortexesRoot->Count(), 0);
  EXPECT_TRUE(SameColor(static_cast<const TPolyline*>(scene.FreeVortexesRoot->Child(0))->LineColor(), kFrameColor));

  scene.ViewLeft();
  scene.ZoomIn();
  scene.TurnModel(15);
  // The view is recorded after it has been shifted, zoomed and turned, so a rebuild that reset it
  // to the initial view would be noticed.
  const TVec3f camera = scene.GLCamera1->Position(), target = scene.GLDummyCube1->Position();
  const float zoom = scene.GLCamera1->SceneScale();

  model.RebuildSequence();
  // Back to 96: the streamline is gone, and the old frames and spheres were replaced rather than
  // added to.
  EXPECT_EQ(scene.DiscreteRoot->Count(), 96);
  EXPECT_EQ(scene.FreeVortexesRoot->Count(), 0);
  EXPECT_TRUE(SameVec(scene.GLCamera1->Position(), camera));
  EXPECT_TRUE(SameVec(scene.GLDummyCube1->Position(), target));
  EXPECT_EQ(scene.GLCamera1->SceneScale(), zoom);
  EXPECT_EQ(scene.GLBaseControl1->TurnAngle(), 15);
}

TEST_F(MainSceneFixture, DrawVortexFrameClosesAFrameOfAnyRibCount) {
  TVortexFrame one;
  // With a single rib the closing rule gives 1 + 1 = 2 nodes, both at the rib's second point. Its
  // first point, the origin, appears in no node.
  one.Ribs.push_back({{0, 0, 0}, {0.1L, 0.2L, 0.3L}});
  scene.DrawVortexFrame(one, scene.FreeVortexesRoot, kOutletFrameColor);
  ASSERT_EQ(scene.FreeVortexesRoot->Count(), 1);
  const auto* line = static_cast<const TPolyline*>(scene.FreeVortexesRoot->Child(0));
  ASSERT_EQ(line->NodeCount(), 2);
  EXPECT_TRUE(SameVec(line->Nodes()[0], {0.1f, 0.2f, 0.3f}));
  EXPECT_TRUE(SameVec(line->Nodes()[1], {0.1f, 0.2f, 0.3f}));
  EXPECT_TRUE(SameColor(line->LineColor(), kOutletFrameColor));
}

TEST_F(MainSceneFixture, ShiftsMoveCameraAndTargetTogether) {
  for (int i = 0; i < 10; ++i) scene.ViewLeft();
  // Ten shifts of 0.1 take the camera from 0.7 to 1.7 and the target from 0 to 1, up to the
  // rounding gathered on the way.
  EXPECT_NEAR(scene.GLCamera1->Position().x, 1.7f, 1e-5);
  EXPECT_NEAR(scene.GLDummyCube1->Position().x, 1.0f, 1e-5);
  // Each sum is rounded to single precision on its own: the camera and its
  // target drift apart by rounding, not by a shared offset.
  float cam = 0.7f, tgt = 0;
  // Repeats the scene's arithmetic step by step: add 0.1 in extended precision, then round to
  // float. Adding 1.0 at once, or adding 0.1f, could differ in the last bits and fail the exact
  // comparison below.
  for (int i = 0; i < 10; ++i) {
    cam = static_cast<float>(static_cast<long double>(cam) + 0.1L);
    tgt = static_cast<float>(static_cast<long double>(tgt) + 0.1L);
  }
  EXPECT_EQ(scene.GLCamera1->Position().x, cam);
  EXPECT_EQ(scene.GLDummyCube1->Position().x, tgt);
  EXPECT_EQ(scene.GLCamera1->Position().y, 0.1f);
  EXPECT_EQ(scene.GLCamera1->Position().z, 2.5f);

  struct Case {
    void (TMainScene::*shift)();
    float dx, dy;
  };
  // The offsets are those of the camera and target, so they run against the picture: moving both
  // to +x makes the model appear further left, and moving both to -y makes it appear higher.
  const Case cases[] = {
      {&TMainScene::ViewLeft, 0.1f, 0},
      {&TMainScene::ViewRight, -0.1f, 0},
      {&TMainScene::ViewUp, 0, -0.1f},
      {&TMainScene::ViewDown, 0, 0.1f},
  };
  for (const Case& c : cases) {
    // A new scene for each case, so that every shift starts from the initial view and none adds to
    // the one before.
    TMainScene s;
    (s.*c.shift)();
    EXPECT_NEAR(s.GLCamera1->Position().x, 0.7f + c.dx, 1e-6);
    EXPECT_NEAR(s.GLCamera1->Position().y, 0.1f + c.dy, 1e-6);
    EXPECT_NEAR(s.GLDummyCube1->Position().x, c.dx, 1e-6);
    EXPECT_NEAR(s.GLDummyCube1->Position().y, c.dy, 1e-6);
    EXPECT_EQ(s.GLCamera1->Position().z, 2.5f);
    EXPECT_EQ(s.GLDummyCube1->Position().z, 0);
  }
}

TEST_F(MainSceneFixture, ZoomAndTurn) {
  scene.ZoomIn();
  EXPECT_EQ(scene.GLCamera1->SceneScale(), static_cast<float>(3.0L * 1.1L));
  scene.ZoomOut();
  // 3.3 is rounded to float before it is divided again, so 3 may be missed by one step. Floats
  // near 3 are about 2.4e-7 apart, which the tolerance just covers.
  EXPECT_NEAR(scene.GLCamera1->SceneScale(), 3.0f, 3e-7);

  // A drag from x = 100 to x = 60 turns (100 - 60) / 4 = +10 degrees: the +z
  // side moves to -x, to the left on the screen.
  const int prev_x = 100, x = 60;
  scene.TurnModel(static_cast<float>(prev_x - x) / 4);
  EXPECT_FLOAT_EQ(scene.GLBaseControl1->TurnAngle(), 10);
  EXPECT_LT(scene.GLBaseControl1->ToParent({0, 0, 1}).x, 0);
  // Turns are relative and add up: 10 - 10 + 10 = 10.
  scene.TurnModel(-10);
  scene.TurnModel(10);
  EXPECT_FLOAT_EQ(scene.GLBaseControl1->TurnAngle(), 10);
  // The light, the camera and its target are outside the model group.
  EXPECT_TRUE(SameVec(WorldPosition(*scene.GLLightSource1), {1, 3, 2}));
  EXPECT_TRUE(SameVec(WorldPosition(*scene.GLDummyCube1), {0, 0, 0}));
  // The axes are inside the turned group but sit at its origin, so the turn leaves their position
  // alone.
  const TVec3f axes = WorldPosition(*scene.AxesDummyCube);
  EXPECT_TRUE(SameVec(axes, {0, 0, 0}));
}

// However many times a zoom button is pressed, the scale stays one the
// projection can draw, and the other button takes it back by its usual step.
TEST_F(MainSceneFixture, ZoomStaysDrawableAndCanAlwaysBeUndone) {
  auto expectDrawable = [&](const char* where) {
    const float scale = scene.GLCamera1->SceneScale();
    EXPECT_TRUE(std::isfinite(scale) && scale >= kMinSceneScale && scale <= kMaxSceneScale) << where << " " << scale;
    // An ordinary window, the smallest possible one and a large one: the projection must stay
    // finite and positive whatever the size and shape.
    for (const auto& [w, h] : {std::pair{729, 469}, std::pair{1, 1}, std::pair{3000, 2000}}) {
      const TProjection pr = CameraProjection(*scene.GLCamera1, w, h);
      EXPECT_TRUE(std::isfinite(pr.HalfWidth) && std::isfinite(pr.HalfHeight) && pr.HalfWidth > 0 && pr.HalfHeight > 0)
          << where << " " << w << " x " << h;
      // glFrustum's own terms, 2 near / (right - left), in single precision.
      EXPECT_TRUE(std::isfinite(static_cast<float>(pr.Near / pr.HalfWidth))) << where;
    }
  };
  // Without a bound, 3 times 1.1 to the power 2000 is around 1e83, far beyond the float range. The
  // scale would become infinite, and dividing infinity by 1.1 gives infinity again.
  for (int i = 0; i < 2000; ++i) scene.ZoomIn();
  expectDrawable("after 2000 zoom-ins");
  float before = scene.GLCamera1->SceneScale();
  scene.ZoomOut();
  // A single press must take effect at once from the bounded scale; the presses that no longer
  // changed anything are not owed back.
  EXPECT_EQ(scene.GLCamera1->SceneScale(), static_cast<float>(static_cast<Extended>(before) / 1.1L));

  // The opposite end: unbounded, 4000 divisions by 1.1 would bring the scale down to 0, which no
  // multiplication can raise again.
  for (int i = 0; i < 4000; ++i) scene.ZoomOut();
  expectDrawable("after 4000 zoom-outs");
  before = scene.GLCamera1->SceneScale();
  scene.ZoomIn();
  EXPECT_EQ(scene.GLCamera1->SceneScale(), static_cast<float>(static_cast<Extended>(before) * 1.1L));
}

TEST_F(MainSceneFixture, HiddenLayersKeepAndCollectTheirDrawings) {
  model.RebuildSequence();
  scene.SetDiscreteVisible(false);
  scene.SetFreeFramesVisible(false);
  scene.SetTubeVisible(false);
  EXPECT_FALSE(scene.DiscreteRoot->Visible());
  EXPECT_FALSE(scene.FreeVortexesRoot->Visible());
  EXPECT_FALSE(scene.TubeRoot->Visible());
  // The axes are the one layer not hidden here, so hiding the others must not reach them.
  EXPECT_TRUE(scene.AxesRoot->Visible());

  model.BuildFlowLine({0.1L, 0, 0}, 0.1L, 0.02L);
  // The streamline is stored although its group is hidden: 96 + 1 = 97. Showing the group again
  // below neither drops nor repeats a drawing.
  EXPECT_EQ(scene.DiscreteRoot->Count(), 97);
  scene.SetDiscreteVisible(true);
  EXPECT_TRUE(scene.DiscreteRoot->Visible());
  EXPECT_EQ(scene.DiscreteRoot->Count(), 97);
}

TEST_F(MainSceneFixture, EveryOperationTellsTheListeners) {
  int calls = 0;
  // The listener writes to calls by reference, and connection is declared after calls, so it is
  // destroyed first.
  TSceneConnection connection = scene.AddChangeListener([&] { ++calls; });
  struct Case {
    const char* name;
    std::function<void()> op;
  };
  TVortexFrame frame;
  frame.Ribs.push_back({{0, 0, 0}, {1, 0, 0}});
  // The cases share one scene and run in this order. DeleteChildren comes after the drawing cases
  // and therefore finds something to remove, and SetTubeVisible starts from a visible tube and
  // really changes it.
  const Case cases[] = {
      {"DrawVortexFrame", [&] { scene.DrawVortexFrame(frame, scene.DiscreteRoot, kFrameColor); }},
      {"AddCalcPointMarker",
       [&] {
         scene.AddCalcPointMarker({0, 0, 0});
       }},
      {"AddFlowLine",
       [&] {
         scene.AddFlowLine({{0, 0, 0}, {0.1L, 0, 0}});
       }},
      {"FitTubeFaces", [&] { scene.FitTubeFaces(2, 1, 1); }},
      {"DeleteChildren", [&] { scene.DiscreteRoot->DeleteChildren(); }},
      {"ViewLeft", [&] { scene.ViewLeft(); }},
      {"ViewUp", [&] { scene.ViewUp(); }},
      {"ZoomIn", [&] { scene.ZoomIn(); }},
      {"ZoomOut", [&] { scene.ZoomOut(); }},
      {"TurnModel", [&] { scene.TurnModel(1); }},
      {"SetTubeVisible", [&] { scene.SetTubeVisible(false); }},
  };
  for (const Case& c : cases) {
    calls = 0;
    c.op();
    // At least one call is required, not exactly one, as an operation may change several nodes and
    // report more than once.
    EXPECT_GT(calls, 0) << c.name;
  }
}

}  // namespace
