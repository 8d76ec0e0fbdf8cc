// The seam between the flow model and whatever shows it. The model tells the
// view what changed through this interface and never reads anything back from
// it, except the time-step text, which a time step reads at the moment it
// runs. Every method has a do-nothing default, so the model runs without any
// window (tests, the batch driver) and a view implements only what it shows.
#pragma once

#include <string>
#include <vector>

#include "MathUtils.h"

/// Red, green, blue and opacity in single precision, 0 to 1.
struct TColor {
  float r = 0, g = 0, b = 0, a = 1;
};

/// The common colour of vortex frames, a dark blue.
inline constexpr TColor kFrameColor{0.137255f, 0.137255f, 0.556863f, 1.0f};
/// The outlet ring frame, from which free frames are shed: dark red-violet.
inline constexpr TColor kOutletFrameColor{0.556863f, 0.137255f, 0.419608f, 1.0f};
/// Streamlines: a dark green.
inline constexpr TColor kFlowLineColor{0.137255f, 0.556863f, 0.137255f, 1.0f};

/// The two scene groups the model draws into.
enum class TSceneRoot { DiscreteRoot, FreeVortexesRoot };

/// Enabled states of the run buttons "Старт", "Стоп", "1 шаг".
struct TRunButtons {
  bool Start = true;
  bool Stop = false;
  bool Step = true;
  bool operator==(const TRunButtons&) const = default;
};

class TModelView {
 public:
  virtual ~TModelView() = default;

  /// Captions of lbModelStep and lbModelTime.
  virtual void SetModelStepText(const std::string& /*text*/) {}
  virtual void SetModelTimeText(const std::string& /*text*/) {}

  /// Removes and frees every drawing under the group.
  virtual void DeleteChildren(TSceneRoot /*root*/) {}
  /// Appends the closed polyline of one frame to the group.
  virtual void DrawVortexFrame(const TVortexFrame& /*frame*/, TSceneRoot /*root*/, TColor /*colour*/) {}
  /// Refits the eight tube faces to the tube's length, height and width.
  virtual void FitTubeFaces(Extended /*length*/, Extended /*height*/, Extended /*width*/) {}
  /// Appends a calc point marker (small orange sphere) to DiscreteRoot.
  virtual void AddCalcPointMarker(const T3dPoint& /*p*/) {}
  /// Appends a streamline polyline through the nodes to DiscreteRoot.
  virtual void AddFlowLine(const std::vector<T3dPoint>& /*nodes*/) {}

  /// The coordinate rows of the last streamline.
  virtual void ClearFlowLineRows() {}
  virtual void AppendFlowLineRow(const std::string& /*row*/) {}

  /// The time-step text as the user has typed it now.
  virtual std::string TimeStepText() const { return "0.04"; }

  /// Enabled states of the run buttons.
  virtual void SetRunButtons(TRunButtons /*buttons*/) {}
};
