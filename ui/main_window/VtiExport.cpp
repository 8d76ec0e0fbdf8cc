// The main window's export of the velocity field for ParaView (.vti): the
// grid's dialog and estimate (TVtiExport, on the study session), the menu
// item in "Файл" and the export, which writes the file quarnel-batch
// --export-vti writes for the same study and grid. A grid whose evaluation is
// estimated to take longer than a large apply's threshold runs under the
// large applies' progress dialog, which can cancel it (nothing is written
// then).
#include "ui/main_window/VtiExport.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "model/ApplyCost.h"
#include "model/NumberText.h"
#include "runtime/WorkerPool.h"
#include "session/DiagnosticRequests.h"
#include "ui/lang/TranslatedTexts.h"
#include "ui/lang/WindowText.h"
#include "ui/main_window/DurationText.h"
#include "ui/main_window/MainWindow.h"

namespace quarnel {

namespace {

/// The initial grid: about 1 point per 2.5 cm of the initial tube and its wake.
constexpr int kInitialVtiCounts[3] = {81, 17, 17};

/// The frames one velocity evaluation sums over: the bound frames and the free ones.
double FramesOf(const TFlowModel& model) {
  return static_cast<double>(model.VortexFrames.size() + model.FreeVortexFrames.size());
}

// Casting the first count makes the whole product a double, so large counts cannot overflow int.
// The initial 81 x 17 x 17 grid gives 23409.
double PointsOf(const TVtiGrid& grid) { return static_cast<double>(grid.Counts[0]) * grid.Counts[1] * grid.Counts[2]; }

}  // namespace

// Work is points times frames times the cost of one evaluation, divided evenly over the worker
// threads; the max keeps the divisor at 1 or more. AskGrid shows the result and ExportVtiFile
// compares it with its threshold. A model without frames gives 0.
double TVtiExport::Seconds(const TVtiGrid& grid) const {
  return PointsOf(grid) * FramesOf(session_.Model()) * kSecondsPerFrameEvaluation / std::max(1, WorkerThreadCount());
}

// The 'f' format with no decimals prints the double count as a plain whole number, never with an
// exponent.
QString TVtiExport::ProgressTitle(const TVtiGrid& grid) {
  return TForm1::tr("Поле скорости в %1 точках").arg(PointsOf(grid), 0, 'f', 0);
}

// QT_TR_NOOP only marks the literal for the translation tools; texts_ receives the source string.
// miSaveImage must already be in N1 when this runs, because Qt appends the new action at the
// menu's end if it cannot find the one to insert before.
void TForm1::BuildVtiExportItem() {
  miExportVti = new QAction(N1);
  texts_->Text(miExportVti, QT_TR_NOOP("Поле скорости для ParaView (.vti)…"));
  miExportVti->setObjectName(QStringLiteral("miExportVti"));
  // After the other exports, before the picture of the view.
  N1->insertAction(miSaveImage, miExportVti);
  connect(miExportVti, &QAction::triggered, this, &TForm1::miExportVtiClick);
}

// The grid is asked for first and the file second; leaving either choice empty ends the command
// before anything is written. When DeferredInsideComputation returns true this call does nothing
// more. ChooseVtiGrid, if set, answers in place of the dialog.
void TForm1::miExportVtiClick() {
  if (DeferredInsideComputation(&TForm1::miExportVtiClick)) return;
  const std::optional<TVtiGrid> grid = ChooseVtiGrid ? ChooseVtiGrid() : TVtiExport(session_).AskGrid(this);
  if (!grid) return;
  const QString path = ChooseFileName(TStudyFileDialog::ExportVti);
  if (!path.isEmpty()) ExportVtiFile(path, *grid);
}

// Builds the dialog on the stack and runs it to its end, so the lambdas below may capture locals
// by reference: exec() returns before those go out of scope. Widgets parented to the dialog are
// destroyed with it.
std::optional<TVtiGrid> TVtiExport::AskGrid(QWidget* parent) const {
  // The dialog's texts are the main window's (its translation context).
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("VtiGridDialog"));
  dialog.setWindowTitle(TForm1::tr("Поле скорости для ParaView"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* grid = new QGridLayout;
  // Supplies the texts of the box fields and is also the starting value of each grid that read()
  // makes.
  const TVtiGrid tube =
      TubeAndWakeGrid(session_.Model(), kInitialVtiCounts[0], kInitialVtiCounts[1], kInitialVtiCounts[2]);
  auto field = [&](const char* name, const QString& text) {
    auto* edit = new QLineEdit(text, &dialog);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(90);
    return edit;
  };
  grid->addWidget(new QLabel(TForm1::tr("Точек по x, y, z:"), &dialog), 0, 0);
  QLineEdit* counts[3];
  static const char* const kCountNames[3] = {"edVtiNx", "edVtiNy", "edVtiNz"};
  for (int a = 0; a < 3; ++a) {
    counts[a] = field(kCountNames[a], QString::number(kInitialVtiCounts[a]));
    grid->addWidget(counts[a], 0, 1 + a);
  }
  auto* ownBox = new QCheckBox(TForm1::tr("Своя область (иначе труба и след за ней):"), &dialog);
  ownBox->setObjectName(QStringLiteral("cbVtiBox"));
  grid->addWidget(ownBox, 1, 0, 1, 4);
  static const char* const kBoxNames[6] = {"edVtiX0", "edVtiX1", "edVtiY0", "edVtiY1", "edVtiZ0", "edVtiZ1"};
  static const char* const kAxes[3] = {"x", "y", "z"};
  QLineEdit* box[6];
  for (int a = 0; a < 3; ++a) {
    grid->addWidget(new QLabel(TForm1::tr("%1 от, до, м:").arg(QString::fromLatin1(kAxes[a])), &dialog), 2 + a, 0);
    for (int e = 0; e < 2; ++e) {
      // Box holds the lower and upper bound of each axis in turn. For a = 1, e = 1 the index is 3:
      // field edVtiY1, in row 3, column 2. The fields start disabled because ownBox starts
      // unchecked.
      box[2 * a + e] = field(kBoxNames[2 * a + e], QString::fromStdString(ShortestRoundTrip(tube.Box[2 * a + e])));
      box[2 * a + e]->setEnabled(false);
      grid->addWidget(box[2 * a + e], 2 + a, 1 + e);
    }
  }
  layout->addLayout(grid);
  auto* estimate = new QLabel(&dialog);
  estimate->setObjectName(QStringLiteral("lbVtiEstimate"));
  layout->addWidget(estimate);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(TForm1::tr("Записать…"));
  buttons->button(QDialogButtonBox::Cancel)->setText(TForm1::tr("Отмена"));
  layout->addWidget(buttons);

  // The grid as the fields give it; empty while one does not read.
  auto read = [&]() -> std::optional<TVtiGrid> {
    // Starting from the tube's grid leaves the default in whatever ReadGrid does not set.
    TVtiGrid g = tube;
    std::array<std::string, 3> countTexts;
    std::array<std::string, 6> boxTexts;
    for (int a = 0; a < 3; ++a) countTexts[a] = counts[a]->text().toStdString();
    for (int k = 0; k < 6; ++k) boxTexts[k] = box[k]->text().toStdString();
    // A result that tests true means the texts were refused. With ownBox off a null goes in place
    // of the box texts, so a half-typed bound in a disabled field cannot spoil the grid.
    if (ReadGrid(countTexts, ownBox->isChecked() ? &boxTexts : nullptr, g)) return std::nullopt;
    return g;
  };
  auto showEstimate = [&] {
    const std::optional<TVtiGrid> g = read();
    estimate->setText(
        g ? TForm1::tr("Точек: %1; вычисление %2").arg(PointsOf(*g), 0, 'f', 0).arg(AboutDurationText(Seconds(*g)))
          : TForm1::tr("Точек: —"));
  };
  for (QLineEdit* edit : {counts[0], counts[1], counts[2], box[0], box[1], box[2], box[3], box[4], box[5]})
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, showEstimate);
  // Enabling a field does not emit textChanged, yet the box now counts or stops counting, so the
  // estimate is refreshed here explicitly.
  QObject::connect(ownBox, &QCheckBox::toggled, &dialog, [&](bool on) {
    for (QLineEdit* edit : box) edit->setEnabled(on);
    showEstimate();
  });
  // The initial texts were set before the signals were connected, so the first estimate needs its
  // own call.
  showEstimate();
  std::optional<TVtiGrid> chosen;
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Ok is not wired straight to accept(): the fields are read again, and if they do not give a
  // grid the warning appears and the dialog stays open with the user's entries.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    chosen = read();
    if (chosen) {
      dialog.accept();
      return;
    }
    QMessageBox::warning(&dialog, dialog.windowTitle(),
                         TForm1::tr("Введите числа точек от 2 до %1 (всего не больше %2) и границы области "
                                    "x от < x до, y от < y до, z от < z до!")
                             .arg(CountRange(TRequestField::GridCounts).High)
                             .arg(kMaxVtiPoints, 0, 'f', 0));
  });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return chosen;
}

// Returns true only when the export ended with neither a failure nor a cancellation. A grid that
// is not valid returns false at once, without a message.
bool TForm1::ExportVtiFile(const QString& path, const TVtiGrid& grid) {
  if (!ValidVtiGrid(grid)) return false;
  const std::string file = QFile::encodeName(path).toStdString();
  bool cancelled = false;
  // Turns the exceptions of cancelling and of running out of memory into values, so neither passes
  // through WithProgress. An empty result means success or cancellation; the cancelled flag tells
  // them apart.
  auto work = [&](const TProgressCallback& progress) -> std::optional<TMessage> {
    try {
      return session_.ExportVti(file, grid, progress);
    } catch (const ECancelled&) {
      cancelled = true;
      return std::nullopt;
    } catch (const std::bad_alloc&) {
      return kOutOfMemoryMessage;
    }
  };
  const double seconds = TVtiExport(session_).Seconds(grid);
  std::optional<TMessage> failure;
  // The comparison is strict: an estimate equal to the threshold still runs directly, with an
  // empty progress callback and no dialog.
  if (seconds > ApplyProgressSeconds) {
    failure = WithProgress(TVtiExport::ProgressTitle(grid), seconds, work, kApplyCancelledMessage);
    // Cancellation can also come back as this message. It is folded into the same flag and the
    // failure cleared, so the user sees the status bar note and no error message.
    if (failure && *failure == kApplyCancelledMessage) cancelled = true, failure.reset();
  } else {
    failure = work({});
  }
  if (cancelled) {
    statusBar()->showMessage(tr("Запись поля скорости отменена; файл не записан."), 10000);
  } else if (failure) {
    ShowMessage(*failure);
  } else {
    ShowText(tr("Записан файл для ParaView: «%1».").arg(QFileInfo(path).fileName()));
  }
  // Reached after success, failure and cancellation alike, once the outcome has been reported.
  FinishPendingClose();
  return !cancelled && !failure;
}

}  // namespace quarnel
