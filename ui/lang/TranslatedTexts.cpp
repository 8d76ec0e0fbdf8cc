/*
 * Keeps a list of closures for one window, each putting one text on its target, and runs them
 * again when the window gets a LanguageChange event. The typed helpers wrap a setter and the
 * untranslated source in a closure and pass it to Bind, so the translation is looked up afresh at
 * each run.
 */
#include "ui/lang/TranslatedTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <algorithm>

namespace quarnel {

// Only the pointer to the context is kept, so the string must outlive this object; a literal does.
TTranslatedTexts::TTranslatedTexts(QWidget* window, const char* context) : QObject(window), context_(context) {
  window->installEventFilter(this);
}

// Shows the text first, then stores the closure. The key lets one target hold several texts, such
// as a title and a tooltip; keys are compared by content.
void TTranslatedTexts::Bind(QObject* target, const char* key, std::function<void()> show) {
  show();
  for (TEntry& entry : entries_) {
    if (entry.Target == target && entry.Key == key) {
      entry.Show = std::move(show);
      return;
    }
  }
  entries_.push_back({target, QByteArray(key), std::move(show)});
}

void TTranslatedTexts::WindowTitle(QWidget* window, const char* source) {
  Bind(window, "windowTitle", [this, window, source] { window->setWindowTitle(Tr(source)); });
}

void TTranslatedTexts::ToolTip(QWidget* widget, const char* source) {
  Bind(widget, "toolTip", [this, widget, source] { widget->setToolTip(Tr(source)); });
}

void TTranslatedTexts::Text(QAbstractButton* button, const char* source) {
  Bind(button, "text", [this, button, source] { button->setText(Tr(source)); });
}

void TTranslatedTexts::Text(QAction* action, const char* source) {
  Bind(action, "text", [this, action, source] { action->setText(Tr(source)); });
}

void TTranslatedTexts::Title(QMenu* menu, const char* source) {
  Bind(menu, "title", [this, menu, source] { menu->setTitle(Tr(source)); });
}

void TTranslatedTexts::Title(QGroupBox* group, const char* source) {
  Bind(group, "title", [this, group, source] { group->setTitle(Tr(source)); });
}

void TTranslatedTexts::Text(QLabel* label, const char* source) {
  Bind(label, "text", [this, label, source] { label->setText(Tr(source)); });
}

// Shares the "text" key with Text, so the later of the two calls on a label wins. Right-aligned
// example: x = 100 and a source 50 wide put the right edge at 150; a translation 70 wide then
// moves to x = 80.
void TTranslatedTexts::SizedText(QLabel* label, const char* source, int x, int y, bool rightAligned) {
  Bind(label, "text", [this, label, source, x, y, rightAligned] {
    int right = 0;
    if (rightAligned) {
      // Where the source text ends: the translation ends there too.
      label->setText(QString::fromUtf8(source));
      label->adjustSize();
      right = x + label->width();
    }
    label->setText(Tr(source));
    label->adjustSize();
    label->move(rightAligned ? right - label->width() : x, y);
  });
}

void TTranslatedTexts::Retranslate() {
  // The closures hold plain pointers to their widgets, so entries whose target is gone must be
  // dropped, not run.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const TEntry& e) { return e.Target.isNull(); }),
                 entries_.end());
  // A show may bind again (and so add to the list): walk by index.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!entries_[i].Target.isNull()) entries_[i].Show();
}

bool TTranslatedTexts::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed; the base class returns false, so the window still handles it.
  if (watched == parent() && event->type() == QEvent::LanguageChange) Retranslate();
  return QObject::eventFilter(watched, event);
}

}  // namespace quarnel
