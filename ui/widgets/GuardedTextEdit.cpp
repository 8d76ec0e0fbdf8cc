/*
 * Puts one shared test for empty data ahead of Qt's own paste handling in both text boxes.
 */
#include "ui/widgets/GuardedTextEdit.h"

#include <QMimeData>

namespace quarnel {

// Null counts as empty and is tested before formats() is called on it.
bool HasSomethingToPaste(const QMimeData* source) { return source && !source->formats().isEmpty(); }

bool TGuardedPlainTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  return HasSomethingToPaste(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void TGuardedPlainTextEdit::insertFromMimeData(const QMimeData* source) {
  // Makes the test itself instead of relying on canInsertFromMimeData; empty data leaves the text
  // unchanged.
  if (HasSomethingToPaste(source)) QPlainTextEdit::insertFromMimeData(source);
}

bool TGuardedTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  // The && stops here on null or format-less data, so QTextEdit is not asked.
  return HasSomethingToPaste(source) && QTextEdit::canInsertFromMimeData(source);
}

void TGuardedTextEdit::insertFromMimeData(const QMimeData* source) {
  if (HasSomethingToPaste(source)) QTextEdit::insertFromMimeData(source);
}

}  // namespace quarnel
