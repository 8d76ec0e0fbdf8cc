#include "ui/scene/SceneViewer.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPalette>
#include <QSurfaceFormat>
#include <cmath>

#include "ui/scene/SceneRenderer.h"

namespace quarnel {

TSceneViewer::TSceneViewer(QWidget* parent) : QOpenGLWidget(parent), renderer_(std::make_unique<TSceneRenderer>()) {
  // A compatibility context for the fixed-function pipeline; a depth buffer;
  // no multisampling, since nothing is to be antialiased.
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  format.setSamples(0);
  setFormat(format);
  setMouseTracking(true);
  // Every geometry a window gives the viewer is bounded by this (the part
  // outside a tiny window is simply not shown).
  setMinimumSize(kMinViewerSize, kMinViewerSize);
}

TSceneViewer::~TSceneViewer() {
  ReleaseGl();
  // QOpenGLWidget destroys the context after this destructor has run: the
  // context's last signal must not reach members that are gone by then.
  if (QOpenGLContext* gl_context = context()) disconnect(gl_context, nullptr, this, nullptr);
}

void TSceneViewer::SetScene(TScene* scene) {
  connection_.Disconnect();
  scene_ = scene;
  if (scene_) connection_ = scene_->AddChangeListener([this] { SceneChanged(); });
  update();
}

TScene* TSceneViewer::Scene() const { return connection_.Connected() ? scene_ : nullptr; }

QImage TSceneViewer::RenderImage() { return grabFramebuffer(); }

void TSceneViewer::SceneChanged() { update(); }

void TSceneViewer::initializeGL() {
  // Release before the context goes (a reparented widget gets a new one and
  // comes through here again).
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TSceneViewer::ReleaseGl, Qt::UniqueConnection);
  renderer_->Initialize();
}

void TSceneViewer::paintGL() { Paint(width(), height(), devicePixelRatioF()); }

QImage TSceneViewer::RenderImageScaled(int scale) {
  const QSize size = QSize(width(), height()) * scale;
  if (!context() || !renderer_->Initialized() || scale < 1 || size.isEmpty()) return QImage();
  makeCurrent();
  QImage image;
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
  QOpenGLFramebufferObject target(size, format);
  if (target.isValid() && target.bind()) {
    // The view's own size in logical pixels, drawn at `scale` device pixels
    // each, as on a screen of that pixel ratio.
    Paint(width(), height(), scale);
    image = target.toImage().convertToFormat(QImage::Format_RGB32);
    target.release();
  }
  doneCurrent();
  return image;
}

void TSceneViewer::Paint(int widthPx, int heightPx, double devicePixelRatio) {
  const QColor window = palette().color(QPalette::Window);
  TColor background{static_cast<float>(window.redF()), static_cast<float>(window.greenF()),
                    static_cast<float>(window.blueF()), 1};
  TScene* scene = Scene();
  if (scene && scene->Background()) background = *scene->Background();
  if (scene) {
    renderer_->Render(*scene, widthPx, heightPx, devicePixelRatio, background);
  } else {
    TScene empty;
    renderer_->Render(empty, widthPx, heightPx, devicePixelRatio, background);
  }
}

void TSceneViewer::ReleaseGl() {
  if (!renderer_ || !renderer_->Initialized()) return;
  makeCurrent();
  renderer_->Release();
  doneCurrent();
}

void TSceneViewer::mousePressEvent(QMouseEvent* event) {
  emit MouseDown(static_cast<int>(std::floor(event->position().x())), event->buttons());
}

void TSceneViewer::mouseMoveEvent(QMouseEvent* event) {
  emit MouseMove(static_cast<int>(std::floor(event->position().x())), event->buttons());
}

void TSceneViewer::mouseReleaseEvent(QMouseEvent* event) {
  emit MouseUp(static_cast<int>(std::floor(event->position().x())), event->buttons() | event->button());
}

}  // namespace quarnel
