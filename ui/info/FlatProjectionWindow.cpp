/*
 * Shows the free frames of a flow model as markers in a flat scene, with two zoom buttons and a
 * close button. The window holds the scene in Projection and the viewer draws from it, while the
 * buttons and the show event only call Projection's methods. The markers are a snapshot: they are
 * rebuilt when the program shows the window or DrawProjection is called, not when the model
 * changes.
 */
#include "ui/info/FlatProjectionWindow.h"

#include <QFrame>
#include <QShowEvent>
#include <QToolButton>

#include "model/Model.h"
#include "ui/info/Anchors.h"
#include "ui/info/InfoFonts.h"
#include "ui/lang/TranslatedTexts.h"
#include "ui/scene/SceneViewer.h"
#include "ui/widgets/ButtonImages.h"

namespace quarnel {

namespace {

QToolButton* PictureButton(QWidget* parent, const QString& name, const QIcon& picture) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(picture);
  button->setIconSize(QSize(16, 16));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TfrmFlatProjection::TfrmFlatProjection(const TFlowModel* model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName(QStringLiteral("frmFlatProjection"));
  setWindowTitle(QStringLiteral("frmFlatProjection"));
  setFont(WindowFont());
  // Created before the controls, because it gives the window the design size their rectangles
  // refer to.
  auto* anchors = new TAnchorLayout(this, QSize(718, 408));

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::Panel);
  Bevel1->setFrameShadow(QFrame::Sunken);
  anchors->Place(Bevel1, QRect(5, 5, 708, 359), akAll);

  GLSceneViewer1 = new TSceneViewer(this);
  GLSceneViewer1->setObjectName(QStringLiteral("GLSceneViewer1"));
  GLSceneViewer1->SetScene(&Projection.GLScene2);
  // Lies 3 pixels inside the bevel on every side (8 = 5 + 3, 702 = 708 - 6); the same anchors keep
  // that border on a resize.
  anchors->Place(GLSceneViewer1, QRect(8, 8, 702, 353), akAll);

  SpeedButton4 = PictureButton(this, QStringLiteral("SpeedButton4"), QIcon(MagnifierImage(true)));
  anchors->Place(SpeedButton4, QRect(8, 373, 23, 22), akLeft | akBottom);
  connect(SpeedButton4, &QToolButton::clicked, this, &TfrmFlatProjection::SpeedButton4Click);

  SpeedButton3 = PictureButton(this, QStringLiteral("SpeedButton3"), QIcon(MagnifierImage(false)));
  anchors->Place(SpeedButton3, QRect(33, 373, 23, 22), akLeft | akBottom);
  connect(SpeedButton3, &QToolButton::clicked, this, &TfrmFlatProjection::SpeedButton3Click);

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  (new TTranslatedTexts(this, "quarnel::TfrmFlatProjection"))->Text(SpeedButton1, QT_TR_NOOP("Закрыть"));
  SpeedButton1->setFocusPolicy(Qt::NoFocus);
  // With the left anchor the button stays at x = 576 in a wider window and only follows the bottom
  // edge.
  anchors->Place(SpeedButton1, QRect(576, 370, 134, 28), akLeft | akBottom);
  connect(SpeedButton1, &QToolButton::clicked, this, &TfrmFlatProjection::SpeedButton1Click);
}

void TfrmFlatProjection::DrawProjection() {
  // Used when there is no model: drawing an empty array still removes the markers of an earlier
  // drawing.
  static const TVortexFrameArray kNoFrames;
  Projection.DrawProjection(model_ ? model_->FreeVortexFrames : kNoFrames);
}

void TfrmFlatProjection::FormShow() { DrawProjection(); }

// From a scene scale of 1, one step gives 1.1 and shrinks a marker's radius from 0.008 to about
// 0.00727.
void TfrmFlatProjection::SpeedButton4Click() { Projection.ZoomIn(); }

void TfrmFlatProjection::SpeedButton3Click() { Projection.ZoomOut(); }

void TfrmFlatProjection::SpeedButton1Click() { close(); }

void TfrmFlatProjection::showEvent(QShowEvent* event) {
  // Every showing by the program; not the window system's own, such as
  // restoring the window from the task bar.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

}  // namespace quarnel
