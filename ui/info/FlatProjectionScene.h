// The scene of the flat projection window, as plain data: a fixed sketch of
// one wall of the initial tube and of the inflow section, and one marker per
// free frame, placed by the frame's position along the tube (mirrored) and
// its distance from the tube's axis. No GL and no widget here, so the
// drawing and the zoom arithmetic run in tests without a display.
#pragma once

#include "numerics/MathUtils.h"
#include "ui/scene/SceneGraph.h"

namespace quarnel {

class TFlatProjectionScene {
 public:
  /// The radius of a new free-frame marker.
  static constexpr float kMarkerRadius = 0.008f;
  /// The factor of one zoom step.
  static constexpr Extended kZoomFactor = 1.1L;

  TFlatProjectionScene();

  /// Replaces the markers by one per free frame, in index order: a red disc
  /// at (-x, sqrt(y^2 + z^2)) of the start point of the frame's rib 0.
  void DrawProjection(const TVortexFrameArray& freeFrames);
  /// SceneScale times kZoomFactor, every marker's radius divided by it, so the
  /// markers keep their size on the screen.
  void ZoomIn();
  /// SceneScale divided by kZoomFactor, every marker's radius times it.
  /// Either zoom does nothing where the scale would leave [kMinSceneScale,
  /// kMaxSceneScale].
  void ZoomOut();

  TScene GLScene2;
  TCamera* GLCamera1 = nullptr;
  TDummy* GLDummyCube1 = nullptr;
  TPolyline* GLLinesTube = nullptr;
  TPolyline* GLLinesInflow = nullptr;
  TSceneGroup* VortexesRoot = nullptr;
};

}  // namespace quarnel
