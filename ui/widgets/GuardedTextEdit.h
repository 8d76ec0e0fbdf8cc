// Text boxes that refuse a paste with nothing in it. Qt 6.4's text control
// reads the first format of the clipboard's data without checking that
// there is one, so pasting (Ctrl+V, Shift+Insert, the middle button) while
// the clipboard is empty - its owner quit, or it was cleared - crashes the
// program. Every multi-line text box of the program is one of these.
#pragma once

#include <QPlainTextEdit>
#include <QTextEdit>

class QMimeData;

namespace quarnel {

/// True when the data holds at least one format a text box could take.
bool HasSomethingToPaste(const QMimeData* source);

class TGuardedPlainTextEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  using QPlainTextEdit::QPlainTextEdit;
  /// Whether a paste of this data would insert anything (the test's view).
  bool CanInsert(const QMimeData* source) const { return canInsertFromMimeData(source); }

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

class TGuardedTextEdit : public QTextEdit {
  Q_OBJECT

 public:
  using QTextEdit::QTextEdit;
  bool CanInsert(const QMimeData* source) const { return canInsertFromMimeData(source); }

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace quarnel
