/*
 * Turns a scene tree into fixed-function OpenGL calls, one full walk per frame. Initialize must
 * succeed before Render does anything; Render then sets the global state, projection, view and
 * light, in that order, and hands the root group to DrawNode, which recurses through DrawGroup.
 * The modelview matrix carries the accumulated group transforms down the walk. Leaf methods first
 * call BeginLines or BeginSurface, which read the pixel ratio and lighting flag stored by Render,
 * and then send their vertices. Sphere meshes are built on first use and kept until Release.
 */
#include "ui/scene/SceneRenderer.h"

#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_0>
#include <QOpenGLVersionFunctionsFactory>
#include <QVector3D>
#include <cmath>
#include <numbers>

namespace quarnel {

namespace {

void SetColor(QOpenGLFunctions_2_0* gl, TColor c) { gl->glColor4f(c.r, c.g, c.b, c.a); }

// Alpha is ignored, so the opaque black that DrawPlane passes as emission counts as emitting
// nothing.
bool IsBlack(TColor c) { return c.r == 0 && c.g == 0 && c.b == 0; }

TVec3f Sub(TVec3f a, TVec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

TVec3f Cross(TVec3f a, TVec3f b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

float Dot(TVec3f a, TVec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

/// The widest line the scenes draw, in logical pixels: the vortex frames.
constexpr double kWidestLine = 3;

}  // namespace

// Works on the context that is current at the call. Any failure leaves gl_ null, the state Render
// and Initialized test, and a later call with another context starts afresh.
bool TSceneRenderer::Initialize() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  gl_ = context ? QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_0>(context) : nullptr;
  if (gl_ && !gl_->initializeOpenGLFunctions()) gl_ = nullptr;
  return gl_ != nullptr;
}

void TSceneRenderer::Release() {
  // No GPU objects to delete: the function table belongs to the context.
  gl_ = nullptr;
  spheres_.clear();
}

void TSceneRenderer::Render(const TScene& scene, int widthPx, int heightPx, double devicePixelRatio,
                            TColor background) {
  if (!gl_) return;
  // Stored for the whole walk, because BeginLines scales widths and dot patterns by it; a zero or
  // negative ratio falls back to 1.
  pixel_ratio_ = devicePixelRatio > 0 ? devicePixelRatio : 1;
  lighting_ = scene.Lighting();

  gl_->glViewport(0, 0, static_cast<int>(std::lround(widthPx * pixel_ratio_)),
                  static_cast<int>(std::lround(heightPx * pixel_ratio_)));
  gl_->glClearColor(background.r, background.g, background.b, 1);
  gl_->glClearDepth(1);
  gl_->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  gl_->glEnable(GL_DEPTH_TEST);
  // At equal depth the fragment drawn later wins, so the order of children decides between
  // coincident lines.
  gl_->glDepthFunc(GL_LEQUAL);
  gl_->glEnable(GL_CULL_FACE);
  gl_->glCullFace(GL_BACK);
  gl_->glFrontFace(GL_CCW);
  gl_->glDisable(GL_BLEND);
  gl_->glDisable(GL_LINE_SMOOTH);
  gl_->glDisable(GL_POLYGON_SMOOTH);
  gl_->glDisable(GL_MULTISAMPLE);
  gl_->glDisable(GL_TEXTURE_2D);
  gl_->glShadeModel(GL_SMOOTH);
  gl_->glEnable(GL_NORMALIZE);
  // Surfaces sit a little behind lines drawn on them (frame ribs lie in the
  // tube walls), so the lines are not lost in depth fighting. A wide line
  // carries the depth of its middle across its whole width, while the wall
  // under its edge pixels lies up to half the width (1.5 pixels for the
  // frames' 3, in device pixels) times the wall's depth slope nearer: the
  // slope factor covers that half width and one pixel of rounding more.
  gl_->glPolygonOffset(static_cast<GLfloat>(1 + kWidestLine / 2 * pixel_ratio_), 1);

  const TCamera* camera = scene.Camera();
  // The clear has already happened, so a scene without a camera still shows the background.
  if (!camera) return;

  // The logical size goes in here, not the device size: 469 pixels at ratio 2 fill 938 device
  // pixels but keep the same view angle.
  const TProjection pr = CameraProjection(*camera, widthPx, heightPx);
  gl_->glMatrixMode(GL_PROJECTION);
  gl_->glLoadIdentity();
  if (pr.Perspective)
    gl_->glFrustum(-pr.HalfWidth, pr.HalfWidth, -pr.HalfHeight, pr.HalfHeight, pr.Near, pr.Far);
  else
    gl_->glOrtho(-pr.HalfWidth, pr.HalfWidth, -pr.HalfHeight, pr.HalfHeight, pr.Near, pr.Far);

  const TVec3f eye = WorldPosition(*camera);
  // One unit along -z is the default direction. It also stands when the target coincides with the
  // eye, where no viewing direction could be derived.
  TVec3f centre{eye.x, eye.y, eye.z - 1};
  if (const TSceneNode* target = camera->Target()) {
    const TVec3f t = WorldPosition(*target);
    if (t.x != eye.x || t.y != eye.y || t.z != eye.z) centre = t;
  }
  QMatrix4x4 view;
  view.lookAt(QVector3D(eye.x, eye.y, eye.z), QVector3D(centre.x, centre.y, centre.z), QVector3D(0, 1, 0));
  gl_->glMatrixMode(GL_MODELVIEW);
  gl_->glLoadMatrixf(view.constData());

  // The light is placed with only the view transform applied, so it stays
  // fixed in the world while groups under it turn.
  gl_->glDisable(GL_LIGHTING);
  if (lighting_) {
    const TColor a = scene.GlobalAmbient();
    const GLfloat ambient[] = {a.r, a.g, a.b, a.a};
    gl_->glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    gl_->glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    const TLight* light = scene.Light();
    if (light && light->Visible()) {
      const TVec3f p = WorldPosition(*light);
      const TColor d = light->Diffuse();
      // The fourth component 1 makes this a point light; 0 would turn it into a direction. GL
      // transforms the position by the modelview matrix current at the call, so the view must be
      // loaded first.
      const GLfloat position[] = {p.x, p.y, p.z, 1};
      const GLfloat diffuse[] = {d.r, d.g, d.b, d.a};
      // GL's default specular colour for light 0 is white, so it has to be set to black
      // explicitly.
      const GLfloat none[] = {0, 0, 0, 1};
      gl_->glLightfv(GL_LIGHT0, GL_POSITION, position);
      gl_->glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
      gl_->glLightfv(GL_LIGHT0, GL_AMBIENT, none);
      gl_->glLightfv(GL_LIGHT0, GL_SPECULAR, none);
      gl_->glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180);
      gl_->glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1);
      gl_->glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0);
      gl_->glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0);
      gl_->glEnable(GL_LIGHT0);
    } else {
      // Lit surfaces then show only their emission and the global ambient term.
      gl_->glDisable(GL_LIGHT0);
    }
  }

  DrawNode(scene.RootGroup());

  // Undoes what the last BeginLines or BeginSurface of the walk left switched on.
  gl_->glDisable(GL_LINE_STIPPLE);
  gl_->glDisable(GL_POLYGON_OFFSET_FILL);
  gl_->glDisable(GL_LIGHTING);
  gl_->glLineWidth(1);
}

// The visibility test comes before the dispatch, so a hidden group is never entered and its
// subtree is skipped. The casts are unchecked and rely on Kind() matching the node's real class.
void TSceneRenderer::DrawNode(const TSceneNode& node) {
  if (!node.Visible()) return;
  switch (node.Kind()) {
    case TNodeKind::Group: DrawGroup(static_cast<const TSceneGroup&>(node)); break;
    case TNodeKind::Polyline: DrawPolyline(static_cast<const TPolyline&>(node)); break;
    case TNodeKind::Sphere: DrawSphere(static_cast<const TSphere&>(node)); break;
    case TNodeKind::Plane: DrawPlane(static_cast<const TPlane&>(node)); break;
    case TNodeKind::Axes: DrawAxes(static_cast<const TAxes&>(node)); break;
    case TNodeKind::Dummy:
    case TNodeKind::Camera:
    case TNodeKind::Light: break;
  }
}

// GL applies the last matrix call to a vertex first, so points are turned and then moved, as in
// TSceneGroup::ToParent. Push and pop must stay paired, or the following siblings would inherit
// this group's frame.
void TSceneRenderer::DrawGroup(const TSceneGroup& group) {
  const TVec3f p = group.Position();
  gl_->glPushMatrix();
  gl_->glTranslatef(p.x, p.y, p.z);
  // A turn by a maps (x, z) to (x cos a - z sin a, x sin a + z cos a), which
  // is GL's rotation about +y by -a.
  gl_->glRotatef(-group.TurnAngle(), 0, 1, 0);
  for (int i = 0; i < group.Count(); ++i) DrawNode(*group.Child(i));
  gl_->glPopMatrix();
}

// Call it before glBegin, since GL rejects these state changes inside a begin/end pair. A width of
// 3 at pixel ratio 2 becomes 6 device pixels.
void TSceneRenderer::BeginLines(TColor colour, float width, unsigned short pattern) {
  gl_->glDisable(GL_LIGHTING);
  gl_->glDisable(GL_POLYGON_OFFSET_FILL);
  gl_->glLineWidth(static_cast<GLfloat>(width * pixel_ratio_));
  if (pattern == TPolyline::kSolid) {
    gl_->glDisable(GL_LINE_STIPPLE);
  } else {
    gl_->glEnable(GL_LINE_STIPPLE);
    // Each pattern bit covers this many device pixels, so dots keep their apparent size. The axes'
    // 0xCCCC gives two pixels off and two on at ratio 1, four and four at ratio 2.
    gl_->glLineStipple(static_cast<GLint>(std::lround(pixel_ratio_)), pattern);
  }
  SetColor(gl_, colour);
}

// Material values persist in GL between draws, so each one is set every time; otherwise a sphere's
// emission would carry over to the next plane. Front faces suffice because back faces are culled.
void TSceneRenderer::BeginSurface(TColor diffuse, TColor ambient, TColor emission) {
  gl_->glEnable(GL_POLYGON_OFFSET_FILL);
  if (!lighting_) {
    gl_->glDisable(GL_LIGHTING);
    SetColor(gl_, IsBlack(emission) ? diffuse : emission);
    return;
  }
  gl_->glEnable(GL_LIGHTING);
  const GLfloat d[] = {diffuse.r, diffuse.g, diffuse.b, diffuse.a};
  const GLfloat a[] = {ambient.r, ambient.g, ambient.b, ambient.a};
  const GLfloat e[] = {emission.r, emission.g, emission.b, emission.a};
  const GLfloat none[] = {0, 0, 0, 1};
  gl_->glMaterialfv(GL_FRONT, GL_DIFFUSE, d);
  gl_->glMaterialfv(GL_FRONT, GL_AMBIENT, a);
  gl_->glMaterialfv(GL_FRONT, GL_EMISSION, e);
  gl_->glMaterialfv(GL_FRONT, GL_SPECULAR, none);
  gl_->glMaterialf(GL_FRONT, GL_SHININESS, 0);
}

// Nodes are in the line's own frame, so the position is applied through the matrix. A single node
// gives no line, but its marker is still drawn.
void TSceneRenderer::DrawPolyline(const TPolyline& line) {
  const TVec3f p = line.Position();
  gl_->glPushMatrix();
  gl_->glTranslatef(p.x, p.y, p.z);
  BeginLines(line.LineColor(), line.LineWidth(), line.StipplePattern());
  gl_->glBegin(GL_LINE_STRIP);
  for (const TVec3f& n : line.Nodes()) gl_->glVertex3f(n.x, n.y, n.z);
  gl_->glEnd();

  if (line.NodesVisible()) {
    BeginLines(TPolyline::kNodeMarkerColor, 1, TPolyline::kSolid);
    const float h = TPolyline::kNodeMarkerEdge / 2;
    gl_->glBegin(GL_LINES);
    for (const TVec3f& n : line.Nodes()) {
      // The twelve edges of a cube: four along each axis.
      for (int axis = 0; axis < 3; ++axis) {
        for (int k = 0; k < 4; ++k) {
          // The two bits of k pick the signs on the other two axes: k = 0 to 3 gives (-h, -h), (h,
          // -h), (-h, h), (h, h), the four parallel edges.
          const float u = (k & 1) ? h : -h, v = (k & 2) ? h : -h;
          TVec3f a = n, b = n;
          if (axis == 0) {
            a = {n.x - h, n.y + u, n.z + v};
            b = {n.x + h, n.y + u, n.z + v};
          } else if (axis == 1) {
            a = {n.x + u, n.y - h, n.z + v};
            b = {n.x + u, n.y + h, n.z + v};
          } else {
            a = {n.x + u, n.y + v, n.z - h};
            b = {n.x + u, n.y + v, n.z + h};
          }
          gl_->glVertex3f(a.x, a.y, a.z);
          gl_->glVertex3f(b.x, b.y, b.z);
        }
      }
    }
    gl_->glEnd();
  }
  gl_->glPopMatrix();
}

// Meshes are shared by all spheres with the same slices and stacks. Inserting into a std::map
// leaves existing elements in place, so a returned reference stays valid until Release clears the
// map.
const std::vector<TVec3f>& TSceneRenderer::UnitSphere(int slices, int stacks) {
  const auto key = std::make_pair(slices, stacks);
  auto found = spheres_.find(key);
  if (found != spheres_.end()) return found->second;

  auto point = [&](int stack, int slice) {
    const double phi = std::numbers::pi * stack / stacks;  // from the +y pole
    const double theta = 2 * std::numbers::pi * slice / slices;
    return TVec3f{static_cast<float>(std::sin(phi) * std::cos(theta)), static_cast<float>(std::cos(phi)),
                  static_cast<float>(std::sin(phi) * std::sin(theta))};
  };
  std::vector<TVec3f> triangles;
  auto add = [&](TVec3f a, TVec3f b, TVec3f c) {
    const TVec3f n = Cross(Sub(b, a), Sub(c, a));
    // In the top band p00 and p01 meet at the pole, in the bottom band p10 and p11, so one
    // triangle of each pair has no area there. The threshold, rather than zero, absorbs the
    // rounding of sin(pi). With 16 slices and 16 stacks, 512 - 32 = 480 triangles remain.
    if (Dot(n, n) < 1e-12f) return;  // collapsed at a pole
    // Keep the triangle counter-clockwise seen from outside.
    const TVec3f out{a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z};
    // The sum of the corners points away from the origin, which is the sphere's centre. Since
    // theta runs from +x towards +z, the corner orders passed in below are clockwise, and without
    // this swap the faces would be culled.
    if (Dot(n, out) < 0) std::swap(b, c);
    triangles.insert(triangles.end(), {a, b, c});
  };
  for (int i = 0; i < stacks; ++i) {
    for (int j = 0; j < slices; ++j) {
      const TVec3f p00 = point(i, j), p01 = point(i, j + 1), p10 = point(i + 1, j), p11 = point(i + 1, j + 1);
      add(p00, p10, p11);
      add(p00, p11, p01);
    }
  }
  return spheres_.emplace(key, std::move(triangles)).first->second;
}

void TSceneRenderer::DrawSphere(const TSphere& sphere) {
  // Fewer slices or stacks enclose no volume, and returning here also keeps zero out of the
  // divisions in UnitSphere.
  if (sphere.Slices() < 3 || sphere.Stacks() < 2) return;
  const std::vector<TVec3f>& mesh = UnitSphere(sphere.Slices(), sphere.Stacks());
  const TVec3f c = sphere.Position();
  const float r = sphere.Radius();
  BeginSurface(sphere.Diffuse(), sphere.Ambient(), sphere.Emission());
  gl_->glBegin(GL_TRIANGLES);
  for (const TVec3f& v : mesh) {
    // On a unit sphere a vertex is its own normal. Radius and centre are applied to the vertex
    // alone, so no matrix is pushed: centre x 2, radius 0.5 and v.x 1 give 2.5.
    gl_->glNormal3f(v.x, v.y, v.z);
    gl_->glVertex3f(c.x + r * v.x, c.y + r * v.y, c.z + r * v.z);
  }
  gl_->glEnd();
}

// Corners() already includes the position in the parent's frame, so a translation here would move
// the plane twice. Its counter-clockwise order makes the side facing the normal the visible one.
void TSceneRenderer::DrawPlane(const TPlane& plane) {
  const TVec3f n = plane.Normal();
  BeginSurface(plane.Diffuse(), plane.Ambient(), TColor{0, 0, 0, 1});
  gl_->glBegin(GL_QUADS);
  gl_->glNormal3f(n.x, n.y, n.z);
  for (const TVec3f& v : plane.Corners()) gl_->glVertex3f(v.x, v.y, v.z);
  gl_->glEnd();
}

void TSceneRenderer::DrawAxes(const TAxes& axes) {
  const TVec3f p = axes.Position();
  const float l = axes.HalfLength();
  gl_->glPushMatrix();
  gl_->glTranslatef(p.x, p.y, p.z);
  for (int axis = 0; axis < 3; ++axis) {
    // Each half has its own colour and begin/end pair, and both start at the origin. The dot
    // pattern restarts at every pair, so it runs outwards alike on both sides.
    for (bool positive : {false, true}) {
      BeginLines(TAxes::AxisColor(axis, positive), 1, TAxes::kDotPattern);
      float end[3] = {0, 0, 0};
      end[axis] = positive ? l : -l;
      gl_->glBegin(GL_LINES);
      gl_->glVertex3f(0, 0, 0);
      gl_->glVertex3f(end[0], end[1], end[2]);
      gl_->glEnd();
    }
  }
  gl_->glPopMatrix();
}

}  // namespace quarnel
