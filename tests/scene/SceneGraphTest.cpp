// The scene graph as plain data: ownership, turns and positions, change
// notification, one-sided plane corners and the camera projection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "ui/scene/SceneGraph.h"

using namespace quarnel;

namespace {

/// A leaf that counts its destructions.
class TCountedNode : public TDummy {
 public:
  // The counter is borrowed, so it has to outlive the node: a test declares its int before the
  // group, so that children still in the group at scope exit are counted into a live variable.
  explicit TCountedNode(int* deaths) : deaths_(deaths) {}
  ~TCountedNode() override { ++*deaths_; }

 private:
  int* deaths_;
};

// The tolerance is absolute and applied to each component, and a failed component does not stop
// the other two from being reported.
void ExpectNear(TVec3f got, TVec3f want, float tol = 1e-6f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST(SceneGroup, KeepsChildrenInOrderAndFreesTheWholeSubtree) {
  int deaths = 0;
  TSceneGroup root("root");
  // AddChild takes the ownership and hands back a plain pointer of the concrete type, which is
  // what lets the test add children to sub below. These pointers dangle once DeleteChildren has
  // run.
  auto* first = root.AddChild(std::make_unique<TCountedNode>(&deaths));
  auto* sub = root.AddChild(std::make_unique<TSceneGroup>("sub"));
  sub->AddChild(std::make_unique<TCountedNode>(&deaths));
  sub->AddChild(std::make_unique<TCountedNode>(&deaths));
  auto* last = root.AddChild(std::make_unique<TCountedNode>(&deaths));

  ASSERT_EQ(root.Count(), 3);
  EXPECT_EQ(root.Child(0), first);
  EXPECT_EQ(root.Child(1), sub);
  EXPECT_EQ(root.Child(2), last);
  EXPECT_EQ(first->Parent(), &root);
  EXPECT_EQ(root.FindNode("sub"), sub);

  root.DeleteChildren();
  EXPECT_EQ(root.Count(), 0);
  // Two direct leaves and the two under sub make four; sub itself is a plain group and is not
  // counted.
  EXPECT_EQ(deaths, 4);
  EXPECT_EQ(root.FindNode("sub"), nullptr);

  // The group stays usable after being emptied.
  root.AddChild(std::make_unique<TCountedNode>(&deaths));
  EXPECT_EQ(root.Count(), 1);
}

// A turn by a maps (x, y, z) to (x cos a - z sin a, y, x sin a + z cos a), so 90 degrees takes +x
// to +z.
TEST(SceneGroup, TurnFollowsTheRuleAndAddsUp) {
  struct Case {
    float turns[2];
    TVec3f in, out;
  };
  const Case cases[] = {
      {{90, 0}, {1, 0, 0}, {0, 0, 1}},
      {{90, 0}, {0, 0, 1}, {-1, 0, 0}},  // the side facing +z goes to -x
      {{30, 60}, {1, 2, 0}, {0, 2, 1}},  // y is untouched; turns add up
      {{10, -10}, {0.3f, 0.1f, 0.7f}, {0.3f, 0.1f, 0.7f}},
      {{-90, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    // A fresh group for each case, since Turn adds to the angle already there.
    TSceneGroup g;
    g.Turn(c.turns[0]);
    g.Turn(c.turns[1]);
    SCOPED_TRACE(testing::Message() << "turns " << c.turns[0] << ", " << c.turns[1]);
    EXPECT_FLOAT_EQ(g.TurnAngle(), c.turns[0] + c.turns[1]);
    ExpectNear(g.ToParent(c.in), c.out);
  }
  // The general formula at an odd angle.
  TSceneGroup g;
  g.Turn(10);
  const double a = 10 * std::numbers::pi / 180;
  // At a quarter turn either the sine or the cosine vanishes; here all four terms count, giving
  // about (0.458, 0, 0.284).
  ExpectNear(g.ToParent({0.5f, 0, 0.2f}), {static_cast<float>(0.5 * std::cos(a) - 0.2 * std::sin(a)), 0,
                                           static_cast<float>(0.5 * std::sin(a) + 0.2 * std::cos(a))});
}

TEST(SceneGroup, WorldPositionGoesThroughEveryParent) {
  TScene scene;
  auto* outer = scene.RootGroup().AddChild(std::make_unique<TSceneGroup>());
  outer->SetPosition(1, 0, 0);
  // The turn acts on the children's coordinates, and the group's own position is added afterwards.
  // The other order would put the leaf at (-1, 0.25, 1.5).
  outer->Turn(90);
  auto* inner = outer->AddChild(std::make_unique<TSceneGroup>());
  inner->SetPosition(0, 0, 1);
  auto* leaf = inner->AddChild(std::make_unique<TDummy>());
  leaf->SetPosition(0.5f, 0.25f, 0);
  // Inner frame: (0.5, 0.25, 1); turned 90: (-1, 0.25, 0.5); moved: (0, 0.25, 0.5).
  ExpectNear(WorldPosition(*leaf), {0, 0.25f, 0.5f});
}

TEST(SceneChanges, EveryChangeUnderTheRootReachesTheListeners) {
  auto scene = std::make_unique<TScene>();
  int calls = 0;
  TSceneConnection connection = scene->AddChangeListener([&] { ++calls; });
  auto* group = scene->RootGroup().AddChild(std::make_unique<TSceneGroup>());
  auto* sub = group->AddChild(std::make_unique<TSceneGroup>());
  // Adding the two groups changed the attached scene as well, so the count starts afresh here.
  calls = 0;

  // A node built while detached tells nobody.
  auto line = std::make_unique<TPolyline>();
  line->AddNode(0, 0, 0);
  line->SetLineWidth(3);
  EXPECT_EQ(calls, 0);

  auto* attached = sub->AddChild(std::move(line));
  EXPECT_EQ(calls, 1);
  attached->AddNode(1, 0, 0);
  attached->SetLineColor({1, 0, 0, 1});
  sub->SetVisible(false);
  group->Turn(5);
  sub->DeleteChildren();
  scene->SetBackground(TColor{0, 0, 0, 1});
  // One call each for attaching the line, its new node, its colour, the visibility, the turn, the
  // deletion and the background. Emptying sub counts once.
  EXPECT_EQ(calls, 7);
  // Only a lower bound, because the revision was not set back to zero together with calls.
  EXPECT_GE(scene->Revision(), 7u);

  connection.Disconnect();
  group->Turn(5);
  EXPECT_EQ(calls, 7);

  // A connection may outlive its scene.
  TSceneConnection late = scene->AddChangeListener([&] { ++calls; });
  EXPECT_TRUE(late.Connected());
  scene.reset();
  EXPECT_FALSE(late.Connected());
  // Disconnecting after the scene is gone must do nothing, so a connection cannot rely on the
  // scene still being there.
  late.Disconnect();
}

TEST(ScenePlane, CornersRunCounterClockwiseSeenFromTheNormal) {
  struct Case {
    TVec3f normal, up;
    float width, height;
  };
  const Case cases[] = {
      {{0, 0, 1}, {0, 1, 0}, 1, 0.4f}, {{0, 0, -1}, {0, 1, 0}, 1, 0.4f}, {{0, 1, 0}, {0, 0, 1}, 2, 1},
      {{0, -1, 0}, {0, 0, 1}, 2, 1},   {{1, 0, 0}, {0, 1, 0}, 3, 0.5f},
  };
  for (const Case& c : cases) {
    TPlane plane;
    plane.SetPosition(0.1f, -0.2f, 0.3f);
    plane.SetNormal(c.normal);
    plane.SetUp(c.up);
    plane.SetWidth(c.width);
    plane.SetHeight(c.height);
    const auto v = plane.Corners();
    // Fatal on failure, as the lines below index up to v[3].
    ASSERT_EQ(v.size(), 4u);
    // The edges leave corner 0 towards its two neighbours, and their cross product points along
    // the normal when the corners run counter-clockwise. For normal (0, 0, 1), e1 = (1, 0, 0) and
    // e2 = (0, 0.4, 0) give (0, 0, 0.4); for (0, 0, -1), e1 has to flip to (-1, 0, 0).
    const TVec3f e1{v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z};
    const TVec3f e2{v[3].x - v[0].x, v[3].y - v[0].y, v[3].z - v[0].z};
    const TVec3f n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    EXPECT_GT(n.x * c.normal.x + n.y * c.normal.y + n.z * c.normal.z, 0)
        << "winding for normal " << c.normal.x << "," << c.normal.y << "," << c.normal.z;
    // Width along the first edge, height along Up, centred on the position.
    EXPECT_NEAR(std::sqrt(e1.x * e1.x + e1.y * e1.y + e1.z * e1.z), c.width, 1e-6);
    // Up has unit length here, so the product is the signed height: corners listed from the top
    // down would give -height and fail.
    EXPECT_NEAR(e2.x * c.up.x + e2.y * c.up.y + e2.z * c.up.z, c.height, 1e-6);
    ExpectNear({(v[0].x + v[2].x) / 2, (v[0].y + v[2].y) / 2, (v[0].z + v[2].z) / 2}, {0.1f, -0.2f, 0.3f});
  }
}

TEST(CameraProjection, PerspectiveAnglesFollowThePixelCount) {
  TCamera camera;
  camera.SetFocalLength(50);
  camera.SetSceneScale(3);
  camera.SetDepthOfView(100);
  const TProjection initial = CameraProjection(camera, 729, 469);
  EXPECT_TRUE(initial.Perspective);
  EXPECT_NEAR(initial.FovY, 23.4, 0.05);
  EXPECT_NEAR(initial.FovX, 35.6, 0.05);
  EXPECT_DOUBLE_EQ(initial.Far, 100);
  EXPECT_GT(initial.Near, 0);
  // HalfHeight is measured on the near plane, and FovY is the full angle in degrees, hence pi /
  // 360 for half of it in radians.
  EXPECT_NEAR(initial.HalfHeight / initial.Near, std::tan(initial.FovY * std::numbers::pi / 360), 1e-12);

  // A pixel covers the same angle in any viewer: twice the pixels, twice the tangent.
  const TProjection larger = CameraProjection(camera, 1458, 938);
  // Tangents are compared because the angle itself does not double: 23.4 degrees becomes about
  // 45.0, not 46.8.
  auto tan_half = [](double deg) { return std::tan(deg * std::numbers::pi / 360); };
  EXPECT_NEAR(tan_half(larger.FovY), 2 * tan_half(initial.FovY), 1e-12);
  EXPECT_NEAR(tan_half(larger.FovX), 2 * tan_half(initial.FovX), 1e-12);

  // SceneScale k divides the visible extent by k.
  camera.SetSceneScale(6);
  const TProjection zoomed = CameraProjection(camera, 729, 469);
  EXPECT_NEAR(tan_half(zoomed.FovY), tan_half(initial.FovY) / 2, 1e-12);
  // The extent on the near plane halves along with the tangent, which requires Near to stay put
  // when the scale changes.
  EXPECT_NEAR(zoomed.HalfWidth, initial.HalfWidth / 2, 1e-15);
}

TEST(CameraProjection, OrthogonalLargerSideSpansTwoUnitsOverSceneScale) {
  struct Case {
    int w, h;
    float scale;
    double half_w, half_h;
  };
  // The larger side gets a half extent of 1 / scale and the smaller one is reduced by the aspect
  // ratio: 702 x 353 at 1.21 gives about 0.826 and 0.416.
  const Case cases[] = {
      {702, 353, 1, 1.0, 353.0 / 702},
      {353, 702, 1, 353.0 / 702, 1.0},
      {400, 400, 2, 0.5, 0.5},
      {702, 353, 1.21f, 1 / 1.21, 353.0 / 702 / 1.21},
  };
  for (const Case& c : cases) {
    TCamera camera;
    camera.SetStyle(TCameraStyle::Orthogonal);
    camera.SetSceneScale(c.scale);
    const TProjection pr = CameraProjection(camera, c.w, c.h);
    EXPECT_FALSE(pr.Perspective);
    EXPECT_NEAR(pr.HalfWidth, c.half_w, 1e-6) << c.w << "x" << c.h;
    EXPECT_NEAR(pr.HalfHeight, c.half_h, 1e-6) << c.w << "x" << c.h;
  }
}

}  // namespace
