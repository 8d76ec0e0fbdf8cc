// The inflow report window: the report text as Memo1 shows it.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <ostream>

#include "model/Commands.h"
#include "model/Model.h"
#include "model/NumberText.h"
#include "tests/info/InfoTestSupport.h"
#include "ui/info/InflowReportWindow.h"

using namespace quarnel;

namespace {

// Line layout of the report: three header lines, the point rows, a rule, an
// empty line, two header lines, the frame rows, a rule.
constexpr int kFirstPointLine = 3;

struct TReport {
  TFlowModel Model;
  TForm2 Form;
  QStringList Text;  // Memo1's lines after SetLines

  void Show() {
    Form.SetLines(InflowReportLines(Model));
    Text = Lines(Form.Memo1);
  }
  int PointCount() const { return static_cast<int>(Model.CalcPoints.size()); }
  QString PointRow(int i) const { return Text[kFirstPointLine + i]; }
  QString FrameRow(int i) const { return Text[kFirstPointLine + PointCount() + 4 + i]; }
};

std::vector<int> BarColumns(const QString& line) {
  std::vector<int> columns;
  for (int i = 0; i < line.size(); ++i)
    if (line[i] == QLatin1Char('|')) columns.push_back(i);
  return columns;
}

// "(vx, vy, vz)" as a report row writes a vector.
QString VectorText(T3dVector v) {
  return QString::fromStdString("(" + FormatFixedWidth(v.x, 7, 4) + ", " + FormatFixedWidth(v.y, 7, 4) + ", " +
                                FormatFixedWidth(v.z, 7, 4) + ")");
}

QString VelocityPart(const QString& row) {
  const int open = row.lastIndexOf(QLatin1Char('('));
  return row.mid(open, row.lastIndexOf(QLatin1Char(')')) - open + 1);
}

TEST(InflowReport, InitialParametersGiveTwoTablesOf48RowsAtTheirWidths) {
  TReport r;
  r.Model.RebuildSequence();
  r.Show();
  ASSERT_EQ(r.Text.size(), 3 + 48 + 2 + 2 + 48 + 1);

  const QString header = QStringLiteral("N  | Координаты                | Скорость в                |");
  EXPECT_EQ(r.Text[0], header);
  EXPECT_EQ(r.Text[1], QStringLiteral("   | расчетной точки           | расчетной точке           |"));
  EXPECT_EQ(r.Text[51], r.Text[2]);
  EXPECT_EQ(r.Text[52], QString());
  EXPECT_EQ(r.Text[53], QStringLiteral("Номер рамки  | Интенсивность  |"));
  EXPECT_EQ(r.Text.last(), r.Text[54]);
  // The first ring frame's point, at the top wall of the first of 12 slices.
  EXPECT_TRUE(r.PointRow(0).startsWith(QStringLiteral(" 1 |(-0.4583,  0.2000,  0.0000)|(")))
      << r.PointRow(0).toStdString();

  for (int i = 0; i < 48; ++i) {
    const QString row = r.PointRow(i);
    EXPECT_EQ(row.size(), 60) << row.toStdString();
    EXPECT_EQ(BarColumns(row), BarColumns(header)) << row.toStdString();
    EXPECT_EQ(row.left(2).trimmed().toInt(), i + 1);

    const QString frame = r.FrameRow(i);
    EXPECT_EQ(frame.size(), 31) << frame.toStdString();
    EXPECT_EQ(BarColumns(frame), BarColumns(r.Text[53])) << frame.toStdString();
    EXPECT_EQ(frame.left(2).trimmed().toInt(), i);
    EXPECT_EQ(frame.mid(15, 7),
              QString::fromStdString(FormatFixedWidth(r.Model.Gammas[static_cast<std::size_t>(i)], 7, 4)));
  }

  // A second report replaces the first instead of adding to it.
  r.Show();
  EXPECT_EQ(r.Text.size(), 104);
}

// An inflow point lies √2/30 from its own frame's corners, closer than
// h = 0.05: its velocity leaves out its frame and every grid frame sharing a
// corner with it. The oracle sums the remaining frames directly.
struct TGridCell {
  int a, b;  // row across the height, column across the width
};

void PrintTo(const TGridCell& c, std::ostream* os) { *os << "cell " << c.a << ", " << c.b; }

class InflowPointVelocity : public ::testing::TestWithParam<TGridCell> {};

TEST_P(InflowPointVelocity, LeavesOutTheBlockOfFramesAroundThePoint) {
  const TGridCell cell = GetParam();
  TReport r;
  r.Model.RebuildSequence();
  r.Show();
  const TFlowModel& m = r.Model;
  const std::size_t index = 12 + static_cast<std::size_t>(cell.a * 6 + cell.b);
  const T3dPoint p = m.CalcPoints[index].p;

  T3dVector withoutBlock = Vector3d(0, 0, 0), all = Vector3d(0, 0, 0);
  for (std::size_t j = 0; j < m.VortexFrames.size(); ++j) {
    T3dVector v = Vector3d(0, 0, 0);
    for (const TRib& rib : m.VortexFrames[j].Ribs) v = VectorAdd(v, RibVelocity(rib.a, rib.b, p));
    v = VectorScale(v, m.Gammas[j]);
    all = VectorAdd(all, v);
    const int ja = j < 12 ? -10 : static_cast<int>(j - 12) / 6, jb = j < 12 ? -10 : static_cast<int>(j - 12) % 6;
    if (std::abs(ja - cell.a) <= 1 && std::abs(jb - cell.b) <= 1) continue;
    withoutBlock = VectorAdd(withoutBlock, v);
  }

  const QString row = r.PointRow(static_cast<int>(index));
  EXPECT_EQ(VelocityPart(row), VectorText(withoutBlock)) << row.toStdString();
  EXPECT_NE(VelocityPart(row), VectorText(all)) << "the block must make a difference";
}

INSTANTIATE_TEST_SUITE_P(Cells, InflowPointVelocity,
                         ::testing::Values(TGridCell{2, 3}, TGridCell{0, 0}, TGridCell{5, 2}, TGridCell{3, 5}),
                         [](const ::testing::TestParamInfo<TGridCell>& info) {
                           return "Row" + std::to_string(info.param.a) + "Column" + std::to_string(info.param.b);
                         });

TEST(InflowReport, FollowsTheModelAndRepeatsWithoutAChange) {
  TReport r;
  r.Model.RebuildSequence();
  r.Show();
  const QStringList atReset = r.Text;
  r.Show();
  EXPECT_EQ(r.Text, atReset);

  // Free frames take part in the velocities and in the solved intensities.
  r.Model.TimeStep();
  r.Model.TimeStep();
  ASSERT_FALSE(r.Model.FreeVortexFrames.empty());
  r.Show();
  ASSERT_EQ(r.Text.size(), atReset.size());
  int changedPoints = 0, changedFrames = 0;
  for (int i = 0; i < 48; ++i) {
    changedPoints += r.PointRow(i) != atReset[kFirstPointLine + i];
    changedFrames += r.FrameRow(i) != atReset[kFirstPointLine + 48 + 4 + i];
  }
  EXPECT_GT(changedPoints, 0);
  EXPECT_GT(changedFrames, 0);
  const QStringList afterSteps = r.Text;
  r.Show();
  EXPECT_EQ(r.Text, afterSteps);
}

TEST(InflowReport, RowNumbersFromHundredTakeThreeColumns) {
  TReport r;
  TParameterTexts texts;
  texts.edHeightRibsCount = "10";
  texts.edWidthRibsCount = "10";
  ASSERT_FALSE(r.Model.ApplyParameters(texts).has_value());
  r.Show();
  ASSERT_EQ(r.PointCount(), 112);

  EXPECT_TRUE(r.PointRow(98).startsWith(QStringLiteral("99 |(")));
  EXPECT_EQ(r.PointRow(98).size(), 60);
  EXPECT_TRUE(r.PointRow(99).startsWith(QStringLiteral("100 |(")));
  EXPECT_EQ(r.PointRow(99).size(), 61);  // the bars of a wider row move right
  EXPECT_EQ(BarColumns(r.PointRow(111)), (std::vector<int>{4, 32, 60}));

  EXPECT_TRUE(r.FrameRow(99).startsWith(QStringLiteral("99           | ")));
  EXPECT_TRUE(r.FrameRow(100).startsWith(QStringLiteral("100           | ")));
  EXPECT_EQ(r.FrameRow(100).size(), 32);
  EXPECT_EQ(r.FrameRow(111).left(3), QStringLiteral("111"));
}

TEST(InflowReportWindow, ControlsAndFonts) {
  TForm2 form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Информация о точках в приточном отверстии"));
  EXPECT_EQ(form.size(), QSize(649, 329));
  EXPECT_EQ(QFontInfo(form.font()).family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(form.font().pixelSize(), 11);
  EXPECT_EQ(form.Button1->text(), QStringLiteral("Закрыть"));

  QPlainTextEdit* memo = form.Memo1;
  EXPECT_EQ(memo->objectName(), QStringLiteral("Memo1"));
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  const QFontInfo memoFont(memo->font());
  EXPECT_TRUE(memoFont.fixedPitch()) << memoFont.family().toStdString();
  EXPECT_EQ(memoFont.pixelSize(), 13);
}

// The columns line up on screen only if every character of the report,
// Cyrillic included, takes the same width in the text box's font: the bars
// and crossings of each table stand at the same pixel column on every line.
TEST(InflowReportWindow, ReportColumnsLineUpInTheTextBoxFont) {
  TReport r;
  r.Model.RebuildSequence();
  r.Show();
  const QFontMetricsF metrics(r.Form.Memo1->font());
  auto separatorXs = [&](const QString& line) {
    std::vector<qreal> xs;
    for (int i = 0; i < line.size(); ++i)
      if (line[i] == QLatin1Char('|') || line[i] == QLatin1Char('+'))
        xs.push_back(metrics.horizontalAdvance(line.left(i)));
    return xs;
  };
  const std::vector<qreal> points = separatorXs(r.Text[0]), frames = separatorXs(r.Text[53]);
  ASSERT_EQ(points.size(), 3u);
  ASSERT_EQ(frames.size(), 2u);
  for (int i = 1; i < kFirstPointLine + 48 + 1; ++i) EXPECT_EQ(separatorXs(r.Text[i]), points) << i;
  for (int i = 54; i < r.Text.size(); ++i) EXPECT_EQ(separatorXs(r.Text[i]), frames) << i;
}

TEST(InflowReportWindow, CloseButtonEndsTheModalShowing) {
  TForm2 form;
  form.SetLines({VerbatimMessage("a"), VerbatimMessage("b")});
  EXPECT_TRUE(ExecAndRun(&form, [&] { form.Button1->click(); }));
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("a\nb"));  // kept until the next report
}

}  // namespace
