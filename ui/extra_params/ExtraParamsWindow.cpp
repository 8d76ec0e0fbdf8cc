#include "ExtraParamsWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "Model.h"
#include "ModelText.h"
#include "TranslatedTexts.h"

TfrmExtraParams::TfrmExtraParams(TFlowModel* model, QWidget* parent) : QDialog(parent), model_(model) {
  auto* texts = new TTranslatedTexts(this, "TfrmExtraParams");
  texts->WindowTitle(this, QT_TR_NOOP("Дополнительные параметры"));
  setFixedSize(330, 104);

  auto* caption = new QLabel(this);
  texts->Text(caption, QT_TR_NOOP("Длина следа за выходом трубы, м:"));
  caption->setGeometry(12, 15, 200, 17);
  edWakeLength = new QLineEdit(this);
  edWakeLength->setObjectName(QStringLiteral("edWakeLength"));
  edWakeLength->setGeometry(218, 12, 100, 21);
  texts->ToolTip(edWakeLength, QT_TR_NOOP("Свободные рамки, все углы которых лежат дальше этой длины за выходом "
                                         "трубы, удаляются. Пусто или 0 - без ограничения."));
  auto* hint = new QLabel(this);
  texts->Text(hint, QT_TR_NOOP("Пусто или 0 - без ограничения."));
  hint->setGeometry(12, 40, 306, 17);

  btnOk = new QPushButton(this);
  texts->Text(btnOk, QT_TR_NOOP("ОК"));
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setGeometry(162, 70, 75, 25);
  btnOk->setDefault(true);
  btnCancel = new QPushButton(this);
  texts->Text(btnCancel, QT_TR_NOOP("Отмена"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(243, 70, 75, 25);
  btnCancel->setAutoDefault(false);
  connect(btnOk, &QPushButton::clicked, this, &TfrmExtraParams::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmExtraParams::reject);
}

void TfrmExtraParams::LoadFromModel() {
  edWakeLength->setText(QString::fromStdString(WakeLengthText(model_->WakeLength)));
}

void TfrmExtraParams::accept() {
  if (const std::optional<std::string> refusal = model_->ApplyWakeLength(edWakeLength->text().toStdString())) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quarnel"), ModelText(*refusal),
                    QMessageBox::Ok, this);
    box.exec();
    edWakeLength->setFocus();
    return;
  }
  QDialog::accept();
}
