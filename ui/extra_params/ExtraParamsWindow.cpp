#include "ExtraParamsWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "Model.h"

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TfrmExtraParams::TfrmExtraParams(TFlowModel* model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle(Q("Дополнительные параметры"));
  setFixedSize(330, 104);

  auto* caption = new QLabel(Q("Длина следа за выходом трубы, м:"), this);
  caption->setGeometry(12, 15, 200, 17);
  edWakeLength = new QLineEdit(this);
  edWakeLength->setObjectName(QStringLiteral("edWakeLength"));
  edWakeLength->setGeometry(218, 12, 100, 21);
  edWakeLength->setToolTip(Q("Свободные рамки, все углы которых лежат дальше этой длины за выходом трубы, "
                             "удаляются. Пусто или 0 - без ограничения."));
  auto* hint = new QLabel(Q("Пусто или 0 - без ограничения."), this);
  hint->setGeometry(12, 40, 306, 17);

  btnOk = new QPushButton(Q("ОК"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setGeometry(162, 70, 75, 25);
  btnOk->setDefault(true);
  btnCancel = new QPushButton(Q("Отмена"), this);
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
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quarnel"), QString::fromStdString(*refusal),
                    QMessageBox::Ok, this);
    box.exec();
    edWakeLength->setFocus();
    return;
  }
  QDialog::accept();
}
