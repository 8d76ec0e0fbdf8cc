// The GL widget that shows a TScene. It stays thin: paintGL hands the frame
// to TSceneRenderer. The viewer listens to its scene and repaints (through
// update()) after every change, so nobody has to ask it to; the mouse is
// reported as signals for whoever turns the model.
#pragma once

#include <QImage>
#include <QOpenGLWidget>
#include <memory>

#include "ui/scene/SceneGraph.h"

namespace quarnel {

class TSceneRenderer;

/// The smallest width and height a viewer takes, however small its window
/// gets: a GL view made 0 pixels wide or high loses its drawing surface and
/// stays black after it grows again, so it never gets there.
inline constexpr int kMinViewerSize = 8;

class TSceneViewer : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit TSceneViewer(QWidget* parent = nullptr);
  ~TSceneViewer() override;

  /// Shows the scene (not owned; null shows the background only). The viewer
  /// stops using a scene that is destroyed.
  void SetScene(TScene* scene);
  TScene* Scene() const;

  /// Renders the current frame and returns it (for tests and screenshots).
  QImage RenderImage();
  /// Renders the current frame off screen with `scale` pixels for every
  /// pixel of the view: the same view in a picture scale times as wide and
  /// high. A null image when the view has no GL context yet or the size
  /// cannot be rendered.
  QImage RenderImageScaled(int scale);

 public slots:
  /// Schedules a repaint.
  void SceneChanged();

 signals:
  /// A button went down; buttons holds every button down now.
  void MouseDown(int x, Qt::MouseButtons buttons);
  /// The mouse moved over the viewer, with or without a button down.
  void MouseMove(int x, Qt::MouseButtons buttons);
  /// A button came up; buttons holds the released one and those still down.
  void MouseUp(int x, Qt::MouseButtons buttons);

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void ReleaseGl();
  /// Draws the scene, or the background alone, into the bound framebuffer.
  void Paint(int widthPx, int heightPx, double devicePixelRatio);

  TScene* scene_ = nullptr;
  TSceneConnection connection_;
  std::unique_ptr<TSceneRenderer> renderer_;
};

}  // namespace quarnel
