#include "ui/info/FlowLineCoordsWindow.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "ui/info/Anchors.h"
#include "ui/info/InfoFonts.h"
#include "ui/lang/TranslatedTexts.h"
#include "ui/widgets/GuardedTextEdit.h"

namespace quarnel {

TfFlowLineCoords::TfFlowLineCoords(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fFlowLineCoords"));
  auto* texts = new TTranslatedTexts(this, "quarnel::TfFlowLineCoords");
  texts->WindowTitle(this, QT_TR_NOOP("Координаты последней линии тока"));
  setFont(WindowFont());
  auto* anchors = new TAnchorLayout(this, QSize(426, 391));

  mmFlowLineCoords = new TGuardedPlainTextEdit(this);
  mmFlowLineCoords->setObjectName(QStringLiteral("mmFlowLineCoords"));
  mmFlowLineCoords->setFont(MemoFont());
  mmFlowLineCoords->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mmFlowLineCoords->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // TAB stops every eight characters, so the three columns of a row line up.
  mmFlowLineCoords->setTabStopDistance(8 * QFontMetricsF(mmFlowLineCoords->font()).horizontalAdvance(QLatin1Char('0')));
  anchors->Place(mmFlowLineCoords, QRect(8, 8, 410, 346), akAll);

  btnComma = new QPushButton(QStringLiteral(". <-> ,"), this);
  btnComma->setObjectName(QStringLiteral("btnComma"));
  texts->ToolTip(btnComma, QT_TR_NOOP("Поменять точку на запятую"));
  btnComma->setAutoDefault(false);
  anchors->Place(btnComma, QRect(8, 360, 65, 25), akLeft | akBottom);
  connect(btnComma, &QPushButton::clicked, this, &TfFlowLineCoords::btnCommaClick);
}

void TfFlowLineCoords::ClearRows() {
  EndRowBatch();
  mmFlowLineCoords->clear();
}

void TfFlowLineCoords::AppendRow(const std::string& row) {
  // Inserting line by line makes the text box lay out every line on its own,
  // which takes seconds for a long streamline. The rows of one command go
  // into one edit block instead, closed when control returns to the event
  // loop (or earlier, by the window's own uses of the text).
  QTextDocument* document = mmFlowLineCoords->document();
  if (!rowBatchOpen_) {
    rowCursor_ = QTextCursor(document);
    rowCursor_.movePosition(QTextCursor::End);
    rowCursor_.beginEditBlock();
    rowBatchOpen_ = true;
    QTimer::singleShot(0, this, &TfFlowLineCoords::EndRowBatch);
  }
  if (!document->isEmpty()) rowCursor_.insertBlock();
  rowCursor_.insertText(QString::fromStdString(row));
}

void TfFlowLineCoords::EndRowBatch() {
  if (!rowBatchOpen_) return;
  rowBatchOpen_ = false;
  rowCursor_.endEditBlock();
  rowCursor_ = QTextCursor();
}

void TfFlowLineCoords::showEvent(QShowEvent* event) {
  EndRowBatch();
  QDialog::showEvent(event);
}

void TfFlowLineCoords::btnCommaClick() {
  EndRowBatch();
  mmFlowLineCoords->setEnabled(false);
  QTextDocument* document = mmFlowLineCoords->document();
  QTextCursor cursor(document);
  cursor.beginEditBlock();  // one undo step for the whole conversion
  for (QTextBlock line = document->begin(); line.isValid(); line = line.next()) {
    const QString text = line.text();
    if (!text.contains(QLatin1Char('.'))) continue;  // written back unchanged
    QString converted = text;
    converted.replace(QLatin1Char('.'), QLatin1Char(','));
    cursor.setPosition(line.position());
    cursor.setPosition(line.position() + line.length() - 1, QTextCursor::KeepAnchor);
    cursor.insertText(converted);
  }
  cursor.endEditBlock();
  mmFlowLineCoords->setEnabled(true);
}

}  // namespace quarnel
