// The scene graph of the 3D views as plain data: groups that own their
// children, a few kinds of drawable leaves, a camera, a point light and the
// scene that holds them. Nothing here touches OpenGL or a widget, so the
// whole tree can be built and checked in tests without a GL context; the
// renderer (SceneRenderer.h) walks it once per frame.
//
// Every coordinate is single precision: the scene keeps rounded copies of the
// model's Extended values and never hands anything back to the model.
//
// Change notification: every setter and every group operation tells the
// scene that holds the node (through the chain of parents up to the scene's
// root group), and the scene calls its listeners. A viewer listens and
// schedules a repaint, so no caller has to ask for a redraw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/scene/SceneColours.h"

namespace quarnel {

struct TVec3f {
  float x = 0, y = 0, z = 0;
};

enum class TNodeKind { Group, Polyline, Sphere, Plane, Axes, Dummy, Camera, Light };

class TScene;
class TSceneGroup;

/// A node of the tree: a name, a visibility flag and a position in its
/// parent's frame. Nodes are neither copyable nor movable: a node is owned by
/// exactly one group, or by whoever created it until it is added.
class TSceneNode {
 public:
  explicit TSceneNode(std::string name = {}) : name_(std::move(name)) {}
  virtual ~TSceneNode() = default;
  TSceneNode(const TSceneNode&) = delete;
  TSceneNode& operator=(const TSceneNode&) = delete;

  virtual TNodeKind Kind() const = 0;

  const std::string& Name() const { return name_; }
  void SetName(std::string name);

  /// A hidden node draws nothing; a hidden group hides its whole subtree.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  /// Position in the parent's frame (for a sphere or a plane: its centre).
  TVec3f Position() const { return position_; }
  void SetPosition(TVec3f p);
  void SetPosition(float x, float y, float z) { SetPosition(TVec3f{x, y, z}); }

  /// The group that owns this node, or null while it is detached.
  TSceneGroup* Parent() const { return parent_; }

  /// Tells the scene that holds this node, if any, that it changed. Setters
  /// call it; call it yourself only after changing a node by other means.
  void Changed();

 private:
  friend class TSceneGroup;
  friend class TScene;
  std::string name_;
  bool visible_ = true;
  TVec3f position_;
  TSceneGroup* parent_ = nullptr;
  TScene* scene_ = nullptr;  // set on the scene's root group only
};

/// A group draws nothing itself: it places its ordered children, turned about
/// its own up axis (the parent's y axis through the group's position).
class TSceneGroup : public TSceneNode {
 public:
  using TSceneNode::TSceneNode;
  TNodeKind Kind() const override { return TNodeKind::Group; }

  /// Appends the child and takes ownership; returns the raw pointer, which
  /// stays valid until DeleteChildren or the group's destruction.
  TSceneNode* AddChild(std::unique_ptr<TSceneNode> child);
  template <class T>
  T* AddChild(std::unique_ptr<T> child) {
    T* raw = child.get();
    AddChild(std::unique_ptr<TSceneNode>(std::move(child)));
    return raw;
  }
  /// Removes and frees every child (and so its whole subtree).
  void DeleteChildren();

  int Count() const { return static_cast<int>(children_.size()); }
  /// The child at index i, 0 <= i < Count().
  TSceneNode* Child(int i) const { return children_.at(static_cast<std::size_t>(i)).get(); }

  /// Depth-first search of the subtree below this group by name; null when absent.
  TSceneNode* FindNode(const std::string& name) const;

  /// Turns the group by the angle in degrees about its up axis; turns add up.
  /// A turn by a maps (x, y, z) to (x cos a - z sin a, y, x sin a + z cos a).
  void Turn(float degrees);
  /// The sum of all turns, in degrees.
  float TurnAngle() const { return turn_; }

  /// Maps a point of the group's frame to its parent's frame: the turn, then
  /// the group's position.
  TVec3f ToParent(TVec3f p) const;

 private:
  std::vector<std::unique_ptr<TSceneNode>> children_;
  float turn_ = 0;
};

/// An open polyline through its nodes (in the node's own frame), drawn
/// without lighting in its line colour. Node markers are wire-frame cubes
/// centred on the nodes.
class TPolyline : public TSceneNode {
 public:
  static constexpr float kNodeMarkerEdge = 0.008f;
  static constexpr TColor kNodeMarkerColor{0, 0, 1, 1};
  static constexpr std::uint16_t kSolid = 0xFFFF;

  using TSceneNode::TSceneNode;
  TNodeKind Kind() const override { return TNodeKind::Polyline; }

  const std::vector<TVec3f>& Nodes() const { return nodes_; }
  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  void AddNode(TVec3f p);
  void AddNode(float x, float y, float z) { AddNode(TVec3f{x, y, z}); }
  void ClearNodes();

  TColor LineColor() const { return line_color_; }
  void SetLineColor(TColor c);
  /// Line width in pixels.
  float LineWidth() const { return line_width_; }
  void SetLineWidth(float w);
  /// 16-pixel on/off pattern, bit 0 first; 0xFFFF draws a solid line.
  std::uint16_t StipplePattern() const { return stipple_; }
  void SetStipplePattern(std::uint16_t pattern);
  /// Whether every node shows a marker cube.
  bool NodesVisible() const { return nodes_visible_; }
  void SetNodesVisible(bool on);

 private:
  std::vector<TVec3f> nodes_;
  TColor line_color_{1, 1, 1, 1};
  float line_width_ = 1;
  std::uint16_t stipple_ = kSolid;
  bool nodes_visible_ = false;
};

/// A lit sphere centred on its position.
class TSphere : public TSceneNode {
 public:
  using TSceneNode::TSceneNode;
  TNodeKind Kind() const override { return TNodeKind::Sphere; }

  float Radius() const { return radius_; }
  void SetRadius(float r);
  /// Sectors around the vertical axis and bands from pole to pole.
  int Slices() const { return slices_; }
  int Stacks() const { return stacks_; }
  void SetSlices(int n);
  void SetStacks(int n);
  TColor Diffuse() const { return diffuse_; }
  void SetDiffuse(TColor c);
  TColor Ambient() const { return ambient_; }
  void SetAmbient(TColor c);
  /// Light the surface gives off itself; seen even without any light.
  TColor Emission() const { return emission_; }
  void SetEmission(TColor c);

 private:
  float radius_ = 0.5f;
  int slices_ = 16, stacks_ = 16;
  TColor diffuse_{0.8f, 0.8f, 0.8f, 1};
  TColor ambient_{0.2f, 0.2f, 0.2f, 1};
  TColor emission_{0, 0, 0, 1};
};

/// A flat one-sided rectangle centred on its position: seen only from the
/// side its normal points to. Its height runs along Up, its width along
/// Up x Normal.
class TPlane : public TSceneNode {
 public:
  using TSceneNode::TSceneNode;
  TNodeKind Kind() const override { return TNodeKind::Plane; }

  float Width() const { return width_; }
  float Height() const { return height_; }
  void SetWidth(float w);
  void SetHeight(float h);
  /// Unit normal of the front side.
  TVec3f Normal() const { return normal_; }
  void SetNormal(TVec3f n);
  /// Unit direction of the height, at right angles to the normal.
  TVec3f Up() const { return up_; }
  void SetUp(TVec3f u);
  TColor Diffuse() const { return diffuse_; }
  void SetDiffuse(TColor c);
  TColor Ambient() const { return ambient_; }
  void SetAmbient(TColor c);

  /// The four corners, counter-clockwise seen from the front side, in the
  /// plane's parent frame.
  std::vector<TVec3f> Corners() const;

 private:
  float width_ = 1, height_ = 1;
  TVec3f normal_{0, 0, 1};
  TVec3f up_{0, 1, 0};
  TColor diffuse_{0.8f, 0.8f, 0.8f, 1};
  TColor ambient_{0.2f, 0.2f, 0.2f, 1};
};

/// Coordinate axes through the node's position: three dotted unlit lines from
/// -HalfLength to +HalfLength, x red, y green, z blue, brighter on the
/// positive half.
class TAxes : public TSceneNode {
 public:
  static constexpr std::uint16_t kDotPattern = 0xCCCC;

  using TSceneNode::TSceneNode;
  TNodeKind Kind() const override { return TNodeKind::Axes; }

  float HalfLength() const { return half_length_; }
  void SetHalfLength(float l);
  /// Colour of the positive (bright) or negative (dim) half of axis 0, 1 or 2.
  static TColor AxisColor(int axis, bool positive);

 private:
  float half_length_ = 10;
};

/// An invisible point: something to aim a camera at.
class TDummy : public TSceneNode {
 public:
  using TSceneNode::TSceneNode;
  TNodeKind Kind() const override { return TNodeKind::Dummy; }
};

enum class TCameraStyle { Perspective, Orthogonal };

/// The range of SceneScale the zoom buttons keep to: far beyond any view of
/// use, and far inside what a projection in single precision can hold, so a
/// picture is always drawn and the other button always undoes a step.
inline constexpr float kMinSceneScale = 1e-30f;
inline constexpr float kMaxSceneScale = 1e30f;

/// The camera: at its position, looking at its target's position, up +y.
class TCamera : public TSceneNode {
 public:
  using TSceneNode::TSceneNode;
  TNodeKind Kind() const override { return TNodeKind::Camera; }

  TCameraStyle Style() const { return style_; }
  void SetStyle(TCameraStyle s);
  /// The node looked at; not owned. Without a target the camera looks along -z.
  TSceneNode* Target() const { return target_; }
  void SetTarget(TSceneNode* target);
  /// Lens focal length in millimetres (perspective only).
  float FocalLength() const { return focal_length_; }
  void SetFocalLength(float f);
  /// Magnification: multiplying it by k divides the visible extent by k.
  float SceneScale() const { return scene_scale_; }
  void SetSceneScale(float s);
  /// Distance from the camera to the far clipping plane.
  float DepthOfView() const { return depth_of_view_; }
  void SetDepthOfView(float d);

 private:
  TCameraStyle style_ = TCameraStyle::Perspective;
  TSceneNode* target_ = nullptr;
  float focal_length_ = 50;
  float scene_scale_ = 1;
  float depth_of_view_ = 100;
};

/// A point light shining in all directions, without fall-off, from its
/// position; only a diffuse colour (no ambient or specular of its own).
class TLight : public TSceneNode {
 public:
  using TSceneNode::TSceneNode;
  TNodeKind Kind() const override { return TNodeKind::Light; }

  TColor Diffuse() const { return diffuse_; }
  void SetDiffuse(TColor c);

 private:
  TColor diffuse_{1, 1, 1, 1};
};

/// Keeps one change listener registered while it lives; disconnects on
/// destruction. Safe to outlive the scene.
class TSceneConnection {
 public:
  TSceneConnection() = default;
  ~TSceneConnection() { Disconnect(); }
  TSceneConnection(TSceneConnection&& other) noexcept;
  TSceneConnection& operator=(TSceneConnection&& other) noexcept;
  TSceneConnection(const TSceneConnection&) = delete;
  TSceneConnection& operator=(const TSceneConnection&) = delete;

  /// True while the listener is registered and its scene still exists.
  bool Connected() const;
  void Disconnect();

 private:
  friend class TScene;
  struct TRegistry;
  std::weak_ptr<TRegistry> registry_;
  int id_ = 0;
};

/// A whole scene: the root group with everything in it, the camera and light
/// in use (nodes of the tree), and the global render settings.
class TScene {
 public:
  TScene();
  virtual ~TScene();
  TScene(const TScene&) = delete;
  TScene& operator=(const TScene&) = delete;

  TSceneGroup& RootGroup() { return *root_; }
  const TSceneGroup& RootGroup() const { return *root_; }

  /// The camera that renders the scene, a node of the tree; not owned.
  TCamera* Camera() const { return camera_; }
  void SetCamera(TCamera* camera);
  /// The light, a node of the tree, or null for none; not owned.
  TLight* Light() const { return light_; }
  void SetLight(TLight* light);

  /// With lighting off, surfaces are drawn flat in their emitted colour (or
  /// their diffuse colour when they emit nothing).
  bool Lighting() const { return lighting_; }
  void SetLighting(bool on);
  TColor GlobalAmbient() const { return global_ambient_; }
  void SetGlobalAmbient(TColor c);
  /// The background; when unset the viewer uses its window face colour.
  std::optional<TColor> Background() const { return background_; }
  void SetBackground(std::optional<TColor> c);

  /// Registers a function called after every change of the scene.
  [[nodiscard]] TSceneConnection AddChangeListener(std::function<void()> listener);
  /// Counts the changes so far.
  std::uint64_t Revision() const { return revision_; }
  void NotifyChanged();

 private:
  std::unique_ptr<TSceneGroup> root_;
  std::shared_ptr<TSceneConnection::TRegistry> registry_;
  TCamera* camera_ = nullptr;
  TLight* light_ = nullptr;
  bool lighting_ = true;
  TColor global_ambient_{0.2f, 0.2f, 0.2f, 1};
  std::optional<TColor> background_;
  std::uint64_t revision_ = 0;
};

/// The node's position in world coordinates, through every parent group's
/// turn and position.
TVec3f WorldPosition(const TSceneNode& node);

/// What the camera shows in a viewer of the given size in pixels.
struct TProjection {
  bool Perspective = true;
  double FovX = 0, FovY = 0;             ///< full view angles in degrees (perspective)
  double HalfWidth = 0, HalfHeight = 0;  ///< half extents at the near plane (perspective) or of the view (orthogonal)
  double Near = 0, Far = 0;              ///< clipping distances from the camera
};

/// Perspective: every pixel covers the same angle, so a larger viewer shows
/// more at the same scale; tan(angle / 2) = (pixels / 2) * kFilmPixelPitch /
/// (FocalLength * SceneScale). Orthogonal: with SceneScale 1 the larger side
/// spans 2 units. Either way SceneScale k divides the visible extent by k.
TProjection CameraProjection(const TCamera& camera, int widthPx, int heightPx);

/// Width of one pixel on the film, in the focal length's millimetres: a 50 mm
/// lens at SceneScale 3 shows 469 pixels as 23.4 degrees.
inline constexpr double kFilmPixelPitch = 25.4 / 192.0;
/// Near clipping distance of both camera styles.
inline constexpr double kNearPlane = 0.01;

}  // namespace quarnel
