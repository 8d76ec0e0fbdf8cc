/*
 * Holds a tree of scene objects and tells listeners whenever something in it changes. A node's
 * setter stores its value and calls Changed(), which climbs to the top of the tree and, if a scene
 * is attached there, has it raise its revision and call the listeners. Groups own their children,
 * while parent, camera, light and target links are plain pointers. WorldPosition and
 * CameraProjection only read the nodes and compute positions and view sizes from them.
 */
#include "ui/scene/SceneGraph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarnel {

// --- TSceneNode ----------------------------------------------------------------

void TSceneNode::SetName(std::string name) {
  name_ = std::move(name);
  Changed();
}

void TSceneNode::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
}

void TSceneNode::SetPosition(TVec3f p) {
  position_ = p;
  Changed();
}

// The TScene constructor attaches the scene to its root group, so a node or subtree not yet added
// changes silently. The setters do not compare old and new values: storing the same value again
// also notifies.
void TSceneNode::Changed() {
  const TSceneNode* top = this;
  while (top->parent_) top = top->parent_;
  if (top->scene_) top->scene_->NotifyChanged();
}

// --- TSceneGroup ---------------------------------------------------------------

TSceneNode* TSceneGroup::AddChild(std::unique_ptr<TSceneNode> child) {
  // The raw pointer is taken before the move empties child. It is dereferenced at once, so child
  // must not be null.
  TSceneNode* raw = child.get();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  Changed();
  return raw;
}

// Destroys the children with their subtrees, so pointers to them kept elsewhere become invalid.
void TSceneGroup::DeleteChildren() {
  children_.clear();
  Changed();
}

// Searches depth first in child order and returns the first match, so with duplicate names the
// earlier branch wins. The group's own name is not tested; null means no match.
TSceneNode* TSceneGroup::FindNode(const std::string& name) const {
  for (const auto& child : children_) {
    if (child->Name() == name) return child.get();
    if (child->Kind() == TNodeKind::Group)
      if (TSceneNode* found = static_cast<const TSceneGroup&>(*child).FindNode(name)) return found;
  }
  return nullptr;
}

// The angle accumulates without being wrapped: 350 and then 20 give 370, which ToParent treats
// like 10.
void TSceneGroup::Turn(float degrees) {
  turn_ += degrees;
  Changed();
}

// Turns about the y axis first and shifts second, so the group turns about its own origin. At 90
// degrees with the group at the origin, (0, 0, 1) becomes (-1, 0, 0).
TVec3f TSceneGroup::ToParent(TVec3f p) const {
  const double a = static_cast<double>(turn_) * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  const TVec3f pos = Position();
  return {static_cast<float>(p.x * c - p.z * s + pos.x), p.y + pos.y, static_cast<float>(p.x * s + p.z * c + pos.z)};
}

// --- Leaves -------------------------------------------------------------------

void TPolyline::AddNode(TVec3f p) {
  nodes_.push_back(p);
  Changed();
}

void TPolyline::ClearNodes() {
  nodes_.clear();
  Changed();
}

void TPolyline::SetLineColor(TColor c) {
  line_color_ = c;
  Changed();
}

void TPolyline::SetLineWidth(float w) {
  line_width_ = w;
  Changed();
}

void TPolyline::SetStipplePattern(std::uint16_t pattern) {
  stipple_ = pattern;
  Changed();
}

void TPolyline::SetNodesVisible(bool on) {
  nodes_visible_ = on;
  Changed();
}

void TSphere::SetRadius(float r) {
  radius_ = r;
  Changed();
}

void TSphere::SetSlices(int n) {
  slices_ = n;
  Changed();
}

void TSphere::SetStacks(int n) {
  stacks_ = n;
  Changed();
}

void TSphere::SetDiffuse(TColor c) {
  diffuse_ = c;
  Changed();
}

void TSphere::SetAmbient(TColor c) {
  ambient_ = c;
  Changed();
}

void TSphere::SetEmission(TColor c) {
  emission_ = c;
  Changed();
}

void TPlane::SetWidth(float w) {
  width_ = w;
  Changed();
}

void TPlane::SetHeight(float h) {
  height_ = h;
  Changed();
}

void TPlane::SetNormal(TVec3f n) {
  normal_ = n;
  Changed();
}

void TPlane::SetUp(TVec3f u) {
  up_ = u;
  Changed();
}

void TPlane::SetDiffuse(TColor c) {
  diffuse_ = c;
  Changed();
}

void TPlane::SetAmbient(TColor c) {
  ambient_ = c;
  Changed();
}

// Gives the corners in the parent's coordinates. Up and normal must be perpendicular unit vectors,
// as nothing normalises them here. With up (0,1,0), normal (0,0,1), size 1 x 0.4 and centre (0, 0,
// 0.2), Right is (1,0,0) and the first corner is (-0.5, -0.2, 0.2).
std::vector<TVec3f> TPlane::Corners() const {
  // Right = Up x Normal, so (Right, Up, Normal) is right-handed and the order
  // -R-U, +R-U, +R+U, -R+U runs counter-clockwise seen from the front.
  const TVec3f u = up_, n = normal_;
  const TVec3f r{u.y * n.z - u.z * n.y, u.z * n.x - u.x * n.z, u.x * n.y - u.y * n.x};
  const float hw = width_ / 2, hh = height_ / 2;
  const TVec3f c = Position();
  auto corner = [&](float sr, float su) {
    return TVec3f{c.x + sr * hw * r.x + su * hh * u.x, c.y + sr * hw * r.y + su * hh * u.y,
                  c.z + sr * hw * r.z + su * hh * u.z};
  };
  return {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)};
}

void TAxes::SetHalfLength(float l) {
  half_length_ = l;
  Changed();
}

// Axis 0 is red, 1 green and any other value blue; the negative half is half as bright. Axis 1,
// negative, gives (0, 0.5, 0).
TColor TAxes::AxisColor(int axis, bool positive) {
  const float v = positive ? 1.0f : 0.5f;
  TColor c{0, 0, 0, 1};
  (axis == 0 ? c.r : axis == 1 ? c.g : c.b) = v;
  return c;
}

void TCamera::SetStyle(TCameraStyle s) {
  style_ = s;
  Changed();
}

// The target is not owned and must outlive its use by the camera.
void TCamera::SetTarget(TSceneNode* target) {
  target_ = target;
  Changed();
}

void TCamera::SetFocalLength(float f) {
  focal_length_ = f;
  Changed();
}

void TCamera::SetSceneScale(float s) {
  scene_scale_ = s;
  Changed();
}

void TCamera::SetDepthOfView(float d) {
  depth_of_view_ = d;
  Changed();
}

void TLight::SetDiffuse(TColor c) {
  diffuse_ = c;
  Changed();
}

// --- Change listeners ------------------------------------------------------------

struct TSceneConnection::TRegistry {
  // Ids start at 1 because 0 marks a connection that holds nothing.
  int next_id = 1;
  std::vector<std::pair<int, std::function<void()>>> listeners;
};

// Clearing the source's id leaves one handle per listener, so the emptied object can no longer
// disconnect it.
TSceneConnection::TSceneConnection(TSceneConnection&& other) noexcept
    : registry_(std::move(other.registry_)), id_(other.id_) {
  other.id_ = 0;
}

// The listener held so far is disconnected first, or it would stay registered with no handle to
// remove it. The self check keeps an assignment to itself from dropping its own listener.
TSceneConnection& TSceneConnection::operator=(TSceneConnection&& other) noexcept {
  if (this != &other) {
    Disconnect();
    registry_ = std::move(other.registry_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

bool TSceneConnection::Connected() const { return id_ != 0 && !registry_.expired(); }

// The registry is held weakly, so a connection may outlive its scene: lock() then fails and only
// the handle is cleared. A second call has no effect.
void TSceneConnection::Disconnect() {
  if (auto registry = registry_.lock()) {
    std::erase_if(registry->listeners, [this](const auto& entry) { return entry.first == id_; });
  }
  registry_.reset();
  id_ = 0;
}

// --- TScene ---------------------------------------------------------------------

TScene::TScene()
    : root_(std::make_unique<TSceneGroup>("SceneRoot")), registry_(std::make_shared<TSceneConnection::TRegistry>()) {
  root_->scene_ = this;
}

TScene::~TScene() = default;

void TScene::SetCamera(TCamera* camera) {
  camera_ = camera;
  NotifyChanged();
}

void TScene::SetLight(TLight* light) {
  light_ = light;
  NotifyChanged();
}

void TScene::SetLighting(bool on) {
  lighting_ = on;
  NotifyChanged();
}

void TScene::SetGlobalAmbient(TColor c) {
  global_ambient_ = c;
  NotifyChanged();
}

void TScene::SetBackground(std::optional<TColor> c) {
  background_ = c;
  NotifyChanged();
}

// Ids only count up, so an old handle cannot remove a later listener. The listener is not called
// on being added, only at the next change.
TSceneConnection TScene::AddChangeListener(std::function<void()> listener) {
  TSceneConnection connection;
  connection.id_ = registry_->next_id++;
  connection.registry_ = registry_;
  registry_->listeners.emplace_back(connection.id_, std::move(listener));
  return connection;
}

// The revision rises before the calls, so listeners already see the new number. Because of the
// copy, a listener removed during a round is still called in it, and one added waits for the next.
// A listener that changes the scene re-enters this method and must end that recursion itself.
void TScene::NotifyChanged() {
  ++revision_;
  // A listener may disconnect itself or others while being called: iterate
  // over a copy.
  const auto listeners = registry_->listeners;
  for (const auto& entry : listeners) entry.second();
}

// --- Geometry ---------------------------------------------------------------------

TVec3f WorldPosition(const TSceneNode& node) {
  // Each ancestor's turn and shift is applied from the nearest group up to the root. The node's
  // own turn, if it is a group, does not affect its position.
  TVec3f p = node.Position();
  for (const TSceneGroup* g = node.Parent(); g; g = g->Parent()) p = g->ToParent(p);
  return p;
}

TProjection CameraProjection(const TCamera& camera, int widthPx, int heightPx) {
  TProjection pr;
  // A window of zero size counts as one pixel, which avoids a division by zero.
  const double w = widthPx > 0 ? widthPx : 1, h = heightPx > 0 ? heightPx : 1;
  const double scale = camera.SceneScale();
  pr.Near = kNearPlane;
  pr.Far = camera.DepthOfView();
  // The longer side spans 1 / scale to each side of the centre: 800 x 400 at scale 2 gives half
  // sizes 0.5 and 0.25. The angles are not set in this branch.
  if (camera.Style() == TCameraStyle::Orthogonal) {
    pr.Perspective = false;
    const double larger = std::max(w, h);
    pr.HalfWidth = w / larger / scale;
    pr.HalfHeight = h / larger / scale;
    return pr;
  }
  // Each pixel covers a fixed tangent, so a larger window shows more of the scene instead of
  // enlarging it, while doubling the scale halves the tangents. Focal length and scale must not be
  // zero.
  const double per_pixel = kFilmPixelPitch / (static_cast<double>(camera.FocalLength()) * scale);
  const double tan_x = w / 2 * per_pixel, tan_y = h / 2 * per_pixel;
  pr.FovX = 2 * std::atan(tan_x) * 180.0 / std::numbers::pi;
  pr.FovY = 2 * std::atan(tan_y) * 180.0 / std::numbers::pi;
  pr.HalfWidth = tan_x * pr.Near;
  pr.HalfHeight = tan_y * pr.Near;
  return pr;
}

}  // namespace quarnel
