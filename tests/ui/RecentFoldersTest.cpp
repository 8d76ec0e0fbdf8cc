// The file dialogs of the windows open where a file of their kind was last
// chosen, in the same session and after a restart (the folders are kept in
// the user's settings, which the test program points at a folder of its own).
// The real Qt dialogs are answered as a user would: the file is typed in and
// the dialog accepted.
#include <QChartView>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include "tests/ui/MainWindowTestSupport.h"
#include "ui/diagnostics/DiagnosticsWindow.h"

using namespace quarnel;

namespace {

class RecentFolders : public MainWindowTest {
 protected:
  /// Runs a command that shows one file dialog; returns the folder the
  /// dialog opened in and the file name it proposed. With `answer` the
  /// dialog is accepted with that file, without it cancelled; a message
  /// the command shows after is closed.
  std::pair<QString, QString> Dialog(const std::function<void()>& command, const QString& answer = QString()) {
    QString folder, proposed;
    int dialogs = 0;
    TModalWatcher watcher({}, 600000);
    watcher.OnShow = [&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      if (!dialog) {
        // What the command says after the file (a message box) is closed as read.
        QMetaObject::invokeMethod(
            modal, [modal] { TModalWatcher::Close(modal); }, Qt::QueuedConnection);
        return;
      }
      ++dialogs;
      folder = QDir(dialog->directory()).absolutePath();
      proposed = dialog->selectedFiles().value(0);
      QMetaObject::invokeMethod(
          dialog,
          [dialog, answer] {
            if (answer.isEmpty()) {
              dialog->reject();
              return;
            }
            dialog->selectFile(answer);
            QMetaObject::invokeMethod(dialog, "accept");
          },
          Qt::QueuedConnection);
    };
    command();
    EXPECT_EQ(dialogs, 1);
    return {folder, QFileInfo(proposed).fileName()};
  }

  QString Folder(const char* name) {
    const QString path = root.filePath(QString::fromLatin1(name));
    QDir().mkpath(path);
    return QDir(path).absolutePath();
  }

  QTemporaryDir root;
};

}  // namespace

TEST_F(RecentFolders, SettingsAreTheTestsOwn) {
  const QString file = QSettings(QStringLiteral("Quarnel"), QStringLiteral("quarnel")).fileName();
  EXPECT_FALSE(file.startsWith(QDir::homePath() + QStringLiteral("/.config"))) << Utf8(file);
}

TEST_F(RecentFolders, EachMainWindowDialogOpensWhereItsKindWasLastChosen) {
  const QString studies = Folder("studies"), tables = Folder("tables"), pictures = Folder("pictures");
  Dialog([&] { form->miSaveStudyAs->trigger(); }, studies + "/a.quarnel");
  ASSERT_TRUE(QFileInfo::exists(studies + "/a.quarnel"));
  form->ChooseImageScale = [](QSize) { return 1; };
  // A kind chosen for the first time starts beside the study.
  EXPECT_EQ(Dialog([&] { form->miExportCsv->trigger(); }, tables + "/t.csv").first, studies);
  EXPECT_EQ(Dialog([&] { form->miSaveImage->trigger(); }, pictures + "/v.png").first, studies);
  // From then on each kind where it was last chosen.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "the same window" : "a new window, as after a restart");
    EXPECT_EQ(Dialog([&] { form->miExportCsv->trigger(); }).first, tables);
    EXPECT_EQ(Dialog([&] { form->miSaveImage->trigger(); }).first, pictures);
    EXPECT_EQ(Dialog([&] { form->miOpenStudy->trigger(); }).first, studies);
    form.reset();
    form = CreateForms();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  // A folder that is gone is not offered.
  ASSERT_TRUE(QDir(tables).removeRecursively());
  EXPECT_NE(Dialog([&] { form->miExportCsv->trigger(); }).first, tables);
}

TEST_F(RecentFolders, EachDiagnosticsTableRemembersItsFolder) {
  form->miFlowDiagnostics->trigger();
  TfrmDiagnostics* window = form->frmDiagnostics;
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->HasValues() && !window->Busy(); }, 30000));
  window->pcDiagnostics->setCurrentIndex(TfrmDiagnostics::MonitorsTab);
  auto* monitors = window->findChild<QPushButton*>(QStringLiteral("btnMonitorsCsv"));
  auto* profile = window->findChild<QPushButton*>(QStringLiteral("btnProfileCsv"));
  ASSERT_TRUE(monitors && profile);
  const QString runs = Folder("runs");
  Dialog([&] { monitors->click(); }, runs + "/first.csv");
  ASSERT_TRUE(QFileInfo::exists(runs + "/first.csv"));
  // Its folder, with the table's own name proposed.
  const std::pair<QString, QString> again = Dialog([&] { monitors->click(); });
  EXPECT_EQ(again.first, runs);
  EXPECT_EQ(again.second, QStringLiteral("monitors.csv"));
  window->pcDiagnostics->setCurrentIndex(TfrmDiagnostics::ProfileTab);
  EXPECT_NE(Dialog([&] { profile->click(); }).first, runs);
}
