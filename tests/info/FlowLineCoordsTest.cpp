// The streamline coordinates window: the rows written by streamline commands
// and the one-way conversion of decimal points into commas.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "model/Commands.h"
#include "model/Model.h"
#include "model/ModelEvents.h"
#include "tests/info/InfoTestSupport.h"
#include "tests/info/RowsToWindow.h"
#include "ui/info/FlowLineCoordsWindow.h"

using namespace quarnel;

namespace {

// The members are declared in the order they depend on each other: View takes the address of
// Window, and Model that of View. Destruction runs in reverse, so neither pointer outlives its
// target; reordering the fields would break that.
struct TStreamlineFixture : ::testing::Test {
  TfFlowLineCoords Window;
  TRowsToWindow View{&Window};
  TFlowModel Model{&View};

  void SetUp() override { Model.RebuildSequence(); }

  // Returns the rows the command stored in its own line, not the text of the window, so a test can
  // compare the two. The check is an EXPECT because ASSERT works only in functions returning void.
  QStringList Trace(const std::array<std::string, 5>& texts) {
    TFlowLine line;
    const TCommandResult result = FlowLineCommand(Model, texts, &line);
    EXPECT_TRUE(result.Ok);
    QStringList rows;
    for (const std::string& row : line.Rows) rows << QString::fromStdString(row);
    return rows;
  }
  QStringList Text() const { return Lines(Window.mmFlowLineCoords); }
  void Press() { Window.btnComma->click(); }
};

TEST_F(TStreamlineFixture, RowsOfTheLastStreamlineOnly) {
  const QStringList first = Trace({"0.1", "0.05", "-0.1", "0.3", "0.02"});
  // Stops the test here if the trace is too short, since first[0] is read below.
  ASSERT_GT(first.size(), 5);
  EXPECT_EQ(Text(), first);  // no empty line before the start point's row
  EXPECT_EQ(first[0], QStringLiteral("0.100000\t0.050000\t-0.100000"));

  const QStringList second = Trace({"0.2", "0.0", "0.0", "0.1", "0.05"});
  // Equality with the second trace alone also proves that the first one's rows were removed.
  EXPECT_EQ(Text(), second);
}

TEST_F(TStreamlineFixture, CommaConversionIsOneWayUntilTheNextStreamline) {
  const QStringList rows = Trace({"0.1", "0.05", "-0.1", "0.3", "0.02"});
  QTextCursor cursor(Window.mmFlowLineCoords->document());
  cursor.movePosition(QTextCursor::End);
  // The leading line break starts a new line, so the last traced row stays intact. The text adds
  // two lines, hence rows.size() + 2 below.
  cursor.insertText(QStringLiteral("\nmy note 1.5 and 2.25\nno points here\t!"));  // the user's own lines

  Press();
  const QStringList converted = Text();
  ASSERT_EQ(converted.size(), rows.size() + 2);
  for (int i = 0; i < rows.size(); ++i) {
    QString expected = rows[i];
    expected.replace('.', ',');
    EXPECT_EQ(converted[i], expected);
    // Three numbers with one decimal point each give three commas, and the two tabs between them
    // must survive: "0.100000\t0.050000\t-0.100000" becomes "0,100000\t0,050000\t-0,100000".
    EXPECT_EQ(converted[i].count(','), 3);
    EXPECT_EQ(converted[i].count('\t'), 2);
  }
  EXPECT_EQ(converted[rows.size()], QStringLiteral("my note 1,5 and 2,25"));
  EXPECT_EQ(converted[rows.size() + 1], QStringLiteral("no points here\t!"));
  EXPECT_TRUE(Window.mmFlowLineCoords->isEnabled());

  // A second press finds no points left to replace; a toggle would fail here by bringing them
  // back.
  Press();
  EXPECT_EQ(Text(), converted);

  const QStringList next = Trace({"0.1", "0.05", "-0.1", "0.3", "0.02"});
  EXPECT_EQ(next, rows);
  EXPECT_EQ(Text(), rows);
}

TEST(FlowLineCoordsWindow, EmptyBeforeAnyStreamlineAndPressChangesNothing) {
  TfFlowLineCoords window;
  EXPECT_TRUE(window.mmFlowLineCoords->toPlainText().isEmpty());
  window.btnComma->click();
  EXPECT_TRUE(window.mmFlowLineCoords->toPlainText().isEmpty());
  // An empty text document still counts one block, so 1 means that no line was added.
  EXPECT_EQ(window.mmFlowLineCoords->document()->blockCount(), 1);
}

TEST(FlowLineCoordsWindow, ControlsAndClosingFromTheTitleBar) {
  TfFlowLineCoords window;
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Координаты последней линии тока"));
  EXPECT_EQ(window.size(), QSize(426, 391));
  EXPECT_EQ(window.btnComma->text(), QStringLiteral(". <-> ,"));
  EXPECT_EQ(window.btnComma->toolTip(), QStringLiteral("Поменять точку на запятую"));
  EXPECT_FALSE(window.mmFlowLineCoords->isReadOnly());
  EXPECT_EQ(window.mmFlowLineCoords->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(window.mmFlowLineCoords->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(window.findChildren<QPushButton*>().size() == 1) << "no close button of its own";

  window.AppendRow("1.0\t2.0\t3.0");
  EXPECT_TRUE(ExecAndRun(&window, [&] { window.close(); }));
  EXPECT_EQ(window.mmFlowLineCoords->toPlainText(), QStringLiteral("1.0\t2.0\t3.0"));  // kept between showings
}

// The longest streamline's rows all reach the text box, in order.
TEST(FlowLineCoordsWindow, LongestStreamlineFillsTheBox) {
  TfFlowLineCoords window;
  const std::string row = "0.123456\t-0.123456\t0.654321";
  window.ClearRows();
  // The bound is inclusive: one row for the start point and one for each step.
  for (long i = 0; i <= kMaxFlowLineSteps; ++i) window.AppendRow(row);
  EXPECT_EQ(window.mmFlowLineCoords->document()->blockCount(), kMaxFlowLineSteps + 1);
  QCoreApplication::processEvents();  // the text box lays the rows out
  const QString text = window.mmFlowLineCoords->toPlainText();
  // Every row but the last is followed by a line break. The row has 27 characters, so two rows
  // would give 28 * 2 - 1 = 55.
  EXPECT_EQ(text.size(), static_cast<qsizetype>((row.size() + 1) * (kMaxFlowLineSteps + 1) - 1));
  EXPECT_TRUE(text.startsWith(QString::fromStdString(row + "\n" + row)));
}

}  // namespace
