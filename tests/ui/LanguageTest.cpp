// The windows in English and back: every visible text of every window that
// can be open at once goes through the translation (none left in Russian),
// and switching back gives the Russian texts and places exactly as before.
// Also the texts of the layers without Qt (real refusals and file errors)
// translated at the window's boundary, and the choice of language at start.
#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAbstractSeries>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QXYSeries>
#include <map>

#include "model/Commands.h"
#include "runtime/RunProgress.h"
#include "session/MessageCatalogue.h"
#include "study/StudyFile.h"
#include "tests/ui/MainWindowTestSupport.h"
#include "ui/diagnostics/DiagnosticsWindow.h"
#include "ui/extra_params/ExtraParamsWindow.h"
#include "ui/info/DiscrStepAdvisorWindow.h"
#include "ui/info/FlatProjectionWindow.h"
#include "ui/info/FlowLineCoordsWindow.h"
#include "ui/info/InflowReportWindow.h"
#include "ui/lang/Language.h"
#include "ui/lang/WindowText.h"

using namespace quarnel;

namespace {

bool HasCyrillic(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
  return false;
}

/// One visible text: what it says and, for a widget, where it sits.
struct TShown {
  QString Text;
  QRect Place;
  bool operator==(const TShown&) const = default;
};

using TTexts = std::map<QString, TShown>;

void AddText(TTexts& texts, const QString& key, const QString& text, QRect place = {}) {
  if (!text.trimmed().isEmpty()) texts[key] = {text, place};
}

/// Every text a user can see in the window: its title, the texts and tool
/// tips of its widgets, tab titles, the items of combo boxes, the headers of
/// tables, the hints of empty fields, menus and their items, and the titles,
/// axes and legends of its charts. Keys are stable while no widget is made
/// or deleted (the children in their order).
void CollectWindow(TTexts& texts, QWidget* window) {
  const QString w = window->objectName();
  AddText(texts, w + "/windowTitle", window->windowTitle());
  const QList<QWidget*> widgets = window->findChildren<QWidget*>();
  for (qsizetype i = 0; i < widgets.size(); ++i) {
    QWidget* c = widgets[i];
    if (c->isWindow()) continue;  // a window of its own is collected on its own
    const QString key = w + "/" + QString::number(i) + ":" + c->objectName() + ":" + c->metaObject()->className();
    AddText(texts, key + "/toolTip", c->toolTip());
    if (auto* label = qobject_cast<QLabel*>(c)) AddText(texts, key + "/text", label->text(), label->geometry());
    if (auto* button = qobject_cast<QAbstractButton*>(c))
      AddText(texts, key + "/text", button->text(), button->geometry());
    if (auto* group = qobject_cast<QGroupBox*>(c)) AddText(texts, key + "/title", group->title(), group->geometry());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(c)) AddText(texts, key + "/text", memo->toPlainText());
    if (auto* combo = qobject_cast<QComboBox*>(c))
      for (int k = 0; k < combo->count(); ++k) AddText(texts, key + "/item" + QString::number(k), combo->itemText(k));
    if (auto* edit = qobject_cast<QLineEdit*>(c)) AddText(texts, key + "/placeholder", edit->placeholderText());
    if (auto* table = qobject_cast<QTableWidget*>(c))
      for (int k = 0; k < table->columnCount(); ++k)
        if (QTableWidgetItem* item = table->horizontalHeaderItem(k))
          AddText(texts, key + "/column" + QString::number(k), item->text());
    if (auto* tabs = qobject_cast<QTabWidget*>(c))
      for (int t = 0; t < tabs->count(); ++t) AddText(texts, key + "/tab" + QString::number(t), tabs->tabText(t));
    if (auto* menu = qobject_cast<QMenu*>(c)) {
      AddText(texts, key + "/title", menu->title());
      const QList<QAction*> actions = menu->actions();
      for (qsizetype a = 0; a < actions.size(); ++a)
        AddText(texts, key + "/action" + QString::number(a), actions[a]->text());
    }
    if (auto* view = qobject_cast<QChartView*>(c)) {
      QChart* chart = view->chart();
      AddText(texts, key + "/chartTitle", chart->title());
      const QList<QAbstractAxis*> axes = chart->axes();
      for (qsizetype a = 0; a < axes.size(); ++a)
        AddText(texts, key + "/axis" + QString::number(a), axes[a]->titleText());
      const QList<QAbstractSeries*> series = chart->series();
      for (qsizetype s = 0; s < series.size(); ++s)
        AddText(texts, key + "/series" + QString::number(s), series[s]->name());
    }
  }
}

/// The language menu keeps its two-language title and names Russian in
/// Russian, so that it can be found whatever the language in use.
bool NamesTheLanguages(const QString& key) { return key.contains(":mnLanguage:") || key.contains(":miLanguageRu"); }

/// Waits until the diagnostics window has finished computing.
void WaitForValues(TfrmDiagnostics* diagnostics) {
  QElapsedTimer timer;
  timer.start();
  while ((diagnostics->Busy() || !diagnostics->HasValues()) && timer.elapsed() < 60000) QTest::qWait(20);
  ASSERT_TRUE(diagnostics->HasValues()) << "the diagnostics did not finish";
}

}  // namespace

class MainWindowLanguage : public MainWindowTest {
 protected:
  void TearDown() override {
    SetLanguage(TLanguage::Russian);
    MainWindowTest::TearDown();
  }

  /// The main window and every window that can be open beside it, shown
  /// without their modal loop, each after the command that fills it.
  std::vector<QWidget*> OpenEveryWindow() {
    form->btnStepClick();  // the step and time labels
    form->btnFlowLineClick();
    form->Form2->SetLines(InflowReportLines(Model()));
    auto* extra = new TfrmExtraParams(&form->Session(), form.get());
    extra->setObjectName(QStringLiteral("frmExtraParams"));
    extra->LoadFromModel();
    std::vector<QWidget*> windows{
        form.get(), form->Form2, form->frmFlatProjection, form->frmDiscrStepInfo, form->fFlowLineCoords, extra};
    for (QWidget* w : windows) w->show();
    form->miFlowDiagnostics->trigger();
    WaitForValues(form->frmDiagnostics);
    windows.push_back(form->frmDiagnostics);
    for (QWidget* w : windows) EXPECT_TRUE(QTest::qWaitForWindowExposed(w)) << Utf8(w->objectName());
    return windows;
  }

  static TTexts Collect(const std::vector<QWidget*>& windows) {
    TTexts texts;
    for (QWidget* w : windows) CollectWindow(texts, w);
    return texts;
  }
};

TEST_F(MainWindowLanguage, EnglishLeavesNoRussianAndRussianComesBackUnchanged) {
  const std::vector<QWidget*> windows = OpenEveryWindow();
  // The texts set as things happen: the status line of a run and the
  // read-outs of the three plots under the pointer.
  TRunProgress progress;
  progress.Start(12, 0, 0);
  progress.StepDone(0.25, 24);
  form->Runs().StepMeasured(progress);
  TfrmDiagnostics* diagnostics = form->frmDiagnostics;
  for (QChartView* view : {diagnostics->chvProfile, diagnostics->chvFlux}) {
    auto* series = qobject_cast<QXYSeries*>(view->chart()->series().value(0));
    ASSERT_TRUE(series);
    emit series->hovered(series->at(1), true);
  }
  diagnostics->pcDiagnostics->setCurrentIndex(TfrmDiagnostics::WallsTab);
  // The pointer goes to the plot once the tab has laid it out.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return diagnostics->chvWalls->isVisible() && diagnostics->chvWalls->chart()->plotArea().width() > 50; },
      60000));
  // The monitors' line shows its row once the plot drawn a moment after the
  // row came (at most one plot a tenth of a second).
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return diagnostics->lbMonitorLast->text().contains(QStringLiteral("строк: 1")); }, 60000))
      << Utf8(diagnostics->lbMonitorLast->text());
  {
    QWidget* viewport = diagnostics->chvWalls->viewport();
    const QPointF at = diagnostics->chvWalls->mapFromScene(diagnostics->chvWalls->chart()->plotArea().center());
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  for (QLabel* readOut : {diagnostics->lbProfileHover, diagnostics->lbFluxHover, diagnostics->lbWallsHover})
    EXPECT_TRUE(HasCyrillic(readOut->text())) << "no read-out: " << Utf8(readOut->objectName());
  EXPECT_TRUE(HasCyrillic(form->lbRunProgress->text()));
  const TTexts russian = Collect(windows);
  // The collection sees the texts this test is about.
  std::size_t cyrillic = 0;
  for (const auto& [key, shown] : russian) cyrillic += HasCyrillic(shown.Text);
  ASSERT_GT(cyrillic, 100u) << "the collection misses the windows' texts";
  ASSERT_TRUE(russian.count("Form1/windowTitle"));
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Шаг: 1");

  ASSERT_TRUE(SetLanguage(TLanguage::English));
  EXPECT_TRUE(form->miLanguageEn->isChecked());
  EXPECT_FALSE(form->miLanguageRu->isChecked());
  const TTexts english = Collect(windows);
  EXPECT_EQ(english.size(), russian.size()) << "a text appeared or vanished with the language";
  for (const auto& [key, shown] : english) {
    if (NamesTheLanguages(key)) continue;
    EXPECT_FALSE(HasCyrillic(shown.Text)) << Utf8(key) << ": " << Utf8(shown.Text);
  }
  EXPECT_EQ(Utf8(form->windowTitle()), "Quarnel - Rectangular Tube Problem (v. 0.5.1)");
  EXPECT_EQ(Utf8(form->lbModelStep->text()), "Step: 1");
  EXPECT_EQ(Utf8(form->N1->title()), "File");
  // Numbers keep "." in English too.
  EXPECT_EQ(Utf8(form->lbModelTime->text()), "Time: 0.04");
  EXPECT_EQ(Utf8(form->mnLanguage->title()), "Язык / Language");

  // The texts switched in English fit their fixed places: a right-aligned
  // label ends where the Russian one ends, and no label leaves its group.
  for (QGroupBox* group : {form->GroupBox3, form->GroupBox4, form->GroupBox1, form->GroupBox2})
    for (QLabel* label : group->findChildren<QLabel*>())
      EXPECT_TRUE(group->rect().contains(label->geometry())) << Utf8(label->text());

  // Back to Russian: every text and every place as before.
  form->miLanguageRu->trigger();
  EXPECT_EQ(CurrentLanguage(), TLanguage::Russian);
  const TTexts back = Collect(windows);
  EXPECT_EQ(back.size(), russian.size());
  for (const auto& [key, shown] : russian) {
    const auto it = back.find(key);
    ASSERT_NE(it, back.end()) << Utf8(key);
    EXPECT_EQ(Utf8(it->second.Text), Utf8(shown.Text)) << Utf8(key);
    EXPECT_EQ(it->second.Place, shown.Place) << Utf8(key) << ": " << Utf8(shown.Text);
  }

  // Pictures of the English windows for a look.
  form->miLanguageEn->trigger();
  QTest::qWait(300);
  form->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/language_main_en.png"));
  for (int tab : {TfrmDiagnostics::ProfileTab, TfrmDiagnostics::FluxTab, TfrmDiagnostics::WallsTab}) {
    form->frmDiagnostics->pcDiagnostics->setCurrentIndex(tab);
    QTest::qWait(200);
    form->frmDiagnostics->grab().save(QString(UI_TEST_OUTPUT_DIR "/language_diagnostics_en_%1.png").arg(tab));
  }
  form->frmDiscrStepInfo->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/language_advisor_en.png"));
  windows[5]->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/language_extra_params_en.png"));

  // The question before closing with unsaved steps, and its buttons, in English.
  QStringList asked;
  {
    TModalWatcher watcher([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box || modal->objectName() != "SaveQuestion") return;
      asked << box->text();
      for (QAbstractButton* b : box->buttons()) asked << b->text();
      if (auto* cancel = modal->findChild<QPushButton*>("btnSaveQuestionCancel")) cancel->click();
    });
    form->close();
  }
  EXPECT_TRUE(form->isVisible()) << "cancelled: the window stays";
  ASSERT_EQ(asked.size(), 4);
  for (const QString& text : asked) EXPECT_FALSE(HasCyrillic(text)) << Utf8(text);
  EXPECT_EQ(Utf8(asked[0]), "The study has unsaved changes. Save it before quitting?");
}

// Messages of the model and study layers, rendered by identifier: a table of
// the kinds (fixed, with numbers, nested several deep, with user data that
// must stay as it is, even when it reads like a message).
TEST(MessageTextTable, RendersFixedNumberedNestedAndUserData) {
  const struct {
    TMessage Message;
    const char* Russian;
    const char* English;
  } cases[] = {
      {Message(TMessageId::StepLabel, 120), "Шаг: 120", "Step: 120"},
      {Message(TMessageId::BadTubeWidth), "Ширина трубы должна быть положительным числом!",
       "The tube width must be a positive number!"},
      {Message(TMessageId::PointVelocity, "1.0000", "-0.0000", "0.2500"),
       "Скорость: Vx = 1.0000, Vy = -0.0000, Vz = 0.2500", "Velocity: Vx = 1.0000, Vy = -0.0000, Vz = 0.2500"},
      {Message(TMessageId::CannotOpenStudy, "опыт 1.quarnel",
               Message(TMessageId::FrameCornerCount, "free_frames[3].corners", 4)),
       "Не удалось открыть исследование «опыт 1.quarnel»: поле «free_frames[3].corners»: 4 точек, а должно быть 5 "
       "(четыре угла и снова первый).",
       "Could not open the study “опыт 1.quarnel”: field “free_frames[3].corners”: 4 points, but there must be 5 "
       "(four corners and the first again)."},
      {Message(TMessageId::CannotWrite, Message(TMessageId::WhatCsvTable), "a.csv",
               Message(TMessageId::StepFailure, Message(TMessageId::CannotReplaceFile),
                       Message(TMessageId::PermissionDenied))),
       "Не удалось записать таблицу CSV «a.csv»: не удалось заменить файл: нет доступа.",
       "Could not write the CSV table “a.csv”: could not replace the file: permission denied."},
      // File names are the user's: never translated, whatever they read like,
      // and a placeholder inside one stays as it is.
      {Message(TMessageId::CannotOpenStudy, "Шаг: 7.quarnel", Message(TMessageId::NoSuchFile)),
       "Не удалось открыть исследование «Шаг: 7.quarnel»: нет такого файла или папки.",
       "Could not open the study “Шаг: 7.quarnel”: no such file or folder."},
      {Message(TMessageId::CannotSaveStudy, "нет доступа", Message(TMessageId::PermissionDenied)),
       "Не удалось сохранить исследование «нет доступа»: нет доступа.",
       "Could not save the study “нет доступа”: permission denied."},
      {Message(TMessageId::CannotSaveStudy, "%2 Шаг: 1", Message(TMessageId::NotEnoughMemory)),
       "Не удалось сохранить исследование «%2 Шаг: 1»: недостаточно памяти.",
       "Could not save the study “%2 Шаг: 1”: not enough memory."},
      {Message(TMessageId::ReportHeading1), "N  | Координаты                | Скорость в                |",
       "N  | Coordinates of            | Velocity at               |"},
      {VerbatimMessage(" 1 |( 0.5000, -0.1000,  0.1000)|"), " 1 |( 0.5000, -0.1000,  0.1000)|",
       " 1 |( 0.5000, -0.1000,  0.1000)|"},
  };
  ASSERT_TRUE(SetLanguage(TLanguage::English));
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(WindowText(c.Message)), c.English) << c.Russian;
    EXPECT_EQ(MessageText(c.Message, TMessageLanguage::English), c.English) << c.Russian;
  }
  ASSERT_TRUE(SetLanguage(TLanguage::Russian));
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(WindowText(c.Message)), c.Russian);
    EXPECT_EQ(MessageText(c.Message), c.Russian);
  }
}

// The catalogue's English (what the Python module says in English) is the
// window's translation of every Russian template, text for text.
TEST(MessageTextTable, CatalogueEnglishIsTheWindowsTranslation) {
  ASSERT_TRUE(SetLanguage(TLanguage::English));
  for (int i = 0; i < kMessageIdCount; ++i) {
    const TMessageId id = static_cast<TMessageId>(i);
    if (id == TMessageId::Verbatim || id == TMessageId::BadTimeStep) continue;
    EXPECT_EQ(Utf8(QCoreApplication::translate("Model", MessageTemplate(id))),
              MessageTemplate(id, TMessageLanguage::English))
        << MessageTemplate(id);
  }
  ASSERT_TRUE(SetLanguage(TLanguage::Russian));
}

namespace {

std::string ReadText(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll().toStdString();
}

void WriteText(const QString& path, const std::string& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.data(), static_cast<qint64>(text.size()));
}

}  // namespace

// The real messages of the model and the study files, each made by the code
// that makes it, come out in English with nothing Russian left: the patterns
// follow what the layers really write.
TEST(MessageTextTable, RealRefusalsAndFileErrorsComeOutInEnglish) {
  std::vector<TMessage> messages;
  TFlowModel model;
  model.RebuildSequence();
  const TParameterTexts good = model.AppliedTexts;
  std::string TParameterTexts::*const fields[] = {
      &TParameterTexts::edTubeLength,     &TParameterTexts::edTubeHeight, &TParameterTexts::edTubeWidth,
      &TParameterTexts::edSpeed,          &TParameterTexts::edRectCount,  &TParameterTexts::edHeightRibsCount,
      &TParameterTexts::edWidthRibsCount, &TParameterTexts::edH};
  for (auto field : fields) {
    TParameterTexts bad = good;
    bad.*field = "-1";
    if (const std::optional<TMessage> refusal = model.ApplyParameters(bad)) messages.push_back(*refusal);
  }
  EXPECT_GE(messages.size(), 7u);
  messages.push_back(*model.ApplyWakeLength("-1"));
  messages.push_back(*CountSpeedCommand(model, "a", "0", "0").Message);
  messages.push_back(*FlowLineCommand(model, {"a", "0", "0", "1", "0.1"}).Message);
  for (const TMessage& line : InflowReportLines(model)) messages.push_back(line);

  // A study saved, then broken in the ways a file can be broken.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString saved = dir.filePath("s.quarnel");
  TStudyExtras extras;
  extras.TimeStep = "0.04";
  extras.PointTexts = {"1.0", "0.0", "0.0"};
  extras.FlowLineTexts = {"1.0", "0.0", "0.0", "1.0", "0.02"};
  ASSERT_FALSE(SaveStudy(model, extras, saved.toStdString()));
  const std::string text = ReadText(saved);
  // The first match of a pattern (the file's own spacing allowed) replaced.
  auto replaced = [&](const char* pattern, const char* to) {
    QString t = QString::fromStdString(text);
    const QRegularExpressionMatch m = QRegularExpression(QString::fromUtf8(pattern)).match(t);
    EXPECT_TRUE(m.hasMatch()) << pattern;
    if (m.hasMatch()) t.replace(m.capturedStart(), m.capturedLength(), QString::fromUtf8(to));
    return t.toStdString();
  };
  const std::string broken[] = {
      "",
      text.substr(0, text.size() / 2),
      "{]",
      "[]",
      "{\"a\":1e999}",
      replaced(R"("version":\s*2)", R"("version": 99)"),
      replaced(R"("version":\s*2)", R"("version": 0)"),
      replaced(R"("version":\s*2)", R"("version": "2")"),
      replaced(R"(\{)", R"({"version": 2, )"),
      replaced(R"(\{)", R"({"extra": 1, )"),
      replaced(R"("step_count":)", R"("step_count": 1, "x":)"),
      replaced(R"("gammas":\s*\[)", R"("gammas": ["1", )"),
      replaced(R"("gammas":\s*\[\s*")", R"("gammas": ["x)"),
      replaced(R"("gammas":\s*\[)", R"("gammas": [1, )"),
      replaced(R"("step_count":\s*0)", R"("step_count": -1)"),
      replaced(R"("gammas":)", R"("gammas_solved": 2, "gammas":)"),
      replaced(R"("length":\s*"1.0")", R"("length": "-1")"),
      replaced(R"("wake_length":\s*"")", R"("wake_length": "-1")"),
      replaced(R"("fast_tolerance":\s*"1e-06")", R"("fast_tolerance": "1")"),
      replaced(R"("fast_every":\s*10)", R"("fast_every": 0)"),
      replaced(R"("fast":\s*false)", R"("fast": "no")"),
  };
  for (std::size_t i = 0; i < std::size(broken); ++i) {
    const QString path = dir.filePath(QString("b%1.quarnel").arg(i));
    WriteText(path, broken[i]);
    TFlowModel target;
    TStudyExtras read;
    const std::optional<TMessage> failure = LoadStudy(path.toStdString(), target, read);
    EXPECT_TRUE(failure) << "broken file " << i << " was read";
    if (failure) messages.push_back(*failure);
  }
  TFlowModel target;
  TStudyExtras read;
  messages.push_back(*LoadStudy(dir.filePath("missing.quarnel").toStdString(), target, read));
  messages.push_back(*LoadStudy(dir.path().toStdString(), target, read));
  messages.push_back(*SaveStudy(model, extras, dir.filePath("no/such/folder.quarnel").toStdString()));

  ASSERT_TRUE(SetLanguage(TLanguage::English));
  for (const TMessage& m : messages) {
    const QString english = WindowText(m);
    EXPECT_FALSE(HasCyrillic(english)) << MessageText(m) << "\n -> " << Utf8(english);
  }
  // The report's headings keep their columns: same length, bars in place.
  for (const TMessage& line : InflowReportLines(model)) {
    const QString russian = QString::fromStdString(MessageText(line)), english = WindowText(line);
    ASSERT_EQ(english.size(), russian.size()) << line;
    for (qsizetype i = 0; i < russian.size(); ++i)
      EXPECT_EQ(english[i] == u'|', russian[i] == u'|') << line << " at " << i;
  }
  ASSERT_TRUE(SetLanguage(TLanguage::Russian));
}

// The choice of language at start: Russian without an option whatever the
// locale (this test runs with LANG=en_US.UTF-8), English with --lang en, and
// a language the program does not know ends it with code 2.
TEST(StartLanguage, OptionChoosesTheLanguageAndTheLocaleDoesNot) {
  EXPECT_EQ(QLocale::system().name(), QStringLiteral("en_US")) << "the test runs with LANG=en_US.UTF-8";
  {
    EXPECT_FALSE(ApplyStartOptions({"quarnel"}));
    std::unique_ptr<TForm1> form = CreateForms();
    EXPECT_EQ(Utf8(form->windowTitle()), "Quarnel - Прямоугольная задача (v. 0.5.1)");
    EXPECT_TRUE(form->miLanguageRu->isChecked());
  }
  {
    EXPECT_FALSE(ApplyStartOptions({"quarnel", "--lang", "en"}));
    std::unique_ptr<TForm1> form = CreateForms();
    EXPECT_EQ(Utf8(form->windowTitle()), "Quarnel - Rectangular Tube Problem (v. 0.5.1)");
    EXPECT_EQ(Utf8(form->btnStart->text()), "Start");
    EXPECT_EQ(Utf8(form->Form2->windowTitle()), "Points in the Inflow Opening");
    EXPECT_TRUE(form->miLanguageEn->isChecked());
  }
  EXPECT_FALSE(ApplyStartOptions({"quarnel", "--lang=ru"}));
  EXPECT_EQ(CurrentLanguage(), TLanguage::Russian);
  EXPECT_EQ(ApplyStartOptions({"quarnel", "--lang", "de"}), 2);
  EXPECT_EQ(ApplyStartOptions({"quarnel", "--lang"}), 2);
  EXPECT_EQ(CurrentLanguage(), TLanguage::Russian) << "a refused option changes nothing";
  EXPECT_EQ(ApplyStartOptions({"quarnel", "--help"}), 0);
}

// A refusal of the model reaches its message box in the language in use.
TEST_F(MainWindowLanguage, ModelMessagesShowInTheLanguageInUse) {
  const struct {
    TLanguage Language;
    const char* Expected;
  } cases[] = {{TLanguage::English, "The tube length must be a positive number!"},
               {TLanguage::Russian, "Длина трубы должна быть положительным числом!"}};
  form->edTubeLength->setText(QStringLiteral("-1"));
  for (const auto& c : cases) {
    ASSERT_TRUE(SetLanguage(c.Language));
    TModalWatcher watcher;
    form->btnSaveParams->click();
    ASSERT_EQ(watcher.Seen.size(), 1u);
    EXPECT_EQ(watcher.Seen[0].Text, c.Expected);
  }
}

// Qt's own texts follow the language too: a file dialog of Qt's (the kind
// the program shows where the desktop has none of its own) and a message
// box's standard buttons, in Russian and in English after the menu's switch.
TEST_F(MainWindowLanguage, QtsOwnDialogsAndButtonsSpeakTheLanguageChosen) {
  const struct {
    QAction* Item;
    const char* Save;
    const char* Cancel;
    const char* LookIn;
    const char* Yes;
  } cases[] = {{form->miLanguageRu, "&Сохранить", "Отмена", "Перейти к:", "&Да"},
               {form->miLanguageEn, "&Save", "Cancel", "Look in:", "&Yes"},
               {form->miLanguageRu, "&Сохранить", "Отмена", "Перейти к:", "&Да"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Save);
    c.Item->trigger();
    QFileDialog dialog(form.get(), QStringLiteral("Quarnel"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    QStringList texts;
    for (QAbstractButton* b : buttons->buttons()) texts << b->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.Save))) << Utf8(texts.join(" | "));
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.Cancel))) << Utf8(texts.join(" | "));
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_TRUE(lookIn);
    EXPECT_EQ(Utf8(lookIn->text()), c.LookIn);
    if (c.Item == form->miLanguageRu) dialog.grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/russian_file_dialog.png"));
    dialog.close();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quarnel"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No, form.get());
    EXPECT_EQ(Utf8(box.button(QMessageBox::Yes)->text()), c.Yes);
  }
}
