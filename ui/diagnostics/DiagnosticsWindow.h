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
// belong to. With "Оценка погрешности" ticked, the same values are computed
// on the half-resolution discretization too and their differences shown.
//
// "Сходимость" solves the parameters at refinement levels on the same
// thread and tabulates each value per level with its observed order,
// Richardson extrapolation and GCI (ConvergenceTab.cpp); "Мониторы" plots the
// monitors of an unsteady run over the model time, a row after every step
// the main window tells it of (MonitorsTab.cpp).
#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "diagnostics/Convergence.h"
#include "diagnostics/FlowDiagnostics.h"
#include "diagnostics/Monitors.h"
#include "messages/Message.h"

class QAbstractAxis;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QTableWidget;
class QGraphicsPixmapItem;
class QGraphicsSimpleTextItem;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScatterSeries;
class QTabWidget;

namespace quarnel {

class TFlowModel;
class TTranslatedTexts;

class TfrmDiagnostics : public QWidget {
  Q_OBJECT

 public:
  enum TTab { ProfileTab = 0, FluxTab = 1, WallsTab = 2, ConvergenceTab = 3, MonitorsTab = 4 };

  /// model: the model of the main window, read (copied) only when a
  /// computation starts; it must outlive this window.
  explicit TfrmDiagnostics(const TFlowModel* model, QWidget* parent = nullptr);
  ~TfrmDiagnostics() override;

  /// Where the exports' sidecars take the study's time-step text from (the
  /// main window's session); without one, the program's initial text.
  void SetTimeStepSource(std::function<std::string()> source) { timeStepSource_ = std::move(source); }

  /// True while a computation runs.
  bool Busy() const { return worker_.joinable(); }
  /// True once a computation has completed and its values are shown.
  bool HasValues() const { return hasValues_; }
  /// True when the values shown belong to a model that an apply or an
  /// opened study has replaced since.
  bool ValuesStale() const { return hasValues_ && valuesGeneration_ != modelGeneration_; }
  const TProfile& Profile() const { return profile_; }
  const TFlux& Flux() const { return flux_; }
  const TWallLeak& WallLeak() const { return leak_; }
  /// The half-resolution values of the last computation with the error
  /// estimate ticked; empty (no points) without.
  const TProfile& HalfProfile() const { return halfProfile_; }
  const TFlux& HalfFlux() const { return halfFlux_; }
  const TWallLeak& HalfWallLeak() const { return halfLeak_; }
  /// The estimated seconds of a recompute under the request fields (with the
  /// error estimate when ticked), as the apply's cost model counts them; empty
  /// while a field does not read.
  std::optional<double> RecalcSeconds() const;

  // --- Convergence ------------------------------------------------------------
  /// Reads the convergence request, estimates the finest level, refuses what
  /// would not fit in memory, asks above ConvergenceAskSeconds, and starts
  /// the study on the computing thread; false when it did not start.
  bool StartConvergence();
  /// A study estimated to take longer than this (seconds) asks first.
  double ConvergenceAskSeconds = 60;
  const std::vector<TParameterTexts>& ConvergenceLevels() const { return convergenceLevels_; }
  const std::vector<TConvergenceValue>& ConvergenceValues() const { return convergenceValues_; }
  /// The table as quarnel-batch --convergence prints it.
  std::string ConvergenceCsvText() const {
    return ConvergenceCsv(convergenceLevels_.size(), convergenceValues_, convergenceLadder_);
  }

  // --- Monitors -------------------------------------------------------------
  /// Told by the main window after every counted step, after a rebuild and
  /// after a change of the free frames: while the window is shown and
  /// "Следить" is ticked, a monitor row of the model's state is added (the
  /// rows start over where steps were missed or the study began anew).
  void ModelStepCounted();
  void ModelRebuilt();
  void ModelFreeFramesChanged();
  const std::vector<TMonitorRow>& MonitorRows() const { return monitorRows_; }
  /// The rows as quarnel-batch --monitor writes them.
  std::string MonitorCsvText() const;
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
  QCheckBox* cbErrorEstimate = nullptr;  ///< "Оценка погрешности (половинное разрешение)"
  QLabel* lbErrorEstimateNote = nullptr;  ///< beside the box: when a tick takes effect
  QLabel* lbRecalcEstimate = nullptr;     ///< the time a recompute takes, and the time left of one
  QLabel* lbErrorEstimate = nullptr;
  /// Under the summary: the estimate's sign, its assumed order and how many
  /// points the proximity rule marks (TSkipMark).
  QLabel* lbErrorEstimateSign = nullptr;
  QComboBox* cbConvergenceKind = nullptr;
  QLineEdit* edConvergenceCount = nullptr;
  QLineEdit* edConvergenceOrder = nullptr;
  QSpinBox* seConvergenceLevels = nullptr;
  QComboBox* cbConvergenceLadder = nullptr;  ///< what the levels refine, in the order of kLadders
  QPushButton* btnConvergenceStart = nullptr;
  QLabel* lbConvergenceEstimate = nullptr;
  QLabel* lbConvergenceRule = nullptr;  ///< the advisor's ring-spacing rule for the present parameters
  QLabel* lbConvergenceStatus = nullptr;
  QTableWidget* tbConvergence = nullptr;
  QComboBox* cbMonitorKind = nullptr;
  QLineEdit* edMonitorSections = nullptr;
  QCheckBox* cbMonitorFollow = nullptr;
  QChartView* chvMonitors = nullptr;
  QLabel* lbMonitorLast = nullptr;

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
  struct TConvergenceJob;
  QWidget* BuildProfileTab();
  QWidget* BuildFluxTab();
  QWidget* BuildWallsTab();
  QWidget* BuildConvergenceTab();
  QWidget* BuildMonitorsTab();
  /// The request of the convergence tab; empty, with a message shown, when
  /// a field does not read.
  std::optional<TDiagnosticRequest> ConvergenceRequest(bool quiet);
  /// The estimate of the finest level under the request fields.
  void ShowConvergenceEstimate();
  void ConvergenceProgress(double fraction, int level, bool applying);
  void ConvergenceEnded();
  void ShowConvergence();
  /// The monitors: a row of the state now, starting the rows over when
  /// restart; the plot of the chosen kind.
  void AddMonitorRow(bool restart);
  void ShowMonitors();
  void ScheduleMonitorPlot();
  /// The sections of the monitor field; false when it does not read.
  bool ReadMonitorSections(std::vector<Extended>& sections) const;
  void ShowErrorEstimate();
  static void CancelConvergenceJob(TConvergenceJob& job);
  QWidget* ExportButtons(TTab tab);
  static QLabel* ReadOut(QWidget* page, const char* name);
  void ExportCsvClick(TTab tab);
  void SavePngClick(TTab tab);
  void JobProgress(std::size_t done, std::size_t total);
  void JobEnded();
  /// An empty series of hollow markers for points within h of a frame, on
  /// the chart with the given axes.
  QScatterSeries* NearFrameSeries(QChart* chart, QAbstractAxis* x, QAbstractAxis* y);
  /// Every plot, the estimate's summary and every read-out, from the values held.
  void ShowValues();
  void ShowProfile();
  void ShowFlux();
  void ShowWalls();
  void PaintWallMap();
  void PlaceWallsAxisTitle();
  void ShowProfileReadOut();
  void ShowFluxReadOut();
  void ShowWallsReadOut();
  void SetBusy(bool busy);
  // --- Time estimates (ProgressEstimate.cpp) ---------------------------------
  /// The error estimate ticked or not: a recompute with it at once while the
  /// window shows values and computes nothing, else a note beside the box;
  /// unticked, the shown values lose the estimate at once.
  void ErrorEstimateToggled(bool on);
  /// lbRecalcEstimate between computations: what a recompute would take.
  void ShowRecalcEstimate();
  /// A computation estimated to take `seconds` starts now.
  void StartTimeLeft(double seconds);
  /// The fraction done of the computation that runs, and the time left.
  void ShowTimeLeft(double fraction);
  QChartView* ChartView(TTab tab) const;
  /// A caption label whose source text is of this window.
  QLabel* Caption(QWidget* page, const char* source);
  /// The monitor rows start over from the model's state (while shown and
  /// following) or are cleared.
  void RestartMonitors();
  /// lbStep: which step the values belong to, whether the last computation
  /// was cancelled and whether one runs now.
  void ShowStepText();

  const TFlowModel* model_;
  std::function<std::string()> timeStepSource_;
  /// The description of the study the values shown were computed for.
  std::string valuesStudy_;
  std::shared_ptr<TJob> job_;
  std::thread worker_;
  bool hasValues_ = false;
  bool busy_ = false;
  bool lastCancelled_ = false;  ///< the last computation ended without completing
  /// Counts the model's rebuilds (an apply, a study opened): values computed
  /// at an earlier count belong to a model that is gone.
  unsigned modelGeneration_ = 0;
  unsigned jobGeneration_ = 0;     ///< the count when the running computation took its copy
  unsigned valuesGeneration_ = 0;  ///< the count when the values shown took theirs
  TTranslatedTexts* texts_ = nullptr;
  TProfile profile_;
  TFlux flux_;
  TWallLeak leak_;
  TProfile halfProfile_;
  TFlux halfFlux_;
  TWallLeak halfLeak_;
  TParameterTexts halfTexts_;
  /// Why the last values have no estimate though one was asked for: the
  /// counts do not halve, or the half resolution was refused.
  bool halfNotHalvable_ = false;
  std::optional<TMessage> halfFailure_;
  /// The estimate and the start of the computation that runs.
  double runEstimate_ = -1;
  std::chrono::steady_clock::time_point runStart_;
  std::shared_ptr<TConvergenceJob> convergenceJob_;
  std::vector<TParameterTexts> convergenceLevels_;
  std::vector<TConvergenceValue> convergenceValues_;
  TDiagnosticKind convergenceKind_ = TDiagnosticKind::CellFlux;
  TLadder convergenceLadder_ = TLadder::Diagonal;
  /// How the last study ended when it did not complete.
  enum class TConvergenceOutcome { Completed, Failed, Mismatch, Cancelled };
  TConvergenceOutcome convergenceOutcome_ = TConvergenceOutcome::Completed;
  std::optional<TMessage> convergenceFailure_;
  std::vector<TMonitorRow> monitorRows_;
  TMonitorSettings monitorSettings_;
  std::vector<Extended> monitorSections_;  ///< the sections of the rows
  bool monitorPlotPending_ = false;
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

}  // namespace quarnel
