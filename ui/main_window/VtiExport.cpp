// The main window's export of the velocity field on a regular grid for
// ParaView (VTK ImageData, .vti): the menu item in "Файл", the dialog of the
// grid (points along x, y and z, and a box, by default the tube and its
// wake), and the export, which writes the file quarnel-batch --export-vti
// writes for the same study and grid. A grid whose evaluation is estimated
// to take longer than a large apply's threshold runs under the large
// applies' progress dialog, which can cancel it (nothing is written then).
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

#include "ApplyCost.h"
#include "DiagnosticRequests.h"
#include "DurationText.h"
#include "MainWindow.h"
#include "NumberText.h"
#include "TranslatedTexts.h"
#include "WindowText.h"
#include "WorkerPool.h"

namespace quarnel {

namespace {

/// The initial grid: about 1 point per 2.5 cm of the initial tube and its wake.
constexpr int kInitialVtiCounts[3] = {81, 17, 17};

/// The frames one velocity evaluation sums over: the bound frames and the free ones.
double FramesOf(const TFlowModel& model) {
  return static_cast<double>(model.VortexFrames.size() + model.FreeVortexFrames.size());
}

double PointsOf(const TVtiGrid& grid) { return static_cast<double>(grid.Counts[0]) * grid.Counts[1] * grid.Counts[2]; }

/// Estimated seconds of the grid's evaluation, as the apply's cost model
/// counts one frame at one point.
double VtiSeconds(const TFlowModel& model, const TVtiGrid& grid) {
  return PointsOf(grid) * FramesOf(model) * kSecondsPerFrameEvaluation / std::max(1, WorkerThreadCount());
}

}  // namespace

void TForm1::BuildVtiExportItem() {
  miExportVti = new QAction(N1);
  texts_->Text(miExportVti, QT_TR_NOOP("Поле скорости для ParaView (.vti)…"));
  miExportVti->setObjectName(QStringLiteral("miExportVti"));
  // After the other exports, before the picture of the view.
  N1->insertAction(miSaveImage, miExportVti);
  connect(miExportVti, &QAction::triggered, this, &TForm1::miExportVtiClick);
}

void TForm1::miExportVtiClick() {
  if (DeferredInsideComputation(&TForm1::miExportVtiClick)) return;
  const std::optional<TVtiGrid> grid = ChooseVtiGrid ? ChooseVtiGrid() : AskVtiGrid();
  if (!grid) return;
  const QString path = ChooseFileName(TStudyFileDialog::ExportVti);
  if (!path.isEmpty()) ExportVtiFile(path, *grid);
}

std::optional<TVtiGrid> TForm1::AskVtiGrid() {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("VtiGridDialog"));
  dialog.setWindowTitle(tr("Поле скорости для ParaView"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* grid = new QGridLayout;
  const TVtiGrid tube = TubeAndWakeGrid(Model(), kInitialVtiCounts[0], kInitialVtiCounts[1], kInitialVtiCounts[2]);
  auto field = [&](const char* name, const QString& text) {
    auto* edit = new QLineEdit(text, &dialog);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(90);
    return edit;
  };
  grid->addWidget(new QLabel(tr("Точек по x, y, z:"), &dialog), 0, 0);
  QLineEdit* counts[3];
  static const char* const kCountNames[3] = {"edVtiNx", "edVtiNy", "edVtiNz"};
  for (int a = 0; a < 3; ++a) {
    counts[a] = field(kCountNames[a], QString::number(kInitialVtiCounts[a]));
    grid->addWidget(counts[a], 0, 1 + a);
  }
  auto* ownBox = new QCheckBox(tr("Своя область (иначе труба и след за ней):"), &dialog);
  ownBox->setObjectName(QStringLiteral("cbVtiBox"));
  grid->addWidget(ownBox, 1, 0, 1, 4);
  static const char* const kBoxNames[6] = {"edVtiX0", "edVtiX1", "edVtiY0", "edVtiY1", "edVtiZ0", "edVtiZ1"};
  static const char* const kAxes[3] = {"x", "y", "z"};
  QLineEdit* box[6];
  for (int a = 0; a < 3; ++a) {
    grid->addWidget(new QLabel(tr("%1 от, до, м:").arg(QString::fromLatin1(kAxes[a])), &dialog), 2 + a, 0);
    for (int e = 0; e < 2; ++e) {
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
  buttons->button(QDialogButtonBox::Ok)->setText(tr("Записать…"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
  layout->addWidget(buttons);

  // The grid as the fields give it; empty while one does not read.
  auto read = [&]() -> std::optional<TVtiGrid> {
    TVtiGrid g = tube;
    std::array<std::string, 3> countTexts;
    std::array<std::string, 6> boxTexts;
    for (int a = 0; a < 3; ++a) countTexts[a] = counts[a]->text().toStdString();
    for (int k = 0; k < 6; ++k) boxTexts[k] = box[k]->text().toStdString();
    if (ReadGrid(countTexts, ownBox->isChecked() ? &boxTexts : nullptr, g)) return std::nullopt;
    return g;
  };
  auto showEstimate = [&] {
    const std::optional<TVtiGrid> g = read();
    estimate->setText(
        g ? tr("Точек: %1; вычисление %2").arg(PointsOf(*g), 0, 'f', 0).arg(AboutDurationText(VtiSeconds(Model(), *g)))
          : tr("Точек: —"));
  };
  for (QLineEdit* edit : {counts[0], counts[1], counts[2], box[0], box[1], box[2], box[3], box[4], box[5]})
    connect(edit, &QLineEdit::textChanged, &dialog, showEstimate);
  connect(ownBox, &QCheckBox::toggled, &dialog, [&](bool on) {
    for (QLineEdit* edit : box) edit->setEnabled(on);
    showEstimate();
  });
  showEstimate();
  std::optional<TVtiGrid> chosen;
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    chosen = read();
    if (chosen) {
      dialog.accept();
      return;
    }
    QMessageBox::warning(&dialog, dialog.windowTitle(),
                         tr("Введите числа точек от 2 до %1 (всего не больше %2) и границы области "
                            "x от < x до, y от < y до, z от < z до!")
                             .arg(CountRange(TRequestField::GridCounts).High)
                             .arg(kMaxVtiPoints, 0, 'f', 0));
  });
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return chosen;
}

bool TForm1::ExportVtiFile(const QString& path, const TVtiGrid& grid) {
  if (!ValidVtiGrid(grid)) return false;
  const std::string file = QFile::encodeName(path).toStdString();
  bool cancelled = false;
  auto work = [&](const TProgressCallback& progress) -> std::optional<TMessage> {
    try {
      return ExportVti(Model(), grid, file, progress);
    } catch (const ECancelled&) {
      cancelled = true;
      return std::nullopt;
    } catch (const std::bad_alloc&) {
      return kOutOfMemoryMessage;
    }
  };
  const double seconds = VtiSeconds(Model(), grid);
  std::optional<TMessage> failure;
  if (seconds > ApplyProgressSeconds) {
    failure = WithProgress(tr("Поле скорости в %1 точках").arg(PointsOf(grid), 0, 'f', 0), seconds, work,
                           kApplyCancelledMessage);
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
  FinishPendingClose();
  return !cancelled && !failure;
}

}  // namespace quarnel
