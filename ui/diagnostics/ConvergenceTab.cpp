// The diagnostics window's "Сходимость" tab: the parameters solved at K + 1
// refinement levels (each doubling the ring frames, the rows and the columns
// of the inflow grid and halving h, or on another ladder refining one of
// them alone), a diagnostic evaluated at every level,
// and a table of its values per level with the observed order, the
// Richardson-extrapolated value, the GCI and a note where the order is not in
// the asymptotic range. The levels, the values and their analysis are the
// session's level pass (PlanConvergence, RunLevels, AnalyseLevels), as
// quarnel-batch --convergence computes them, so the table equals its output.
//
// Before a study starts, the finest level is weighed with the apply's cost
// model: its time and memory are shown under the fields, a level that would
// not fit in the memory left is refused, and a study above a minute asks.
// The levels are solved on the window's computing thread, one at a time
// (each freed before the next), with the progress and the cancel button of
// the window.
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iterator>

#include "model/ApplyCost.h"
#include "model/Commands.h"
#include "model/Model.h"
#include "model/NumberText.h"
#include "numerics/GaussLegendre.h"
#include "runtime/WorkerPool.h"
#include "session/DiagnosticRequests.h"
#include "session/LevelStudies.h"
#include "ui/diagnostics/DiagnosticsWindow.h"
#include "ui/diagnostics/DurationTexts.h"
#include "ui/lang/TranslatedTexts.h"
#include "ui/lang/WindowText.h"

namespace quarnel {

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

/// A table number: 8 significant digits.
QString TableNumber(Extended v) {
  // The L in the format ties this to Extended being long double. %g drops trailing zeros and
  // changes to an exponent for very large or small values: 0.123456789 gives "0.12345679", 0.5
  // stays "0.5". At 8 digits the text is far shorter than the buffer, exponent included.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.8Lg", v);
  return QString::fromLatin1(buf);
}

// The initial request: the cell-averaged flux through 9 sections of order 16
// over three refinements (four levels: the fewest that can judge an order).
constexpr int kConvergenceCount = 9;
constexpr int kConvergenceOrder = 16;
constexpr int kConvergenceLevels = 3;

/// The diagnostics in the order of the combo box.
constexpr TDiagnosticKind kKinds[4] = {TDiagnosticKind::CellFlux, TDiagnosticKind::Flux, TDiagnosticKind::Profile,
                                       TDiagnosticKind::WallPanels};

/// The ladder chosen in a combo box laid out as kLadders.
TLadder LadderAt(const QComboBox* box) {
  // currentIndex() is -1 while nothing is selected; the clamp turns that into the first ladder, so
  // the array is never read out of range.
  return kLadders[std::clamp(box->currentIndex(), 0, static_cast<int>(std::size(kLadders)) - 1)];
}

/// What a ladder refines, as the combo box and the status line say it.
QString LadderItem(TLadder ladder) {
  // There is no default case, so a compiler that checks enum switches can point here when a ladder
  // is added. The texts are translated at each call, which lets a repeated call follow a change of
  // language.
  switch (ladder) {
    case TLadder::Diagonal: return TfrmDiagnostics::tr("кольца, сетку притока и h вместе");
    case TLadder::Rings: return TfrmDiagnostics::tr("только кольца");
    case TLadder::Grid: return TfrmDiagnostics::tr("только сетку притока (строки и столбцы)");
    case TLadder::Step: return TfrmDiagnostics::tr("только h");
    case TLadder::StepFaster: return TfrmDiagnostics::tr("кольца и сетку притока, h вчетверо");
  }
  return QString();
}

/// A size in bytes: "850 МиБ", "4.9 ГиБ".
QString Memory(long double bytes) {
  // MiB are rounded up, so 849.2 MiB reads "850 МиБ", while GiB are rounded to the nearest tenth:
  // 5017.6 MiB reads "4.9 ГиБ". The unit is chosen before rounding, hence 1023.5 MiB still prints
  // as "1024 МиБ".
  const double mib = static_cast<double>(bytes / (1024.0L * 1024.0L));
  if (mib < 1024) return TfrmDiagnostics::tr("%1 МиБ").arg(std::ceil(mib), 0, 'f', 0);
  return TfrmDiagnostics::tr("%1 ГиБ").arg(mib / 1024, 0, 'f', 1);
}

/// A level's discretization: "12 × 6 × 6, h = 0.05".
QString LevelText(const TParameterTexts& texts) {
  return QStringLiteral("%1 × %2 × %3, h = %4")
      .arg(Q(texts.edRectCount), Q(texts.edHeightRibsCount), Q(texts.edWidthRibsCount), Q(texts.edH));
}

/// What a study is estimated to cost: the finest level's apply and memory,
/// and the seconds of every level's apply and values.
struct TConvergenceCost {
  // Holds the last level CostOf has weighed, which is the finest only because the plan lists its
  // levels from coarse to fine.
  TApplyCost Finest;
  double FinestValueSeconds = 0;
  std::vector<double> ApplySeconds, ValueSeconds;
  // Relies on both vectors having one entry per level; CostOf appends to the two together.
  double Total() const {
    double t = 0;
    for (std::size_t k = 0; k < ApplySeconds.size(); ++k) t += ApplySeconds[k] + ValueSeconds[k];
    return t;
  }
};

/// The cost of the levels, each apply a fresh one (no kept system); empty
/// when a level's texts do not make a model.
std::optional<TConvergenceCost> CostOf(const TFlowModel& model, const std::vector<TParameterTexts>& levels,
                                       const TDiagnosticRequest& request) {
  // The thread count is a divisor below, so it is kept at 1 or more. For scale, 100 points against
  // 1000 frames on 4 threads count as 2 * 100 * 1000 / 4 = 50000 frame evaluations one after
  // another.
  TConvergenceCost cost;
  const int threads = std::max(1, WorkerThreadCount());
  for (const TParameterTexts& texts : levels) {
    const std::optional<TApplyCost> apply = model.EstimateApply(texts);
    // One level without an estimate voids the whole cost, so a caller never gets a total that
    // covers only some of the levels. Both callers report this as a level the model does not take.
    if (!apply) return std::nullopt;
    Integer rings = 0;
    TryTextToInteger(texts.edRectCount, rings);
    // Every point against every frame, twice over for the proximity flags,
    // as quarnel-batch --convergence estimates it.
    const double values = 2 * DiagnosticPoints(request, rings) * apply->Frames * kSecondsPerFrameEvaluation / threads;
    // An apply is weighed as assembling the system and then eliminating it, both from the same
    // frame count. The value seconds go to a separate vector because the progress bar gives the
    // two phases separate shares.
    cost.ApplySeconds.push_back(AssemblySeconds(apply->Frames, threads) + EliminationSeconds(apply->Frames, threads));
    cost.ValueSeconds.push_back(values);
    cost.Finest = *apply;
    cost.FinestValueSeconds = values;
  }
  return cost;
}

}  // namespace

// State shared by the window's thread and the computing thread; convergenceJob_ and the thread's
// lambda each hold a reference. The window fills in the inputs before the thread starts, and from
// then on they are only read. The thread writes the results, which the window reads only after
// joining it. Cancel is the one field written by one side while the other reads it, hence the
// atomic.
struct TfrmDiagnostics::TConvergenceJob {
  TLevelPlan Plan;
  std::vector<TParameterTexts> Levels;  ///< the plan's parameters, for the texts
  TDiagnosticRequest Request;
  Extended Scale = 0;           ///< what the values are judged against (DiagnosticScale)
  // Two entries per level: the apply's share at 2k, the values' share at 2k + 1. With applies of 6
  // s and 24 s and values of 2 s and 8 s, the total is 40 s and the weights are 0.15, 0.05, 0.6,
  // 0.2.
  std::vector<double> Weights;  ///< each level's share: apply, then values
  std::atomic<bool> Cancel{false};
  // Once the thread has ended, at most one of Completed, Failure and Mismatch is set. None of them
  // set means the study was cancelled, which is how ConvergenceEnded tells the cases apart.
  bool Completed = false;
  std::optional<TMessage> Failure;  ///< a level's apply refused (not a cancel)
  bool Mismatch = false;            ///< the levels gave different numbers of values
  std::vector<TNamedValues> Values;
  // Has a value whenever Completed is still true at the end of the run; ConvergenceEnded
  // dereferences it on that ground.
  std::optional<std::vector<TConvergenceValue>> Analysed;
};

// Only raises the flag and does not wait: the level pass notices it, and the job then ends through
// ConvergenceEnded like any other. The job's type is defined in this source file alone, so code
// elsewhere that holds only the declared type has to cancel through here.
void TfrmDiagnostics::CancelConvergenceJob(TConvergenceJob& job) { job.Cancel = true; }

// Builds the page and wires it up. Initial values are set before the signals are connected, so
// filling in the fields does not start an estimate for each of them. The widgets belong to the
// page, which is returned without a parent: the caller has to put it into a parent that will own
// it.
QWidget* TfrmDiagnostics::BuildConvergenceTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* request = new QHBoxLayout;
  request->addWidget(Caption(page, QT_TR_NOOP("Величина:")));
  cbConvergenceKind = new QComboBox(page);
  cbConvergenceKind->setObjectName(QStringLiteral("cbConvergenceKind"));
  // The items are added empty, and the binding then only renames them. Renaming keeps the user's
  // selection when the language changes; clearing and refilling the box would lose it and emit
  // index changes.
  for (int k = 0; k < 4; ++k) cbConvergenceKind->addItem(QString());
  texts_->Bind(cbConvergenceKind, "items", [this] {
    // The four texts must stay in the order of kKinds, because the index of the box selects the
    // kind in ConvergenceRequest and the kind's position gives the name in the status line.
    cbConvergenceKind->setItemText(0, tr("Расход, средний по ячейке колец"));
    cbConvergenceKind->setItemText(1, tr("Расход через сечения"));
    cbConvergenceKind->setItemText(2, tr("Скорость вдоль отрезка вкладки «Профиль»"));
    cbConvergenceKind->setItemText(3, tr("Расход через панели стенок"));
  });
  request->addWidget(cbConvergenceKind);
  request->addWidget(Caption(page, QT_TR_NOOP("сечений или точек:")));
  edConvergenceCount = new QLineEdit(QString::number(kConvergenceCount), page);
  edConvergenceCount->setObjectName(QStringLiteral("edConvergenceCount"));
  edConvergenceCount->setFixedWidth(50);
  request->addWidget(edConvergenceCount);
  request->addWidget(Caption(page, QT_TR_NOOP("порядок:")));
  edConvergenceOrder = new QLineEdit(QString::number(kConvergenceOrder), page);
  edConvergenceOrder->setObjectName(QStringLiteral("edConvergenceOrder"));
  edConvergenceOrder->setFixedWidth(40);
  request->addWidget(edConvergenceOrder);
  request->addWidget(Caption(page, QT_TR_NOOP("сгущений K:")));
  seConvergenceLevels = new QSpinBox(page);
  seConvergenceLevels->setObjectName(QStringLiteral("seConvergenceLevels"));
  // The minimum of K = 1 gives two levels. That fills the value columns but is too few for an
  // observed order, which takes three; the note column then says so.
  seConvergenceLevels->setRange(1, static_cast<int>(CountRange(TRequestField::ConvergenceLevels).High));
  seConvergenceLevels->setValue(kConvergenceLevels);
  request->addWidget(seConvergenceLevels);
  request->addStretch(1);
  btnConvergenceStart = new QPushButton(page);
  btnConvergenceStart->setObjectName(QStringLiteral("btnConvergenceStart"));
  texts_->Text(btnConvergenceStart, QT_TR_NOOP("Начать"));
  request->addWidget(btnConvergenceStart);
  layout->addLayout(request);

  // What the levels refine: all together, or one source of error alone.
  auto* ladder = new QHBoxLayout;
  ladder->addWidget(Caption(page, QT_TR_NOOP("Сгущать:")));
  cbConvergenceLadder = new QComboBox(page);
  cbConvergenceLadder->setObjectName(QStringLiteral("cbConvergenceLadder"));
  for (std::size_t k = 0; k < std::size(kLadders); ++k) cbConvergenceLadder->addItem(QString());
  texts_->Bind(cbConvergenceLadder, "items", [this] {
    for (std::size_t k = 0; k < std::size(kLadders); ++k)
      cbConvergenceLadder->setItemText(static_cast<int>(k), LadderItem(kLadders[k]));
  });
  ladder->addWidget(cbConvergenceLadder);
  ladder->addStretch(1);
  layout->addLayout(ladder);

  lbConvergenceEstimate = new QLabel(QStringLiteral(" "), page);
  lbConvergenceEstimate->setObjectName(QStringLiteral("lbConvergenceEstimate"));
  lbConvergenceEstimate->setWordWrap(true);
  layout->addWidget(lbConvergenceEstimate);
  lbConvergenceRule = new QLabel(QStringLiteral(" "), page);
  lbConvergenceRule->setObjectName(QStringLiteral("lbConvergenceRule"));
  lbConvergenceRule->setWordWrap(true);
  layout->addWidget(lbConvergenceRule);

  tbConvergence = new QTableWidget(page);
  tbConvergence->setObjectName(QStringLiteral("tbConvergence"));
  tbConvergence->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tbConvergence->verticalHeader()->setVisible(false);
  tbConvergence->setWordWrap(false);
  layout->addWidget(tbConvergence, 1);
  lbConvergenceStatus = new QLabel(QStringLiteral(" "), page);
  lbConvergenceStatus->setObjectName(QStringLiteral("lbConvergenceStatus"));
  lbConvergenceStatus->setWordWrap(true);
  layout->addWidget(lbConvergenceStatus);
  layout->addWidget(ExportButtons(ConvergenceTab));

  connect(btnConvergenceStart, &QPushButton::clicked, this, [this] { StartConvergence(); });
  for (QLineEdit* edit : {edConvergenceCount, edConvergenceOrder})
    connect(edit, &QLineEdit::textChanged, this, [this] { ShowConvergenceEstimate(); });
  connect(seConvergenceLevels, &QSpinBox::valueChanged, this, [this] { ShowConvergenceEstimate(); });
  connect(cbConvergenceKind, &QComboBox::currentIndexChanged, this, [this] { ShowConvergenceEstimate(); });
  connect(cbConvergenceLadder, &QComboBox::currentIndexChanged, this, [this] { ShowConvergenceEstimate(); });
  // The estimate also depends on the profile tab's segment and on the model's parameters, and no
  // signal connected here reports changes to those. Recomputing when the tab is opened picks up
  // what was edited elsewhere.
  connect(pcDiagnostics, &QTabWidget::currentChanged, this, [this](int tab) {
    if (tab == ConvergenceTab) ShowConvergenceEstimate();
  });
  texts_->Bind(lbConvergenceEstimate, "text", [this] { ShowConvergenceEstimate(); });
  return page;
}

// Reads the fields into a request, or returns nothing if they are not valid. With quiet set no
// message box opens, as the estimate needs while the user is still typing; StartConvergence passes
// false so that the user learns the reason. The wall panels take neither a count nor an order, so
// those two fields are not even read for them.
std::optional<TDiagnosticRequest> TfrmDiagnostics::ConvergenceRequest(bool quiet) {
  TDiagnosticRequest request;
  request.Kind = kKinds[std::clamp(cbConvergenceKind->currentIndex(), 0, 3)];
  const std::string count = edConvergenceCount->text().toStdString();
  auto refuse = [&](const QString& text) -> std::optional<TDiagnosticRequest> {
    if (!quiet) QMessageBox::warning(this, windowTitle(), text);
    return std::nullopt;
  };
  switch (request.Kind) {
    case TDiagnosticKind::Flux:
    case TDiagnosticKind::CellFlux:
      // The Read functions return something that tests true when the input is refused, so the
      // condition reads the other way round from a usual success flag.
      if (ReadFluxRequest(request.Kind, count, edConvergenceOrder->text().toStdString(), request))
        return refuse(tr("Введите число сечений от 2 до %1 и порядок квадратуры от 1 до %2!")
                          .arg(CountRange(TRequestField::FluxSections).High)
                          .arg(CountRange(TRequestField::FluxOrder).High));
      break;
    case TDiagnosticKind::Profile: {
      // The segment of the profile tab, the count of this one; its values
      // are not plotted, so only the ends must be finite as doubles.
      QLineEdit* const coordinates[6] = {edProfileX1, edProfileY1, edProfileZ1, edProfileX2, edProfileY2, edProfileZ2};
      std::array<std::string, 6> ends;
      for (int i = 0; i < 6; ++i) ends[i] = coordinates[i]->text().toStdString();
      const TRequestLimits limits{.EndsFiniteAsDouble = true, .LengthFinite = false};
      if (ReadProfileRequest(ends, count, request, limits))
        return refuse(tr("Введите корректные координаты концов отрезка и число точек от 2 до %1!")
                          .arg(CountRange(TRequestField::ProfileCount).High));
      break;
    }
    // No entry of kKinds gives WallLeak; it is listed so that the switch covers the kind without a
    // default.
    case TDiagnosticKind::WallPanels:
    case TDiagnosticKind::WallLeak: break;
  }
  return request;
}

// Recomputes the texts above the table and leaves a running study alone. The checks go from what
// is needed most to what is needed least: without a plan there is nothing to describe, without a
// valid request the finest level can still be named, and only with both can a cost be given.
void TfrmDiagnostics::ShowConvergenceEstimate() {
  if (!lbConvergenceEstimate) return;
  // The advisor's ring-spacing rule for the parameters the levels start from.
  lbConvergenceRule->setText(WindowText(RingSpacingRuleMessage(RingSpacingRule(*model_))));
  const std::optional<TDiagnosticRequest> request = ConvergenceRequest(true);
  std::string reason;
  const std::optional<TLevelPlan> plan =
      PlanConvergence(*model_, seConvergenceLevels->value(), reason, LadderAt(cbConvergenceLadder));
  if (!plan) {
    lbConvergenceEstimate->setText(
        tr("Уровни сгущения не строятся: число колец должно быть чётным, "
           "а числа рамок — не слишком велики."));
    return;
  }
  const std::vector<TParameterTexts>& levels = plan->Parameters;
  if (!request) {
    lbConvergenceEstimate->setText(tr("Самый мелкий уровень: %1").arg(LevelText(levels.back())));
    return;
  }
  const std::optional<TConvergenceCost> cost = CostOf(*model_, levels, *request);
  if (!cost) {
    lbConvergenceEstimate->setText(
        tr("Самый мелкий уровень (%1) не принимается моделью: не поместится в памяти.").arg(LevelText(levels.back())));
    return;
  }
  // A level that needs exactly the free memory counts as fitting, the same boundary as in
  // StartConvergence, which refuses only when more is needed. Here it merely adds a sentence to
  // the label.
  const bool fits = cost->Finest.Bytes <= AvailableMemoryBytes();
  // The four-argument arg() fills %3 to %6 in one pass, so the frame count must already have taken
  // %2, and the last arg() is left with %7, which is empty when the level fits.
  lbConvergenceEstimate->setText(
      tr("Самый мелкий уровень (%1): %2 рамок, расчёт системы %3, память около %4, значения %5. "
         "Всё исследование: %6.%7")
          .arg(LevelText(levels.back()))
          .arg(cost->Finest.Frames, 0, 'f', 0)
          .arg(AboutDuration(cost->ApplySeconds.back()), Memory(cost->Finest.Bytes),
               AboutDuration(cost->FinestValueSeconds), AboutDuration(cost->Total()))
          .arg(fits ? QString() : tr(" Не поместится в свободной памяти.")));
}

// Runs on the window's thread and returns true only once the computing thread has been started.
// Until every check has passed and the question has been answered, the job is just a local object:
// a refusal leaves the previous results, the busy state and convergenceJob_ as they were.
bool TfrmDiagnostics::StartConvergence() {
  if (Busy()) return false;
  const std::optional<TDiagnosticRequest> request = ConvergenceRequest(false);
  if (!request) return false;
  auto job = std::make_shared<TConvergenceJob>();
  job->Request = *request;
  // Taken from the model now, on the window's thread. The computing thread works from the job
  // alone and does not read model_ or the fields.
  job->Scale = DiagnosticScale(*model_, request->Kind);
  std::string reason;
  std::optional<TLevelPlan> plan =
      PlanConvergence(*model_, seConvergenceLevels->value(), reason, LadderAt(cbConvergenceLadder));
  if (!plan) {
    QMessageBox::warning(this, windowTitle(),
                         tr("Уровни сгущения не строятся: число колец должно быть чётным, "
                            "а числа рамок — не слишком велики."));
    return false;
  }
  job->Plan = std::move(*plan);
  job->Levels = job->Plan.Parameters;
  const std::optional<TConvergenceCost> cost = CostOf(*model_, job->Levels, job->Request);
  if (!cost) {
    // As quarnel-batch --convergence: a ladder that refines one quantity
    // alone gets the apply's own refusal of its finest level; on the
    // diagonal one, a level the model does not take is one that would not fit.
    const std::optional<TMessage> refusal =
        job->Plan.Ladder == TLadder::Diagonal ? std::nullopt : TFlowModel::CheckParameters(job->Levels.back());
    // The check may find nothing to refuse even on a ladder that refines one quantity; the general
    // message below then covers that case too.
    if (refusal) {
      QMessageBox::warning(this, windowTitle(), WindowText(*refusal));
      return false;
    }
    QMessageBox::warning(this, windowTitle(),
                         tr("Самый мелкий уровень (%1) не принимается моделью: не поместится в памяти. "
                            "Уменьшите число сгущений K.")
                             .arg(LevelText(job->Levels.back())));
    return false;
  }
  // Free memory is read again at the start because the label may have been computed long before.
  // One reading serves both the comparison and the message, so the figures shown agree with the
  // decision.
  const long double available = AvailableMemoryBytes();
  if (cost->Finest.Bytes > available) {
    QMessageBox::warning(this, windowTitle(),
                         tr("Самый мелкий уровень (%1, %2 рамок) потребует около %3 памяти, а свободно около %4. "
                            "Уменьшите число сгущений K.")
                             .arg(LevelText(job->Levels.back()))
                             .arg(cost->Finest.Frames, 0, 'f', 0)
                             .arg(Memory(cost->Finest.Bytes), Memory(available)));
    return false;
  }
  if (cost->Total() > ConvergenceAskSeconds) {
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    tr("Исследование сходимости по %1 уровням займёт около %2; самый мелкий уровень — %3 рамок, "
                       "около %4 памяти.\nЕго можно будет отменить. Начать?")
                        .arg(job->Levels.size())
                        .arg(Duration(cost->Total()))
                        .arg(cost->Finest.Frames, 0, 'f', 0)
                        .arg(Memory(cost->Finest.Bytes)),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("ConvergenceQuestion"));
    // Enter, Escape and closing the box all mean No, so a long study starts only when Yes is
    // chosen on purpose.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return false;
    // exec() runs its own event loop, so another computation may have started while the question
    // was open. Going on would assign a new thread over a worker_ that is still joinable, and that
    // ends the program through std::terminate.
    if (Busy()) return false;
  }
  // The lower bound keeps the divisions below away from zero when the estimate is nil.
  const double total = std::max(1e-9, cost->Total());
  for (std::size_t k = 0; k < job->Levels.size(); ++k) {
    job->Weights.push_back(cost->ApplySeconds[k] / total);
    job->Weights.push_back(cost->ValueSeconds[k] / total);
  }
  // The job has to be in place before the first ConvergenceProgress call, which returns at once
  // without one. That call names the first level without waiting for the thread to report.
  convergenceJob_ = job;
  SetBusy(true);
  StartTimeLeft(cost->Total());
  ConvergenceProgress(0, 0, true);
  // The thread never touches a widget: progress and the end are posted to the window's thread as
  // queued calls. Its own reference keeps the job alive for as long as it runs.
  worker_ = std::thread([this, job] {
    // Set one second back so that the very first report gets past the 40 ms limit below.
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto report = [&](double fraction, int level, bool applying) {
      const auto now = std::chrono::steady_clock::now();
      // Passes on at most about 25 reports a second, so a fast level does not flood the event
      // queue. A dropped report does no lasting harm, since each one carries the whole state and
      // ConvergenceEnded fills the bar itself.
      if (now - last < std::chrono::milliseconds(40)) return;
      last = now;
      QMetaObject::invokeMethod(
          this, [this, fraction, level, applying] { ConvergenceProgress(fraction, level, applying); },
          Qt::QueuedConnection);
    };
    // Each level's share of the bar: its apply, then its values.
    std::vector<double> base(job->Levels.size() + 1, 0);
    // base[k] is where level k begins on the bar. With the weights 0.15, 0.05, 0.6, 0.2 it holds
    // 0, 0.2, 1, and half of the second level's apply gives 0.2 + 0.6 * 0.5 = 0.5.
    for (std::size_t k = 0; k < job->Levels.size(); ++k)
      base[k + 1] = base[k] + job->Weights[2 * k] + job->Weights[2 * k + 1];
    TLevelControl control;
    control.Cancel = &job->Cancel;
    // The result tells the apply whether to go on, so a cancel is also answered from inside a
    // level. ValueProgress returns nothing; during the values the cancel goes through
    // control.Cancel alone.
    control.ApplyProgress = [&](std::size_t k, double fraction) {
      report(base[k] + job->Weights[2 * k] * fraction, static_cast<int>(k), true);
      return !job->Cancel;
    };
    control.ValueProgress = [&](std::size_t k, std::size_t, std::size_t done, std::size_t all) {
      // With no values to compute the phase counts as finished, which avoids dividing by zero.
      report(base[k] + job->Weights[2 * k] + job->Weights[2 * k + 1] * (all ? double(done) / double(all) : 1.0),
             static_cast<int>(k), false);
    };
    TLevelPass pass = RunLevels(job->Plan, {job->Request}, control);
    job->Completed = pass.Outcome == TLevelOutcome::Done;
    // A cancelled apply also comes back as ApplyFailed, with a message of its own. Leaving that
    // one out of Failure makes the study end as cancelled and not as an error.
    if (pass.Outcome == TLevelOutcome::ApplyFailed && !(*pass.Failure == kApplyCancelledMessage))
      job->Failure = pass.Failure;
    if (job->Completed) {
      // One request was passed in, so its values and flags are at index 0.
      job->Values = std::move(pass.Values[0]);
      job->Analysed = AnalyseLevels(job->Values, job->Scale, &pass.Flags[0]);
      // No analysis means that the levels do not match in their number of values. Completed is
      // withdrawn here, otherwise ConvergenceEnded would dereference an empty Analysed.
      if (!job->Analysed) {
        job->Mismatch = true;
        job->Completed = false;
      }
    }
    // Must stay the thread's last act, after all results are written. Being queued behind the
    // progress calls already posted, it is handled after them.
    QMetaObject::invokeMethod(
        this, [this] { ConvergenceEnded(); }, Qt::QueuedConnection);
  });
  return true;
}

// Runs on the window's thread. Fraction is the share of the whole study, not of the level, and the
// bar counts in thousandths: 0.375 sets it to 375. Level counts from 0 and is shown from 1.
void TfrmDiagnostics::ConvergenceProgress(double fraction, int level, bool applying) {
  if (!convergenceJob_) return;
  pbProgress->setValue(static_cast<int>(1000 * std::clamp(fraction, 0.0, 1.0)));
  ShowTimeLeft(fraction);
  const int levels = static_cast<int>(convergenceJob_->Levels.size());
  lbConvergenceStatus->setText(applying ? tr("Уровень %1 из %2 (%3): расчёт системы…")
                                              .arg(level + 1)
                                              .arg(levels)
                                              .arg(LevelText(convergenceJob_->Levels[level]))
                                        : tr("Уровень %1 из %2 (%3): значения…")
                                              .arg(level + 1)
                                              .arg(levels)
                                              .arg(LevelText(convergenceJob_->Levels[level])));
}

void TfrmDiagnostics::ConvergenceEnded() {
  // Joining comes first: it makes everything the thread wrote to the job visible here and leaves
  // worker_ free to take the next thread.
  if (worker_.joinable()) worker_.join();
  std::shared_ptr<TConvergenceJob> job = std::move(convergenceJob_);
  // The busy state must end before ShowConvergence is called below, because that returns without
  // doing anything while the window is busy.
  SetBusy(false);
  if (!job) return;
  // Only a completed study replaces the stored levels, kind, ladder and values. After a failure, a
  // mismatch or a cancel the table keeps the previous study's results, and just the status line
  // tells what happened to the last one.
  if (job->Completed) {
    convergenceLevels_ = job->Levels;
    convergenceKind_ = job->Request.Kind;
    convergenceLadder_ = job->Plan.Ladder;
    convergenceValues_ = std::move(*job->Analysed);
    convergenceOutcome_ = TConvergenceOutcome::Completed;
    pbProgress->setValue(1000);
  } else if (job->Failure) {
    convergenceOutcome_ = TConvergenceOutcome::Failed;
    convergenceFailure_ = job->Failure;
  } else if (job->Mismatch) {
    convergenceOutcome_ = TConvergenceOutcome::Mismatch;
  } else {
    convergenceOutcome_ = TConvergenceOutcome::Cancelled;
  }
  ShowConvergence();
  // Emitted last, when the window is no longer busy and the table is filled, so a receiver sees
  // the finished state.
  emit ComputationEnded(job->Completed);
}

// Rebuilds the whole table and the status line from the stored results, not from the fields, so it
// can be called again at any time and gives the same study in the current language.
void TfrmDiagnostics::ShowConvergence() {
  if (!tbConvergence || Busy()) return;
  const std::size_t levels = convergenceLevels_.size();
  QStringList headers{tr("Величина")};
  for (std::size_t k = 0; k < levels; ++k) headers << tr("Уровень %1\n%2").arg(k).arg(LevelText(convergenceLevels_[k]));
  // Nine columns follow the levels. The code below finds them by position, some counted from the
  // end and some from the last level, so adding or moving one means changing the offsets in cell()
  // and the after + n indices as well.
  headers << tr("Порядок") << tr("Экстраполяция") << tr("GCI, %") << tr("Вывод") << tr("Примечание")
          << tr("Порядки троек") << tr("Отношение Роуча") << tr("Доля пропущенных рамок по уровням, %")
          << tr("Правило близости");
  // clear() removes the header texts along with the cells, so the headers have to be set after it.
  tbConvergence->clear();
  tbConvergence->setColumnCount(static_cast<int>(headers.size()));
  tbConvergence->setHorizontalHeaderLabels(headers);
  tbConvergence->setRowCount(static_cast<int>(convergenceValues_.size()));
  auto cell = [&](int row, int column, const QString& text) {
    // With four levels there are 1 + 4 + 9 = 14 columns: the verdict is at 14 - 6 = 8, the note at
    // 9 and the proximity rule at 13. These and the name in column 0 keep the default alignment to
    // the left.
    auto* item = new QTableWidgetItem(text);
    // Numbers to the right; the verdict and the note are words.
    const int verdictColumn = static_cast<int>(headers.size()) - 6;
    const int proximityColumn = static_cast<int>(headers.size()) - 1;
    if (column > 0 && column != verdictColumn && column != verdictColumn + 1 && column != proximityColumn)
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setToolTip(text);
    // The table takes ownership of the item.
    tbConvergence->setItem(row, column, item);
  };
  auto note = [](TConvergenceNote kind) {
    switch (kind) {
      case TConvergenceNote::None: return QString();
      case TConvergenceNote::TooFewLevels: return tr("меньше трёх уровней: порядка нет");
      case TConvergenceNote::LevelsAgree: return tr("три последних уровня совпадают точно");
      case TConvergenceNote::NoOrder:
        return tr("разности уровней меняют знак или обращаются в нуль: не асимптотическая область, порядка нет");
      case TConvergenceNote::OrderOutOfRange:
        return tr("порядок вне 0.5…4: не асимптотическая область, экстраполяция и GCI ненадёжны");
      case TConvergenceNote::FinestZero: return tr("значение на мелком уровне равно нулю: относительного GCI нет");
      case TConvergenceNote::RoundingLevel: return tr("разности уровней на уровне округления: порядка нет");
    }
    return QString();
  };
  auto verdict = [](TConvergenceVerdict kind) {
    switch (kind) {
      case TConvergenceVerdict::TooFewLevels: return tr("слишком мало уровней для вывода");
      case TConvergenceVerdict::RoundingLevel: return tr("на уровне округления");
      case TConvergenceVerdict::Alternating: return tr("порядка нет: разности меняют знак");
      case TConvergenceVerdict::Asymptotic: return tr("асимптотическая область");
      case TConvergenceVerdict::NotAsymptotic: return tr("не асимптотическая область");
    }
    return QString();
  };
  for (std::size_t r = 0; r < convergenceValues_.size(); ++r) {
    const TConvergenceValue& v = convergenceValues_[r];
    const int row = static_cast<int>(r);
    cell(row, 0, Q(v.Name));
    for (std::size_t k = 0; k < v.Levels.size(); ++k) cell(row, 1 + int(k), TableNumber(v.Levels[k]));
    // First column after the levels, 5 for four levels; after + 3 is then 8, the verdict column
    // that cell() computes from the other end.
    const int after = 1 + static_cast<int>(levels);
    cell(row, after, v.ObservedOrder ? TableNumber(*v.ObservedOrder) : QStringLiteral("—"));
    cell(row, after + 1, v.Extrapolated ? TableNumber(*v.Extrapolated) : QStringLiteral("—"));
    // The GCI is stored as a fraction and shown in percent: 0.0123 becomes 1.23.
    cell(row, after + 2, v.Gci ? TableNumber(100 * *v.Gci) : QStringLiteral("—"));
    cell(row, after + 3, verdict(v.Verdict));
    cell(row, after + 4, note(v.NoteKind));
    QStringList orders;
    // A triple without an order still gets a dash, so the position in the list keeps telling which
    // triple an order belongs to.
    for (const std::optional<Extended>& order : v.Orders) orders << (order ? TableNumber(*order) : QStringLiteral("—"));
    cell(row, after + 5, orders.isEmpty() ? QStringLiteral("—") : orders.join(QStringLiteral("; ")));
    cell(row, after + 6, v.AsymptoticRatio ? TableNumber(*v.AsymptoticRatio) : QStringLiteral("—"));
    QStringList shares;
    for (const TValueFlags& f : v.LevelFlags) shares << TableNumber(100 * f.SkippedShare);
    cell(row, after + 7, shares.isEmpty() ? QStringLiteral("—") : shares.join(QStringLiteral("; ")));
    cell(row, after + 8, v.ProximityDoesNotRefine ? tr("доля пропущенных рамок не убывает при сгущении") : QString());
  }
  // Every column as wide as its texts; the table scrolls when they are wider than it.
  tbConvergence->resizeColumnsToContents();
  // The last study's outcome is looked at before the values, since after an unsuccessful run the
  // values of an earlier study may still be in the table and would otherwise be described as the
  // result.
  if (convergenceOutcome_ == TConvergenceOutcome::Failed && convergenceFailure_) {
    lbConvergenceStatus->setText(tr("Исследование сходимости не выполнено: %1").arg(WindowText(*convergenceFailure_)));
  } else if (convergenceOutcome_ == TConvergenceOutcome::Mismatch) {
    lbConvergenceStatus->setText(tr("Исследование сходимости не выполнено: уровни дали разное число значений."));
  } else if (convergenceOutcome_ == TConvergenceOutcome::Cancelled) {
    lbConvergenceStatus->setText(tr("Исследование сходимости отменено."));
  } else if (!convergenceValues_.empty()) {
    // Names the kind that was computed, which may no longer be the one selected in the box. The
    // search succeeds because the kind of a stored study was itself taken from kKinds.
    const QString kind = cbConvergenceKind->itemText(
        static_cast<int>(std::find(std::begin(kKinds), std::end(kKinds), convergenceKind_) - std::begin(kKinds)));
    lbConvergenceStatus->setText(
        tr("%1 на %2 уровнях; каждый уровень — стационарное решение заново, свободные рамки не переносятся. "
           "Порядок, экстраполяция по Ричардсону и GCI (запас 1.25) — по трём последним уровням.")
            .arg(kind)
            .arg(levels) +
        (convergenceLadder_ == TLadder::Diagonal ? QString()
                                                 : tr(" Сгущается: %1.").arg(LadderItem(convergenceLadder_))));
  } else {
    // Reached when no study has given values yet and none has failed or been cancelled.
    lbConvergenceStatus->setText(QStringLiteral(" "));
  }
}

}  // namespace quarnel
