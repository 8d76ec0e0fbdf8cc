// The velocity field's export from the menu "Файл": the file is the one
// quarnel-batch --export-vti writes for the same study and grid, byte for
// byte (the tube-and-wake box and a box of one's own); the grid's dialog
// refuses what is not a grid and gives the tube and its wake by default; a
// long export runs under the progress dialog and a cancel writes nothing.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include "tests/ui/MainWindowTestSupport.h"

#ifndef QUARNEL_BATCH_EXE
#error "QUARNEL_BATCH_EXE: the batch driver the window is compared with"
#endif
#ifndef UI_TEST_OUTPUT_DIR
#define UI_TEST_OUTPUT_DIR "."
#endif

using namespace quarnel;

namespace {

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Batch(const QStringList& arguments) {
  QProcess batch;
  batch.start(QStringLiteral(QUARNEL_BATCH_EXE), arguments);
  EXPECT_TRUE(batch.waitForFinished(120000)) << "the batch driver did not end";
  EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
}

}  // namespace

class MainWindowVtiExport : public MainWindowTest {
 protected:
  QTemporaryDir folder;
};

TEST_F(MainWindowVtiExport, WritesTheBatchDriversFile) {
  for (int k = 0; k < 3; ++k) form->btnStep->click();
  struct TCase {
    const char* Grid;
    int Counts[3];
    bool Box;
    Extended Bounds[6];
  };
  const TCase cases[] = {
      {"6,5,4", {6, 5, 4}, false, {}},
      {"3,4,5,-0.25,1.5,-0.1,0.1,-0.2,0.15", {3, 4, 5}, true, {-0.25L, 1.5L, -0.1L, 0.1L, -0.2L, 0.15L}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Grid);
    TVtiGrid grid = TubeAndWakeGrid(Model(), c.Counts[0], c.Counts[1], c.Counts[2]);
    if (c.Box)
      for (int k = 0; k < 6; ++k) grid.Box[k] = c.Bounds[k];
    const QString window = folder.filePath(QStringLiteral("window.vti"));
    const QString batch = folder.filePath(QStringLiteral("batch.vti"));
    form->ChooseVtiGrid = [&] { return std::optional<TVtiGrid>(grid); };
    form->ChooseFile = [&](TStudyFileDialog kind) {
      EXPECT_EQ(kind, TStudyFileDialog::ExportVti);
      return window;
    };
    TModalWatcher watcher;  // the message of the written file
    form->miExportVti->trigger();
    ASSERT_EQ(watcher.Seen.size(), 1u);
    EXPECT_EQ(watcher.Seen[0].Text, "Записан файл для ParaView: «window.vti».")
        << watcher.Seen[0].ClassName << " " << watcher.Seen[0].ObjectName;
    Batch({"--steps", "3", "--grid", QString::fromLatin1(c.Grid), "--export-vti", batch});
    const QByteArray bytes = FileBytes(window);
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes, FileBytes(batch));
  }
}

TEST_F(MainWindowVtiExport, DialogGivesTheTubeAndWakeAndRefusesWhatIsNoGrid) {
  std::vector<std::string> refusals;
  int dialogs = 0;
  TModalWatcher watcher(
      [&](QWidget* modal) {
        if (auto* message = qobject_cast<QMessageBox*>(modal)) {
          refusals.push_back(Utf8(message->text()));
          message->button(QMessageBox::Ok)->click();
          return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog || modal->objectName() != "VtiGridDialog") return;
        auto* x1 = modal->findChild<QLineEdit*>("edVtiX1");
        if (++dialogs == 1) {
          // The tube and its wake (as long as the tube when there is no wake length).
          EXPECT_EQ(Utf8(modal->findChild<QLineEdit*>("edVtiX0")->text()), "-0.5");
          EXPECT_EQ(Utf8(x1->text()), "1.5");
          EXPECT_EQ(Utf8(modal->findChild<QLineEdit*>("edVtiY1")->text()), "0.2");
          EXPECT_FALSE(x1->isEnabled());
          modal->findChild<QCheckBox*>("cbVtiBox")->setChecked(true);
          EXPECT_TRUE(x1->isEnabled());
          x1->setText(QStringLiteral("-0.6"));  // not beyond x from
          modal->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/vti_grid_dialog.png"));
        } else {
          x1->setText(QStringLiteral("1.25"));
          EXPECT_NE(Utf8(modal->findChild<QLabel*>("lbVtiEstimate")->text()).find("Точек: 23409"), std::string::npos);
        }
        QTimer::singleShot(0, dialog,
                           [dialog] { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); });
      },
      1000000);
  bool chosen = false;
  form->ChooseFile = [&](TStudyFileDialog) {
    chosen = true;
    return QString();  // the grid is all this test looks at
  };
  form->miExportVti->trigger();
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].rfind("Введите числа точек от 2 до 100000", 0), 0u) << refusals[0];
  EXPECT_EQ(dialogs, 2);
  EXPECT_TRUE(chosen) << "the corrected grid is taken";
}

TEST_F(MainWindowVtiExport, LongExportShowsProgressAndCancelWritesNothing) {
  const QString path = folder.filePath(QStringLiteral("big.vti"));
  form->ApplyProgressSeconds = 0;  // every export under the dialog
  bool sawDialog = false;
  TModalWatcher watcher(
      [&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(modal)) {
          sawDialog = true;
          dialog->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/vti_progress.png"));
          QTimer::singleShot(100, dialog, [dialog] { dialog->findChild<QPushButton*>()->click(); });
        }
      },
      1000000);
  EXPECT_FALSE(form->ExportVtiFile(path, TubeAndWakeGrid(Model(), 200, 50, 50)));
  EXPECT_TRUE(sawDialog);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_NE(Utf8(form->statusBar()->currentMessage()).find("отменена"), std::string::npos);
}
