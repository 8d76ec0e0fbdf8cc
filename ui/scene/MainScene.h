// The main window's 3D scene: the tube, the bound frames with their calc
// points, the streamlines, the free frames and the coordinate axes, with the
// drawing operations the model uses and the view controls (shift, zoom, turn,
// layer visibility) as arithmetic on the scene data.
//
// The tree, in child order:
//   GLLightSource1   point light at (1, 3, 2)
//   GLCamera1        perspective camera at (0.7, 0.1, 2.5) aimed at GLDummyCube1
//   GLDummyCube1     invisible point at the origin
//   GLBaseControl1   the model group, turned by the mouse
//     DiscreteRoot       bound frames, calc point markers, streamlines
//     FreeVortexesRoot   free frames
//     AxesRoot           holds AxesDummyCube (the coordinate axes)
//     TubeRoot           eight one-sided faces, outer and inner per wall
#pragma once

#include <vector>

#include "model/ModelEvents.h"
#include "numerics/MathUtils.h"
#include "ui/scene/SceneColours.h"
#include "ui/scene/SceneGraph.h"

namespace quarnel {

/// Colour of the calc point markers: orange.
inline constexpr TColor kCalcPointColor{1.0f, 0.25f, 0.0f, 1.0f};
/// Radius of a calc point marker.
inline constexpr float kCalcPointRadius = 0.008f;

class TMainScene : public TScene {
 public:
  TMainScene();

  // The objects of the tree; owned by the tree, valid for the scene's life.
  TLight* GLLightSource1 = nullptr;
  TCamera* GLCamera1 = nullptr;
  TDummy* GLDummyCube1 = nullptr;
  TSceneGroup* GLBaseControl1 = nullptr;
  TSceneGroup* DiscreteRoot = nullptr;
  TSceneGroup* FreeVortexesRoot = nullptr;
  TSceneGroup* AxesRoot = nullptr;
  TAxes* AxesDummyCube = nullptr;
  TSceneGroup* TubeRoot = nullptr;
  TPlane* plLeftOuter = nullptr;
  TPlane* plLeftInner = nullptr;
  TPlane* plRightOuter = nullptr;
  TPlane* plRightInner = nullptr;
  TPlane* plTopOuter = nullptr;
  TPlane* plTopInner = nullptr;
  TPlane* plBottomOuter = nullptr;
  TPlane* plBottomInner = nullptr;

  /// The group the model means by r.
  TSceneGroup* Root(TSceneRoot r) const;

  // --- Drawing operations of the model ---------------------------------------
  /// Appends to root the closed polyline of the frame: the end points b of
  /// ribs 0..last, then b of rib 0 again, rounded to single precision; width
  /// 3, solid, node markers shown. The frame needs at least one rib.
  void DrawVortexFrame(const TVortexFrame& frame, TSceneGroup* root, TColor colour);
  /// Refits the eight tube faces to length L, height H and width W. Each face
  /// keeps its side: the rule reads the faces' current centres, so running it
  /// again with the same sizes changes nothing.
  void FitTubeFaces(Extended L, Extended H, Extended W);
  /// Appends an orange calc point sphere (radius 0.008, 4 x 4) to DiscreteRoot.
  void AddCalcPointMarker(const T3dPoint& p);
  /// Appends a streamline (width 2, kFlowLineColor, solid, no markers) to DiscreteRoot.
  void AddFlowLine(const std::vector<T3dPoint>& nodes);

  // --- View controls ------------------------------------------------------------
  // Each shift changes one coordinate of the camera and then the same one of
  // its target by 0.1, each sum in Extended stored in single precision.
  void ViewLeft();   ///< camera and target x + 0.1: the scene moves left
  void ViewRight();  ///< camera and target x - 0.1
  void ViewUp();     ///< camera and target y - 0.1: the scene moves up
  void ViewDown();   ///< camera and target y + 0.1
  /// SceneScale times or divided by 1.1, in Extended, stored in single
  /// precision; a step that would leave [kMinSceneScale, kMaxSceneScale]
  /// does nothing.
  void ZoomIn();
  void ZoomOut();
  /// Turns GLBaseControl1 about the world y axis; positive carries +z to the left.
  void TurnModel(float degrees);
  void SetDiscreteVisible(bool on) { DiscreteRoot->SetVisible(on); }
  void SetFreeFramesVisible(bool on) { FreeVortexesRoot->SetVisible(on); }
  void SetTubeVisible(bool on) { TubeRoot->SetVisible(on); }

 private:
  enum class TAxis { X, Y };
  void Shift(TAxis axis, Extended delta);
};

/// Draws what the model tells into a TMainScene: a rebuild clears both
/// groups and draws the bound frames (the outlet ring in its own colour), the
/// tube and the calc points; free frames are redrawn whole when they change;
/// a streamline is appended. A window derives from it and adds the texts and
/// buttons it shows.
class TMainSceneView : public TModelListener {
 public:
  explicit TMainSceneView(TMainScene& scene) : scene_(scene) {}

  void Rebuilt(const TFlowModel& model) override;
  void FreeFramesChanged(const TFlowModel& model) override;
  void FlowLineAdded(const TFlowLine& line) override;

 protected:
  TMainScene& scene_;
};

}  // namespace quarnel
