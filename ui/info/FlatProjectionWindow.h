// The flat projection window (form TfrmFlatProjection): the free frames of the moment as red markers in
// front of a sketch of one tube wall and the inflow section, with its own zoom.
// Every showing redraws the markers from the model; the zoom is kept between
// showings.
#pragma once

#include <QDialog>

#include "ui/info/FlatProjectionScene.h"

class QFrame;
class QToolButton;

namespace quarnel {

class TFlowModel;
class TSceneViewer;

class TfrmFlatProjection : public QDialog {
  Q_OBJECT

 public:
  /// Reads the free frames of `model` (not owned; null shows no markers).
  TfrmFlatProjection(const TFlowModel* model, QWidget* parent);

  /// Fills VortexesRoot from the model's free frames.
  void DrawProjection();
  /// The camera's current magnification.
  float SceneScale() const { return Projection.GLCamera1->SceneScale(); }

  /// GLScene2 and its named objects.
  TFlatProjectionScene Projection;

  QFrame* Bevel1 = nullptr;  ///< the sunken frame around the view
  TSceneViewer* GLSceneViewer1 = nullptr;
  QToolButton* SpeedButton4 = nullptr;  ///< zoom in (magnifier +)
  QToolButton* SpeedButton3 = nullptr;  ///< zoom out (magnifier -)
  QToolButton* SpeedButton1 = nullptr;  ///< "Закрыть"

 public slots:
  void FormShow();
  /// Zoom in.
  void SpeedButton4Click();
  /// Zoom out.
  void SpeedButton3Click();
  /// Closes the window.
  void SpeedButton1Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  const TFlowModel* model_;
};

}  // namespace quarnel
