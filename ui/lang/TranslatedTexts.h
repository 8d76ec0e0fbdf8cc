// The texts of one window in the language in use. Each text is bound once,
// with the code that shows it (a caption, a label that keeps its right edge,
// a chart title built from the window's values); the binding shows it at once
// and again whenever the language changes (QEvent::LanguageChange reaching
// the window), so a window never keeps a text of the other language.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QWidget;

namespace quarnel {

class TTranslatedTexts : public QObject {
  Q_OBJECT

 public:
  /// window: the window whose language changes are followed (this object
  /// becomes its child); context: the translation context of the texts, the
  /// class the texts are written in.
  TTranslatedTexts(QWidget* window, const char* context);

  /// The source text translated in this context.
  QString Tr(const char* source) const { return QCoreApplication::translate(context_, source); }

  /// Runs show now and after every change of language. A later Bind of the
  /// same target and key replaces the earlier one (a label whose text the
  /// window sets again); the binding ends when the target is deleted.
  void Bind(QObject* target, const char* key, std::function<void()> show);

  void WindowTitle(QWidget* window, const char* source);
  void ToolTip(QWidget* widget, const char* source);
  void Text(QAbstractButton* button, const char* source);
  void Text(QAction* action, const char* source);
  void Title(QMenu* menu, const char* source);
  void Title(QGroupBox* group, const char* source);
  /// A label of fixed place: only its text changes.
  void Text(QLabel* label, const char* source);
  /// A label sized to its text at (x, y); a right-aligned one keeps the right
  /// edge its source text has there, so a longer or shorter translation grows
  /// or shrinks to the left and stays clear of what is to its right.
  void SizedText(QLabel* label, const char* source, int x, int y, bool rightAligned);

  /// Shows every bound text again in the language in use.
  void Retranslate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TEntry {
    QPointer<QObject> Target;
    QByteArray Key;
    std::function<void()> Show;
  };
  const char* context_;
  std::vector<TEntry> entries_;
};

}  // namespace quarnel
