// The flow diagnostics window opened from the main window's menu: each tab
// shows its plot for the initial study and after 20 steps, the values are the
// model's own (single VelocityAt calls), the exports read back, a cancel
// keeps the values shown, and bad requests are refused with a message.
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QXYSeries>
#include <cstring>
#include <fstream>
#include <sstream>

#include "diagnostics/DiagnosticsCsv.h"
#include "model/Commands.h"
#include "model/NumberText.h"
#include "tests/ui/DiagnosticsTestSupport.h"
#include "tests/ui/MainWindowTestSupport.h"
#include "ui/diagnostics/DiagnosticsWindow.h"
#include "ui/lang/WindowText.h"

#ifndef UI_TEST_OUTPUT_DIR
#define UI_TEST_OUTPUT_DIR "."
#endif

using namespace quarnel;

namespace {

class DiagnosticsWindow : public MainWindowTest {
 protected:
  /// Opens the window through the menu and waits for its first values.
  TfrmDiagnostics* Open() { return OpenDiagnosticsWindow(*form); }

  /// Points of every series of a tab's chart with at least one point.
  static std::vector<int> SeriesSizes(QChartView* view) {
    std::vector<int> sizes;
    for (QAbstractSeries* s : view->chart()->series())
      if (auto* xy = qobject_cast<QXYSeries*>(s); xy && xy->count() > 0) sizes.push_back(static_cast<int>(xy->count()));
    return sizes;
  }

  static bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

  static std::string ReadFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

TEST_F(DiagnosticsWindow, EachTabPlotsTheModelsValuesInitiallyAndAfterTwentySteps) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window is not modal";
  EXPECT_TRUE(window->isWindow());
  QChartView* views[3] = {window->chvProfile, window->chvFlux, window->chvWalls};
  const char* names[3] = {"profile", "flux", "walls"};

  for (int pass = 0; pass < 2; ++pass) {
    const int steps = pass == 0 ? 0 : 20;
    SCOPED_TRACE("after " + std::to_string(steps) + " steps");
    if (pass == 1) {
      for (int k = 0; k < 20; ++k) form->btnStepClick();
      ASSERT_EQ(Model().StepCount, 20);
      QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
      window->btnRecalc->click();
      ASSERT_TRUE(ended.wait(30000) || ended.count() > 0);
      EXPECT_TRUE(ended.at(0).at(0).toBool());
    }
    EXPECT_NE(Utf8(window->lbStep->text()).find("Значения для шага " + std::to_string(steps) + " "), std::string::npos)
        << Utf8(window->lbStep->text());
    EXPECT_EQ(window->Profile().Step.StepCount, steps);
    EXPECT_EQ(window->pbProgress->value(), window->pbProgress->maximum());

    // The profile is the model's VelocityAt at its points, bit for bit.
    const TProfile& profile = window->Profile();
    ASSERT_EQ(profile.Points.size(), 101u);
    for (const TProfilePoint& p : profile.Points) {
      const T3dVector v = Model().VelocityAt(p.P);
      EXPECT_TRUE(SameBits(p.V.x, v.x) && SameBits(p.V.y, v.y) && SameBits(p.V.z, v.z));
    }
    // Across the height, halfway between two ring frames near x = L/4 and
    // through the middle of a column of inflow frames: as far from every
    // frame's plane as the frames allow.
    EXPECT_TRUE(profile.From.x == profile.To.x && profile.From.z == profile.To.z &&
                profile.From.y == -Model().TubeHeight / 2 && profile.To.y == Model().TubeHeight / 2);
    const double dx = double(Model().TubeLength / Model().RectCount);
    const double dw = double(Model().TubeWidth / Model().WidthRibsCount);
    EXPECT_NEAR(double(profile.From.x), double(Model().TubeLength) / 4, dx / 2 + 1e-3);
    for (std::size_t k = 0; k < std::size_t(Model().RectCount); ++k)
      EXPECT_GE(std::fabs(double(Model().VortexFrames[k].Ribs[0].a.x - profile.From.x)), dx * 0.49) << "ring " << k;
    for (std::size_t k = std::size_t(Model().RectCount); k < Model().VortexFrames.size(); ++k)
      for (const TRib& rib : Model().VortexFrames[k].Ribs)
        if (rib.a.z == rib.b.z) {  // a rib along the height: a column's edge
          EXPECT_GE(std::fabs(double(rib.a.z - profile.From.z)), dw * 0.49) << "inflow frame " << k;
        }

    for (int tab = 0; tab < 3; ++tab) {
      window->pcDiagnostics->setCurrentIndex(tab);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return views[tab]->isVisible() && views[tab]->chart()->plotArea().width() > 50; }, 5000));
      const std::vector<int> sizes = SeriesSizes(views[tab]);
      EXPECT_FALSE(sizes.empty()) << names[tab];
      EXPECT_FALSE(views[tab]->chart()->title().isEmpty()) << names[tab];
      for (QAbstractAxis* axis : views[tab]->chart()->axes())
        EXPECT_FALSE(axis->titleText().isEmpty()) << names[tab] << ": an axis without a title";
      EXPECT_TRUE(views[tab]->chart()->legend()->isVisible());
      QTest::qWait(100);
      const QString shot = QString::fromLatin1(UI_TEST_OUTPUT_DIR) +
                           QStringLiteral("/diagnostics_%1_%2.png").arg(QString::fromLatin1(names[tab])).arg(steps);
      EXPECT_TRUE(window->grab().save(shot));
    }
    // Five curves and the hollow markers of the points where the left-out
    // frames weigh. Halfway between two rings and off the inflow grid, only
    // the rings' ribs across the top and bottom walls come within h: a point
    // is near when (dx/2)^2 + (H/2 - |y|)^2 < h^2; the markers are the near
    // points whose left-out frames carry more than 1 % of the speed.
    int nearCount = 0, weighty = 0;
    for (const TProfilePoint& p : profile.Points) {
      const double gap = double(Model().TubeHeight / 2) - std::fabs(double(p.P.y));
      const bool near = (dx / 2) * (dx / 2) + gap * gap < double(Model().ActiveDiscrStep * Model().ActiveDiscrStep);
      EXPECT_EQ(p.Proximity.Near, near) << "y = " << double(p.P.y);
      EXPECT_TRUE(near || !p.Proximity.SkippedMatters) << "y = " << double(p.P.y);
      nearCount += near ? 1 : 0;
      weighty += p.Proximity.SkippedMatters ? 1 : 0;
    }
    EXPECT_GT(nearCount, 0);
    std::vector<int> profileSizes{101, 101, 101, 101, 101};
    if (weighty > 0) profileSizes.push_back(weighty);
    EXPECT_EQ(SeriesSizes(window->chvProfile), profileSizes);
    // On the flux plot the hollow markers are the sections whose left-out
    // frames carry more than 1 % of U*H*W: beside the inflow grid and on
    // the frames, not the sections between rings that leave out frames too.
    int fluxWeighty = 0, fluxSkipping = 0;
    for (const TFluxSection& s : window->Flux().Sections) {
      fluxWeighty += s.Proximity.SkippedMatters ? 1 : 0;
      fluxSkipping += s.Proximity.SkippedFrames > 0 ? 1 : 0;
    }
    EXPECT_GT(fluxWeighty, 0);
    EXPECT_LT(fluxWeighty, fluxSkipping);
    EXPECT_EQ(SeriesSizes(window->chvFlux).back(), fluxWeighty);
    EXPECT_EQ(window->Flux().Sections.size(), 25u);
    EXPECT_EQ(window->WallLeak().Points.size(), 4u * 24 * 24);
    EXPECT_FALSE(window->lbWallsLargest->text().trimmed().isEmpty());
  }
}

// A tube lower than wide and longer than 1: the default profile runs across
// the height, not the width, through the middle of a column of inflow
// frames; the flux's sections span the length and its reference is U*H*W;
// the walls' map gives each wall the width of its own side.
TEST_F(DiagnosticsWindow, ANonSquareTubeKeepsItsLengthHeightAndWidthApart) {
  form->edTubeLength->setText("1.3");
  form->edTubeHeight->setText("0.3");
  form->edTubeWidth->setText("0.5");
  form->edRectCount->setText("8");
  form->edHeightRibsCount->setText("2");
  form->edWidthRibsCount->setText("3");
  form->btnSaveParams->click();
  ASSERT_TRUE(SameBits(Model().TubeWidth, 0.5L) && Model().WidthRibsCount == 3);
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  const Extended L = Model().TubeLength, H = Model().TubeHeight, W = Model().TubeWidth;

  const TProfile& profile = window->Profile();
  EXPECT_TRUE(profile.From.x == profile.To.x && profile.From.z == profile.To.z && profile.From.y == -H / 2 &&
              profile.To.y == H / 2);
  EXPECT_NEAR(double(profile.From.z), 0.0, 1e-4) << "the middle of the middle one of three columns";
  const double dx = double(L / Model().RectCount);
  EXPECT_NEAR(double(profile.From.x), double(L) / 4, dx / 2 + 1e-3);
  for (std::size_t k = 0; k < std::size_t(Model().RectCount); ++k)
    EXPECT_GE(std::fabs(double(Model().VortexFrames[k].Ribs[0].a.x - profile.From.x)), dx * 0.49) << "ring " << k;

  const TFlux& flux = window->Flux();
  EXPECT_TRUE(SameBits(flux.Reference, Model().InflowSpeed * H * W));
  ASSERT_EQ(flux.Sections.size(), 25u);
  for (std::size_t k = 0; k < 25; ++k) EXPECT_NEAR(double(flux.Sections[k].X), -0.65 + 1.3 * k / 24, 1e-15);

  for (const TWallPoint& p : window->WallLeak().Points) {
    const bool topOrBottom = p.Wall == TWall::Top || p.Wall == TWall::Bottom;
    EXPECT_LT(std::fabs(double(topOrBottom ? p.P.z : p.P.y)), double(topOrBottom ? W : H) / 2);
    EXPECT_TRUE(SameBits(std::fabs(topOrBottom ? p.P.y : p.P.z), (topOrBottom ? H : W) / 2));
  }
  QCategoryAxis* perimeter = nullptr;
  for (QAbstractAxis* axis : window->chvWalls->chart()->axes())
    if (auto* c = qobject_cast<QCategoryAxis*>(axis)) perimeter = c;
  ASSERT_NE(perimeter, nullptr);
  const QStringList bands = perimeter->categoriesLabels();
  ASSERT_EQ(bands.size(), 4);
  // The top wall is W wide, the side z = +W/2 is H high, and so on around.
  const double ends[4] = {0.5, 0.8, 1.3, 1.6};
  for (int w = 0; w < 4; ++w) EXPECT_NEAR(perimeter->endValue(bands[w]), ends[w], 1e-12) << Utf8(bands[w]);
  EXPECT_NEAR(perimeter->max(), 1.6, 1e-12);
  window->pcDiagnostics->setCurrentIndex(2);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window->chvWalls->isVisible() && window->chvWalls->chart()->plotArea().width() > 50; }, 30000));
  EXPECT_TRUE(window->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/diagnostics_walls_nonsquare.png")));
}

TEST_F(DiagnosticsWindow, ExportsReadBackAndPicturesAreSaved) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct {
    TfrmDiagnostics::TTab Tab;
    std::string Expected;
  } cases[] = {{TfrmDiagnostics::ProfileTab, ProfileCsv(window->Profile())},
               {TfrmDiagnostics::FluxTab, FluxCsv(window->Flux())},
               {TfrmDiagnostics::WallsTab, WallLeakCsv(window->WallLeak())}};
  for (const auto& c : cases) {
    const QString csv = dir.filePath(QStringLiteral("tab%1.csv").arg(c.Tab));
    QString error;
    ASSERT_TRUE(window->ExportCsv(c.Tab, csv, &error)) << Utf8(error);
    EXPECT_EQ(ReadFile(csv), c.Expected);
    const QString png = dir.filePath(QStringLiteral("tab%1.png").arg(c.Tab));
    window->pcDiagnostics->setCurrentIndex(c.Tab);
    ASSERT_TRUE(window->SavePng(c.Tab, png));
    const QImage image(png);
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 100);
  }
  // The profile's CSV rows carry the model's exact velocities.
  const std::string text = ReadFile(dir.filePath(QStringLiteral("tab0.csv")));
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the column names: the first line, no comment before it
  EXPECT_EQ(line,
            "x,y,z,vx,vy,vz,speed,cp,skipped_frames,near_frame,skipped_vx,skipped_vy,skipped_vz,skipped_speed,"
            "skipped_share,skipped_matters");
  std::size_t rows = 0;
  while (std::getline(lines, line)) {
    std::vector<Extended> cells;
    std::istringstream cellStream(line);
    std::string cell;
    while (std::getline(cellStream, cell, ',')) {
      Extended v = 0;
      ASSERT_TRUE(TryTextToExtended(cell, v)) << cell;
      cells.push_back(v);
    }
    ASSERT_EQ(cells.size(), 16u);
    EXPECT_EQ(cells[9], window->Profile().Points[rows].Proximity.Near ? 1 : 0) << line;
    const T3dVector v = Model().VelocityAt(Point3d(cells[0], cells[1], cells[2]));
    EXPECT_TRUE(SameBits(cells[3], v.x) && SameBits(cells[4], v.y) && SameBits(cells[5], v.z)) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 101u);
  // What the comment line used to say is in the sidecar beside the table.
  EXPECT_NE(ReadFile(dir.filePath(QStringLiteral("tab0.json"))).find("\"table\": \"profile\""), std::string::npos);
  EXPECT_TRUE(
      ReadByDataFrameDefaults({dir.filePath(QStringLiteral("tab0.csv")), dir.filePath(QStringLiteral("tab1.csv")),
                               dir.filePath(QStringLiteral("tab2.csv"))}));

  QString error;
  EXPECT_FALSE(window->ExportCsv(TfrmDiagnostics::FluxTab, dir.filePath(QStringLiteral("missing/flux.csv")), &error));
  EXPECT_FALSE(error.isEmpty());

  // A study that moved on since: the sidecar describes the study the values
  // belong to, not the one there is now.
  form->btnStepClick();
  ASSERT_EQ(Model().StepCount, 1);
  ASSERT_TRUE(window->ExportCsv(TfrmDiagnostics::ProfileTab, dir.filePath(QStringLiteral("later.csv")), &error));
  const std::string later = ReadFile(dir.filePath(QStringLiteral("later.json")));
  EXPECT_EQ(window->Profile().Step.StepCount, 0);
  EXPECT_NE(later.find("\"step_count\": 0"), std::string::npos) << later;
  EXPECT_EQ(later.find("\"step_count\": 1"), std::string::npos) << later;
}

TEST_F(DiagnosticsWindow, CancelKeepsTheValuesShownAndBadRequestsAreRefused) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  const TFlux before = window->Flux();

  // A long request, cancelled at once: the earlier values stay.
  window->edFluxSections->setText(QStringLiteral("2000"));
  window->edFluxOrder->setText(QStringLiteral("64"));
  QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
  window->btnRecalc->click();
  EXPECT_TRUE(window->Busy());
  EXPECT_FALSE(window->btnRecalc->isEnabled());
  EXPECT_TRUE(window->btnCancel->isEnabled());
  window->btnCancel->click();
  ASSERT_TRUE(ended.wait(30000) || ended.count() > 0);
  EXPECT_FALSE(ended.at(0).at(0).toBool());
  EXPECT_FALSE(window->Busy());
  EXPECT_TRUE(window->btnRecalc->isEnabled());
  ASSERT_EQ(window->Flux().Sections.size(), before.Sections.size());
  EXPECT_NE(Utf8(window->lbStep->text()).find("отменён"), std::string::npos);

  // Bad requests: one message box each, nothing computed.
  const struct {
    QLineEdit* Field;
    const char* Text;
    const char* Message;
  } cases[] = {
      {window->edProfileCount, "1", "Введите корректные координаты концов отрезка и число точек от 2 до 100000!"},
      {window->edProfileY1, "0,1", "Введите корректные координаты концов отрезка и число точек от 2 до 100000!"},
      // An endpoint that is finite in 80 bits but not in the plot's double
      // precision.
      {window->edProfileX2, "1e4000", "Введите корректные координаты концов отрезка и число точек от 2 до 100000!"},
      {window->edFluxOrder, "65", "Введите число сечений от 2 до 10000 и порядок квадратуры от 1 до 64!"},
      {window->edWallCount, "0", "Введите число точек вдоль стенки от 1 до 200!"},
  };
  window->edFluxSections->setText(QStringLiteral("25"));
  window->edFluxOrder->setText(QStringLiteral("8"));
  for (const auto& c : cases) {
    const QString kept = c.Field->text();
    c.Field->setText(QString::fromUtf8(c.Text));
    TModalWatcher watcher;
    window->btnRecalc->click();
    ASSERT_EQ(watcher.Seen.size(), 1u) << c.Text;
    EXPECT_EQ(watcher.Seen[0].Text, c.Message);
    EXPECT_TRUE(watcher.Seen[0].HasOk);
    EXPECT_FALSE(window->Busy());
    c.Field->setText(kept);
  }
}

// Series that lie on one another are told apart by their lines; the
// read-outs show the values of every new computation where the pointer was,
// without a move of it; a saved plot carries its step and model time, under
// the plot and in the picture's text fields; the export buttons speak the
// window's language.
TEST_F(DiagnosticsWindow, ReadOutsFollowRecalcAndSavedPlotsCarryTheStep) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  const QList<QAbstractSeries*> series = window->chvProfile->chart()->series();
  auto pen = [&](const char* name) {
    for (QAbstractSeries* s : series)
      if (s->name() == QString::fromUtf8(name)) return qobject_cast<QXYSeries*>(s)->pen();
    ADD_FAILURE() << "no series " << name;
    return QPen();
  };
  const std::pair<const char*, const char*> overlapping[] = {{"Vy", "Vz"}, {"Vx", "|V|"}};
  for (const auto& [under, over] : overlapping) {
    // The later series thinner and broken: the one under it shows through.
    EXPECT_EQ(pen(under).style(), Qt::SolidLine) << under;
    EXPECT_NE(pen(over).style(), Qt::SolidLine) << over;
    EXPECT_LT(pen(over).widthF(), pen(under).widthF()) << over;
  }
  EXPECT_NE(pen("Vz").style(), pen("|V|").style());
  EXPECT_EQ(Utf8(window->findChild<QPushButton*>("btnProfileCsv")->text()), "Экспорт в CSV…");
  EXPECT_EQ(Utf8(window->findChild<QPushButton*>("btnWallsPng")->text()), "Сохранить PNG…");

  // The pointer on each plot: a profile point, a flux section, a wall cell.
  auto hover = [&] {
    // The series of the plot shown now (a computation makes them anew).
    auto* vx = qobject_cast<QXYSeries*>(window->chvProfile->chart()->series().value(0));
    emit vx->hovered(vx->at(30), true);
    auto* flux = qobject_cast<QXYSeries*>(window->chvFlux->chart()->series().value(0));
    emit flux->hovered(flux->at(7), true);
    window->pcDiagnostics->setCurrentIndex(TfrmDiagnostics::WallsTab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->chvWalls->chart()->plotArea().width() > 50; }, 5000));
    QWidget* viewport = window->chvWalls->viewport();
    const QRectF area = window->chvWalls->chart()->plotArea();
    const QPointF at =
        window->chvWalls->mapFromScene(area.topLeft() + QPointF(area.width() * 0.3, area.height() * 0.6));
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  };
  auto readOuts = [&] {
    return std::vector<std::string>{Utf8(window->lbProfileHover->text()), Utf8(window->lbFluxHover->text()),
                                    Utf8(window->lbWallsHover->text())};
  };
  hover();
  const std::vector<std::string> before = readOuts();
  // The perimeter axis' title stands clear of the wall names beside the plot.
  {
    QChart* chart = window->chvWalls->chart();
    QCategoryAxis* axisS = nullptr;
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical))
      if (!axisS) axisS = qobject_cast<QCategoryAxis*>(axis);
    ASSERT_TRUE(axisS);
    const QFontMetricsF metrics(axisS->labelsFont());
    qreal widest = 0;
    for (const QString& label : axisS->categoriesLabels()) widest = std::max(widest, metrics.horizontalAdvance(label));
    const QRectF title = window->WallsAxisTitle()->sceneBoundingRect();
    const QRectF plot = chart->plotArea();
    EXPECT_EQ(window->WallsAxisTitle()->text(), axisS->titleText());
    EXPECT_TRUE(window->WallsAxisTitle()->isVisible());
    EXPECT_NE(window->WallsAxisTitle()->brush().style(), Qt::NoBrush) << "the title is drawn";
    EXPECT_GT(title.height(), metrics.horizontalAdvance(axisS->titleText()) * 0.9) << "the title runs upwards, whole";
    EXPECT_LE(title.right() + widest, plot.left()) << "the title overlaps the labels";
    EXPECT_GE(title.left(), 0);
    EXPECT_TRUE(plot.top() <= title.top() && title.bottom() <= plot.bottom());
  }

  for (const std::string& text : before) EXPECT_NE(text.find(" = "), std::string::npos) << text;

  for (int k = 0; k < 6; ++k) form->btnStepClick();
  QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
  window->btnRecalc->click();
  ASSERT_TRUE(ended.wait(30000) || ended.count() > 0);
  const std::vector<std::string> after = readOuts();
  // Those of the new values, as a new move of the pointer to the same place gives them.
  hover();
  EXPECT_EQ(after, readOuts());
  EXPECT_NE(after[0], before[0]);
  EXPECT_NE(after[2], before[2]);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (TfrmDiagnostics::TTab tab : {TfrmDiagnostics::ProfileTab, TfrmDiagnostics::FluxTab, TfrmDiagnostics::WallsTab}) {
    window->pcDiagnostics->setCurrentIndex(tab);
    QTest::qWait(100);
    const QString png = dir.filePath(QStringLiteral("tab%1.png").arg(tab));
    ASSERT_TRUE(window->SavePng(tab, png));
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(Utf8(image.text("Step")), "6");
    EXPECT_EQ(Utf8(image.text("Model time")), "0.24");
    EXPECT_EQ(Utf8(image.text("Description")), "Шаг 6, время 0.24 с");
    EXPECT_GT(image.height(), window->chvProfile->height()) << "the caption's band under the plot";
    image.save(QString::fromLatin1(UI_TEST_OUTPUT_DIR) + QStringLiteral("/diagnostics_saved_%1.png").arg(tab));
  }
  window->grab().save(QString::fromLatin1(UI_TEST_OUTPUT_DIR) + QStringLiteral("/diagnostics_read_out.png"));
}

// --- Convergence, error estimate and monitors ------------------------------------

#ifndef QUARNEL_BATCH_EXE
#error "QUARNEL_BATCH_EXE: the batch driver the window is compared with"
#endif

namespace {

/// The batch driver's standard output for the arguments; fails on a non-zero exit.
std::string Batch(const QStringList& arguments) {
  QProcess batch;
  batch.start(QStringLiteral(QUARNEL_BATCH_EXE), arguments);
  EXPECT_TRUE(batch.waitForFinished(180000)) << "the batch driver did not end";
  EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();
  return batch.readAllStandardOutput().toStdString();
}

/// The rows of a CSV text, each split on commas.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells(1);
    for (const char c : line) {
      if (c == ',')
        cells.emplace_back();
      else
        cells.back().push_back(c);
    }
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace

// The tab's study is quarnel-batch --convergence's, value for value and bit
// for bit (its CSV is the batch driver's text output); the table shows every
// level, the order, the extrapolation and the GCI; the estimate of the finest
// level is shown before it starts; a study whose finest level would not fit
// is refused; a cancelled one keeps the table and says so.
TEST_F(DiagnosticsWindow, ConvergenceTabEqualsTheBatchDriversStudy) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  window->pcDiagnostics->setCurrentIndex(TfrmDiagnostics::ConvergenceTab);
  window->ConvergenceAskSeconds = 1e9;
  window->cbConvergenceKind->setCurrentIndex(0);  // the cell-averaged flux
  window->edConvergenceCount->setText(QStringLiteral("3"));
  window->edConvergenceOrder->setText(QStringLiteral("4"));
  window->seConvergenceLevels->setValue(2);
  const std::string estimate = Utf8(window->lbConvergenceEstimate->text());
  EXPECT_NE(estimate.find("Самый мелкий уровень (48 × 24 × 24, h = 0.0125)"), std::string::npos) << estimate;
  EXPECT_NE(estimate.find("память около"), std::string::npos) << estimate;

  QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
  ASSERT_TRUE(window->StartConvergence());
  EXPECT_TRUE(window->Busy());
  EXPECT_FALSE(window->btnRecalc->isEnabled());
  // The window answers while the levels are solved.
  QTest::qWait(200);
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 200000));
  EXPECT_TRUE(ended.at(0).at(0).toBool());
  const std::string batch = Batch({"--convergence", "2", "--cell-flux", "3,4"});
  EXPECT_EQ(window->ConvergenceCsvText(), batch);
  QTemporaryDir dir;
  const QString exported = dir.filePath(QStringLiteral("convergence.csv"));
  QString error;
  ASSERT_TRUE(window->ExportCsv(TfrmDiagnostics::ConvergenceTab, exported, &error)) << Utf8(error);
  EXPECT_EQ(ReadFile(exported), batch);
  EXPECT_TRUE(ReadByDataFrameDefaults({exported}));
  EXPECT_NE(ReadFile(dir.filePath(QStringLiteral("convergence.json"))).find("\"h\": \"0.0125\""), std::string::npos);
  ASSERT_EQ(window->ConvergenceLevels().size(), 3u);
  ASSERT_EQ(window->ConvergenceValues().size(), 3u);
  EXPECT_EQ(window->tbConvergence->rowCount(), 3);
  EXPECT_EQ(window->tbConvergence->columnCount(), 1 + 3 + 9);
  for (int row = 0; row < 3; ++row) {
    const TConvergenceValue& v = window->ConvergenceValues()[row];
    EXPECT_EQ(Utf8(window->tbConvergence->item(row, 0)->text()), v.Name);
    for (int column = 1; column < 7; ++column)
      EXPECT_FALSE(window->tbConvergence->item(row, column)->text().isEmpty()) << row << "," << column;
    // A note in the window's words exactly where the analysis has one.
    EXPECT_EQ(window->tbConvergence->item(row, 8)->text().isEmpty(), v.Note.empty()) << v.Name;
    EXPECT_EQ(Utf8(window->tbConvergence->item(row, 5)->text()) != "—", v.Extrapolated.has_value()) << v.Name;
    // Three levels are too few to judge, and the verdict says so.
    if (v.Verdict == TConvergenceVerdict::TooFewLevels) {
      EXPECT_EQ(Utf8(window->tbConvergence->item(row, 7)->text()), "слишком мало уровней для вывода") << v.Name;
    }
    EXPECT_FALSE(window->tbConvergence->item(row, 7)->text().isEmpty()) << v.Name;
    // The left-out share of every level, and the note where it does not
    // fall: the cell next to the inflow grid.
    EXPECT_EQ(window->tbConvergence->item(row, 11)->text().split(QStringLiteral("; ")).size(), 3) << v.Name;
    EXPECT_EQ(Utf8(window->tbConvergence->item(row, 12)->text()),
              v.ProximityDoesNotRefine ? "доля пропущенных рамок не убывает при сгущении" : "")
        << v.Name;
    EXPECT_EQ(v.ProximityDoesNotRefine, v.Name == "x=0") << v.Name;
  }
  QTest::qWait(100);
  window->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/diagnostics_convergence.png"));
  window->tbConvergence->scrollToItem(window->tbConvergence->item(1, 12));
  QTest::qWait(100);
  window->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/diagnostics_convergence_flags.png"));

  // A finest level beyond the memory: refused with the estimate, nothing starts.
  window->seConvergenceLevels->setValue(6);
  EXPECT_NE(Utf8(window->lbConvergenceEstimate->text()).find("не поместится"), std::string::npos)
      << Utf8(window->lbConvergenceEstimate->text());
  {
    TModalWatcher watcher;
    EXPECT_FALSE(window->StartConvergence());
    ASSERT_EQ(watcher.Seen.size(), 1u);
    EXPECT_EQ(watcher.Seen[0].Text.rfind("Самый мелкий уровень (768 × 384 × 384", 0), 0u) << watcher.Seen[0].Text;
    EXPECT_FALSE(window->Busy());
  }
  // Cancelled during the levels: the table stays, the status says so.
  window->seConvergenceLevels->setValue(3);
  ended.clear();
  ASSERT_TRUE(window->StartConvergence());
  // Cancelled once the levels report progress, long before they end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->pbProgress->value() > 0 || ended.count() > 0; }, 60000));
  ASSERT_EQ(ended.count(), 0) << "the study ended before it could be cancelled";
  window->btnCancel->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000));
  EXPECT_FALSE(ended.at(0).at(0).toBool());
  EXPECT_EQ(window->ConvergenceCsvText(), batch);
  EXPECT_NE(Utf8(window->lbConvergenceStatus->text()).find("отменено"), std::string::npos);
}

// The ladder chosen in the tab is quarnel-batch --ladder's: the estimate
// names the finest level of that ladder, and the study's CSV, its last
// column naming the ladder, is the batch driver's text output.
TEST_F(DiagnosticsWindow, ConvergenceLadderIsTheBatchDriversLadder) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  window->pcDiagnostics->setCurrentIndex(TfrmDiagnostics::ConvergenceTab);
  window->ConvergenceAskSeconds = 1e9;
  ASSERT_EQ(window->cbConvergenceLadder->count(), static_cast<int>(std::size(kLadders)));
  EXPECT_EQ(Utf8(window->cbConvergenceLadder->currentText()), "кольца, сетку притока и h вместе");
  window->cbConvergenceKind->setCurrentIndex(0);
  window->edConvergenceCount->setText(QStringLiteral("3"));
  window->edConvergenceOrder->setText(QStringLiteral("4"));
  window->seConvergenceLevels->setValue(2);
  window->cbConvergenceLadder->setCurrentIndex(3);  // h alone
  EXPECT_EQ(Utf8(window->cbConvergenceLadder->currentText()), "только h");
  const std::string estimate = Utf8(window->lbConvergenceEstimate->text());
  EXPECT_NE(estimate.find("Самый мелкий уровень (12 × 6 × 6, h = 0.0125)"), std::string::npos) << estimate;
  // The initial rings are 1.25 inflow cells apart: the ring-spacing rule is not kept.
  EXPECT_EQ(window->lbConvergenceRule->text(), WindowText(RingSpacingRuleMessage(RingSpacingRule(Model()))));
  EXPECT_NE(Utf8(window->lbConvergenceRule->text()).find("1.250 ячейки притока 0.06667"), std::string::npos);
  EXPECT_NE(Utf8(window->lbConvergenceRule->text()).find("не выполнено"), std::string::npos);
  QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
  ASSERT_TRUE(window->StartConvergence());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 200000));
  EXPECT_TRUE(ended.at(0).at(0).toBool());
  EXPECT_EQ(window->ConvergenceCsvText(), Batch({"--convergence", "2", "--ladder", "h", "--cell-flux", "3,4"}));
  EXPECT_NE(Utf8(window->lbConvergenceStatus->text()).find("Сгущается: только h."), std::string::npos)
      << Utf8(window->lbConvergenceStatus->text());
  QTest::qWait(100);
  window->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/diagnostics_convergence_ladder.png"));

  // The inflow grid alone 64 times finer (384 x 384 inflow frames): the
  // apply's own refusal, and nothing starts.
  window->cbConvergenceLadder->setCurrentIndex(2);
  window->seConvergenceLevels->setValue(6);
  TParameterTexts finest = Model().AppliedTexts;
  finest.edHeightRibsCount = finest.edWidthRibsCount = "384";
  const std::optional<TMessage> refusal = TFlowModel::CheckParameters(finest);
  ASSERT_TRUE(refusal);
  TModalWatcher watcher;
  EXPECT_FALSE(window->StartConvergence());
  ASSERT_EQ(watcher.Seen.size(), 1u);
  EXPECT_EQ(watcher.Seen[0].Text, MessageText(*refusal));
  EXPECT_FALSE(window->Busy());
}

// With the error estimate ticked, the half-resolution values are those of
// quarnel-batch --error-estimate, and the read-outs and the label show the
// differences beside the values.
TEST_F(DiagnosticsWindow, ErrorEstimateGivesTheBatchDriversHalfResolution) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->HalfFlux().Sections.empty());
  window->cbErrorEstimate->setChecked(true);
  QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
  window->btnRecalc->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000));
  ASSERT_TRUE(ended.at(0).at(0).toBool());
  ASSERT_EQ(window->HalfFlux().Sections.size(), 25u);
  ASSERT_EQ(window->HalfProfile().Points.size(), 101u);
  ASSERT_EQ(window->HalfWallLeak().Points.size(), 4u * 24 * 24);

  // The batch driver's table: the flux, then value,present,half_resolution,difference.
  const std::vector<std::vector<std::string>> rows = CsvRows(Batch({"--flux", "25,8", "--error-estimate"}));
  std::size_t header = 0;
  while (header < rows.size() && rows[header][0] != "value") ++header;
  ASSERT_EQ(rows.size(), header + 1 + 25);
  for (std::size_t k = 0; k < 25; ++k) {
    const std::vector<std::string>& row = rows[header + 1 + k];
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], "x=" + LabelNumberText(window->Flux().Sections[k].X));
    EXPECT_EQ(row[1], ShortestRoundTrip(window->Flux().Sections[k].Flux));
    EXPECT_EQ(row[2], ShortestRoundTrip(window->HalfFlux().Sections[k].Flux));
  }
  const std::string label = Utf8(window->lbErrorEstimate->text());
  EXPECT_NE(label.find("колец 6, рядов 3, столбцов 3, h = 0.1"), std::string::npos) << label;
  // The sign and the marks: the batch driver's marked sections of the flux
  // (--error-estimate=2), and the profile's and wall leak's points where the
  // two levels leave out different numbers of frames.
  const std::vector<std::vector<std::string>> marks = CsvRows(Batch({"--flux", "25,8", "--error-estimate=2"}));
  std::size_t marked = 0;
  for (std::size_t k = 1; k < marks.size(); ++k) marked += marks[k].back().empty() ? 0 : 1;
  for (std::size_t k = 0; k < 101; ++k)
    marked +=
        window->Profile().Points[k].Proximity.SkippedFrames != window->HalfProfile().Points[k].Proximity.SkippedFrames;
  for (std::size_t k = 0; k < window->HalfWallLeak().Points.size(); ++k)
    marked += window->WallLeak().Points[k].Proximity.SkippedFrames !=
              window->HalfWallLeak().Points[k].Proximity.SkippedFrames;
  EXPECT_GT(marked, 0u);
  const std::string sign = Utf8(window->lbErrorEstimateSign->text());
  EXPECT_EQ(sign,
            "Ошибка значения ≈ (половинное − текущее) / (2^p − 1), p принят равным 1: знак разности обратный. Точек "
            "и сечений, где один уровень пропускает больше рамок, чем другой: " +
                std::to_string(marked));

  auto* flux = qobject_cast<QXYSeries*>(window->chvFlux->chart()->series().value(0));
  ASSERT_TRUE(flux);
  emit flux->hovered(flux->at(3), true);
  const std::string readOut = Utf8(window->lbFluxHover->text());
  const std::string difference =
      ShortestRoundTrip(window->Flux().Sections[3].Flux - window->HalfFlux().Sections[3].Flux);
  EXPECT_NE(readOut.find("разность с половинным разрешением"), std::string::npos) << readOut;
  // The left-out frames' flux where the rule left any out, the exact flux off a frame's plane.
  const TFluxSection& hovered = window->Flux().Sections[3];
  EXPECT_EQ(readOut.find("; пропущено рамок " + std::to_string(hovered.Proximity.SkippedFrames) + ", их расход") !=
                std::string::npos,
            hovered.Proximity.SkippedFrames > 0)
      << readOut;
  EXPECT_EQ(readOut.find("; точный расход ") != std::string::npos, !hovered.OnFrame) << readOut;
  auto* profile = qobject_cast<QXYSeries*>(window->chvProfile->chart()->series().value(0));
  ASSERT_TRUE(profile);
  emit profile->hovered(profile->at(50), true);
  const std::string profileReadOut = Utf8(window->lbProfileHover->text());
  const TProfilePoint& p = window->Profile().Points[50];
  const TProfilePoint& h = window->HalfProfile().Points[50];
  char dvx[64];
  std::snprintf(dvx, sizeof dvx, "%.7Lg", p.V.x - h.V.x);
  EXPECT_NE(profileReadOut.find(std::string("\nРазность с половинным разрешением: ΔVx = ") + dvx + ","),
            std::string::npos)
      << profileReadOut;
  for (int tab : {TfrmDiagnostics::ProfileTab, TfrmDiagnostics::FluxTab}) {
    window->pcDiagnostics->setCurrentIndex(tab);
    QTest::qWait(150);
    window->grab().save(QString(UI_TEST_OUTPUT_DIR "/diagnostics_error_estimate_%1.png").arg(tab));
  }

  // Unticked: the next values come without it.
  window->cbErrorEstimate->setChecked(false);
  ended.clear();
  window->btnRecalc->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000));
  EXPECT_TRUE(window->HalfFlux().Sections.empty());
  EXPECT_EQ(Utf8(window->lbErrorEstimate->text()).find("Половинное"), std::string::npos);
}

// The monitors follow the steps of "1 шаг" and of a run: their rows are the
// batch driver's --monitor rows, bit for bit; the symmetry defect is zero
// before the first step; the plot shows a curve per monitor of the chosen
// kind; a new run starts the rows over.
TEST_F(DiagnosticsWindow, MonitorsFollowTheStepsAsTheBatchDriverWritesThem) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  window->pcDiagnostics->setCurrentIndex(TfrmDiagnostics::MonitorsTab);
  ASSERT_EQ(window->MonitorRows().size(), 1u);
  // Before the first step only the rounding of the sums breaks the symmetry.
  EXPECT_LT(window->MonitorRows()[0].SymmetryDefectY, 1e-14);
  EXPECT_LT(window->MonitorRows()[0].SymmetryDefectZ, 1e-14);
  for (int k = 0; k < 6; ++k) form->btnStepClick();
  ASSERT_EQ(window->MonitorRows().size(), 7u);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("monitors.csv"));
  Batch({"--steps", "6", "--monitor", path});
  EXPECT_EQ(window->MonitorCsvText(), ReadFile(path));
  QString error;
  const QString exported = dir.filePath(QStringLiteral("window.csv"));
  ASSERT_TRUE(window->ExportCsv(TfrmDiagnostics::MonitorsTab, exported, &error)) << Utf8(error);
  EXPECT_EQ(ReadFile(exported), ReadFile(path));
  // The sidecar is the batch driver's but for the study's step: the window's
  // is of the study now, the driver's of the end of its steps, the same.
  EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("window.json"))),
            ReadFile(dir.filePath(QStringLiteral("monitors.json"))));
  EXPECT_TRUE(ReadByDataFrameDefaults({exported}));

  const int counts[5] = {1, 3, 1, 2, 3};  // curves per kind (a square tube: the diagonal too)
  for (int kind = 0; kind < 5; ++kind) {
    window->cbMonitorKind->setCurrentIndex(kind);
    // The plot follows the rows a moment later.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const QList<QAbstractSeries*> series = window->chvMonitors->chart()->series();
          if (static_cast<int>(series.size()) != counts[kind]) return false;
          for (QAbstractSeries* s : series)
            if (qobject_cast<QXYSeries*>(s)->count() < 6) return false;
          return true;
        },
        5000))
        << kind;
    QTest::qWait(100);
    window->grab().save(QString(UI_TEST_OUTPUT_DIR "/diagnostics_monitors_%1.png").arg(kind));
  }
  // A new run starts over at step 0 and follows its steps.
  TPassHook hook(*form, [&] {
    if (Model().StepCount >= 3) form->btnStop->click();
  });
  form->btnStart->click();
  ASSERT_GE(window->MonitorRows().size(), 4u);
  EXPECT_EQ(window->MonitorRows()[0].Step.StepCount, 0);
  EXPECT_EQ(window->MonitorRows().back().Step.StepCount, Model().StepCount);
  EXPECT_EQ(window->MonitorRows().size(), std::size_t(Model().StepCount) + 1);
}

// A study opened at step 25: the monitors start from its state, a row for
// step 25, and follow the steps as the batch driver's --load FILE --monitor
// writes them.
TEST_F(DiagnosticsWindow, MonitorsOfAStudyOpenedAtStep25AreTheBatchDriversRows) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString study = dir.filePath(QStringLiteral("s25.quarnel")), path = dir.filePath(QStringLiteral("m.csv"));
  Batch({"--steps", "25", "--save", study});
  ASSERT_TRUE(form->OpenStudyFile(study));
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  window->pcDiagnostics->setCurrentIndex(TfrmDiagnostics::MonitorsTab);
  ASSERT_EQ(window->MonitorRows().size(), 1u);
  EXPECT_EQ(window->MonitorRows()[0].Step.StepCount, 25);
  for (int k = 0; k < 5; ++k) form->btnStepClick();
  ASSERT_EQ(window->MonitorRows().size(), 6u);
  EXPECT_EQ(window->MonitorRows().back().Step.StepCount, 30);
  Batch({"--load", study, "--steps", "5", "--monitor", path});
  EXPECT_EQ(window->MonitorCsvText(), ReadFile(path));
}

// Values computed for a model that "Применить" or an opened study has since
// replaced are marked as the previous model's until recomputed; a step of
// the same model does not mark them.
TEST_F(DiagnosticsWindow, ValuesOfAReplacedModelAreMarkedUntilRecomputed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("replaced.quarnel");
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  auto recompute = [&] {
    QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
    window->btnRecalc->click();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(30000));
  };
  const std::string previous = "прежней модели";
  const struct {
    const char* Name;
    bool SaveFirst;  ///< the study saved one step before the values
    std::function<void()> Replace;
  } cases[] = {
      // Before any file, so the apply has no unsaved steps of a file to ask about.
      {"Применить", false, [&] { form->btnSaveParams->click(); }},
      {"a study opened", true, [&] { ASSERT_TRUE(form->OpenStudyFile(path)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    form->btnStepClick();
    if (c.SaveFirst) {
      ASSERT_TRUE(form->SaveStudyFile(path));
    }
    form->btnStepClick();
    recompute();
    const std::string current = Utf8(window->lbStep->text());
    EXPECT_EQ(current.find(previous), std::string::npos) << current;
    form->btnStepClick();
    EXPECT_FALSE(window->ValuesStale()) << "a step of the same model";
    c.Replace();
    EXPECT_TRUE(window->ValuesStale());
    const std::string stale = Utf8(window->lbStep->text());
    EXPECT_EQ(stale.rfind("Значения для шага " + std::to_string(window->Profile().Step.StepCount) + " ", 0), 0u)
        << stale;
    EXPECT_NE(stale.find(previous), std::string::npos) << stale;
    window->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/diagnostics_values_of_previous_model.png"));
    recompute();
    EXPECT_FALSE(window->ValuesStale());
    EXPECT_EQ(window->Profile().Step.StepCount, Model().StepCount);
    EXPECT_EQ(Utf8(window->lbStep->text()).find(previous), std::string::npos);
  }
  // A computation under way when the model is replaced ends with values of
  // the model it copied: marked too.
  QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
  window->btnRecalc->click();
  ASSERT_TRUE(window->Busy() || ended.count() > 0);
  form->btnSaveParams->click();
  ASSERT_TRUE(ended.count() > 0 || ended.wait(30000));
  EXPECT_TRUE(window->ValuesStale());
  EXPECT_NE(Utf8(window->lbStep->text()).find(previous), std::string::npos) << Utf8(window->lbStep->text());
}
