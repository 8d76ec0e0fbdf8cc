/*
 * Shows an explanation of the discretization step above three read-only lengths and a close
 * button. The constructor builds the window through two helpers, AddLabel for the text and
 * AddValueRow for a caption with its field, and both register their texts with texts_ for
 * translation. SetValues only puts finished strings into the fields and does no arithmetic; until
 * it is called they show "0.0".
 */
#include "ui/info/DiscrStepAdvisorWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>

#include "ui/info/InfoFonts.h"
#include "ui/lang/TranslatedTexts.h"

namespace quarnel {

namespace {

// The value rows: labels end at this x, the fields start at kFieldLeft.
constexpr int kLabelRight = 306;
// Leaves 6 pixels after the captions. With the width of 60 the fields end at 372, where the close
// button ends too (267 + 105).
constexpr int kFieldLeft = 312;
constexpr int kFieldWidth = 60;
constexpr int kFieldHeight = 21;

}  // namespace

TfrmDiscrStepInfo::TfrmDiscrStepInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDiscrStepInfo"));
  // Has to exist before the first AddLabel or AddValueRow, since both dereference texts_.
  texts_ = new TTranslatedTexts(this, "quarnel::TfrmDiscrStepInfo");
  texts_->WindowTitle(this, QT_TR_NOOP("Подбор шага дискретности"));
  setFont(WindowFont());
  setFixedSize(398, 258);

  AddLabel(QT_TR_NOOP("Шаг дискретности (h) - это расстояние, на которое отодвигаются"), QRect(15, 12, 0, 0), false);
  AddLabel(QT_TR_NOOP("точки свободных вихревых рамок от твердой границы."), QRect(15, 27, 0, 0), false);
  AddLabel(QT_TR_NOOP("Также шаг дискретности учитывается при расчете влияния вихревой рамки на "
                      "произвольную точку."),
           QRect(15, 46, 362, 26), true);
  AddLabel(QT_TR_NOOP("Если расстояние между некоторой точкой p и одной из точек вихревой рамки R "
                      "меньше h, то влияние рамки R на точку p не учитывается."),
           QRect(16, 73, 375, 31), true);
  AddLabel(QT_TR_NOOP("При выборе шага дискретности можно учитывать следующие величины:"), QRect(16, 111, 356, 26),
           true);

  edCircleRibLength =
      AddValueRow(QT_TR_NOOP("Длина ребра многоугольных рамок:"), QStringLiteral("edCircleRibLength"), 143);
  edCircleDistance =
      AddValueRow(QT_TR_NOOP("Расстояние между многоугольными рамками:"), QStringLiteral("edCircleDistance"), 167);
  edMinCalcPointRibDistance = AddValueRow(QT_TR_NOOP("Мин. расстояние между расч. точкой и ребром вихря:"),
                                          QStringLiteral("edMinCalcPointRibDistance"), 192);

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  texts_->Text(SpeedButton1, QT_TR_NOOP("Закрыть"));
  SpeedButton1->setFocusPolicy(Qt::NoFocus);  // a speed button never takes the focus
  SpeedButton1->setGeometry(267, 220, 105, 25);
  connect(SpeedButton1, &QToolButton::clicked, this, &TfrmDiscrStepInfo::SpeedButton1Click);
}

// A wrapping label fills the whole of place; otherwise only its x and y are used, which is why the
// callers pass a size of 0 by 0.
QLabel* TfrmDiscrStepInfo::AddLabel(const char* text, QRect place, bool wrapping) {
  auto* label = new QLabel(this);
  if (wrapping) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(place);
    texts_->Text(label, text);
  } else {
    texts_->SizedText(label, text, place.x(), place.y(), false);  // sized to its text, like an auto-sized label
  }
  return label;
}

QLineEdit* TfrmDiscrStepInfo::AddValueRow(const char* caption, const QString& name, int top) {
  auto* label = new QLabel(this);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Right-aligned and ending at kLabelRight, centred on the field's height.
  texts_->Bind(label, "text", [this, label, caption, top] {
    // The order matters: adjustSize measures the new text, and move needs the measured size to
    // keep the right edge in place. A caption 290 by 13 in the row at 143 goes to x = 306 - 290 =
    // 16 and y = 143 + (21 - 13) / 2 = 147.
    label->setText(texts_->Tr(caption));
    label->adjustSize();
    label->move(kLabelRight - label->width(), top + (kFieldHeight - label->height()) / 2);
  });

  auto* field = new QLineEdit(QStringLiteral("0.0"), this);
  field->setObjectName(name);
  field->setReadOnly(true);
  // A read-only field shows the window's face colour instead of the edit colour.
  QPalette palette = field->palette();
  // Base is the colour a line edit paints behind its text. The change is made on a copy of the
  // field's palette, so it takes effect only with setPalette.
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  field->setPalette(palette);
  field->setGeometry(kFieldLeft, top, kFieldWidth, kFieldHeight);
  label->setBuddy(field);
  return field;
}

void TfrmDiscrStepInfo::SetValues(const std::string& ribLength, const std::string& frameDistance,
                                  const std::string& minDistance) {
  edCircleRibLength->setText(QString::fromStdString(ribLength));
  edCircleDistance->setText(QString::fromStdString(frameDistance));
  edMinCalcPointRibDistance->setText(QString::fromStdString(minDistance));
  // Show each value from its first character, even when it is wider than the field.
  for (QLineEdit* field : {edCircleRibLength, edCircleDistance, edMinCalcPointRibDistance}) field->setCursorPosition(0);
}

// Closing a visible QDialog ends in reject, so a modal exec returns Rejected; the window has no
// accepting path of its own.
void TfrmDiscrStepInfo::SpeedButton1Click() { close(); }

}  // namespace quarnel
