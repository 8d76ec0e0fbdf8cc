// The flow diagnostics window (TfrmDiagnostics): three tabs that plot what the
// model computes, drawn with Qt Charts. "Профиль": the velocity components,
// |V| and Cp along a segment; "Расход": the volume flux through the
// cross-sections against the inflow U*H*W; "Стенки": the outward normal
// velocity on the four walls unrolled round the tube, as a colour map.
//
// The values are computed on a copy of the model taken between two time
// steps, on a thread of its own that spreads the points over the worker
// threads; the window stays responsive, shows the progress and can cancel.
// "Пересчитать" takes a new copy; every tab says which step its values
// belong to.
#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "FlowDiagnostics.h"

class QAbstractAxis;
class QChart;
class QChartView;
class QGraphicsPixmapItem;
class QGraphicsSimpleTextItem;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScatterSeries;
class QTabWidget;
class TFlowModel;
class TTranslatedTexts;

class TfrmDiagnostics : public QWidget {
  Q_OBJECT

 public:
  enum TTab { ProfileTab = 0, FluxTab = 1, WallsTab = 2 };

  /// model: the model of the main window, read (copied) only when a
  /// computation starts; it must outlive this window.
  explicit TfrmDiagnostics(const TFlowModel* model, QWidget* parent = nullptr);
  ~TfrmDiagnostics() override;

  /// True while a computation runs.
  bool Busy() const { return worker_.joinable(); }
  /// True once a computation has completed and its values are shown.
  bool HasValues() const { return hasValues_; }
  const TProfile& Profile() const { return profile_; }
  const TFlux& Flux() const { return flux_; }
  const TWallLeak& WallLeak() const { return leak_; }
  /// The walls plot's perimeter axis title, drawn by the window beside the
  /// axis' labels.
  const QGraphicsSimpleTextItem* WallsAxisTitle() const { return wallsAxisTitle_; }

  /// Writes the CSV of a tab through a temporary file; false with the reason.
  bool ExportCsv(TTab tab, const QString& path, QString* error = nullptr) const;
  /// Saves the chart of a tab as a PNG picture, written as ExportCsv writes.
  bool SavePng(TTab tab, const QString& path, QString* error = nullptr);

  QTabWidget* pcDiagnostics = nullptr;
  QLabel* lbStep = nullptr;
  QPushButton* btnRecalc = nullptr;  ///< "Пересчитать"
  QPushButton* btnCancel = nullptr;  ///< "Отмена"
  QProgressBar* pbProgress = nullptr;
  QLineEdit *edProfileX1 = nullptr, *edProfileY1 = nullptr, *edProfileZ1 = nullptr;
  QLineEdit *edProfileX2 = nullptr, *edProfileY2 = nullptr, *edProfileZ2 = nullptr;
  QLineEdit* edProfileCount = nullptr;
  QLineEdit* edFluxSections = nullptr;
  QLineEdit* edFluxOrder = nullptr;
  QLineEdit* edWallCount = nullptr;
  QChartView* chvProfile = nullptr;
  QChartView* chvFlux = nullptr;
  QChartView* chvWalls = nullptr;
  QLabel* lbProfileHover = nullptr;
  QLabel* lbFluxHover = nullptr;
  QLabel* lbWallsHover = nullptr;
  QLabel* lbWallsLargest = nullptr;

 signals:
  /// A computation has ended: completed, or cancelled (or refused its inputs).
  void ComputationEnded(bool completed);

 public slots:
  /// Reads the request fields and starts a computation on a copy of the
  /// model; a field that does not read gives a message box and nothing starts.
  void btnRecalcClick();
  void btnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TJob;
  QWidget* BuildProfileTab();
  QWidget* BuildFluxTab();
  QWidget* BuildWallsTab();
  QWidget* ExportButtons(TTab tab);
  static QLabel* ReadOut(QWidget* page, const char* name);
  void ExportCsvClick(TTab tab);
  void SavePngClick(TTab tab);
  void JobProgress(std::size_t done, std::size_t total);
  void JobEnded();
  /// An empty series of hollow markers for points within h of a frame, on
  /// the chart with the given axes.
  QScatterSeries* NearFrameSeries(QChart* chart, QAbstractAxis* x, QAbstractAxis* y);
  void ShowProfile();
  void ShowFlux();
  void ShowWalls();
  void PaintWallMap();
  void PlaceWallsAxisTitle();
  void ShowProfileReadOut();
  void ShowFluxReadOut();
  void ShowWallsReadOut();
  void SetBusy(bool busy);
  QChartView* ChartView(TTab tab) const;
  /// A caption label whose source text is of this window.
  QLabel* Caption(QWidget* page, const char* source);
  /// lbStep: which step the values belong to, whether the last computation
  /// was cancelled and whether one runs now.
  void ShowStepText();

  const TFlowModel* model_;
  std::shared_ptr<TJob> job_;
  std::thread worker_;
  bool hasValues_ = false;
  bool busy_ = false;
  bool lastCancelled_ = false;  ///< the last computation ended without completing
  TTranslatedTexts* texts_ = nullptr;
  TProfile profile_;
  TFlux flux_;
  TWallLeak leak_;
  QGraphicsPixmapItem* wallMap_ = nullptr;
  /// The title of the walls plot's perimeter axis (drawn by the window).
  QGraphicsSimpleTextItem* wallsAxisTitle_ = nullptr;
  // Where the pointer last was on each plot (a profile point, an x, a point
  // of the unrolled walls in the plot's values).
  long hoverProfile_ = -1;
  double hoverFluxX_ = 0;
  bool hasFluxHover_ = false;
  QPointF hoverWalls_;
  bool hasWallsHover_ = false;
};
