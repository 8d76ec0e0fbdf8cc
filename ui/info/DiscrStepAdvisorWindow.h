// The discretization step advisor window (form TfrmDiscrStepInfo): explains what the discretization step h
// does and shows three lengths of the current discretization to weigh when
// choosing it. The main window computes the values (AdvisorValues), formats
// them (AdvisorText) and shows the window modally.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QToolButton;

namespace quarnel {

class TTranslatedTexts;

class TfrmDiscrStepInfo : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDiscrStepInfo(QWidget* parent = nullptr);

  /// Writes the three texts into edCircleRibLength, edCircleDistance and
  /// edMinCalcPointRibDistance. The texts come from AdvisorText: fixed point
  /// with 5 decimals after rounding to 8 significant digits, and from 10^8 on
  /// scientific notation with 8 significant digits ("1.2345679E+08"), which is
  /// what FormatFixed writes where the fixed form would need more digits.
  void SetValues(const std::string& ribLength, const std::string& frameDistance, const std::string& minDistance);

  QLineEdit* edCircleRibLength = nullptr;
  QLineEdit* edCircleDistance = nullptr;
  QLineEdit* edMinCalcPointRibDistance = nullptr;
  QToolButton* SpeedButton1 = nullptr;  ///< "Закрыть"

 public slots:
  void SpeedButton1Click();

 private:
  /// text, caption: source texts of this window.
  QLabel* AddLabel(const char* text, QRect place, bool wrapping);
  QLineEdit* AddValueRow(const char* caption, const QString& name, int top);

  TTranslatedTexts* texts_ = nullptr;
};

}  // namespace quarnel
