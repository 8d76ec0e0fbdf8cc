// The window's file commands: a study saved after 25 steps and opened again
// continues as the uninterrupted 50-step run (the window's code path, bit for
// bit); the title shows the file and an unsaved mark; closing with unsaved
// steps asks; a damaged file changes nothing; exports and pictures are
// written. The file dialogs are answered through ChooseFile.
#include <sys/stat.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>

#include "tests/support/BitCompare.h"
#include "tests/ui/DiagnosticsTestSupport.h"
#include "tests/ui/MainWindowTestSupport.h"
#include "ui/extra_params/ExtraParamsWindow.h"
#include "ui/info/FlowLineCoordsWindow.h"
#include "ui/scene/SceneViewer.h"

#ifndef UI_TEST_OUTPUT_DIR
#define UI_TEST_OUTPUT_DIR "."
#endif

using namespace quarnel;

class MainWindowStudy : public MainWindowTest {
 protected:
  /// Every file dialog answers with the folder's file of that name.
  void AnswerFileDialogsWith(const QString& name) {
    form->ChooseFile = [this, name](TStudyFileDialog) { return folder.filePath(name); };
  }
  QString Path(const QString& name) const { return folder.filePath(name); }
  std::string Caption() const { return kMainWindowCaption; }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) form->btnStep->click();
  }

  QTemporaryDir folder;
};

namespace {

bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

bool SameBits(const T3dPoint& a, const T3dPoint& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

/// The state a run leaves, bit for bit.
void ExpectSameRun(const TFlowModel& a, const TFlowModel& b) {
  EXPECT_EQ(a.StepCount, b.StepCount);
  EXPECT_TRUE(SameBits(a.ModelTime, b.ModelTime));
  ASSERT_EQ(a.Gammas.size(), b.Gammas.size());
  for (std::size_t i = 0; i < a.Gammas.size(); ++i) EXPECT_TRUE(SameBits(a.Gammas[i], b.Gammas[i])) << "gamma " << i;
  ASSERT_EQ(a.FreeVortexFrames.size(), b.FreeVortexFrames.size());
  for (std::size_t i = 0; i < a.FreeVortexFrames.size(); ++i) {
    EXPECT_TRUE(SameBits(a.FreeVortexFrames[i].Gamma, b.FreeVortexFrames[i].Gamma));
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_TRUE(SameBits(a.FreeVortexFrames[i].Ribs[k].a, b.FreeVortexFrames[i].Ribs[k].a)) << i << " " << k;
      EXPECT_TRUE(SameBits(a.FreeVortexFrames[i].Ribs[k].b, b.FreeVortexFrames[i].Ribs[k].b)) << i << " " << k;
    }
  }
}

/// Clicks the save question's button of the given name when it shows.
TModalWatcher::THandler Answer(const char* button, std::vector<std::string>* questions = nullptr) {
  return [button, questions](QWidget* modal) {
    if (modal->objectName() != "SaveQuestion") return;
    if (questions) questions->push_back(qobject_cast<QMessageBox*>(modal)->text().toStdString());
    if (auto* b = modal->findChild<QPushButton*>(button)) b->click();
  };
}

}  // namespace

TEST_F(MainWindowStudy, SavedAndOpenedStudyContinuesBitForBit) {
  ASSERT_TRUE(folder.isValid());
  TFlowModel straight;
  straight.RebuildSequence();
  for (int i = 0; i < 50; ++i) straight.TimeStep();

  Steps(25);
  form->btnFlowLine->click();
  AnswerFileDialogsWith("s.quarnel");
  form->miSaveStudyAs->trigger();
  ASSERT_TRUE(QFile::exists(Path("s.quarnel")));
  const QString rows = form->fFlowLineCoords->mmFlowLineCoords->toPlainText();

  // Elsewhere now: other parameters and texts, more steps.
  form->edRectCount->setText("8");
  form->edFlowLineX->setText("0.2");
  form->btnSaveParams->click();
  Steps(3);
  {
    TModalWatcher watcher(Answer("btnSaveQuestionDiscard"));
    form->miOpenStudy->trigger();
    ASSERT_EQ(watcher.Seen.size(), 1u) << "the unsaved steps are asked about first";
  }
  EXPECT_EQ(Model().StepCount, 25);
  EXPECT_EQ(Utf8(form->edRectCount->text()), "12");
  EXPECT_EQ(Utf8(form->edFlowLineX->text()), "1.0");
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 25");
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), static_cast<int>(Model().FreeVortexFrames.size()));
  EXPECT_EQ(form->FlowLines().size(), 1u);
  EXPECT_EQ(form->fFlowLineCoords->mmFlowLineCoords->toPlainText(), rows);
  EXPECT_FALSE(rows.isEmpty());
  EXPECT_EQ(Utf8(form->windowTitle()), "s.quarnel - " + Caption());

  Steps(25);
  ExpectSameRun(straight, Model());
}

// A wake length set in "Дополнительные параметры…" is a change of the study:
// the title marks it unsaved, and the next save keeps it in the file.
TEST_F(MainWindowStudy, AWakeLengthChangeIsUnsavedUntilSaved) {
  AnswerFileDialogsWith("w.quarnel");
  form->miSaveStudy->trigger();
  ASSERT_EQ(Utf8(form->windowTitle()), "w.quarnel - " + Caption());
  {
    TModalWatcher watcher(
        [](QWidget* modal) {
          auto* dialog = qobject_cast<TfrmExtraParams*>(modal);
          ASSERT_NE(dialog, nullptr);
          dialog->edWakeLength->setText(QStringLiteral("2"));
          QTimer::singleShot(0, dialog->btnOk, [dialog] { dialog->btnOk->click(); });
        },
        1000000);
    form->miExtraParams->trigger();
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return Utf8(form->windowTitle()) == "w.quarnel* - " + Caption(); }, 5000))
      << Utf8(form->windowTitle());
  EXPECT_TRUE(form->StudyModified());
  form->miSaveStudy->trigger();
  EXPECT_EQ(Utf8(form->windowTitle()), "w.quarnel - " + Caption());
  std::ifstream in(Path("w.quarnel").toStdString());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"wake_length\": \"2\""), std::string::npos);
}

TEST_F(MainWindowStudy, TitleShowsTheFileAndAnUnsavedMark) {
  EXPECT_EQ(Utf8(form->windowTitle()), Caption()) << "no study file: the caption as always";
  Steps(1);
  EXPECT_EQ(Utf8(form->windowTitle()), Caption());
  AnswerFileDialogsWith("t.quarnel");
  form->miSaveStudy->trigger();  // no file yet: chooses one
  EXPECT_EQ(Utf8(form->windowTitle()), "t.quarnel - " + Caption());
  Steps(1);
  EXPECT_EQ(Utf8(form->windowTitle()), "t.quarnel* - " + Caption());
  EXPECT_TRUE(form->StudyModified());
  form->ChooseFile = [](TStudyFileDialog) -> QString {
    ADD_FAILURE() << "a study with a file saves without a dialog";
    return {};
  };
  form->miSaveStudy->trigger();
  EXPECT_EQ(Utf8(form->windowTitle()), "t.quarnel - " + Caption());
  EXPECT_EQ(form->miOpenStudy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(form->miSaveStudy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(form->miSaveStudyAs->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
}

// Closing with unsaved steps asks; "Отмена" keeps the window, "Сохранить"
// saves (choosing a file) and closes.
TEST_F(MainWindowStudy, ClosingWithUnsavedStepsAsksToSave) {
  Steps(2);
  std::vector<std::string> questions;
  {
    TModalWatcher watcher(Answer("btnSaveQuestionCancel", &questions));
    form->close();
  }
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], "В исследовании есть несохраненные изменения. Сохранить его перед выходом?");
  EXPECT_TRUE(form->isVisible());
  AnswerFileDialogsWith("closing.quarnel");
  {
    TModalWatcher watcher(Answer("btnSaveQuestionSave", &questions));
    form->miExit->trigger();
  }
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_FALSE(form->isVisible());
  std::ifstream saved(Path("closing.quarnel").toStdString());
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"step_count\": 2,"), std::string::npos);
}

// A damaged file: its message, and the study, its view and the title stay.
TEST_F(MainWindowStudy, DamagedFileChangesNothing) {
  Steps(3);
  const TFlowModel before = Model();
  {
    std::ofstream bad(Path("bad.quarnel").toStdString());
    bad << "{\"format\": \"quarnel-study\", \"version\": 1, \"parameters\": {";
  }
  AnswerFileDialogsWith("bad.quarnel");
  std::vector<TModalSeen> seen;
  {
    TModalWatcher watcher;
    form->OpenStudyFile(Path("bad.quarnel"));
    seen = watcher.Seen;
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text.rfind("Не удалось открыть исследование «bad.quarnel»: файл обрывается", 0), 0u)
      << seen[0].Text;
  ExpectSameRun(before, Model());
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 3");
  EXPECT_EQ(Scene().FreeVortexesRoot->Count(), 3);
  EXPECT_EQ(Utf8(form->windowTitle()), Caption());
}

TEST_F(MainWindowStudy, ExportsAndPicturesAreWritten) {
  Steps(4);
  form->btnFlowLine->click();
  AnswerFileDialogsWith("view.vtp");
  {
    TModalWatcher watcher;
    form->miExportParaView->trigger();
    ASSERT_EQ(watcher.Seen.size(), 1u) << "the export confirms as the CSV export does";
    EXPECT_EQ(watcher.Seen[0].Text, "Записан файл для ParaView: «view.vtp».");
  }
  std::ifstream vtp(Path("view.vtp").toStdString());
  std::string head;
  std::getline(vtp, head);
  EXPECT_EQ(head, "<?xml version=\"1.0\"?>");

  AnswerFileDialogsWith("tables.csv");
  std::vector<TModalSeen> seen;
  {
    TModalWatcher watcher;
    form->miExportCsv->trigger();
    seen = watcher.Seen;
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text,
            "Записаны таблицы CSV: «tables-streamlines.csv» (линии тока) и «tables-inflow.csv» (приточное сечение).");
  EXPECT_TRUE(QFile::exists(Path("tables-streamlines.csv")));
  EXPECT_TRUE(QFile::exists(Path("tables-inflow.csv")));
  // In the fast mode too the tables are plain CSV, their sidecars saying
  // what they are.
  TFastSettings fast;
  fast.Enabled = true;
  form->Session().SetFastMode(fast);
  AnswerFileDialogsWith("fast.csv");
  {
    TModalWatcher watcher;
    form->miExportCsv->trigger();
  }
  EXPECT_TRUE(ReadByDataFrameDefaults({Path("tables-streamlines.csv"), Path("tables-inflow.csv"),
                                       Path("fast-streamlines.csv"), Path("fast-inflow.csv")}));
  form->Session().SetFastMode(TFastSettings{});

  // The picture at the view's size is the view itself; twice the size shows
  // the same scene with more pixels.
  const QSize viewSize = form->GLSceneViewer1->size();
  AnswerFileDialogsWith("view.png");
  form->ChooseImageScale = [](QSize) { return 1; };
  form->miSaveImage->trigger();
  const QImage picture(Path("view.png"));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), viewSize);
  const QImage shown = form->GLSceneViewer1->RenderImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), shown) << "the picture is what the view shows";

  ASSERT_TRUE(form->SaveImageFile(Path("large.png"), 2));
  const QImage large(Path("large.png"));
  EXPECT_EQ(large.size(), viewSize * 2);
  const QImage down = large.scaled(viewSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  int close = 0;
  for (int y = 0; y < viewSize.height(); y += 7)
    for (int x = 0; x < viewSize.width(); x += 7)
      if (std::abs(qGray(down.pixel(x, y)) - qGray(shown.pixel(x, y))) < 40) ++close;
  const int samples = ((viewSize.height() + 6) / 7) * ((viewSize.width() + 6) / 7);
  EXPECT_GT(close, samples * 9 / 10) << "the large picture shows the same view";
  large.save(QString(UI_TEST_OUTPUT_DIR) + "/study_large_picture.png");
  form->grab().save(QString(UI_TEST_OUTPUT_DIR) + "/study_window.png");
}

// "Сохранить исследование как…" with a name typed without its extension: the
// file written is NAME.quarnel, which the file dialog never asked about; an
// existing one is asked about here. "No" leaves it byte for byte; "Yes"
// replaces it.
TEST_F(MainWindowStudy, SaveAsAsksBeforeReplacingTheNameWithItsExtension) {
  Steps(3);
  AnswerFileDialogsWith("kept.quarnel");
  form->miSaveStudyAs->trigger();
  QFile saved(Path("kept.quarnel"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  saved.close();
  Steps(1);
  const struct {
    QMessageBox::StandardButton Answer;
    bool Replaced;
  } answers[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
  for (const auto& a : answers) {
    AnswerFileDialogsWith("kept");
    std::vector<std::string> asked;
    {
      TModalWatcher watcher([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || box->objectName() != "ReplaceFileQuestion") return;
        asked.push_back(box->text().toStdString());
        box->button(a.Answer)->click();
      });
      form->miSaveStudyAs->trigger();
      QTest::qWait(50);
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("kept.quarnel"), std::string::npos) << asked[0];
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll() == bytes, !a.Replaced);
    saved.close();
    EXPECT_FALSE(QFile::exists(Path("kept")));
  }
}

// What is not a regular file is refused as a study at once, with the message,
// and the open study stays as it was.
TEST_F(MainWindowStudy, NonRegularFileIsRefusedWithoutBlocking) {
  Steps(2);
  const TFlowModel before = Model();
  ASSERT_EQ(mkfifo(Path("fifo.quarnel").toLocal8Bit().constData(), 0666), 0);
  for (const QString& path : {Path("fifo.quarnel"), folder.path()}) {
    std::vector<TModalSeen> seen;
    {
      TModalWatcher watcher;
      EXPECT_FALSE(form->OpenStudyFile(path));
      seen = watcher.Seen;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].Text.find("это "), std::string::npos) << seen[0].Text;
    EXPECT_EQ(Model().StepCount, before.StepCount);
    EXPECT_TRUE(Same(Model().FreeVortexFrames, before.FreeVortexFrames));
  }
}
