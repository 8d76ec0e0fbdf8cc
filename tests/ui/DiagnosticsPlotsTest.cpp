// What the diagnostics window's plots and estimates show, read from what is
// drawn: every axis' tick labels tell their ticks apart and read 0 as "0"
// (also for a single monitor row and for a model time far from zero), the
// legends show every name whole (with the error estimate, in both
// languages), the estimate's summary reads in at most two lines, and a short
// computation is "меньше секунды", not "около 0 с".
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QXYSeries>
#include <map>
#include <set>
#include <utility>

#include "tests/ui/DiagnosticsTestSupport.h"
#include "tests/ui/MainWindowTestSupport.h"
#include "ui/diagnostics/DiagnosticsWindow.h"
#include "ui/lang/Language.h"

#ifndef UI_TEST_OUTPUT_DIR
#define UI_TEST_OUTPUT_DIR "."
#endif

using namespace quarnel;

namespace {

class DiagnosticsPlots : public MainWindowTest {
 protected:
  void TearDown() override {
    SetLanguage(TLanguage::Russian);
    MainWindowTest::TearDown();
  }

  TfrmDiagnostics* Open() { return OpenDiagnosticsWindow(*form); }

  static bool Recalc(TfrmDiagnostics* window) {
    QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
    window->btnRecalc->click();
    return QTest::qWaitFor([&] { return ended.count() > 0; }, 60000) && ended.at(0).at(0).toBool();
  }

  /// Waits for a tab's chart to be laid out in view.
  static bool Shown(TfrmDiagnostics* window, int tab, QChartView* view) {
    window->pcDiagnostics->setCurrentIndex(tab);
    return QTest::qWaitFor([&] { return view->isVisible() && view->chart()->plotArea().width() > 50; }, 5000);
  }

  /// The texts drawn in a chart view, with where they are in the scene.
  static std::vector<std::pair<QString, QRectF>> Texts(QChartView* view) {
    std::vector<std::pair<QString, QRectF>> texts;
    for (QGraphicsItem* item : view->scene()->items()) {
      if (!item->isVisible()) continue;
      if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
        texts.emplace_back(text->toPlainText(), text->sceneBoundingRect());
      else if (auto* simple = dynamic_cast<QGraphicsSimpleTextItem*>(item))
        texts.emplace_back(simple->text(), simple->sceneBoundingRect());
    }
    return texts;
  }

  /// The numbers drawn left of, right of and under the plot: the tick labels.
  static std::map<char, QStringList> TickLabels(QChartView* view) {
    const QRectF plot = view->chart()->mapToScene(view->chart()->plotArea()).boundingRect();
    std::map<char, QStringList> labels;
    for (const auto& [text, place] : Texts(view)) {
      bool number = false;
      text.toDouble(&number);
      if (!number) continue;
      const QPointF c = place.center();
      if (c.y() > plot.top() - 8 && c.y() < plot.bottom() + 8) {
        if (place.right() <= plot.left() + 1) labels['L'] << text;
        if (place.left() >= plot.right() - 1) labels['R'] << text;
      } else if (c.y() > plot.bottom() && c.x() > plot.left() - 30 && c.x() < plot.right() + 30) {
        labels['B'] << text;
      }
    }
    return labels;
  }

  /// Each axis' labels read as different numbers, 0 as "0" and nothing a
  /// rounding away from it.
  static void ExpectReadableTicks(QChartView* view, const std::string& what, const std::string& axes) {
    // The labels come with the chart's next layout, those of axes replaced
    // go at the next deferred deletion: read after at least one round of
    // events.
    std::map<char, QStringList> labels;
    bool first = true;
    (void)QTest::qWaitFor(
        [&] {
          if (std::exchange(first, false)) return false;
          labels = TickLabels(view);
          return std::all_of(axes.begin(), axes.end(), [&](char axis) { return labels.count(axis) > 0; });
        },
        5000);
    for (const char axis : axes) {
      SCOPED_TRACE(what + ", axis " + axis);
      const QStringList& texts = labels.count(axis) ? labels.at(axis) : QStringList();
      EXPECT_GE(texts.size(), 2) << Utf8(texts.join(' '));
      std::set<double> values;
      double largest = 0;
      for (const QString& t : texts) largest = std::max(largest, std::fabs(t.toDouble()));
      for (const QString& t : texts) {
        const double v = t.toDouble();
        EXPECT_TRUE(values.insert(v).second) << "a label repeats: " << Utf8(texts.join(' '));
        if (v == 0)
          EXPECT_EQ(t, QStringLiteral("0"));
        else
          EXPECT_GT(std::fabs(v), 1e-9 * largest) << Utf8(t) << " stands for 0";
      }
    }
  }
};

}  // namespace

TEST_F(DiagnosticsPlots, TickLabelsTellTheirTicksApart) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  // A profile close along the top wall: past the frames |V| goes above and
  // below U, so Cp crosses 0.
  window->edProfileX1->setText(QStringLiteral("-0.5"));
  window->edProfileY1->setText(QStringLiteral("0.19"));
  window->edProfileZ1->setText(QStringLiteral("0"));
  window->edProfileX2->setText(QStringLiteral("0.5"));
  window->edProfileY2->setText(QStringLiteral("0.19"));
  window->edProfileZ2->setText(QStringLiteral("0"));
  ASSERT_TRUE(Recalc(window));
  ASSERT_TRUE(Shown(window, TfrmDiagnostics::ProfileTab, window->chvProfile));
  ExpectReadableTicks(window->chvProfile, "profile", "LRB");
  ASSERT_TRUE(Shown(window, TfrmDiagnostics::FluxTab, window->chvFlux));
  ExpectReadableTicks(window->chvFlux, "flux", "LB");

  // One monitor row: one value on each axis.
  ASSERT_TRUE(Shown(window, TfrmDiagnostics::MonitorsTab, window->chvMonitors));
  for (int kind = 0; kind < 5; ++kind) {
    window->cbMonitorKind->setCurrentIndex(kind);
    ExpectReadableTicks(window->chvMonitors, "one monitor row, kind " + std::to_string(kind), "LB");
  }
  // A run far into the model time: the time axis spans a little of it.
  Model().ModelTime = 39.4L;
  window->cbMonitorKind->setCurrentIndex(0);
  // The rows start over from the state now.
  window->cbMonitorFollow->setChecked(false);
  window->cbMonitorFollow->setChecked(true);
  for (int k = 0; k < 3; ++k) form->btnStepClick();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* series = qobject_cast<QXYSeries*>(window->chvMonitors->chart()->series().value(0));
        return series && series->count() == 4;
      },
      5000));
  ExpectReadableTicks(window->chvMonitors, "monitors from t = 39.4", "LB");
  window->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/diagnostics_plots_monitors_late.png"));
}

TEST_F(DiagnosticsPlots, LegendsAndTheEstimatesSummaryShowWhole) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  for (int k = 0; k < 5; ++k) form->btnStepClick();
  window->cbErrorEstimate->setChecked(true);
  ASSERT_TRUE(Recalc(window));
  for (const TLanguage language : {TLanguage::Russian, TLanguage::English}) {
    ASSERT_TRUE(SetLanguage(language));
    const std::string name = language == TLanguage::Russian ? "ru" : "en";
    for (const auto& [tab, view] : {std::pair{int(TfrmDiagnostics::ProfileTab), window->chvProfile},
                                    std::pair{int(TfrmDiagnostics::FluxTab), window->chvFlux},
                                    std::pair{int(TfrmDiagnostics::WallsTab), window->chvWalls}}) {
      SCOPED_TRACE(name + ", tab " + std::to_string(tab));
      ASSERT_TRUE(Shown(window, tab, view));
      QTest::qWait(50);
      int legendNames = 0;
      for (QAbstractSeries* series : view->chart()->series()) {
        const auto texts = Texts(view);
        const bool whole =
            std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.first == series->name(); });
        EXPECT_TRUE(whole) << "the legend cuts " << Utf8(series->name());
        legendNames += whole;
      }
      EXPECT_GE(legendNames, 3);
      for (const auto& [text, place] : Texts(view)) EXPECT_FALSE(text.contains(QChar(0x2026))) << Utf8(text);
      window->grab().save(
          QString(UI_TEST_OUTPUT_DIR "/diagnostics_plots_legend_%1_%2.png").arg(tab).arg(QString::fromStdString(name)));
    }
    // The summary reads in at most two lines at the window's initial size.
    const QLabel* summary = window->lbErrorEstimate;
    ASSERT_TRUE(summary->isVisible());
    EXPECT_LE(summary->height(), 2 * summary->fontMetrics().lineSpacing() + 6) << Utf8(summary->text());
  }
}

TEST_F(DiagnosticsPlots, AShortComputationIsUnderASecond) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  window->pcDiagnostics->setCurrentIndex(TfrmDiagnostics::ConvergenceTab);
  window->edConvergenceCount->setText(QStringLiteral("3"));
  window->edConvergenceOrder->setText(QStringLiteral("2"));
  window->seConvergenceLevels->setValue(1);
  for (const TLanguage language : {TLanguage::Russian, TLanguage::English}) {
    ASSERT_TRUE(SetLanguage(language));
    const QString text = window->lbConvergenceEstimate->text();
    EXPECT_FALSE(text.contains(QStringLiteral(" 0 с")) || text.contains(QStringLiteral(" 0 s"))) << Utf8(text);
    EXPECT_TRUE(text.contains(language == TLanguage::Russian ? QStringLiteral("меньше секунды")
                                                             : QStringLiteral("under a second")))
        << Utf8(text);
  }
  // The .vti dialog's estimate for a small grid.
  ASSERT_TRUE(SetLanguage(TLanguage::Russian));
  QString estimate;
  TModalWatcher watcher({}, 600000);
  watcher.OnShow = [&](QWidget* modal) {
    if (auto* label = modal->findChild<QLabel*>(QStringLiteral("lbVtiEstimate"))) estimate = label->text();
    QMetaObject::invokeMethod(
        modal, [modal] { TModalWatcher::Close(modal); }, Qt::QueuedConnection);
  };
  form->miExportVti->trigger();
  EXPECT_TRUE(estimate.contains(QStringLiteral("вычисление меньше секунды"))) << Utf8(estimate);
}

// Ticked while the window shows values, the error estimate is computed at
// once; unticked, it leaves the values at once; ticked during a computation,
// the box says when it will count. A recompute is estimated before it starts
// and shows the time left while it runs.
TEST_F(DiagnosticsPlots, TheErrorEstimateBoxActsAndARecomputeSaysHowLong) {
  TfrmDiagnostics* window = Open();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->lbRecalcEstimate->text().startsWith(QStringLiteral("пересчёт: ")))
      << Utf8(window->lbRecalcEstimate->text());
  {
    QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
    window->cbErrorEstimate->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000)) << "ticking computes nothing";
    ASSERT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_EQ(window->HalfFlux().Sections.size(), 25u);
    EXPECT_TRUE(window->lbErrorEstimate->isVisible());
    EXPECT_TRUE(window->lbErrorEstimateNote->text().isEmpty());
  }
  window->cbErrorEstimate->setChecked(false);
  EXPECT_FALSE(window->Busy());
  EXPECT_TRUE(window->HalfFlux().Sections.empty());
  EXPECT_FALSE(window->lbErrorEstimate->isVisible());
  for (QAbstractSeries* series : window->chvFlux->chart()->series())
    EXPECT_FALSE(series->name().contains(QStringLiteral("половинном"))) << Utf8(series->name());

  // A long request: estimated first, then the fraction done and the time left.
  window->edFluxSections->setText(QStringLiteral("1000"));
  window->edFluxOrder->setText(QStringLiteral("32"));
  const QString before = window->lbRecalcEstimate->text();
  EXPECT_TRUE(before.startsWith(QStringLiteral("пересчёт: около "))) << Utf8(before);
  ASSERT_TRUE(window->RecalcSeconds());
  EXPECT_GT(*window->RecalcSeconds(), 1.0);
  QSignalSpy ended(window, &TfrmDiagnostics::ComputationEnded);
  window->btnRecalc->click();
  ASSERT_TRUE(window->Busy());
  EXPECT_TRUE(window->lbRecalcEstimate->text().startsWith(QStringLiteral("выполнено 0.0 %, осталось около ")))
      << Utf8(window->lbRecalcEstimate->text());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->pbProgress->value() > 0 || ended.count() > 0; }, 60000));
  if (ended.count() == 0) {
    const QString during = window->lbRecalcEstimate->text();
    EXPECT_TRUE(during.startsWith(QStringLiteral("выполнено ")) && during.contains(QStringLiteral(", осталось ")))
        << Utf8(during);
    window->grab().save(QStringLiteral(UI_TEST_OUTPUT_DIR "/diagnostics_plots_time_left.png"));
  }
  // Ticked meanwhile: counted at the next recompute, said beside the box.
  window->cbErrorEstimate->setChecked(true);
  if (ended.count() == 0) {
    EXPECT_TRUE(window->lbErrorEstimateNote->text().contains(QStringLiteral("при следующем пересчёте")))
        << Utf8(window->lbErrorEstimateNote->text());
  }
  window->btnCancel->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000));
  EXPECT_TRUE(window->lbRecalcEstimate->text().startsWith(QStringLiteral("пересчёт: ")));

  // A job that started without the estimate and completes with the box
  // ticked meanwhile: values without it, no word that it is impossible.
  window->cbErrorEstimate->setChecked(false);
  window->edFluxSections->setText(QStringLiteral("25"));
  window->edFluxOrder->setText(QStringLiteral("8"));
  ended.clear();
  window->btnRecalc->click();
  ASSERT_TRUE(window->Busy());
  window->cbErrorEstimate->setChecked(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000));
  ASSERT_TRUE(ended.at(0).at(0).toBool());
  EXPECT_TRUE(window->HalfFlux().Sections.empty());
  EXPECT_FALSE(window->lbErrorEstimate->text().contains(QStringLiteral("невозможна")))
      << Utf8(window->lbErrorEstimate->text());
  EXPECT_TRUE(window->lbErrorEstimateNote->text().contains(QStringLiteral("при следующем пересчёте")));
  // And one that started with it and completes with the box unticked: without it.
  ended.clear();
  window->btnRecalc->click();
  ASSERT_TRUE(window->Busy());
  window->cbErrorEstimate->setChecked(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000));
  ASSERT_TRUE(ended.at(0).at(0).toBool());
  EXPECT_TRUE(window->HalfFlux().Sections.empty());
  EXPECT_FALSE(window->lbErrorEstimate->isVisible());
}
