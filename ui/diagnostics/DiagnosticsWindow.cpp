/*
 * Computes and shows what a flow model's velocity field looks like: a profile along a line, the
 * flux through cross-sections and the normal velocity on the walls, with an optional comparison
 * against a half-resolution solution. A recalculation reads the request fields, copies the model
 * into a job and hands it to a worker thread, which posts progress and its end back to the
 * window's thread. JobEnded joins the worker, moves the results into the window's fields and
 * redraws the plots from them. The read-outs, the exports and the redrawing after a language
 * change work from those same stored results, so they agree with the plots without computing
 * again. The window's widgets and stored results are touched on the window's thread alone; while a
 * job runs, the two threads meet in the job object.
 */
#include "ui/diagnostics/DiagnosticsWindow.h"

#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "diagnostics/DiagnosticsCsv.h"
#include "diagnostics/ErrorEstimate.h"
#include "model/Model.h"
#include "model/NumberText.h"
#include "numerics/GaussLegendre.h"
#include "runtime/AtomicFile.h"
#include "session/DiagnosticRequests.h"
#include "session/LevelStudies.h"
#include "study/StudyDescription.h"
#include "ui/diagnostics/PlotAxes.h"
#include "ui/diagnostics/PlotLegend.h"
#include "ui/lang/TranslatedTexts.h"
#include "ui/lang/WindowText.h"
#include "ui/widgets/RecentFolders.h"

namespace quarnel {

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
QString Number(Extended v) { return Q(FormatGeneral(v)); }
/// A read-out number: 7 significant digits are plenty on a plot.
QString Short(Extended v) {
  // The L in the format demands a long double argument, so Extended must stay that type: snprintf
  // does no conversion of its own. The buffer holds any result, since %g falls back to an exponent
  // for large and small values.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7Lg", v);
  return QString::fromLatin1(buf);
}

// The initial requests: 101 points of the profile, 25 sections of order 8
// (at the initial parameters every other one between two frames), 24 x 24
// points a wall.
constexpr int kProfilePoints = 101;
constexpr int kFluxSections = 25;
constexpr int kFluxOrder = 8;
constexpr int kWallPoints = 24;
/// What the window's requests allow beyond the common ranges: it draws at
/// most 200 cells along each wall, and plots the profile in double precision.
const TRequestLimits kWindowLimits{.MaxWallCount = 200, .EndsFiniteAsDouble = true};

/// The x of the default profile: the middle between the two ring frames
/// round x = L/4 (the ring frames lie at -L/2 + j L/n).
Extended ProfileSectionX(const TFlowModel& model) {
  // With L = 10 and n = 20 the frames stand 0.5 apart; (2.5 + 5) / 0.5 gives k = 15, and the
  // section lies at -5 + 0.25 + 7.5 = 2.75, halfway between the frames at 2.5 and 3. The max keeps
  // a model without rings from dividing by zero.
  const Extended L = model.TubeLength;
  const Integer n = std::max<Integer>(model.RectCount, 1);
  const Extended dx = L / n;
  const Integer k = std::clamp<Integer>(static_cast<Integer>(std::floor((L / 4 + L / 2) / dx)), 0, n - 1);
  return -L / 2 + dx / 2 + k * dx;
}

/// The z of the default profile: the middle of the inflow frames' column at
/// or just past z = 0.
Extended ProfileColumnZ(const TFlowModel& model) {
  // The integer division n / 2 picks the column. With W = 2, four columns give -1 + 0.25 + 2 * 0.5
  // = 0.25, the first column past the centre, and five give -1 + 0.2 + 2 * 0.4 = 0, the central
  // one.
  const Extended W = model.TubeWidth;
  const Integer n = std::max<Integer>(model.WidthRibsCount, 1);
  const Extended dw = W / n;
  return -W / 2 + dw / 2 + (n / 2) * dw;
}

QLineEdit* AddField(QWidget* parent, const char* name, const QString& text, int width = 70) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setFixedWidth(width);
  return edit;
}

// The view takes ownership of the chart, so the chart lives as long as its tab. The chart starts
// without series or axes; the Show methods fill it and may do so again and again.
QChartView* NewChartView(const char* name, QWidget* parent) {
  auto* chart = new QChart;
  chart->legend()->setVisible(true);
  // A line series is keyed by a piece of its own line, so dashes tell series apart in the legend too.
  chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  chart->setMargins(QMargins(4, 4, 4, 4));
  WrapLegend(chart);
  auto* view = new QChartView(chart, parent);
  view->setObjectName(QString::fromLatin1(name));
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(560, 360);
  return view;
}

void ClearChart(QChart* chart) {
  chart->removeAllSeries();
  // removeAllSeries deletes the series, but removeAxis only detaches an axis and hands it to the
  // caller, so without the delete every redraw would leave its axes behind. The loop runs over the
  // list axes() returned, which does not shrink as axes are removed.
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }
}

/// A number of the default requests: 4 significant digits.
QString Digits4(Extended v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4Lg", v);
  return QString::fromLatin1(buf);
}

/// A legend number: 3 significant digits.
QString Legend(Extended v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3Lg", v);
  return QString::fromLatin1(buf);
}

/// The walls plot's axis of the unrolled perimeter (its bands are the walls).
QCategoryAxis* WallsAxis(const QChart* chart) {
  // Null until ShowWalls has put its axes on the chart, so callers have to check the result before
  // they use it.
  for (QAbstractAxis* axis : chart->axes(Qt::Vertical))
    if (auto* category = qobject_cast<QCategoryAxis*>(axis)) return category;
  return nullptr;
}

/// Diverging colour of v in [-m, m]: blue through white to red.
QColor LeakColour(Extended v, Extended m) {
  // With m = 2, v = -1 gives t = -0.5 and the light blue (0.5, 0.5, 1), and v = 2 gives pure red.
  // Where the largest value is zero everything is white, without a division by zero. The clamp
  // keeps the colour components within 0 to 1.
  double t = m > 0 ? static_cast<double>(v / m) : 0.0;
  t = std::clamp(t, -1.0, 1.0);
  if (t < 0) return QColor::fromRgbF(static_cast<float>(1 + t), static_cast<float>(1 + t), 1.0f);
  return QColor::fromRgbF(1.0f, static_cast<float>(1 - t), static_cast<float>(1 - t));
}

/// Start and width of a wall's band in the unrolled coordinate s (the walls
/// follow round the tube: top, z = +W/2, bottom, z = -W/2).
void WallBand(TWall wall, Extended H, Extended W, Extended& start, Extended& width) {
  // For H = 1 and W = 2 the bands are 0 to 2, 2 to 3, 3 to 5 and 5 to 6, which together make the
  // perimeter 2 (H + W) = 6. Each band has to begin where the one before it ends, because the
  // plot's axis stores nothing but the ends.
  switch (wall) {
    case TWall::Top: start = 0, width = W; break;
    case TWall::SidePlusZ: start = W, width = H; break;
    case TWall::Bottom: start = W + H, width = W; break;
    case TWall::SideMinusZ: start = W + H + W, width = H; break;
  }
}

}  // namespace

// --- The computation ------------------------------------------------------------------

struct TfrmDiagnostics::TJob {
  // The worker computes on this copy, so the window's own model may take further time steps
  // meanwhile. The request fields and this copy are filled before the thread starts; from then on
  // they belong to the worker.
  TFlowModel Model;
  std::string Study;  ///< the study's description as the copy was taken
  T3dPoint From, To;
  int ProfileCount = 0, FluxSections = 0, FluxOrder = 0, WallCount = 0;
  // The one field the window writes while the worker runs, hence atomic. The worker gets its
  // address through the control objects.
  std::atomic<bool> Cancel{false};
  // A plain bool is enough here and for the results below: the worker writes them and the window
  // reads them after joining the thread.
  bool Completed = false;
  TProfile Profile;
  TFlux Flux;
  TWallLeak Leak;
  // The error estimate: the same values on the half-resolution
  // discretization, a steady solution of its own.
  bool ErrorEstimate = false;
  bool EstimateAsked = false;  ///< the box was ticked as the job started
  // Filled only when ErrorEstimate is set. A ticked box whose plan was refused leaves
  // EstimateAsked true and ErrorEstimate false, and JobEnded tells that case by the pair.
  TLevelPlan Half;
  TProfile HalfProfile;
  TFlux HalfFlux;
  TWallLeak HalfLeak;
  std::optional<TMessage> HalfFailure;  ///< why the half resolution was not solved
};

TfrmDiagnostics::TfrmDiagnostics(const TFlowModel* model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model) {
  setObjectName(QStringLiteral("frmDiagnostics"));
  // Has to exist before the tabs are built, since their captions and export buttons register their
  // texts with it.
  texts_ = new TTranslatedTexts(this, "quarnel::TfrmDiagnostics");
  texts_->WindowTitle(this, QT_TR_NOOP("Диагностика течения"));

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  lbStep = new QLabel(this);
  lbStep->setObjectName(QStringLiteral("lbStep"));
  btnRecalc = new QPushButton(this);
  texts_->Text(btnRecalc, QT_TR_NOOP("Пересчитать"));
  btnRecalc->setObjectName(QStringLiteral("btnRecalc"));
  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setRange(0, 1000);
  pbProgress->setValue(0);
  pbProgress->setMaximumWidth(220);
  btnCancel = new QPushButton(this);
  texts_->Text(btnCancel, QT_TR_NOOP("Отмена"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setEnabled(false);
  lbRecalcEstimate = new QLabel(this);
  lbRecalcEstimate->setObjectName(QStringLiteral("lbRecalcEstimate"));
  top->addWidget(lbStep, 1);
  top->addWidget(lbRecalcEstimate);
  top->addWidget(pbProgress);
  top->addWidget(btnCancel);
  top->addWidget(btnRecalc);
  layout->addLayout(top);
  auto* estimateRow = new QHBoxLayout;
  cbErrorEstimate = new QCheckBox(this);
  cbErrorEstimate->setObjectName(QStringLiteral("cbErrorEstimate"));
  texts_->Text(cbErrorEstimate, QT_TR_NOOP("Оценка погрешности (половинное разрешение)"));
  lbErrorEstimate = new QLabel(QStringLiteral(" "), this);
  lbErrorEstimate->setObjectName(QStringLiteral("lbErrorEstimate"));
  lbErrorEstimate->setWordWrap(true);
  lbErrorEstimate->hide();
  lbErrorEstimateNote = new QLabel(this);
  lbErrorEstimateNote->setObjectName(QStringLiteral("lbErrorEstimateNote"));
  estimateRow->addWidget(cbErrorEstimate);
  estimateRow->addWidget(lbErrorEstimateNote);
  estimateRow->addStretch(1);
  layout->addLayout(estimateRow);
  // The estimate's summary on a row of its own, as wide as the window, and
  // its sign and marks under it.
  layout->addWidget(lbErrorEstimate);
  lbErrorEstimateSign = new QLabel(this);
  lbErrorEstimateSign->setObjectName(QStringLiteral("lbErrorEstimateSign"));
  lbErrorEstimateSign->setWordWrap(true);
  lbErrorEstimateSign->hide();
  layout->addWidget(lbErrorEstimateSign);

  pcDiagnostics = new QTabWidget(this);
  pcDiagnostics->setObjectName(QStringLiteral("pcDiagnostics"));
  // The tabs are added in the order of the TTab values, which serve as tab indexes below and when
  // a bad field is brought to the front. Adding one elsewhere means changing the enumeration and
  // the name tables of the exports with it.
  pcDiagnostics->addTab(BuildProfileTab(), QString());
  pcDiagnostics->addTab(BuildFluxTab(), QString());
  pcDiagnostics->addTab(BuildWallsTab(), QString());
  pcDiagnostics->addTab(BuildConvergenceTab(), QString());
  pcDiagnostics->addTab(BuildMonitorsTab(), QString());
  texts_->Bind(pcDiagnostics, "tabs", [this] {
    pcDiagnostics->setTabText(ProfileTab, tr("Профиль"));
    pcDiagnostics->setTabText(FluxTab, tr("Расход"));
    pcDiagnostics->setTabText(WallsTab, tr("Стенки"));
    pcDiagnostics->setTabText(ConvergenceTab, tr("Сходимость"));
    pcDiagnostics->setTabText(MonitorsTab, tr("Мониторы"));
  });
  layout->addWidget(pcDiagnostics, 1);
  texts_->Bind(lbStep, "text", [this] { ShowStepText(); });
  // The plots, their titles, axes and legends, drawn again in the new language.
  texts_->Bind(this, "plots", [this] {
    ShowConvergence();
    ShowMonitors();
    // Before the first computation the results are empty, while ShowWalls looks up the largest
    // wall point and ShowFlux the first section without testing for that. The convergence and
    // monitor tabs have data of their own and are redrawn regardless.
    if (!hasValues_) return;
    ShowProfile();
    ShowFlux();
    ShowWalls();
    ShowErrorEstimate();
  });

  connect(btnRecalc, &QPushButton::clicked, this, &TfrmDiagnostics::btnRecalcClick);
  connect(cbErrorEstimate, &QCheckBox::toggled, this, &TfrmDiagnostics::ErrorEstimateToggled);
  // These fields are created while the tabs are built, so the connections have to come after that.
  // The coordinates of the line are left out because the amount of work follows from the counts,
  // not from where the line lies.
  for (QLineEdit* edit : {edProfileCount, edFluxSections, edFluxOrder, edWallCount})
    connect(edit, &QLineEdit::textChanged, this, [this] { ShowRecalcEstimate(); });
  texts_->Bind(lbRecalcEstimate, "text", [this] { ShowRecalcEstimate(); });
  connect(btnCancel, &QPushButton::clicked, this, &TfrmDiagnostics::btnCancelClick);
  resize(860, 680);
}

// The worker's function uses this window, so the window must outlive it. The cancel flags are
// raised first to keep the join short, and the join itself is required: destroying a joinable
// std::thread ends the program. Calls the worker had queued for the window are dropped by Qt along
// with the window.
TfrmDiagnostics::~TfrmDiagnostics() {
  if (job_) job_->Cancel = true;
  if (convergenceJob_) CancelConvergenceJob(*convergenceJob_);
  if (worker_.joinable()) worker_.join();
}

// The line's default ends are worked out from the model once, as the tab is built. After that the
// fields belong to the user, and a later change of the model does not move them here.
QWidget* TfrmDiagnostics::BuildProfileTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* request = new QHBoxLayout;
  // Across the tube's height, in a section between two ring frames and
  // through the middle of a column of inflow frames: away from every frame,
  // whose own velocities would distort the plot.
  const Extended halfH = model_->TubeHeight / 2;
  // Four digits: the line stays well clear of the frames and the numbers
  // fit their fields.
  const QString x = Digits4(ProfileSectionX(*model_)), z = Digits4(ProfileColumnZ(*model_));
  request->addWidget(Caption(page, QT_TR_NOOP("От (x, y, z), м:")));
  request->addWidget(edProfileX1 = AddField(page, "edProfileX1", x));
  request->addWidget(edProfileY1 = AddField(page, "edProfileY1", Number(-halfH)));
  request->addWidget(edProfileZ1 = AddField(page, "edProfileZ1", z));
  request->addWidget(Caption(page, QT_TR_NOOP("до:")));
  request->addWidget(edProfileX2 = AddField(page, "edProfileX2", x));
  request->addWidget(edProfileY2 = AddField(page, "edProfileY2", Number(halfH)));
  request->addWidget(edProfileZ2 = AddField(page, "edProfileZ2", z));
  request->addWidget(Caption(page, QT_TR_NOOP("точек:")));
  request->addWidget(edProfileCount = AddField(page, "edProfileCount", QString::number(kProfilePoints), 60));
  request->addStretch(1);
  layout->addLayout(request);
  chvProfile = NewChartView("chvProfile", page);
  layout->addWidget(chvProfile, 1);
  layout->addWidget(lbProfileHover = ReadOut(page, "lbProfileHover"));
  layout->addWidget(ExportButtons(ProfileTab));
  return page;
}

QWidget* TfrmDiagnostics::BuildFluxTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* request = new QHBoxLayout;
  request->addWidget(Caption(page, QT_TR_NOOP("Сечений от x = −L/2 до +L/2:")));
  request->addWidget(edFluxSections = AddField(page, "edFluxSections", QString::number(kFluxSections), 60));
  request->addWidget(Caption(page, QT_TR_NOOP("порядок квадратуры Гаусса–Лежандра:")));
  request->addWidget(edFluxOrder = AddField(page, "edFluxOrder", QString::number(kFluxOrder), 40));
  request->addStretch(1);
  layout->addLayout(request);
  chvFlux = NewChartView("chvFlux", page);
  layout->addWidget(chvFlux, 1);
  layout->addWidget(lbFluxHover = ReadOut(page, "lbFluxHover"));
  layout->addWidget(ExportButtons(FluxTab));
  return page;
}

QWidget* TfrmDiagnostics::BuildWallsTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* request = new QHBoxLayout;
  request->addWidget(Caption(page, QT_TR_NOOP("Точек вдоль и поперёк каждой стенки:")));
  request->addWidget(edWallCount = AddField(page, "edWallCount", QString::number(kWallPoints), 60));
  request->addStretch(1);
  layout->addLayout(request);
  chvWalls = NewChartView("chvWalls", page);
  chvWalls->setMouseTracking(true);
  chvWalls->viewport()->setMouseTracking(true);
  // A graphics view receives its mouse events on the viewport, not on the view itself, so the
  // filter sits there. Without mouse tracking, moves would arrive only while a button is held
  // down.
  chvWalls->viewport()->installEventFilter(this);
  layout->addWidget(chvWalls, 1);
  layout->addWidget(lbWallsLargest = ReadOut(page, "lbWallsLargest"));
  layout->addWidget(lbWallsHover = ReadOut(page, "lbWallsHover"));
  layout->addWidget(ExportButtons(WallsTab));
  // The coloured map is a picture inside the chart rather than a series. It belongs to the chart
  // and survives ClearChart, and its negative z keeps the wall edges and the peak marker visible
  // above the colours.
  wallMap_ = new QGraphicsPixmapItem(chvWalls->chart());
  wallMap_->setZValue(-1);
  wallsAxisTitle_ = new QGraphicsSimpleTextItem(chvWalls->chart());
  wallsAxisTitle_->setRotation(-90);
  // The picture is made for one particular size of the plot area and placed in pixels, so it has
  // to be painted and placed again whenever resizing, the legend or the margins move that area.
  connect(chvWalls->chart(), &QChart::plotAreaChanged, this, [this] {
    PaintWallMap();
    PlaceWallsAxisTitle();
  });
  return page;
}

// A one-line read-out under a plot (the hovered point, the largest value),
// blank until there is something to show.
QLabel* TfrmDiagnostics::ReadOut(QWidget* page, const char* name) {
  auto* label = new QLabel(QStringLiteral(" "), page);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QWidget* TfrmDiagnostics::ExportButtons(TTab tab) {
  // Indexed by the TTab value, so the rows keep the order of the tabs; the first name of a row is
  // the CSV button's and the second the PNG button's.
  static const char* const kNames[5][2] = {{"btnProfileCsv", "btnProfilePng"},
                                           {"btnFluxCsv", "btnFluxPng"},
                                           {"btnWallsCsv", "btnWallsPng"},
                                           {"btnConvergenceCsv", "btnConvergencePng"},
                                           {"btnMonitorsCsv", "btnMonitorsPng"}};
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* csv = new QPushButton(row);
  texts_->Text(csv, QT_TR_NOOP("Экспорт в CSV…"));
  csv->setObjectName(QString::fromLatin1(kNames[tab][0]));
  auto* png = new QPushButton(row);
  texts_->Text(png, QT_TR_NOOP("Сохранить PNG…"));
  png->setObjectName(QString::fromLatin1(kNames[tab][1]));
  layout->addStretch(1);
  layout->addWidget(csv);
  layout->addWidget(png);
  connect(csv, &QPushButton::clicked, this, [this, tab] { ExportCsvClick(tab); });
  connect(png, &QPushButton::clicked, this, [this, tab] { SavePngClick(tab); });
  // The table has no chart: a picture of it is not offered.
  if (tab == ConvergenceTab) png->hide();
  return row;
}

QLabel* TfrmDiagnostics::Caption(QWidget* page, const char* source) {
  auto* label = new QLabel(page);
  texts_->Text(label, source);
  return label;
}

// Stale values are tested for first, since they count as values too and would otherwise be
// announced as current. The note about a running computation is appended to whichever text was
// chosen, so old values stay labelled with their own step while new ones are on the way.
void TfrmDiagnostics::ShowStepText() {
  QString text;
  if (ValuesStale()) {
    text = tr("Значения для шага %1 (время %2 с) прежней модели: модель перестроена, нажмите «Пересчитать»")
               .arg(profile_.Step.StepCount)
               .arg(Number(profile_.Step.ModelTime));
  } else if (hasValues_) {
    text = tr("Значения для шага %1 (время %2 с)").arg(profile_.Step.StepCount).arg(Number(profile_.Step.ModelTime)) +
           (lastCancelled_ ? tr("; пересчёт отменён") : QString());
  } else {
    text = lastCancelled_ ? tr("Значения ещё не вычислены; пересчёт отменён") : tr("Значения ещё не вычислены");
  }
  if (busy_) text += tr(" — пересчёт…");
  lbStep->setText(text);
}

// Null for the convergence tab, which holds a table. SavePng and SavePngClick use that to turn the
// request down.
QChartView* TfrmDiagnostics::ChartView(TTab tab) const {
  switch (tab) {
    case ProfileTab: return chvProfile;
    case FluxTab: return chvFlux;
    case WallsTab: return chvWalls;
    case MonitorsTab: return chvMonitors;
    case ConvergenceTab: break;
  }
  return nullptr;
}

// Showing the window again at an unchanged step with the same number of free frames adds no second
// monitor row. The computation starts by itself when there are no values yet or ValuesStale() says
// so.
void TfrmDiagnostics::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The monitors go on from the state now unless they already stand there.
  if (cbMonitorFollow->isChecked() &&
      (monitorRows_.empty() || monitorRows_.back().Step.StepCount != model_->StepCount ||
       monitorRows_.back().FreeFrames != model_->FreeVortexFrames.size()))
    AddMonitorRow(true);
  ShowRecalcEstimate();
  if ((!hasValues_ || ValuesStale()) && !Busy()) btnRecalcClick();
}

// Checks the fields tab by tab, gathers the checked requests in a new job and starts the worker.
// The first field refused ends the attempt before the model is copied, and the values shown so far
// stay in place.
void TfrmDiagnostics::btnRecalcClick() {
  if (Busy()) return;
  auto job = std::make_shared<TJob>();
  QLineEdit* const coordinates[6] = {edProfileX1, edProfileY1, edProfileZ1, edProfileX2, edProfileY2, edProfileZ2};
  std::array<std::string, 6> ends;
  // The ends go over in the order x, y, z of the first point and then of the second, as listed in
  // the array above.
  for (int i = 0; i < 6; ++i) ends[i] = coordinates[i]->text().toStdString();
  TDiagnosticRequest profile;
  // The Read functions give a true result when they refuse the input. On success they have filled
  // the request, so it must not be read before this test.
  if (ReadProfileRequest(ends, edProfileCount->text().toStdString(), profile, kWindowLimits)) {
    pcDiagnostics->setCurrentIndex(ProfileTab);
    QMessageBox::warning(this, windowTitle(),
                         tr("Введите корректные координаты концов отрезка и число точек от 2 до %1!")
                             .arg(CountRange(TRequestField::ProfileCount).High));
    // Sent although no job has started, so that a listener waiting for the end of the computation
    // gets an answer for a refused request as well.
    emit ComputationEnded(false);
    return;
  }
  job->From = profile.From;
  job->To = profile.To;
  job->ProfileCount = profile.Count;
  TDiagnosticRequest flux;
  if (ReadFluxRequest(TDiagnosticKind::Flux, edFluxSections->text().toStdString(), edFluxOrder->text().toStdString(),
                      flux)) {
    pcDiagnostics->setCurrentIndex(FluxTab);
    QMessageBox::warning(this, windowTitle(),
                         tr("Введите число сечений от 2 до %1 и порядок квадратуры от 1 до %2!")
                             .arg(CountRange(TRequestField::FluxSections).High)
                             .arg(CountRange(TRequestField::FluxOrder).High));
    emit ComputationEnded(false);
    return;
  }
  job->FluxSections = flux.Count;
  job->FluxOrder = flux.Order;
  int wallCount = 0;
  // Checked with the window's own limits, and the message quotes the bound from the same limits,
  // so the number the user reads is the one that was applied.
  if (ReadCount(TRequestField::WallCount, edWallCount->text().toStdString(), wallCount, kWindowLimits)) {
    pcDiagnostics->setCurrentIndex(WallsTab);
    QMessageBox::warning(this, windowTitle(),
                         tr("Введите число точек вдоль стенки от 1 до %1!")
                             .arg(CountRange(TRequestField::WallCount, kWindowLimits).High));
    emit ComputationEnded(false);
    return;
  }
  job->WallCount = wallCount;
  job->EstimateAsked = cbErrorEstimate->isChecked();
  if (job->EstimateAsked) {
    std::string reason;
    // A discretization that cannot be halved does not stop the computation: the values are
    // computed without the estimate, and ShowErrorEstimate explains why it is absent.
    if (std::optional<TLevelPlan> half = PlanHalfResolution(*model_, reason)) {
      job->ErrorEstimate = true;
      job->Half = std::move(*half);
    }
  }

  // The copy is taken here, on the window's thread, between two time steps.
  job->Model = *model_;
  // The copy is worked on outside the window's thread, where nothing may be listening to it.
  job->Model.SetListener(nullptr);
  // Taken together with the copy of the model, so the sidecar written with an export describes the
  // state the values came from, even if the model has been stepped or edited in between.
  job->Study = StudyDescriptionJson(*model_, timeStepSource_ ? timeStepSource_() : kInitialTimeStep);

  job_ = job;
  // Remembered at the start, not at the end. If the model is rebuilt while the job runs, the
  // values carry the older generation and are recognised as belonging to the earlier model.
  jobGeneration_ = modelGeneration_;
  SetBusy(true);
  // Without an estimate of the duration, -1 is passed in its place.
  StartTimeLeft(RecalcSeconds().value_or(-1));
  if (job->ErrorEstimate) lbErrorEstimateNote->clear();
  // Assigning to a std::thread that is still joinable ends the program, so the previous worker
  // must have been joined by now; JobEnded does that before it lets the buttons be used again. The
  // job is captured as a shared pointer, which keeps it alive for as long as the worker needs it.
  worker_ = std::thread([this, job] {
    const std::size_t profileTotal = job->ProfileCount;
    // The units of work behind the progress bar, one per point evaluated. The initial requests
    // give 101 for the profile, 25 * 8 * 8 = 1600 for the flux and 4 * 24 * 24 = 2304 for the
    // walls, 4005 together.
    const std::size_t fluxTotal = std::size_t(job->FluxSections) * job->FluxOrder * job->FluxOrder;
    const std::size_t wallTotal = std::size_t(4) * job->WallCount * job->WallCount;
    // The half resolution, when asked for, is weighed as much as the values
    // (its apply a share, its values a share).
    const std::size_t ownTotal = profileTotal + fluxTotal + wallTotal;
    // With 4005 units of its own the job counts 12015 when the estimate is on: the values fill 0
    // to 4005, applying the half resolution 4005 to 8010, and its values the rest.
    const std::size_t total = job->ErrorEstimate ? 3 * ownTotal : ownTotal;
    auto last = std::chrono::steady_clock::now();
    // Makes the control for one stage, where offset is the work finished before it, so that a
    // stage counting from zero moves the bar on from there. The callbacks refer to this function's
    // local variables and must not be kept beyond it.
    auto control = [&](std::size_t offset) {
      TDiagnosticsControl c;
      c.Cancel = &job->Cancel;
      c.Progress = [&, offset](std::size_t done, std::size_t) {
        const auto now = std::chrono::steady_clock::now();
        // At most one report in 40 ms, counted across the stages, so the window's event queue is
        // not flooded. The last report of a stage may be dropped this way, which is why JobEnded
        // fills the bar itself.
        if (now - last < std::chrono::milliseconds(40)) return;
        last = now;
        const std::size_t reached = offset + done;
        // Widgets may be used only on the window's thread, so the call is queued there. The
        // numbers are captured by value because they are read after this callback has returned.
        QMetaObject::invokeMethod(
            this, [this, reached, total] { JobProgress(reached, total); }, Qt::QueuedConnection);
      };
      return c;
    };
    // A stage that returns false skips the ones after it, and the job then counts as not
    // completed.
    job->Completed = ComputeProfile(job->Model, job->From, job->To, job->ProfileCount, job->Profile, control(0)) &&
                     ComputeFlux(job->Model, job->FluxSections, job->FluxOrder, job->Flux, control(profileTotal)) &&
                     ComputeWallLeak(job->Model, job->WallCount, job->Leak, control(profileTotal + fluxTotal));
    if (job->Completed && job->ErrorEstimate) {
      // The copy is not needed any more: its memory goes to the half resolution.
      job->Model = TFlowModel();
      TLevelControl levels;
      // Applying reports a fraction from 0 to 1, which is scaled to the second share of the bar.
      // The return value passes the cancel flag on: false asks for the work to stop.
      levels.ApplyProgress = [&](std::size_t, double fraction) {
        control(ownTotal).Progress(static_cast<std::size_t>(fraction * double(ownTotal)), ownTotal);
        return !job->Cancel;
      };
      // The same line and the same counts as for the values above, so point k of one result lies
      // at the same request as point k of the other. The differences shown later are taken index
      // by index and depend on this.
      levels.OnLevel = [&](std::size_t, const TFlowModel& half) {
        const std::size_t base = 2 * ownTotal;
        return ComputeProfile(half, job->From, job->To, job->ProfileCount, job->HalfProfile, control(base)) &&
               ComputeFlux(half, job->FluxSections, job->FluxOrder, job->HalfFlux, control(base + profileTotal)) &&
               ComputeWallLeak(half, job->WallCount, job->HalfLeak, control(base + profileTotal + fluxTotal));
      };
      const TLevelPass pass = RunLevels(job->Half, {}, levels);
      // A failure other than a cancellation leaves Completed set: the ordinary values are still
      // shown, with the reason in place of the estimate. Cancelling in this phase discards the
      // ordinary values as well, although they were finished.
      job->HalfFailure = pass.Failure;
      if (pass.Outcome == TLevelOutcome::Cancelled || (job->HalfFailure && *job->HalfFailure == kApplyCancelledMessage))
        job->Completed = false;
    }
    // The worker's last act, so the join in JobEnded has next to nothing left to wait for.
    QMetaObject::invokeMethod(
        this, [this] { JobEnded(); }, Qt::QueuedConnection);
  });
}

// Only raises the flags and returns at once. The worker stops when it next looks at its flag, and
// until JobEnded has run the window stays busy.
void TfrmDiagnostics::btnCancelClick() {
  if (job_) job_->Cancel = true;
  if (convergenceJob_) CancelConvergenceJob(*convergenceJob_);
}

// Both start buttons go off together, so a recalculation and a convergence study cannot be started
// from them side by side. busy_ has to be set before ShowStepText, which reads it for the text.
void TfrmDiagnostics::SetBusy(bool busy) {
  btnRecalc->setEnabled(!busy);
  btnConvergenceStart->setEnabled(!busy);
  btnCancel->setEnabled(busy);
  pbProgress->setValue(0);
  busy_ = busy;
  ShowStepText();
  if (!busy) ShowRecalcEstimate();
}

// The bar runs from 0 to 1000: 1701 of 4005 units, the initial profile and flux done, come to 424.
// A zero total is left alone, as it would divide by zero.
void TfrmDiagnostics::JobProgress(std::size_t done, std::size_t total) {
  if (total == 0) return;
  pbProgress->setValue(static_cast<int>(1000.0 * double(done) / double(total)));
  ShowTimeLeft(double(done) / double(total));
}

// Runs on the window's thread once the worker has finished, whether it completed or was cancelled.
// After a cancelled run the earlier values and their plots stay as they were, and the step text
// says that the recalculation was cancelled.
void TfrmDiagnostics::JobEnded() {
  // The join comes before any look at the job, since it is what makes the worker's plain writes
  // visible here.
  if (worker_.joinable()) worker_.join();
  // Moving the pointer out leaves job_ empty, so a later cancel or the destructor finds no
  // finished job. The results are then moved into the window rather than copied.
  std::shared_ptr<TJob> job = std::move(job_);
  SetBusy(false);
  const bool completed = job && job->Completed;
  if (completed) {
    valuesStudy_ = std::move(job->Study);
    profile_ = std::move(job->Profile);
    flux_ = std::move(job->Flux);
    leak_ = std::move(job->Leak);
    halfProfile_ = std::move(job->HalfProfile);
    halfFlux_ = std::move(job->HalfFlux);
    halfLeak_ = std::move(job->HalfLeak);
    halfTexts_ = job->ErrorEstimate ? job->Half.Parameters[0] : TParameterTexts{};
    // Tells a discretization that cannot be halved from a box that was never ticked; the first is
    // reported, the second leaves the row blank.
    halfNotHalvable_ = job->EstimateAsked && !job->ErrorEstimate;
    halfFailure_ = job->HalfFailure;
    // The box unticked while the job ran: its values come without the estimate.
    if (!cbErrorEstimate->isChecked()) {
      // Empty half results are how the rest of the window knows there is no estimate: the plots
      // and read-outs compare their sizes with those of the values and leave the comparison out
      // when they differ.
      halfProfile_ = {}, halfFlux_ = {}, halfLeak_ = {};
      halfNotHalvable_ = false;
      halfFailure_.reset();
    }
    // Has to be set before ShowValues, because ShowErrorEstimate shows nothing without it.
    hasValues_ = true;
    valuesGeneration_ = jobGeneration_;
    ShowValues();
    // SetBusy(false) has just put the bar back to zero, so filling it comes after that call.
    pbProgress->setValue(1000);
  }
  lastCancelled_ = !completed;
  ShowStepText();
  emit ComputationEnded(completed);
}

// --- The plots ---------------------------------------------------------------------------

void TfrmDiagnostics::ShowValues() {
  ShowProfile();
  ShowFlux();
  ShowWalls();
  ShowErrorEstimate();
  // The read-outs follow the plots: the one for the walls finds its cell through the axes that
  // ShowWalls has just built.
  ShowProfileReadOut();
  ShowFluxReadOut();
  ShowWallsReadOut();
}

// The two axes must already be on the chart, and the series is added before it is attached,
// because Qt refuses to attach a series or an axis the chart does not hold. The chart owns the
// series; the caller only appends the points.
QScatterSeries* TfrmDiagnostics::NearFrameSeries(QChart* chart, QAbstractAxis* x, QAbstractAxis* y) {
  auto* near = new QScatterSeries;
  near->setName(tr("Пропущенные рамки дают больше 1 %: не доверять"));
  near->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  near->setMarkerSize(14);
  near->setColor(Qt::transparent);
  near->setBorderColor(QColor(220, 40, 40));
  near->setPen(QPen(QColor(220, 40, 40), 2));
  chart->addSeries(near);
  near->attachAxis(x);
  near->attachAxis(y);
  return near;
}

// Rebuilds the whole chart from profile_ on each call, so it serves new values and a new language
// alike. The velocities share the left axis and Cp has the right one, as their magnitudes have
// nothing to do with each other.
void TfrmDiagnostics::ShowProfile() {
  QChart* chart = chvProfile->chart();
  ClearChart(chart);
  chart->setTitle(tr("Скорость вдоль отрезка; Cp = 1 − |V|²/U², U = %1 м/с (стационарная форма Бернулли)")
                      .arg(Number(profile_.InflowSpeed)));
  const char* const names[4] = {"Vx", "Vy", "Vz", "|V|"};
  const QColor colours[4] = {QColor(30, 100, 220), QColor(30, 160, 60), QColor(230, 130, 20), QColor(210, 20, 60)};
  // Series that often lie on one another (Vy and Vz near zero on a line
  // through the middle, |V| on Vx where the flow is along the tube) are told
  // apart by their lines: the one drawn later is thinner and broken, so the
  // one under it shows through its gaps.
  const qreal widths[4] = {4, 4, 2, 2};
  const Qt::PenStyle styles[4] = {Qt::SolidLine, Qt::SolidLine, Qt::DashLine, Qt::DashDotLine};
  QLineSeries* speed[4];
  for (int k = 0; k < 4; ++k) {
    speed[k] = new QLineSeries;
    speed[k]->setName(QString::fromUtf8(names[k]));
    QPen pen(colours[k], widths[k], styles[k]);
    pen.setCapStyle(Qt::FlatCap);
    speed[k]->setPen(pen);
  }
  auto* cp = new QLineSeries;
  cp->setName(QStringLiteral("Cp"));
  // The velocity range starts from zero, so zero stays in view whatever the signs. The Cp range
  // starts inverted, so the first finite value replaces both ends and the range follows the data
  // alone.
  double vLow = 0, vHigh = 0, cpLow = 1e300, cpHigh = -1e300;
  const T3dVector d = PointsToVector(profile_.From, profile_.To);
  const Extended length = VectorLength(d);
  for (std::size_t k = 0; k < profile_.Points.size(); ++k) {
    const TProfilePoint& p = profile_.Points[k];
    const double s = static_cast<double>(length * (Extended(k) / Extended(profile_.Points.size() - 1)));
    speed[0]->append(s, static_cast<double>(p.V.x));
    speed[1]->append(s, static_cast<double>(p.V.y));
    speed[2]->append(s, static_cast<double>(p.V.z));
    speed[3]->append(s, static_cast<double>(p.Speed));
    cp->append(s, static_cast<double>(p.Cp));
    // A value that is infinite or not a number is kept out of the range, or a single such point
    // would ruin the scale for the rest of the curve.
    for (const Extended v : {p.V.x, p.V.y, p.V.z, p.Speed})
      if (std::isfinite(v)) vLow = std::min(vLow, double(v)), vHigh = std::max(vHigh, double(v));
    if (std::isfinite(p.Cp)) cpLow = std::min(cpLow, double(p.Cp)), cpHigh = std::max(cpHigh, double(p.Cp));
  }
  auto* axisS = NewPlotAxis(tr("Расстояние от первой точки, м"));
  auto* axisV = NewPlotAxis(tr("Скорость, м/с"));
  auto* axisCp = NewPlotAxis(QStringLiteral("Cp"));
  // Its own ticks without lines across the plot: the grid is the velocity's.
  axisCp->setGridLineVisible(false);
  chart->addAxis(axisS, Qt::AlignBottom);
  chart->addAxis(axisV, Qt::AlignLeft);
  chart->addAxis(axisCp, Qt::AlignRight);
  for (QLineSeries* s : {speed[0], speed[1], speed[2], speed[3], cp}) {
    chart->addSeries(s);
    s->attachAxis(axisS);
    s->attachAxis(s == cp ? axisCp : axisV);
    connect(s, &QLineSeries::hovered, this, [this, length](const QPointF& point, bool state) {
      if (!state || profile_.Points.size() < 2) return;
      const double step = static_cast<double>(length) / double(profile_.Points.size() - 1);
      // Turns the pointer's distance into the nearest point: with a step of 0.02, a pointer at
      // 0.513 gives 25.65 and so point 26. The index is kept rather than the values, so the
      // read-out can be filled again after the next computation. A line of zero length has a step
      // of zero and falls back to the first point.
      hoverProfile_ = step > 0 ? std::lround(point.x() / step) : 0;
      ShowProfileReadOut();
    });
  }
  // The error estimate: |V| on the half-resolution discretization, thin
  // and grey over the |V| curve.
  if (halfProfile_.Points.size() == profile_.Points.size() && !profile_.Points.empty()) {
    auto* half = new QLineSeries;
    half->setName(tr("|V| при половинном разрешении"));
    half->setPen(QPen(QColor(90, 90, 90), 1.5, Qt::DotLine));
    for (std::size_t k = 0; k < halfProfile_.Points.size(); ++k) {
      const double v = static_cast<double>(halfProfile_.Points[k].Speed);
      half->append(static_cast<double>(length * (Extended(k) / Extended(profile_.Points.size() - 1))), v);
      // The half resolution widens the range as well, so its curve is not cut off where it leaves
      // the others.
      if (std::isfinite(v)) vLow = std::min(vLow, v), vHigh = std::max(vHigh, v);
    }
    chart->addSeries(half);
    half->attachAxis(axisS);
    half->attachAxis(axisV);
  }
  // Points where the frames the proximity rule leaves out carry more than
  // kSkippedShareThreshold of the speed, hollow on the Vx curve: their
  // velocity is the discretization's next to a frame, not the flow's.
  QScatterSeries* near = NearFrameSeries(chart, axisS, axisV);
  for (std::size_t k = 0; k < profile_.Points.size(); ++k)
    if (profile_.Points[k].Proximity.SkippedMatters)
      near->append(static_cast<double>(length * (Extended(k) / Extended(profile_.Points.size() - 1))),
                   static_cast<double>(profile_.Points[k].V.x));
  SpanRange(axisS, 0, static_cast<double>(length));
  CoverRange(axisV, vLow, vHigh);
  CoverRange(axisCp, cpLow, cpHigh);
  // Set after addSeries, because a series that brings no pen of its own gets one from the chart's
  // theme at that moment.
  cp->setPen(QPen(Qt::black, 1.5, Qt::DashLine));
  PlaceLegend(chart);
}

// Draws flux_ against the inflow U·H·W, the value a tube that loses nothing through its walls
// would carry at each section. At least one section is needed, as the x axis is spanned from the
// first to the last.
void TfrmDiagnostics::ShowFlux() {
  QChart* chart = chvFlux->chart();
  ClearChart(chart);
  chart->setTitle(tr("Расход ∫∫ Vx dy dz через сечения x = const (Гаусс–Лежандр порядка %1); "
                     "точки квадратуры не обходят рамки")
                      .arg(flux_.Order));
  auto* flux = new QLineSeries;
  flux->setName(tr("Расход через сечение"));
  flux->setPointsVisible(true);
  auto* onFrame = new QScatterSeries;
  onFrame->setName(tr("Сечение в плоскости рамки"));
  onFrame->setMarkerSize(11);
  onFrame->setColor(QColor(220, 40, 40));
  auto* reference = new QLineSeries;
  reference->setName(tr("Приток U·H·W = %1 м³/с").arg(Legend(flux_.Reference)));
  reference->setPen(QPen(QColor(40, 140, 40), 1.5, Qt::DashLine));
  for (const TFluxSection& s : flux_.Sections) {
    flux->append(static_cast<double>(s.X), static_cast<double>(s.Flux));
    // These points are laid over the flux line, not taken out of it, so the line runs on through
    // the sections in a frame's plane.
    if (s.OnFrame) onFrame->append(static_cast<double>(s.X), static_cast<double>(s.Flux));
  }
  if (!flux_.Sections.empty()) {
    reference->append(static_cast<double>(flux_.Sections.front().X), static_cast<double>(flux_.Reference));
    reference->append(static_cast<double>(flux_.Sections.back().X), static_cast<double>(flux_.Reference));
  }
  auto* axisX = NewPlotAxis(tr("x, м"));
  auto* axisQ = NewPlotAxis(tr("Расход, м³/с"));
  chart->addAxis(axisX, Qt::AlignBottom);
  chart->addAxis(axisQ, Qt::AlignLeft);
  for (QXYSeries* s : std::initializer_list<QXYSeries*>{flux, reference, onFrame}) {
    chart->addSeries(s);
    s->attachAxis(axisX);
    s->attachAxis(axisQ);
    connect(s, &QXYSeries::hovered, this, [this](const QPointF& point, bool state) {
      if (!state || flux_.Sections.empty()) return;
      // The position is kept rather than an index, so after a computation with another number of
      // sections the read-out moves to whichever section is then nearest.
      hoverFluxX_ = point.x();
      hasFluxHover_ = true;
      ShowFluxReadOut();
    });
  }
  QScatterSeries* near = NearFrameSeries(chart, axisX, axisQ);
  for (const TFluxSection& s : flux_.Sections)
    if (s.Proximity.SkippedMatters) near->append(static_cast<double>(s.X), static_cast<double>(s.Flux));
  // The reference always in view, with a little room round the data.
  double low = static_cast<double>(flux_.Reference), high = low;
  for (const TFluxSection& s : flux_.Sections) {
    low = std::min(low, static_cast<double>(s.Flux));
    high = std::max(high, static_cast<double>(s.Flux));
  }
  if (halfFlux_.Sections.size() == flux_.Sections.size() && !flux_.Sections.empty()) {
    auto* half = new QLineSeries;
    half->setName(tr("Расход при половинном разрешении"));
    half->setPen(QPen(QColor(90, 90, 90), 1.5, Qt::DotLine));
    for (const TFluxSection& s : halfFlux_.Sections) {
      half->append(static_cast<double>(s.X), static_cast<double>(s.Flux));
      if (std::isfinite(s.Flux)) low = std::min(low, double(s.Flux)), high = std::max(high, double(s.Flux));
    }
    chart->addSeries(half);
    half->attachAxis(axisX);
    half->attachAxis(axisQ);
  }
  CoverRange(axisQ, low, high);
  SpanRange(axisX, static_cast<double>(flux_.Sections.front().X), static_cast<double>(flux_.Sections.back().X));
  PlaceLegend(chart);
}

// Sets up the axes, the wall edges, the peak marker and the colour key, then has PaintWallMap fill
// in the colours. It needs computed values, because the largest point is looked up at once.
void TfrmDiagnostics::ShowWalls() {
  QChart* chart = chvWalls->chart();
  ClearChart(chart);
  const TWallPoint& top = leak_.Points[leak_.Largest];
  const Extended largest = std::fabs(top.Vn);
  chart->setTitle(tr("Нормальная скорость Vn на стенках, м/с (наружу > 0), развёртка по периметру"));
  lbWallsLargest->setText(
      tr("Наибольшая |Vn| = %1 м/с на стенке %2 в точке (%3, %4, %5) м")
          .arg(Short(largest), Q(WallName(top.Wall)), Short(top.P.x), Short(top.P.y), Short(top.P.z)));
  // The size of the tube the values were computed for (the model may have
  // changed since).
  const Extended L = leak_.TubeLength, H = leak_.TubeHeight, W = leak_.TubeWidth;
  const int n = leak_.Count;
  // The unrolled coordinate: each wall a band, with the tube's edges drawn as lines.
  auto* axisX = NewPlotAxis(tr("x, м"));
  SpanRange(axisX, static_cast<double>(-L / 2), static_cast<double>(L / 2));
  auto* axisS = new QCategoryAxis;
  axisS->setTitleText(tr("Развёртка по периметру, м"));
  // Qt Charts leaves no room for the title beside labels placed at the
  // middle of their categories, and draws it over them: the title is drawn
  // by the window instead, in a margin of its own left of the labels.
  axisS->setTitleVisible(false);
  axisS->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);

  axisS->setRange(0, static_cast<double>(2 * (H + W)));
  auto* edges = new QLineSeries;
  edges->setName(tr("Рёбра трубы"));
  edges->setPen(QPen(Qt::black, 1));
  // Qt's category axis keeps just a label and an end for each category, so the walls are appended
  // in the order of rising ends, which is the order of the TWall values. PaintWallMap and the
  // read-out turn a wall's number into a band through this order.
  for (int w = 0; w < kWallCount; ++w) {
    Extended start = 0, width = 0;
    WallBand(static_cast<TWall>(w), H, W, start, width);
    axisS->append(Q(WallName(static_cast<TWall>(w))), static_cast<double>(start + width));
    if (w > 0) {
      // Each edge drawn there and back, so the lines do not join across the map.
      edges->append(static_cast<double>(-L / 2), static_cast<double>(start));
      edges->append(static_cast<double>(L / 2), static_cast<double>(start));
      edges->append(static_cast<double>(-L / 2), static_cast<double>(start));
    }
  }
  auto* peak = new QScatterSeries;
  peak->setName(tr("Наибольшая |Vn|"));
  peak->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  peak->setMarkerSize(10);
  peak->setColor(Qt::transparent);
  peak->setBorderColor(Qt::black);
  {
    Extended start = 0, width = 0;
    WallBand(top.Wall, H, W, start, width);
    // The centre of cell J of the n across the wall, hence the odd numerator: for n = 24, J = 0
    // lies at 1/48 of the width and J = 23 at 47/48. The marker so sits in the middle of its
    // coloured cell.
    const Extended s = start + width * (Extended(2 * top.J + 1) / Extended(2 * n));
    peak->append(static_cast<double>(top.P.x), static_cast<double>(s));
  }
  chart->addAxis(axisX, Qt::AlignBottom);
  chart->addAxis(axisS, Qt::AlignLeft);
  // In the axis' font and colour, which the chart's theme has set by now.
  wallsAxisTitle_->setText(axisS->titleText());
  wallsAxisTitle_->setFont(axisS->titleFont());
  wallsAxisTitle_->setBrush(axisS->titleBrush());
  const int titleRoom = static_cast<int>(std::ceil(wallsAxisTitle_->boundingRect().height()));
  // The left margin has to hold the title's height, since the text is turned on its side, plus 4
  // pixels on either side of it.
  chart->setMargins(QMargins(4 + titleRoom + 4, 4, 4, 4));
  for (QXYSeries* s : std::initializer_list<QXYSeries*>{edges, peak}) {
    chart->addSeries(s);
    s->attachAxis(axisX);
    s->attachAxis(axisS);
  }
  // The colour scale in the legend: five empty series, one per key colour.
  for (int k = -2; k <= 2; ++k) {
    auto* key = new QScatterSeries;
    // For a largest value of 0.4 the key reads -0.4, -0.2, 0, 0.2 and 0.4. It takes its colours
    // from the same function and the same scale as the map, so the two cannot drift apart.
    const Extended v = largest * k / 2;
    key->setName(QStringLiteral("Vn = %1").arg(Legend(v)));
    key->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    key->setColor(LeakColour(v, largest));
    key->setBorderColor(Qt::gray);
    chart->addSeries(key);
    key->attachAxis(axisX);
    key->attachAxis(axisS);
  }
  PlaceLegend(chart);
  // Called directly as well as through plotAreaChanged, because new values in a plot area of
  // unchanged size would raise no signal and the old colours would stay.
  PaintWallMap();
  PlaceWallsAxisTitle();
}

void TfrmDiagnostics::PlaceWallsAxisTitle() {
  // Turned a quarter left about its origin, the text runs upwards from its
  // position: centred on the plot's height, at the chart's left margin.
  const QRectF area = chvWalls->chart()->plotArea();
  const QRectF text = wallsAxisTitle_->boundingRect();
  // For a plot from y = 20 to 320 and a text 100 wide the origin goes to 170 + 50 = 220, and the
  // text runs from there up to 120.
  wallsAxisTitle_->setPos(4, area.center().y() + text.width() / 2);
}

// Paints one rectangle per wall point into an image as large as the plot area and lays it over
// that area. The colour scale is symmetric about zero and reaches its ends at the largest |Vn|, so
// a wall without flow through it is white.
void TfrmDiagnostics::PaintWallMap() {
  QChart* chart = chvWalls->chart();
  const QRectF area = chart->plotArea();
  if (leak_.Points.empty() || area.width() < 2 || area.height() < 2) {
    wallMap_->setPixmap(QPixmap());
    return;
  }
  auto* axisX = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).value(0));
  auto* axisS = WallsAxis(chart);
  // plotAreaChanged can arrive while ShowWalls has the old axes removed and the new ones not yet
  // added. There is nothing to map onto then, and ShowWalls calls again when it is done.
  if (!axisX || !axisS) return;
  const double s1 = axisS->max();
  const int n = leak_.Count;
  const Extended largest = std::fabs(leak_.Points[leak_.Largest].Vn);
  // The band edges are the category ends (the walls in order round the tube).
  const QStringList labels = axisS->categoriesLabels();
  QImage image(area.size().toSize(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  const double w = image.width(), h = image.height();
  const double cellW = w / n;
  for (const TWallPoint& p : leak_.Points) {
    const int wall = static_cast<int>(p.Wall);
    // A band starts where the previous wall's ends, and the first one at zero. The ends are looked
    // up by label, so the names of the walls have to differ from one another.
    const double bandStart = wall == 0 ? 0.0 : axisS->endValue(labels.value(wall - 1));
    const double bandEnd = axisS->endValue(labels.value(wall));
    const double cellS = (bandEnd - bandStart) / n;
    const double sLow = bandStart + cellS * p.J;
    // s grows upwards, the image downwards.
    const QRectF cell(cellW * p.I, h * (1 - (sLow + cellS) / s1), cellW + 0.5, h * cellS / s1 + 0.5);
    // The cells are half a pixel larger than their share, so rounding leaves no white seams
    // between neighbours.
    painter.fillRect(cell, LeakColour(p.Vn, largest));
  }
  // The painter has to let go of the image before the image is turned into a pixmap.
  painter.end();
  wallMap_->setPixmap(QPixmap::fromImage(image));
  wallMap_->setPos(area.topLeft());
}

// The read-outs of the point under the pointer, kept where the pointer was
// and shown again with the values of every new computation, so they never
// show another step's values than the plot.
void TfrmDiagnostics::ShowProfileReadOut() {
  if (hoverProfile_ < 0 || profile_.Points.empty()) return;
  // The index was kept from an earlier plot and the new profile may be shorter: point 100
  // remembered against 51 points shows the last one, 50.
  const TProfilePoint& p = profile_.Points[std::clamp<long>(hoverProfile_, 0, long(profile_.Points.size()) - 1)];
  const QStringList numbers{Short(p.P.x), Short(p.P.y), Short(p.P.z),   Short(p.V.x),
                            Short(p.V.y), Short(p.V.z), Short(p.Speed), Short(p.Cp)};
  // With the error estimate, the difference from the half resolution beside each value.
  QStringList differences;
  if (halfProfile_.Points.size() == profile_.Points.size()) {
    // p refers to an element of profile_.Points, so the distance from the start of the array is
    // its index, and the half-resolution point with that index belongs to the same place on the
    // line.
    const TProfilePoint& h = halfProfile_.Points[&p - profile_.Points.data()];
    differences = {Short(p.V.x - h.V.x), Short(p.V.y - h.V.y), Short(p.V.z - h.V.z), Short(p.Speed - h.Speed),
                   Short(p.Cp - h.Cp)};
  }
  // What the proximity rule left out there, when it left out any frame.
  const long skipped = p.Proximity.SkippedFrames;
  const QString skippedSpeed = Short(VectorLength(p.Proximity.Skipped)),
                skippedShare = Short(100 * p.Proximity.SkippedShare);
  // The numbers are captured already formatted, so setting the text again in another language
  // needs neither the profile nor the pointer. Binding again on each hover replaces the numbers
  // shown.
  texts_->Bind(lbProfileHover, "text", [this, numbers, differences, skipped, skippedSpeed, skippedShare] {
    QString text =
        tr("(%1, %2, %3) м: Vx = %4, Vy = %5, Vz = %6, |V| = %7 м/с, Cp = %8")
            .arg(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], numbers[6], numbers[7]);
    if (skipped > 0)
      text += "\n" +
              tr("Пропущено рамок: %1; их скорость %2 м/с, %3 % от |V|").arg(skipped).arg(skippedSpeed, skippedShare);
    if (!differences.isEmpty())
      text += "\n" + tr("Разность с половинным разрешением: ΔVx = %1, ΔVy = %2, ΔVz = %3, Δ|V| = %4 м/с, ΔCp = %5")
                         .arg(differences[0], differences[1], differences[2], differences[3], differences[4]);
    lbProfileHover->setText(text);
  });
}

void TfrmDiagnostics::ShowFluxReadOut() {
  if (!hasFluxHover_ || flux_.Sections.empty()) return;
  // The section nearest to the pointer.
  std::size_t best = 0;
  // The strict comparison keeps the earlier section when the pointer is exactly halfway between
  // two.
  for (std::size_t k = 1; k < flux_.Sections.size(); ++k)
    if (std::fabs(double(flux_.Sections[k].X) - hoverFluxX_) < std::fabs(double(flux_.Sections[best].X) - hoverFluxX_))
      best = k;
  const TFluxSection& s = flux_.Sections[best];
  // The share is taken of the inflow U·H·W: a flux of 0.98 against a reference of 1 reads as 98 %.
  const QString x = Short(s.X), q = Short(s.Flux), percent = Short(100 * s.Flux / flux_.Reference);
  const bool onFrame = s.OnFrame;
  const QString difference =
      halfFlux_.Sections.size() == flux_.Sections.size() ? Short(s.Flux - halfFlux_.Sections[best].Flux) : QString();
  // The left-out frames' flux and the exact flux (none on a frame's plane).
  const long skipped = s.Proximity.SkippedFrames;
  const QString skippedFlux = Short(s.SkippedFlux), skippedShare = Short(100 * s.Proximity.SkippedShare),
                exact = onFrame ? QString() : Short(s.ExactFlux);
  texts_->Bind(
      lbFluxHover, "text", [this, x, q, percent, onFrame, difference, skipped, skippedFlux, skippedShare, exact] {
        lbFluxHover->setText(
            tr("x = %1 м: расход %2 м³/с, %3 % от U·H·W%4")
                .arg(x, q, percent, onFrame ? tr("; сечение в плоскости рамки") : QString()) +
            (skipped > 0 ? tr("; пропущено рамок %1, их расход %2 м³/с (%3 % от U·H·W)")
                               .arg(skipped)
                               .arg(skippedFlux, skippedShare)
                         : QString()) +
            (exact.isEmpty() ? QString() : tr("; точный расход %1 м³/с").arg(exact)) +
            (difference.isEmpty() ? QString() : tr("; разность с половинным разрешением %1 м³/с").arg(difference)));
      });
}

// Works backwards from a position on the plot to the wall, the cell and its stored point.
// hoverWalls_ is in axis units, so it keeps its place on the walls when the window is resized.
void TfrmDiagnostics::ShowWallsReadOut() {
  if (!hasWallsHover_ || leak_.Points.empty()) return;
  auto* axisS = WallsAxis(chvWalls->chart());
  auto* axisX = qobject_cast<QValueAxis*>(chvWalls->chart()->axes(Qt::Horizontal).value(0));
  const QPointF value = hoverWalls_;
  // The position may date from a tube of another size. If it lies outside the present axes, the
  // read-out's text is left as it is.
  if (axisS && axisX && value.x() >= axisX->min() && value.x() <= axisX->max() && value.y() >= 0 &&
      value.y() <= axisS->max()) {
    const QStringList labels = axisS->categoriesLabels();
    // Climbs the bands until the one holding the position is found, stopping at the last wall at
    // the latest. A position exactly on an edge counts to the lower band.
    int wall = 0;
    while (wall < 3 && value.y() > axisS->endValue(labels.value(wall))) ++wall;
    const double bandStart = wall == 0 ? 0.0 : axisS->endValue(labels.value(wall - 1));
    const double bandEnd = axisS->endValue(labels.value(wall));
    const int n = leak_.Count;
    // With x from -5 to 5 and n = 24, x = 0 falls into cell 12. The right edge itself would give
    // 24, one past the end, and the clamp brings it back to 23.
    const int i = std::clamp(int((value.x() - axisX->min()) / (axisX->max() - axisX->min()) * n), 0, n - 1);
    const int j = std::clamp(int((value.y() - bandStart) / (bandEnd - bandStart) * n), 0, n - 1);
    // The points are stored wall by wall, then by I, then by J: for n = 24, wall 2, i = 3 and j =
    // 5 this is (48 + 3) * 24 + 5 = 1229. It has to match the order in which the leak's points
    // were filled.
    const std::size_t index = (std::size_t(wall) * n + i) * n + j;
    const TWallPoint& p = leak_.Points[index];
    const QStringList parts{Q(WallName(p.Wall)), Short(p.P.x), Short(p.P.y), Short(p.P.z), Short(p.Vn)};
    const QString difference =
        halfLeak_.Points.size() == leak_.Points.size() ? Short(p.Vn - halfLeak_.Points[index].Vn) : QString();
    texts_->Bind(lbWallsHover, "text", [this, parts, difference] {
      lbWallsHover->setText(
          tr("Стенка %1, точка (%2, %3, %4) м: Vn = %5 м/с").arg(parts[0], parts[1], parts[2], parts[3], parts[4]) +
          (difference.isEmpty() ? QString() : tr("; разность с половинным разрешением %1 м/с").arg(difference)));
    });
  }
}

bool TfrmDiagnostics::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chvWalls->viewport() && event->type() == QEvent::MouseMove && !leak_.Points.empty()) {
    auto* axisS = WallsAxis(chvWalls->chart());
    auto* axisX = qobject_cast<QValueAxis*>(chvWalls->chart()->axes(Qt::Horizontal).value(0));
    // The position goes from the viewport to the scene, from there to the chart, and last to axis
    // values. Skipping a step would shift the result by the view's scrolling or the chart's place
    // in the scene.
    const QPointF scenePos = chvWalls->mapToScene(static_cast<QMouseEvent*>(event)->position().toPoint());
    // With no series named, Qt maps through the chart's first series. ShowWalls adds the edges
    // first and attaches them to both axes, which makes the result x and the perimeter coordinate.
    const QPointF value = chvWalls->chart()->mapToValue(chvWalls->chart()->mapFromScene(scenePos));
    if (axisS && axisX && value.x() >= axisX->min() && value.x() <= axisX->max() && value.y() >= 0 &&
        value.y() <= axisS->max()) {
      hoverWalls_ = value;
      hasWallsHover_ = true;
      ShowWallsReadOut();
    }
  }
  // The event is passed on rather than swallowed, so the chart still sees the moves it needs for
  // its own hovering.
  return QWidget::eventFilter(watched, event);
}

// --- Exports ---------------------------------------------------------------------------

bool TfrmDiagnostics::ExportCsv(TTab tab, const QString& path, QString* error) const {
  // study stays empty for the convergence and monitor tables, and that selects the sidecar below:
  // an empty one is described from the model as it stands now, a filled one from the description
  // saved with the values.
  std::string text, notes, study;
  if (tab == ConvergenceTab || tab == MonitorsTab) {
    // The tables of quarnel-batch --convergence and --monitor, as they are.
    text = tab == ConvergenceTab ? ConvergenceCsvText() : MonitorCsvText();
    notes = tab == ConvergenceTab ? ConvergenceSidecar(convergenceKind_, convergenceLevels_, convergenceLadder_)
                                  : MonitorSidecar(monitorSections_, MonitorCsvHeader(monitorSections_));
  } else {
    text = tab == ProfileTab ? ProfileCsv(profile_) : tab == FluxTab ? FluxCsv(flux_) : WallLeakCsv(leak_);
    notes = tab == ProfileTab ? ProfileSidecar(profile_) : tab == FluxTab ? FluxSidecar(flux_) : WallLeakSidecar(leak_);
    // The study the values were computed for, though it may have moved on.
    study = valuesStudy_;
  }
  // What the numbers belong to goes beside the table, in a JSON sidecar with
  // the study's description, so that the table stays a plain CSV.
  std::optional<TMessage> reason = WriteFileAtomically(path.toStdString(), text);
  // The sidecar is written only after the table has been. If the sidecar then fails, the table is
  // already in place and the result is still false, with the sidecar's reason.
  if (!reason) {
    const std::string timeStep = timeStepSource_ ? timeStepSource_() : kInitialTimeStep;
    reason =
        WriteFileAtomically(SidecarPath(path.toStdString()), study.empty() ? DescribedSidecar(notes, *model_, timeStep)
                                                                           : DescribedSidecar(notes, study));
  }
  if (!reason) return true;
  if (error) *error = WindowText(*reason);
  return false;
}

// Grabs the chart as it appears on the screen, at its present size. A tab without a chart gives
// false and leaves the error text untouched.
bool TfrmDiagnostics::SavePng(TTab tab, const QString& path, QString* error) {
  if (!ChartView(tab)) return false;
  QImage image = ChartView(tab)->grab().toImage();
  if (hasValues_) {
    // The step and model time the values belong to: written under the plot,
    // and as the picture's text fields for programs that read them.
    const QString step = QString::number(profile_.Step.StepCount), time = Number(profile_.Step.ModelTime);
    const QString caption = tr("Шаг %1, время %2 с").arg(step, time);
    const QFontMetrics metrics(font());
    const qreal ratio = image.devicePixelRatio();
    // On a screen with a pixel ratio of 2 and a font 16 high, the band is (16 + 8) * 2 = 48 device
    // pixels.
    const int band = qRound((metrics.height() + 8) * ratio);  // device pixels
    QImage framed(image.width(), image.height() + band, QImage::Format_RGB32);
    // With the ratio set, the painter counts in logical units, so the caption gets its normal
    // size. The sizes taken from the image are in device pixels and are divided by the ratio for
    // the text's rectangle.
    framed.setDevicePixelRatio(image.devicePixelRatio());
    framed.fill(Qt::white);
    QPainter painter(&framed);
    painter.drawImage(QPoint(0, 0), image);
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(QRectF(8, image.height() / ratio, image.width() / ratio - 16, band / ratio),
                     Qt::AlignLeft | Qt::AlignVCenter, caption);
    painter.end();
    image = framed;
    // The text fields are set on the framed image, after it has replaced the grabbed one; set
    // earlier, they would be lost with it.
    image.setText(QStringLiteral("Step"), step);
    image.setText(QStringLiteral("Model time"), time);
    image.setText(QStringLiteral("Description"), caption);
  }
  // The picture is encoded in memory first, so a failure to encode leaves the file at the path
  // alone.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) {
    if (error) *error = QStringLiteral("PNG");
    return false;
  }
  const std::optional<TMessage> reason = WriteFileAtomically(path.toStdString(), bytes.toStdString());
  if (reason && error) *error = WindowText(*reason);
  return !reason;
}

void TfrmDiagnostics::ExportCsvClick(TTab tab) {
  // With nothing computed for the tab there is nothing to write, and the click ends before a file
  // dialog opens. The convergence and monitor tabs are judged by their own data, not by
  // hasValues_.
  if (tab == ConvergenceTab ? convergenceValues_.empty() : tab == MonitorsTab ? monitorRows_.empty() : !hasValues_)
    return;
  static const char* const kNames[5] = {"profile.csv", "flux.csv", "walls.csv", "convergence.csv", "monitors.csv"};
  // Each table remembers its own folder.
  static const char* const kKinds[5] = {"profileCsv", "fluxCsv", "wallsCsv", "convergenceCsv", "monitorsCsv"};
  const QString kind = QString::fromLatin1(kKinds[tab]);
  const QString path = QFileDialog::getSaveFileName(this, tr("Экспорт в CSV"),
                                                    DialogStart(kind, QString(), QString::fromLatin1(kNames[tab])),
                                                    QStringLiteral("CSV (*.csv)"));
  if (path.isEmpty()) return;
  RememberFolder(kind, path);
  QString error;
  if (!ExportCsv(tab, path, &error))
    QMessageBox::warning(this, windowTitle(), tr("Не удалось записать файл %1: %2").arg(path, error));
}

void TfrmDiagnostics::SavePngClick(TTab tab) {
  // In the order of the TTab values. The blank entry belongs to the convergence tab, which the
  // check below turns away before the name is used.
  static const char* const kNames[5] = {"profile.png", "flux.png", "walls.png", "", "monitors.png"};
  if (!ChartView(tab)) return;
  // The pictures of the plots share a folder.
  const QString kind = QStringLiteral("plotPng");
  const QString path = QFileDialog::getSaveFileName(this, tr("Сохранить PNG"),
                                                    DialogStart(kind, QString(), QString::fromLatin1(kNames[tab])),
                                                    QStringLiteral("PNG (*.png)"));
  if (path.isEmpty()) return;
  RememberFolder(kind, path);
  QString error;
  if (!SavePng(tab, path, &error))
    QMessageBox::warning(this, windowTitle(), tr("Не удалось записать файл %1: %2").arg(path, error));
}

// --- The error estimate -------------------------------------------------------------

void TfrmDiagnostics::ShowErrorEstimate() {
  // The summary's row is there while it has something to say.
  lbErrorEstimateSign->clear();
  // Runs on each way out of the method, the early returns included, so the rows always match their
  // final texts. A text of a single space counts as empty and hides its row.
  const auto showRow = qScopeGuard([this] {
    lbErrorEstimate->setVisible(!lbErrorEstimate->text().trimmed().isEmpty());
    lbErrorEstimateSign->setVisible(!lbErrorEstimateSign->text().isEmpty());
  });
  // The reasons are tested before the values: after a refusal or a failure the message has to
  // appear even where the half results are empty, which would otherwise just blank the row.
  if (halfNotHalvable_) {
    lbErrorEstimate->setText(
        tr("Оценка погрешности невозможна: числа колец, рядов и столбцов должны делиться на 2, "
           "а половина числа колец — быть чётной"));
    return;
  }
  if (halfFailure_) {
    lbErrorEstimate->setText(tr("Оценка погрешности невозможна: %1").arg(WindowText(*halfFailure_)));
    return;
  }
  if (halfProfile_.Points.empty() || !hasValues_) {
    lbErrorEstimate->setText(QStringLiteral(" "));
    return;
  }
  // The largest difference of each tab's values from the half resolution.
  Extended speed = 0, flux = 0, vn = 0;
  // Both sizes bound the loops, so half results that are shorter than the values are compared as
  // far as they go.
  for (std::size_t k = 0; k < profile_.Points.size() && k < halfProfile_.Points.size(); ++k)
    speed = std::max(speed, std::fabs(profile_.Points[k].Speed - halfProfile_.Points[k].Speed));
  for (std::size_t k = 0; k < flux_.Sections.size() && k < halfFlux_.Sections.size(); ++k)
    flux = std::max(flux, std::fabs(flux_.Sections[k].Flux - halfFlux_.Sections[k].Flux));
  for (std::size_t k = 0; k < leak_.Points.size() && k < halfLeak_.Points.size(); ++k)
    vn = std::max(vn, std::fabs(leak_.Points[k].Vn - halfLeak_.Points[k].Vn));
  QString text = tr("Половинное разрешение: колец %1, рядов %2, столбцов %3, h = %4. Наибольшая разность: "
                    "|V| %5 м/с, расход %6 м³/с, Vn %7 м/с")
                     .arg(Q(halfTexts_.edRectCount), Q(halfTexts_.edHeightRibsCount), Q(halfTexts_.edWidthRibsCount),
                          Q(halfTexts_.edH), Short(speed), Short(flux), Short(vn));
  // Past step 0 the current values include the free frames while the half resolution is a steady
  // solution, so the two differ by more than the discretization. The text says so.
  if (profile_.Step.StepCount > 0) text += tr(" (половинное разрешение — стационарное решение, без свободных рамок)");
  // The sign of the error and the points where the levels differ by the
  // frames the proximity rule leaves out, not by refinement (TSkipMark).
  std::size_t marked = 0;
  // Counts the places where the two levels leave out different frames, over the profile, the
  // sections and the wall points together. The difference there is no measure of refinement.
  for (std::size_t k = 0; k < profile_.Points.size() && k < halfProfile_.Points.size(); ++k)
    if (SkipMarkOf(profile_.Points[k].Proximity.SkippedFrames, halfProfile_.Points[k].Proximity.SkippedFrames, true) !=
        TSkipMark::None)
      ++marked;
  for (std::size_t k = 0; k < flux_.Sections.size() && k < halfFlux_.Sections.size(); ++k)
    if (SkipMarkOf(flux_.Sections[k].Proximity.SkippedFrames, halfFlux_.Sections[k].Proximity.SkippedFrames, false) !=
        TSkipMark::None)
      ++marked;
  for (std::size_t k = 0; k < leak_.Points.size() && k < halfLeak_.Points.size(); ++k)
    if (SkipMarkOf(leak_.Points[k].Proximity.SkippedFrames, halfLeak_.Points[k].Proximity.SkippedFrames, true) !=
        TSkipMark::None)
      ++marked;
  lbErrorEstimate->setText(text);
  // With p = 1 the divisor is 1. A current value of 10.2 against 10.0 at half resolution gives an
  // error of 10.0 - 10.2 = -0.2, while the read-outs show current minus half, +0.2; hence the
  // remark about the opposite sign.
  lbErrorEstimateSign->setText(tr("Ошибка значения ≈ (половинное − текущее) / (2^p − 1), p принят равным 1: знак "
                                  "разности обратный. Точек и сечений, где один уровень пропускает больше рамок, "
                                  "чем другой: %1")
                                   .arg(marked));
}

}  // namespace quarnel
