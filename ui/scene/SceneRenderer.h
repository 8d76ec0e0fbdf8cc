// Draws a TScene with fixed-function OpenGL: one walk over the tree per frame,
// depth test on, back faces culled (every surface is one-sided), lines and
// node markers unlit in their own colour, surfaces lit by the scene's point
// light and global ambient, nothing antialiased.
//
// Geometry is sent in immediate mode each frame, so the renderer owns no GPU
// buffers; the only state it keeps is the resolved function table and the
// unit sphere meshes on the CPU.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "ui/scene/SceneGraph.h"

class QOpenGLFunctions_2_0;

namespace quarnel {

class TSceneRenderer {
 public:
  /// Resolves the fixed-function entry points of the current context. False
  /// when the context has none (a core profile); Render then does nothing.
  bool Initialize();
  /// Drops everything tied to the context; call with that context current,
  /// before it is destroyed.
  void Release();
  bool Initialized() const { return gl_ != nullptr; }

  /// Draws the scene into the bound framebuffer. The size is in logical
  /// pixels (it fixes the view angles); devicePixelRatio scales the viewport
  /// and the line widths.
  void Render(const TScene& scene, int widthPx, int heightPx, double devicePixelRatio, TColor background);

 private:
  void DrawNode(const TSceneNode& node);
  void DrawGroup(const TSceneGroup& group);
  void DrawPolyline(const TPolyline& line);
  void DrawSphere(const TSphere& sphere);
  void DrawPlane(const TPlane& plane);
  void DrawAxes(const TAxes& axes);
  /// Sets up lighting and the material for a surface, or its flat colour
  /// when the scene is unlit.
  void BeginSurface(TColor diffuse, TColor ambient, TColor emission);
  void BeginLines(TColor colour, float width, unsigned short pattern);
  /// Triangles of the unit sphere, counter-clockwise seen from outside.
  const std::vector<TVec3f>& UnitSphere(int slices, int stacks);

  QOpenGLFunctions_2_0* gl_ = nullptr;
  bool lighting_ = true;
  double pixel_ratio_ = 1;
  std::map<std::pair<int, int>, std::vector<TVec3f>> spheres_;
};

}  // namespace quarnel
