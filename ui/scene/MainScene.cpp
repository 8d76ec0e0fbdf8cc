/*
 * Builds the scene tree of the main window and fills it from the flow model. The constructor
 * creates the fixed nodes once and keeps raw pointers to them, while the tree owns them.
 * TMainSceneView receives the model's events, empties the groups concerned and calls the drawing
 * operations, which append new lines and spheres; the tube faces are resized in place instead. The
 * view controls leave the drawn nodes alone and change only the camera, its target or the turn of
 * the model group.
 */
#include "ui/scene/MainScene.h"

#include <memory>
#include <string>

#include "model/Model.h"

namespace quarnel {

namespace {

TVec3f ToFloat(const T3dPoint& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

/// -1, 0 or +1 by the sign of v; 0 for either zero.
Extended Sign(float v) { return v > 0 ? 1.0L : v < 0 ? -1.0L : 0.0L; }

// Up is the direction of a face's height; its width runs along up x normal. For plLeftOuter that
// is (0,1,0) x (0,0,1) = (1,0,0), the tube's length. An inner face has the opposite normal at the
// same centre, so the two sides of a wall can differ in colour.
struct TFaceDesign {
  const char* name;
  TVec3f centre, normal, up;
  TColor diffuse;
};

constexpr TColor kOuterFace{0.8f, 0.8f, 0.8f, 1};
constexpr TColor kInnerFace{0.5f, 0.5f, 0.5f, 1};
constexpr TColor kRightInnerFace{0.45f, 0.45f, 0.45f, 1};
constexpr TColor kFaceAmbient{0.2f, 0.2f, 0.2f, 1};

// The faces as designed for the initial 1 x 0.4 x 0.4 tube, all 1 wide and
// 0.4 high; FitTubeFaces fits them to the model. The side walls' height runs
// along y, the top and bottom walls' along z.
constexpr TFaceDesign kFaces[] = {
    {"plLeftOuter", {0, 0, 0.2f}, {0, 0, 1}, {0, 1, 0}, kOuterFace},
    {"plLeftInner", {0, 0, 0.2f}, {0, 0, -1}, {0, 1, 0}, kInnerFace},
    {"plRightOuter", {0, 0, -0.2f}, {0, 0, -1}, {0, 1, 0}, kOuterFace},
    {"plRightInner", {0, 0, -0.2f}, {0, 0, 1}, {0, 1, 0}, kRightInnerFace},
    {"plTopOuter", {0, 0.2f, 0}, {0, 1, 0}, {0, 0, 1}, kOuterFace},
    {"plTopInner", {0, 0.2f, 0}, {0, -1, 0}, {0, 0, 1}, kInnerFace},
    {"plBottomOuter", {0, -0.2f, 0}, {0, -1, 0}, {0, 0, 1}, kOuterFace},
    {"plBottomInner", {0, -0.2f, 0}, {0, 1, 0}, {0, 0, 1}, kInnerFace},
};

template <class T>
std::unique_ptr<T> Make(const char* name) {
  return std::make_unique<T>(name);
}

}  // namespace

// Light, camera, dummy and faces are set up before they join the tree, when their setters have no
// scene to notify. Moving a unique_ptr does not move the node, so the target pointer given to the
// camera stays valid after the dummy is added.
TMainScene::TMainScene() {
  TSceneGroup& root = RootGroup();

  auto light = Make<TLight>("GLLightSource1");
  light->SetPosition(1, 3, 2);
  auto dummy = Make<TDummy>("GLDummyCube1");
  auto camera = Make<TCamera>("GLCamera1");
  camera->SetPosition(0.7f, 0.1f, 2.5f);
  camera->SetTarget(dummy.get());
  camera->SetStyle(TCameraStyle::Perspective);
  camera->SetFocalLength(50);
  camera->SetSceneScale(3);
  camera->SetDepthOfView(100);

  // The order of the AddChild calls is the child order of the tree, so rearranging them changes
  // the tree.
  GLLightSource1 = root.AddChild(std::move(light));
  GLCamera1 = root.AddChild(std::move(camera));
  GLDummyCube1 = root.AddChild(std::move(dummy));
  GLBaseControl1 = root.AddChild(Make<TSceneGroup>("GLBaseControl1"));
  DiscreteRoot = GLBaseControl1->AddChild(Make<TSceneGroup>("DiscreteRoot"));
  FreeVortexesRoot = GLBaseControl1->AddChild(Make<TSceneGroup>("FreeVortexesRoot"));
  AxesRoot = GLBaseControl1->AddChild(Make<TSceneGroup>("AxesRoot"));
  AxesDummyCube = AxesRoot->AddChild(Make<TAxes>("AxesDummyCube"));
  TubeRoot = GLBaseControl1->AddChild(Make<TSceneGroup>("TubeRoot"));

  TPlane* faces[8] = {};
  for (int i = 0; i < 8; ++i) {
    const TFaceDesign& d = kFaces[i];
    auto face = Make<TPlane>(d.name);
    face->SetPosition(d.centre);
    face->SetNormal(d.normal);
    face->SetUp(d.up);
    face->SetWidth(1);
    face->SetHeight(0.4f);
    face->SetDiffuse(d.diffuse);
    face->SetAmbient(kFaceAmbient);
    faces[i] = TubeRoot->AddChild(std::move(face));
  }
  // These indices follow the order of kFaces; a change in that table has to be repeated here.
  plLeftOuter = faces[0];
  plLeftInner = faces[1];
  plRightOuter = faces[2];
  plRightInner = faces[3];
  plTopOuter = faces[4];
  plTopInner = faces[5];
  plBottomOuter = faces[6];
  plBottomInner = faces[7];

  SetCamera(GLCamera1);
  SetLight(GLLightSource1);
  SetLighting(true);
  SetGlobalAmbient({0.2f, 0.2f, 0.2f, 1});
}

// Any value other than DiscreteRoot selects the free frames' group, which is enough for the two
// values of the enum.
TSceneGroup* TMainScene::Root(TSceneRoot r) const {
  return r == TSceneRoot::DiscreteRoot ? DiscreteRoot : FreeVortexesRoot;
}

// The line is completed before it joins root, so a frame costs one change notification and not one
// per node. Four ribs give five nodes, the last equal to the first. The empty check keeps front()
// off an empty list.
void TMainScene::DrawVortexFrame(const TVortexFrame& frame, TSceneGroup* root, TColor colour) {
  auto line = std::make_unique<TPolyline>();
  for (const TRib& rib : frame.Ribs) line->AddNode(ToFloat(rib.b));
  if (!frame.Ribs.empty()) line->AddNode(ToFloat(frame.Ribs.front().b));
  line->SetNodesVisible(true);
  line->SetLineColor(colour);
  line->SetLineWidth(3);
  line->SetStipplePattern(TPolyline::kSolid);
  root->AddChild(std::move(line));
}

// A face centred at y = 0 is a side wall and takes height H; the others are top or bottom and take
// W. With L = 2, H = 1, W = 0.6, plTopInner moves from (0, 0.2, 0) to (0, 0.5, 0) with height 0.6,
// and plLeftOuter to (0, 0, 0.3) with height 1. H and W must not be zero: the signs of the centres
// are the only record of which side a face belongs to.
void TMainScene::FitTubeFaces(Extended L, Extended H, Extended W) {
  for (int i = 0; i < TubeRoot->Count(); ++i) {
    TSceneNode* child = TubeRoot->Child(i);
    // The kind is checked first because static_cast does not check the node's type.
    if (child->Kind() != TNodeKind::Plane) continue;
    auto* face = static_cast<TPlane*>(child);
    TVec3f c = face->Position();
    face->SetHeight(static_cast<float>(c.y == 0 ? H : W));
    face->SetWidth(static_cast<float>(L));
    c.y = static_cast<float>(Sign(c.y) * H / 2);
    c.z = static_cast<float>(Sign(c.z) * W / 2);
    face->SetPosition(c);
  }
}

void TMainScene::AddCalcPointMarker(const T3dPoint& p) {
  auto sphere = std::make_unique<TSphere>();
  sphere->SetRadius(kCalcPointRadius);
  sphere->SetSlices(4);
  sphere->SetStacks(4);
  sphere->SetDiffuse(kCalcPointColor);
  sphere->SetEmission(kCalcPointColor);
  sphere->SetPosition(ToFloat(p));
  DiscreteRoot->AddChild(std::move(sphere));
}

// Nodes are joined in the given order and the line is left open. It shares DiscreteRoot with the
// bound frames, so the next Rebuilt removes it.
void TMainScene::AddFlowLine(const std::vector<T3dPoint>& nodes) {
  auto line = std::make_unique<TPolyline>();
  for (const T3dPoint& p : nodes) line->AddNode(ToFloat(p));
  line->SetNodesVisible(false);
  line->SetLineColor(kFlowLineColor);
  line->SetLineWidth(2);
  line->SetStipplePattern(TPolyline::kSolid);
  DiscreteRoot->AddChild(std::move(line));
}

// Camera and target move by the same delta, which keeps the viewing direction apart from rounding.
void TMainScene::Shift(TAxis axis, Extended delta) {
  // Camera first, then its target, each rounded on its own.
  for (TSceneNode* node : {static_cast<TSceneNode*>(GLCamera1), static_cast<TSceneNode*>(GLDummyCube1)}) {
    TVec3f p = node->Position();
    float& v = axis == TAxis::X ? p.x : p.y;
    v = static_cast<float>(static_cast<Extended>(v) + delta);
    node->SetPosition(p);
  }
}

void TMainScene::ViewLeft() { Shift(TAxis::X, 0.1L); }
void TMainScene::ViewRight() { Shift(TAxis::X, -0.1L); }
void TMainScene::ViewUp() { Shift(TAxis::Y, -0.1L); }
void TMainScene::ViewDown() { Shift(TAxis::Y, 0.1L); }

// A step past the limit is refused, not clamped, so the scale stops at the last step inside it.
// From the initial 3 the steps give 3.3, then 3.63.
void TMainScene::ZoomIn() {
  const float scale = static_cast<float>(static_cast<Extended>(GLCamera1->SceneScale()) * 1.1L);
  if (scale <= kMaxSceneScale) GLCamera1->SetSceneScale(scale);
}

void TMainScene::ZoomOut() {
  const float scale = static_cast<float>(static_cast<Extended>(GLCamera1->SceneScale()) / 1.1L);
  if (scale >= kMinSceneScale) GLCamera1->SetSceneScale(scale);
}

// Frames, axes and tube hang below this group and turn together; light and camera are outside it
// and stay put.
void TMainScene::TurnModel(float degrees) { GLBaseControl1->Turn(degrees); }

// Streamlines disappear too, since they live in DiscreteRoot. Free frames are cleared but not
// redrawn here, even if the model has some; FreeFramesChanged draws them.
void TMainSceneView::Rebuilt(const TFlowModel& model) {
  scene_.DiscreteRoot->DeleteChildren();
  scene_.FreeVortexesRoot->DeleteChildren();
  for (std::size_t i = 0; i < model.VortexFrames.size(); ++i) {
    const bool outlet = model.IsOutletFrame(i);
    scene_.DrawVortexFrame(model.VortexFrames[i], scene_.DiscreteRoot, outlet ? kOutletFrameColor : kFrameColor);
  }
  scene_.FitTubeFaces(model.TubeLength, model.TubeHeight, model.TubeWidth);
  for (const TCalcPoint& cp : model.CalcPoints) scene_.AddCalcPointMarker(cp.p);
}

// Only the free frames' group is emptied, so bound frames, markers and streamlines survive.
void TMainSceneView::FreeFramesChanged(const TFlowModel& model) {
  scene_.FreeVortexesRoot->DeleteChildren();
  for (const TVortexFrame& f : model.FreeVortexFrames) scene_.DrawVortexFrame(f, scene_.FreeVortexesRoot, kFrameColor);
}

void TMainSceneView::FlowLineAdded(const TFlowLine& line) { scene_.AddFlowLine(line.Points); }

}  // namespace quarnel
