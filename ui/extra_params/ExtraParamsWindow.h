// The dialog "Дополнительные параметры" (menu "Файл"): the parameters a long
// study may add to the eight of the main window. For now the wake length, how
// far behind the outlet free frames are kept ("" or 0: all of them). OK
// applies the text to the study, which takes it from the next time step on;
// a text the model refuses is shown in a message box and the dialog stays
// open with the text as typed. Below it the fast mode: a check box and the
// relative velocity error it aims at; a change starts its error record anew.
// Then the vortex core, a model variant: its kind, its radius in units of h
// and whether it is on the bound ribs too; then the shedding rule and the
// sub-steps, model variants of the motion. Last where no penetration is
// enforced (the top wall or every wall): OK leaves the choice in
// ChosenCollocation, and the caller rebuilds the study for a new one.
#pragma once

#include <QDialog>

#include "model/ModelVariants.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace quarnel {

class TStudySession;

class TfrmExtraParams : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmExtraParams(TStudySession* session, QWidget* parent = nullptr);

  /// Shows the study's current values in the fields.
  void LoadFromModel();

  QLineEdit* edWakeLength = nullptr;
  QCheckBox* cbFastMode = nullptr;
  QLineEdit* edFastTolerance = nullptr;
  QComboBox* cbCore = nullptr;
  QLineEdit* edCoreFactor = nullptr;
  QCheckBox* cbCoreBoundRibs = nullptr;
  QComboBox* cbShedding = nullptr;
  QCheckBox* cbSubsteps = nullptr;
  QComboBox* cbCollocation = nullptr;
  /// The collocation chosen when OK was pressed (the study's until then).
  TWallCollocation ChosenCollocation = TWallCollocation::TopWall;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

 public slots:
  void accept() override;

 private:
  TStudySession* session_;
};

}  // namespace quarnel
