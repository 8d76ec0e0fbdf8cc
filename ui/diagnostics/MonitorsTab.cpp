// The diagnostics window's "Мониторы" tab: the monitors of an unsteady run
// plotted over the model time. The main window tells the diagnostics window
// of every counted step; while the window is shown and "Следить за шагами"
// is ticked, the monitor row of the model's state (ComputeMonitors of the
// diagnostics layer, the row quarnel-batch --monitor writes) is added at once,
// on this thread between two steps, and the plot follows a moment later.
// Rows start over where the study began anew (an apply, an opened study, a
// new run) or steps went by unwatched, so a row's shed per second always
// belongs to one step.
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPen>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "model/Model.h"
#include "model/NumberText.h"
#include "ui/diagnostics/DiagnosticsWindow.h"
#include "ui/diagnostics/PlotAxes.h"
#include "ui/diagnostics/PlotLegend.h"
#include "ui/lang/TranslatedTexts.h"

namespace quarnel {

namespace {

// Six significant digits for titles, legend entries and the label under the plot. The L in the
// format reads a long double, so Extended must stay that type.
QString Short(Extended v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6Lg", v);
  return QString::fromLatin1(buf);
}

// The values are the item indices of cbMonitorKind: BuildMonitorsTab labels the items by them and
// ShowMonitors switches on the current index. A new kind needs its value, one more empty item, a
// label and a case.
enum TMonitorKind { CirculationKind = 0, ShedKind = 1, FluxKind = 2, OutletKind = 3, SymmetryKind = 4 };

}  // namespace

// Builds the page and leaves its widgets in members. The signals are connected last, so filling
// the combo box and ticking the follow box here do not call ShowMonitors or AddMonitorRow before
// the chart and the label exist.
QWidget* TfrmDiagnostics::BuildMonitorsTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* request = new QHBoxLayout;
  request->addWidget(Caption(page, QT_TR_NOOP("Показать:")));
  cbMonitorKind = new QComboBox(page);
  cbMonitorKind->setObjectName(QStringLiteral("cbMonitorKind"));
  // The items are added empty because setItemText relabels an existing index only; the bound
  // function can then run again without touching the selection.
  for (int k = 0; k < 5; ++k) cbMonitorKind->addItem(QString());
  texts_->Bind(cbMonitorKind, "items", [this] {
    cbMonitorKind->setItemText(CirculationKind, tr("Циркуляция свободных рамок"));
    cbMonitorKind->setItemText(ShedKind, tr("Сход циркуляции и ½·U_e²"));
    cbMonitorKind->setItemText(FluxKind, tr("Расход через сечения"));
    cbMonitorKind->setItemText(OutletKind, tr("Скорость на оси у выхода"));
    cbMonitorKind->setItemText(SymmetryKind, tr("Дефект симметрии"));
  });
  request->addWidget(cbMonitorKind);
  request->addWidget(Caption(page, QT_TR_NOOP("сечения x, м:")));
  edMonitorSections = new QLineEdit(page);
  edMonitorSections->setObjectName(QStringLiteral("edMonitorSections"));
  edMonitorSections->setFixedWidth(150);
  texts_->Bind(edMonitorSections, "placeholderText",
               [this] { edMonitorSections->setPlaceholderText(tr("ячейка у L/4")); });
  request->addWidget(edMonitorSections);
  cbMonitorFollow = new QCheckBox(page);
  cbMonitorFollow->setObjectName(QStringLiteral("cbMonitorFollow"));
  texts_->Text(cbMonitorFollow, QT_TR_NOOP("Следить за шагами"));
  cbMonitorFollow->setChecked(true);
  request->addWidget(cbMonitorFollow);
  request->addStretch(1);
  layout->addLayout(request);
  chvMonitors = new QChartView(new QChart, page);
  chvMonitors->setObjectName(QStringLiteral("chvMonitors"));
  chvMonitors->setRenderHint(QPainter::Antialiasing);
  chvMonitors->setMinimumSize(560, 360);
  chvMonitors->chart()->setMargins(QMargins(4, 4, 4, 4));
  WrapLegend(chvMonitors->chart());
  layout->addWidget(chvMonitors, 1);
  lbMonitorLast = new QLabel(QStringLiteral(" "), page);
  lbMonitorLast->setObjectName(QStringLiteral("lbMonitorLast"));
  lbMonitorLast->setWordWrap(true);
  layout->addWidget(lbMonitorLast);
  layout->addWidget(ExportButtons(MonitorsTab));

  connect(cbMonitorKind, &QComboBox::currentIndexChanged, this, [this] { ShowMonitors(); });
  // Ticking starts the rows over, since steps may have been counted while the box was off.
  // Unticking leaves the rows and the plot as they are.
  connect(cbMonitorFollow, &QCheckBox::toggled, this, [this](bool on) {
    if (on && isVisible()) AddMonitorRow(true);
  });
  // editingFinished also comes when the field merely loses focus, so unchanged sections must
  // return early, or the collected rows would be dropped for nothing. After a refused text the
  // settings keep the previous sections.
  connect(edMonitorSections, &QLineEdit::editingFinished, this, [this] {
    std::vector<Extended> sections;
    if (!ReadMonitorSections(sections)) {
      QMessageBox::warning(this, windowTitle(),
                           tr("Введите координаты x сечений через запятую или оставьте поле пустым!"));
      return;
    }
    if (sections == monitorSettings_.FluxSections) return;
    // With the box off the sections are just stored; ticking it starts the rows over with them.
    monitorSettings_.FluxSections = sections;
    // New sections: new columns, the rows start over.
    if (cbMonitorFollow->isChecked() && isVisible()) AddMonitorRow(true);
  });
  return page;
}

// Reads the field into sections; an empty field is valid and gives an empty list. The comma
// separates values, so "0,5" is two sections, 0 and 5, while "0.5, 1" is 0.5 and 1. On false the
// list may hold the parts read so far and must not be used.
bool TfrmDiagnostics::ReadMonitorSections(std::vector<Extended>& sections) const {
  sections.clear();
  const QString text = edMonitorSections->text().trimmed();
  if (text.isEmpty()) return true;
  for (const QString& part : text.split(QLatin1Char(','))) {
    Extended x = 0;
    if (!TryTextToExtended(part.trimmed().toStdString(), x) || !std::isfinite(static_cast<double>(x))) return false;
    sections.push_back(x);
  }
  // A hundred sections still pass, 101 are refused.
  return sections.size() <= 100;
}

void TfrmDiagnostics::ModelStepCounted() {
  if (!cbMonitorFollow->isChecked() || !isVisible()) return;
  // A row is appended only when it directly follows the last one: after a row of step 7, step 8 is
  // appended, while step 10, or step 7 told again, starts the rows over.
  const bool next = !monitorRows_.empty() && monitorRows_.back().Step.StepCount + 1 == model_->StepCount;
  AddMonitorRow(!next);
}

void TfrmDiagnostics::ModelRebuilt() {
  // The values shown (and those of a computation under way) now belong to a
  // model that is gone: said beside them until recomputed.
  ++modelGeneration_;
  ShowStepText();
  RestartMonitors();
}

// Drops the rows of the earlier state. While steps are followed, the present state becomes the new
// first row; otherwise the list stays empty and the plot is redrawn to show that.
void TfrmDiagnostics::RestartMonitors() {
  if (!cbMonitorFollow->isChecked() || !isVisible()) {
    monitorRows_.clear();
    ScheduleMonitorPlot();
    return;
  }
  AddMonitorRow(true);
}

void TfrmDiagnostics::ModelFreeFramesChanged() {
  // A new run: the free frames gone and the step count back at 0. (During a
  // step the frames change before the count does; that is told by
  // ModelStepCounted.)
  if (model_->StepCount != 0 || !model_->FreeVortexFrames.empty()) return;
  // The rows already consist of just this starting state, for instance after ModelRebuilt, so it
  // is not computed a second time.
  if (monitorRows_.size() == 1 && monitorRows_[0].Step.StepCount == 0 && monitorRows_[0].FreeFrames == 0) return;
  RestartMonitors();
}

// Adds the row of the model's present state, clearing the earlier ones first on a restart.
// monitorSections_ is renewed only then, so the column headings and curve names stay those the
// rows were started with.
void TfrmDiagnostics::AddMonitorRow(bool restart) {
  if (restart) {
    monitorRows_.clear();
    monitorSections_ = MonitorSections(*model_, monitorSettings_);
  }
  // The first row has no step before it and gets the model's own time as the previous one, an
  // interval of zero. A later row gets the last row's time: 0.2 before 0.3 makes an interval of
  // 0.1.
  const Extended previous = monitorRows_.empty() ? model_->ModelTime : monitorRows_.back().Step.ModelTime;
  try {
    monitorRows_.push_back(ComputeMonitors(*model_, monitorSettings_, previous));
  } catch (const std::bad_alloc&) {
    // A row that cannot be computed is left out; the rows start over at the next.
    monitorRows_.clear();
  }
  ScheduleMonitorPlot();
}

// The header comes from the sections taken at the last restart, not from the edit field, so it
// matches the rows. Without rows the text is the header alone.
std::string TfrmDiagnostics::MonitorCsvText() const {
  std::string s = MonitorCsvHeader(monitorSections_);
  for (const TMonitorRow& row : monitorRows_) s += MonitorCsvRow(row);
  return s;
}

void TfrmDiagnostics::ScheduleMonitorPlot() {
  // During a run the rows come faster than a plot is worth drawing: at most
  // one plot every tenth of a second.
  if (monitorPlotPending_) return;
  monitorPlotPending_ = true;
  // The plot reads monitorRows_ when the timer fires, so rows added during the wait are drawn
  // together. The flag falls before drawing, letting the next row schedule a new plot. With this
  // window as context, the timer's call is dropped if the window is destroyed first.
  QTimer::singleShot(100, this, [this] {
    monitorPlotPending_ = false;
    ShowMonitors();
  });
}

// Rebuilds the whole chart from monitorRows_: the old series and axes go, the chosen kind sets the
// titles and the list of curves, and one common loop then turns the curves into series and gathers
// the value range.
void TfrmDiagnostics::ShowMonitors() {
  if (!chvMonitors) return;
  QChart* chart = chvMonitors->chart();
  chart->removeAllSeries();
  // removeAllSeries deletes the series, but removeAxis hands the axis back to the caller, so
  // without the delete each redraw would leave two axes behind. axes() returns a list of its own,
  // which the removals do not change.
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }
  const int kind = std::max(0, cbMonitorKind->currentIndex());
  struct TCurve {
    QString Name;
    QColor Colour;
    Qt::PenStyle Style;
    // Picks the curve's value out of a row; nullopt means the row has none, and no point is drawn
    // for it.
    std::function<std::optional<Extended>(const TMonitorRow&)> Value;
  };
  std::vector<TCurve> curves;
  QString title, axisTitle;
  const QColor blue(30, 100, 220), green(30, 160, 60), orange(230, 130, 20), red(210, 20, 60);
  switch (kind) {
    case CirculationKind:
      title = tr("Суммарная циркуляция свободных рамок");
      axisTitle = tr("Циркуляция, м²/с");
      curves.push_back({tr("Сумма Γ свободных рамок"), blue, Qt::SolidLine,
                        [](const TMonitorRow& r) -> std::optional<Extended> { return r.Circulation; }});
      break;
    case ShedKind:
      title = tr("Сход циркуляции: за шаг и в секунду против ½·U_e² (U_e — скорость в центре выхода)");
      axisTitle = tr("м²/с, м²/с²");
      curves.push_back(
          {tr("Сход за шаг, м²/с"), blue, Qt::SolidLine, [](const TMonitorRow& r) -> std::optional<Extended> {
             // A row without a time interval, such as the first after a restart, has no step to
             // attribute a shed to, so the curve begins with the next row.
             if (r.Dt > 0) return r.Shed;
             return std::nullopt;
           }});
      curves.push_back(
          {tr("Сход в секунду, м²/с²"), red, Qt::SolidLine, [](const TMonitorRow& r) -> std::optional<Extended> {
             if (r.Dt > 0) return r.ShedPerSecond;
             return std::nullopt;
           }});
      curves.push_back({tr("½·U_e², м²/с²"), green, Qt::DashLine,
                        [](const TMonitorRow& r) -> std::optional<Extended> { return r.HalfUe2; }});
      break;
    case FluxKind:
      // The title gives inflow speed times the tube's cross-section as the figure to compare the
      // curves with.
      title = tr("Расход через сечения (U·H·W = %1 м³/с)")
                  .arg(Short(model_->InflowSpeed * model_->TubeHeight * model_->TubeWidth));
      axisTitle = tr("Расход, м³/с");
      for (std::size_t s = 0; s < monitorSections_.size(); ++s) {
        // Four colours go round: the fifth section, s = 4, is blue again, and its name in the
        // legend tells it from the first.
        const QColor colours[4] = {blue, red, green, orange};
        curves.push_back({tr("x = %1 м").arg(Short(monitorSections_[s])), colours[s % 4], Qt::SolidLine,
                          [s](const TMonitorRow& r) -> std::optional<Extended> {
                            if (s < r.Fluxes.size()) return r.Fluxes[s];
                            return std::nullopt;
                          }});
      }
      break;
    case OutletKind:
      title = tr("Скорость в центре выхода (L/2, 0, 0)");
      axisTitle = tr("Скорость, м/с");
      curves.push_back({QStringLiteral("Vx"), blue, Qt::SolidLine,
                        [](const TMonitorRow& r) -> std::optional<Extended> { return r.OutletVx; }});
      curves.push_back({tr("|V| = U_e"), red, Qt::DashLine,
                        [](const TMonitorRow& r) -> std::optional<Extended> { return r.OutletSpeed; }});
      break;
    default:
      title = tr("Дефект симметрии: наибольшая |V(p) − M V(M p)| по точкам трёх сечений");
      axisTitle = tr("Дефект, м/с");
      curves.push_back({tr("Зеркало y → −y"), blue, Qt::SolidLine,
                        [](const TMonitorRow& r) -> std::optional<Extended> { return r.SymmetryDefectY; }});
      curves.push_back({tr("Зеркало z → −z"), red, Qt::DashLine,
                        [](const TMonitorRow& r) -> std::optional<Extended> { return r.SymmetryDefectZ; }});
      curves.push_back(
          {tr("Диагональ y = z"), green, Qt::DotLine, [](const TMonitorRow& r) { return r.SymmetryDefectDiagonal; }});
      break;
  }
  chart->setTitle(title);
  QCategoryAxis* axisT = NewPlotAxis(tr("Время, с"));
  QCategoryAxis* axisV = NewPlotAxis(axisTitle);
  chart->addAxis(axisT, Qt::AlignBottom);
  chart->addAxis(axisV, Qt::AlignLeft);
  // The bounds start crossed, so any value replaces both. If no point is found they stay crossed,
  // which CoverRange turns into -1..1.
  double low = 1e300, high = -1e300;
  for (const TCurve& curve : curves) {
    auto* series = new QLineSeries;
    series->setName(curve.Name);
    series->setPen(QPen(curve.Colour, 2, curve.Style));
    QList<QPointF> points;
    for (const TMonitorRow& row : monitorRows_) {
      const std::optional<Extended> v = curve.Value(row);
      // The test is made on the double because that is what Qt plots: a value too large for a
      // double is skipped too. The line then joins the neighbouring points across the gap.
      if (!v || !std::isfinite(static_cast<double>(*v))) continue;
      points.append(QPointF(static_cast<double>(row.Step.ModelTime), static_cast<double>(*v)));
      low = std::min(low, static_cast<double>(*v));
      high = std::max(high, static_cast<double>(*v));
    }
    series->replace(points);
    // A single row shows as a point.
    series->setPointsVisible(points.size() < 30);
    // A series can be attached to an axis only once both belong to the chart, so addSeries has to
    // come before attachAxis.
    chart->addSeries(series);
    series->attachAxis(axisT);
    series->attachAxis(axisV);
  }
  CoverRange(axisV, low, high);
  // Without rows the time axis shows 0..1. A single row gives equal ends, which SpanRange widens:
  // time 2 to 1.8..2.2, time 0 to -1..1.
  double t0 = 0, t1 = 1;
  if (!monitorRows_.empty()) {
    t0 = static_cast<double>(monitorRows_.front().Step.ModelTime);
    t1 = static_cast<double>(monitorRows_.back().Step.ModelTime);
  }
  SpanRange(axisT, t0, t1);
  PlaceLegend(chart);

  if (monitorRows_.empty()) {
    lbMonitorLast->setText(cbMonitorFollow->isChecked() ? tr("Строки появятся с первым шагом.")
                                                        : tr("Слежение за шагами выключено."));
    return;
  }
  const TMonitorRow& last = monitorRows_.back();
  // Successive arg() calls fill the lowest markers left, so the values must follow the order %1 to
  // %9; the call with five texts fills %4 to %8 at once.
  lbMonitorLast->setText(tr("Шаг %1, время %2 с: свободных рамок %3, Γ = %4, сход в секунду %5 при ½·U_e² = %6; "
                            "дефект симметрии %7 (y), %8 (z); строк: %9")
                             .arg(last.Step.StepCount)
                             .arg(QString::fromStdString(FormatGeneral(last.Step.ModelTime)))
                             .arg(last.FreeFrames)
                             .arg(Short(last.Circulation), Short(last.ShedPerSecond), Short(last.HalfUe2),
                                  Short(last.SymmetryDefectY), Short(last.SymmetryDefectZ))
                             .arg(monitorRows_.size()));
}

}  // namespace quarnel
