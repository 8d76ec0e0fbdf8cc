// The streamline coordinates window (form TfFlowLineCoords): the rows of the last traced streamline
// (three coordinates separated by TABs, the start point first), and a button
// that turns their decimal points into decimal commas for pasting into
// programs that expect them. Every streamline command rewrites the rows,
// whether or not the window is open; the window only shows and converts them.
#pragma once

#include <QDialog>
#include <QTextCursor>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace quarnel {

class TfFlowLineCoords : public QDialog {
  Q_OBJECT

 public:
  explicit TfFlowLineCoords(QWidget* parent = nullptr);

  /// Empties the row list.
  void ClearRows();
  /// Appends one row (UTF-8) as a new line. The text is complete at once;
  /// the text box lays it out when the program next handles events, so a
  /// streamline of many thousands of rows fills the box in one go.
  void AppendRow(const std::string& row);

  QPlainTextEdit* mmFlowLineCoords = nullptr;
  QPushButton* btnComma = nullptr;

 public slots:
  /// Replaces every "." by "," in every line, the user's own lines included.
  /// One way only: a second press finds no points and changes nothing.
  void btnCommaClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  /// Closes the edit block the appended rows were collected in.
  void EndRowBatch();

  QTextCursor rowCursor_;
  bool rowBatchOpen_ = false;
};

}  // namespace quarnel
