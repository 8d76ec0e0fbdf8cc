/*
 * Builds a dialog with a report text box and a closing button, and fills the box from a list of
 * messages. Title, button and report all go through one text binder, so a language change reaching
 * the window renders them again.
 */
#include "ui/info/InflowReportWindow.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/info/Anchors.h"
#include "ui/info/InfoFonts.h"
#include "ui/lang/TranslatedTexts.h"
#include "ui/lang/WindowText.h"
#include "ui/widgets/GuardedTextEdit.h"

namespace quarnel {

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form2"));
  texts_ = new TTranslatedTexts(this, "quarnel::TForm2");
  texts_->WindowTitle(this, QT_TR_NOOP("Информация о точках в приточном отверстии"));
  setFont(WindowFont());
  auto* anchors = new TAnchorLayout(this, QSize(649, 329));

  Memo1 = new TGuardedPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setFont(MemoFont());
  // Without wrapping, a row wider than the box stays one line, so its columns keep their places.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  anchors->Place(Memo1, QRect(8, 8, 633, 281), akAll);

  Button1 = new QPushButton(this);
  texts_->Text(Button1, QT_TR_NOOP("Закрыть"));
  Button1->setObjectName(QStringLiteral("Button1"));
  // Push buttons in a QDialog are auto-default; left so, Enter could press this one and close the
  // window.
  Button1->setAutoDefault(false);
  anchors->Place(Button1, QRect(566, 296, 75, 25), akRight | akBottom);
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

// The closure keeps its own copy of the lines, so the caller's vector may go away. A second call
// replaces the first under the same "text" key.
void TForm2::SetLines(const std::vector<TMessage>& lines) {
  // The headings in the language in use; the number rows stay as they are.
  texts_->Bind(Memo1, "text", [this, lines] {
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The break goes before each line but the first, so no empty line trails.
      if (i) text += QLatin1Char('\n');
      text += WindowText(lines[i]);
    }
    Memo1->setPlainText(text);
  });
}

void TForm2::Button1Click() { close(); }

}  // namespace quarnel
