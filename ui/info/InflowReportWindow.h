// The inflow report window (form TForm2): the calc points with their coordinates and
// velocities, then the intensities of the bound frames, as a plain-text table
// the user can read and copy. The main window builds the lines
// (InflowReportLines) and shows the window modally.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "messages/Message.h"

class QPlainTextEdit;
class QPushButton;

namespace quarnel {

class TTranslatedTexts;

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  /// Replaces the text of Memo1 by the lines (UTF-8), one per text line.
  void SetLines(const std::vector<TMessage>& lines);

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;

 public slots:
  void Button1Click();

 private:
  TTranslatedTexts* texts_ = nullptr;
};

}  // namespace quarnel
