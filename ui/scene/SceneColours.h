// The colours of the scene and the two groups the model's frames are drawn
// into.
#pragma once

namespace quarnel {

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

/// The two scene groups the model's frames are drawn into.
enum class TSceneRoot { DiscreteRoot, FreeVortexesRoot };

}  // namespace quarnel
