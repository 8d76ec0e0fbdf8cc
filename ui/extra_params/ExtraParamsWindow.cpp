/*
 * Lets the user edit a study's extra parameters in a form of fixed size and hands them to the
 * session only on OK. LoadFromModel copies the model's values into the widgets; accept goes the
 * other way, parsing the texts into a local settings copy, stopping at the first refusal and then
 * passing the values on through the session's setters. The combo boxes carry enum values as item
 * indexes, so the item order, the casts in both directions and the clamps depend on one another.
 * LoadFromModel has to run before the dialog is shown, because the constructor leaves the fields
 * blank.
 */
#include "ui/extra_params/ExtraParamsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "model/Model.h"
#include "session/StudySession.h"
#include "study/StudySettings.h"
#include "ui/lang/TranslatedTexts.h"
#include "ui/lang/WindowText.h"

namespace quarnel {

// Places the controls by pixel coordinates, without a layout, so a new row means moving the rows
// below it and enlarging the fixed size. The widgets are children of the dialog, which deletes
// them.
TfrmExtraParams::TfrmExtraParams(TStudySession* session, QWidget* parent) : QDialog(parent), session_(session) {
  // The context string has to equal the class name with its namespace: lupdate files the
  // QT_TR_NOOP literals under it, and the tr calls in the item lambdas use the same context.
  auto* texts = new TTranslatedTexts(this, "quarnel::TfrmExtraParams");
  texts->WindowTitle(this, QT_TR_NOOP("Дополнительные параметры"));
  setFixedSize(330, 382);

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

  cbFastMode = new QCheckBox(this);
  cbFastMode->setObjectName(QStringLiteral("cbFastMode"));
  texts->Text(cbFastMode, QT_TR_NOOP("Быстрый режим"));
  cbFastMode->setGeometry(12, 68, 200, 19);
  texts->ToolTip(cbFastMode, QT_TR_NOOP("Скорости свободных рамок в двойной точности с деревом для дальнего следа; "
                                        "погрешность измеряется по точному расчету каждые 10 шагов."));
  auto* toleranceCaption = new QLabel(this);
  texts->Text(toleranceCaption, QT_TR_NOOP("Допуск (относительная погрешность):"));
  toleranceCaption->setGeometry(12, 95, 200, 17);
  edFastTolerance = new QLineEdit(this);
  edFastTolerance->setObjectName(QStringLiteral("edFastTolerance"));
  edFastTolerance->setGeometry(218, 92, 100, 21);

  // The vortex core, a model variant: none (the line vortex) or one of the
  // three cores, its radius in units of h, and whether the bound ribs are
  // cored too in the motion of the free corners.
  auto* coreCaption = new QLabel(this);
  texts->Text(coreCaption, QT_TR_NOOP("Ядро вихря на ребрах свободных рамок:"));
  coreCaption->setGeometry(12, 125, 306, 17);
  cbCore = new QComboBox(this);
  cbCore->setObjectName(QStringLiteral("cbCore"));
  cbCore->setGeometry(12, 145, 306, 22);
  // The items in the order of TCoreKind.
  for (int k = 0; k < 4; ++k) cbCore->addItem(QString());
  // The blank items are added first because setItemText changes only items that exist. Rewriting
  // them in place, rather than clearing and adding again, keeps the selected index when the texts
  // are set anew.
  texts->Bind(cbCore, "items", [this] {
    cbCore->setItemText(0, tr("нет (линейный вихрь)"));
    cbCore->setItemText(1, tr("Розенхеда - Мура"));
    cbCore->setItemText(2, tr("Ватистаса (n = 2)"));
    cbCore->setItemText(3, tr("Ламба - Озеена"));
  });
  auto* factorCaption = new QLabel(this);
  texts->Text(factorCaption, QT_TR_NOOP("Радиус ядра, в долях h:"));
  factorCaption->setGeometry(12, 175, 200, 17);
  edCoreFactor = new QLineEdit(this);
  edCoreFactor->setObjectName(QStringLiteral("edCoreFactor"));
  edCoreFactor->setGeometry(218, 172, 100, 21);
  cbCoreBoundRibs = new QCheckBox(this);
  cbCoreBoundRibs->setObjectName(QStringLiteral("cbCoreBoundRibs"));
  texts->Text(cbCoreBoundRibs, QT_TR_NOOP("Ядро и на присоединенных рамках"));
  cbCoreBoundRibs->setGeometry(12, 196, 306, 19);
  texts->ToolTip(cbCoreBoundRibs, QT_TR_NOOP("Только в движении свободных рамок; система интенсивностей и все "
                                             "прочие скорости считаются с линейным вихрем."));

  // The shedding rule and sub-steps, model variants of the motion: the
  // items of the rule in the order of TSheddingRule.
  auto* sheddingCaption = new QLabel(this);
  texts->Text(sheddingCaption, QT_TR_NOOP("Сброс с выходного кольца за шаг:"));
  sheddingCaption->setGeometry(12, 222, 306, 17);
  cbShedding = new QComboBox(this);
  cbShedding->setObjectName(QStringLiteral("cbShedding"));
  cbShedding->setGeometry(12, 242, 306, 22);
  // Indexes 0 to 2 are also the range accept clamps to before its cast, so a new rule needs the
  // count, the texts and the clamp changed together.
  for (int k = 0; k < 3; ++k) cbShedding->addItem(QString());
  texts->Bind(cbShedding, "items", [this] {
    cbShedding->setItemText(0, tr("вся интенсивность кольца"));
    cbShedding->setItemText(1, tr("снос пелены за кромку (convect)"));
    cbShedding->setItemText(2, tr("½·U_e² за секунду (kutta)"));
  });
  texts->ToolTip(cbShedding, QT_TR_NOOP("Снос пелены: интенсивность кольца, умноженная на Vx в центре выходного "
                                        "сечения и шаг по времени и деленная на удвоенный шаг колец; сходится "
                                        "при уменьшении шага по времени."));
  cbSubsteps = new QCheckBox(this);
  cbSubsteps->setObjectName(QStringLiteral("cbSubsteps"));
  texts->Text(cbSubsteps, QT_TR_NOOP("Подшаги для углов, смещающихся дальше h"));
  cbSubsteps->setGeometry(12, 270, 306, 19);
  texts->ToolTip(cbSubsteps, QT_TR_NOOP("Угол, который за шаг сместился бы дальше h, движется ceil(смещение / h) "
                                        "подшагами (не больше 64), каждый со скоростью в конце предыдущего."));
  // Where no penetration is enforced, a model variant of the discretization:
  // a change rebuilds the study (the main window does it, as an apply).
  auto* collocationCaption = new QLabel(this);
  texts->Text(collocationCaption, QT_TR_NOOP("Условие непротекания:"));
  collocationCaption->setGeometry(12, 298, 306, 17);
  cbCollocation = new QComboBox(this);
  cbCollocation->setObjectName(QStringLiteral("cbCollocation"));
  cbCollocation->setGeometry(12, 318, 306, 22);
  // The items in the order of TWallCollocation.
  for (int k = 0; k < 2; ++k) cbCollocation->addItem(QString());
  // LoadFromModel casts the enum to this index and accept casts it back, so reordering the texts
  // alone would make each line select the other's rule.
  texts->Bind(cbCollocation, "items", [this] {
    cbCollocation->setItemText(0, tr("на верхней стенке (кольцевые рамки)"));
    cbCollocation->setItemText(1, tr("на всех стенках (рамки на каждой стенке)"));
  });
  texts->ToolTip(cbCollocation, QT_TR_NOOP("На всех стенках: на каждом участке трубы по рамке на каждой из четырех "
                                           "стенок с расчетной точкой в ее центре. Смена перестраивает модель, как "
                                           "«Применить»."));

  btnOk = new QPushButton(this);
  texts->Text(btnOk, QT_TR_NOOP("ОК"));
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setGeometry(162, 350, 75, 25);
  btnOk->setDefault(true);
  btnCancel = new QPushButton(this);
  texts->Text(btnCancel, QT_TR_NOOP("Отмена"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(243, 350, 75, 25);
  // Push buttons in a QDialog are auto-default, so Cancel would become the default button on
  // getting the focus; with this off, OK remains the default.
  btnCancel->setAutoDefault(false);
  connect(btnOk, &QPushButton::clicked, this, &TfrmExtraParams::accept);
  // Cancel writes nothing to the session, and ChosenCollocation still holds what LoadFromModel put
  // there.
  connect(btnCancel, &QPushButton::clicked, this, &TfrmExtraParams::reject);
}

namespace {

// Formats one setting through its row in the settings table. The key must name an existing row,
// since the result of FindSetting is dereferenced at once.
QString SettingText(const char* key, const TStudySettings& settings) {
  return QString::fromStdString(FindSetting(key)->Write(settings));
}

}  // namespace

// The fields show the settings' texts as the settings table writes them, so
// OK on an untouched dialog reads back the same bits and changes nothing.
void TfrmExtraParams::LoadFromModel() {
  const TStudySettings settings = SettingsOf(session_->Model(), session_->Extras().TimeStep);
  edWakeLength->setText(SettingText("wake_length", settings));
  cbFastMode->setChecked(settings.Fast.Enabled);
  edFastTolerance->setText(SettingText("fast_tolerance", settings));
  cbCore->setCurrentIndex(static_cast<int>(settings.Variants.Core.Kind));
  // Only the factor goes into this field, not the text of the whole "core" row, which joins the
  // kind's name and the factor with a comma, as accept builds it.
  edCoreFactor->setText(QString::fromStdString(SettingNumberText(settings.Variants.Core.Factor)));
  cbCoreBoundRibs->setChecked(settings.Variants.Core.OnBoundRibs);
  cbShedding->setCurrentIndex(static_cast<int>(settings.Variants.Shedding));
  cbSubsteps->setChecked(settings.Variants.Substeps);
  cbCollocation->setCurrentIndex(static_cast<int>(settings.Variants.Collocation));
  // Starts equal to the model's value, so a caller that compares the two after Cancel finds no
  // change to rebuild for.
  ChosenCollocation = settings.Variants.Collocation;
}

// Checks before it stores: the tolerance and the core are read into a local copy, and the wake
// length is the last value that can be refused. A refusal returns before QDialog::accept, so the
// dialog stays open with the focus on the field concerned.
void TfrmExtraParams::accept() {
  TStudySettings settings = SettingsOf(session_->Model(), session_->Extras().TimeStep);
  // A result that tests true is a refusal; otherwise the number is now in the local settings, from
  // which SetFastMode gets it below. The tolerance has to be valid even while the fast mode is
  // switched off.
  if (FindSetting("fast_tolerance")->Read(edFastTolerance->text().toStdString(), settings)) {
    // A fixed text is shown here instead of the row's own refusal, so the limits it names must be
    // kept equal to those the row enforces.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quarnel"),
                    tr("Допуск быстрого режима должен быть числом от 1e-12 до 0.1!"), QMessageBox::Ok, this);
    box.exec();
    edFastTolerance->setFocus();
    return;
  }
  // The core as its row reads it: the chosen name and the factor typed (the
  // factor is kept, unread, while no core is chosen).
  const TCoreKind kind = static_cast<TCoreKind>(std::clamp(cbCore->currentIndex(), 0, 3));
  TModelVariants variants = settings.Variants;
  if (kind != TCoreKind::None) {
    // The row takes kind and factor as one string: a factor typed as 0.25 gives the kind's name
    // followed by ",0.25".
    const std::string text = std::string(CoreKindName(kind)) + "," + edCoreFactor->text().toStdString();
    if (const std::optional<TMessage> refusal = FindSetting("core")->Read(text, settings)) {
      QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quarnel"), WindowText(*refusal), QMessageBox::Ok, this);
      box.exec();
      edCoreFactor->setFocus();
      return;
    }
    variants.Core = settings.Variants.Core;
  } else {
    // The factor text is not parsed on this path, so whatever stands in the field cannot keep the
    // dialog open while no core is chosen.
    variants.Core = TVortexCore{};
  }
  // Set after the branches, because each of them replaces the whole Core and would overwrite the
  // flag.
  variants.Core.OnBoundRibs = cbCoreBoundRibs->isChecked();
  variants.Shedding = static_cast<TSheddingRule>(std::clamp(cbShedding->currentIndex(), 0, 2));
  variants.Substeps = cbSubsteps->isChecked();
  // This call both checks and stores, so it comes after the other checks: had it come first, a
  // refused tolerance or core would leave the new wake length already in the study. Nothing below
  // it returns early.
  if (const std::optional<TMessage> refusal = session_->SetWakeLength(edWakeLength->text().toStdString())) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quarnel"), WindowText(*refusal), QMessageBox::Ok, this);
    box.exec();
    edWakeLength->setFocus();
    return;
  }
  settings.Fast.Enabled = cbFastMode->isChecked();
  // Called only for a real change of the switch or the tolerance, because setting the fast mode
  // starts its error record anew; OK on unchanged values keeps the record.
  if (!(settings.Fast == session_->Model().Fast)) session_->SetFastMode(settings.Fast);
  // The collocation is left to the caller, which rebuilds the study for it.
  ChosenCollocation = static_cast<TWallCollocation>(std::clamp(cbCollocation->currentIndex(), 0, 1));
  // SetVariants gets the collocation the model already has, so the model does not switch to
  // another one before the caller has rebuilt the study.
  variants.Collocation = session_->Model().Variants.Collocation;
  session_->SetVariants(variants);
  QDialog::accept();
}

}  // namespace quarnel
