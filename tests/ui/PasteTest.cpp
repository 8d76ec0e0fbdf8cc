// Pasting into the program's text boxes while the clipboard holds nothing
// (its owner quit, or it was cleared): every gesture that pastes leaves the
// program running and the text as it was.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "tests/ui/MainWindowTestSupport.h"
#include "ui/info/FlowLineCoordsWindow.h"
#include "ui/info/InflowReportWindow.h"
#include "ui/widgets/GuardedTextEdit.h"

using namespace quarnel;

namespace {

void EmptyTheClipboards() {
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear(QClipboard::Clipboard);
  if (clipboard->supportsSelection()) clipboard->clear(QClipboard::Selection);
}

/// Every text box inside the window that takes pasted text.
std::vector<QWidget*> TextBoxes(QWidget* window) {
  std::vector<QWidget*> boxes;
  for (QPlainTextEdit* edit : window->findChildren<QPlainTextEdit*>()) boxes.push_back(edit);
  for (QTextEdit* edit : window->findChildren<QTextEdit*>()) boxes.push_back(edit);
  return boxes;
}

/// The three paste gestures, each with the clipboard emptied just before it.
void PasteEveryWay(QWidget* box) {
  QWidget* viewport = box->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
  ASSERT_NE(viewport, nullptr);
  const QPoint inside(20, 10);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, inside);
  EmptyTheClipboards();
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  EmptyTheClipboards();
  QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
  EmptyTheClipboards();
  QTest::mouseClick(viewport, Qt::MiddleButton, {}, inside);
  QApplication::processEvents();
}

QString PlainText(QWidget* box) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) return plain->toPlainText();
  return qobject_cast<QTextEdit*>(box)->toPlainText();
}

}  // namespace

class MainWindowPaste : public MainWindowTest {};

// Each window with a text box, opened as the user opens it; each of its text
// boxes gets every paste gesture and keeps its text.
TEST_F(MainWindowPaste, EmptyClipboardPastesChangeNothing) {
  form->btnFlowLine->click();  // rows for the streamline window
  struct TOpen {
    const char* Window;
    std::function<void()> Open;
  };
  const std::vector<TOpen> windows = {
      {"Form2", [&] { form->miInflowPoints->trigger(); }},
      {"fFlowLineCoords", [&] { form->btnFlowLineCoords->click(); }},
  };
  for (const TOpen& w : windows) {
    SCOPED_TRACE(w.Window);
    int boxes = 0;
    TModalWatcher watcher(
        [&](QWidget* modal) {
          if (modal->objectName() != QLatin1String(w.Window)) return;
          for (QWidget* box : TextBoxes(modal)) {
            ++boxes;
            const QString before = PlainText(box);
            PasteEveryWay(box);
            EXPECT_EQ(PlainText(box), before) << box->objectName().toStdString();
          }
        },
        0);
    w.Open();
    EXPECT_GT(boxes, 0);
  }
}

// Every text box of the program, in any window, is one that refuses empty
// pastes, so a text box added later cannot bring the fault back.
TEST_F(MainWindowPaste, EveryTextBoxIsGuarded) {
  int boxes = 0;
  for (QWidget* box : TextBoxes(form.get())) {
    ++boxes;
    EXPECT_TRUE(qobject_cast<TGuardedPlainTextEdit*>(box) || qobject_cast<TGuardedTextEdit*>(box))
        << box->objectName().toStdString() << " in " << box->window()->objectName().toStdString();
  }
  EXPECT_GE(boxes, 2);
}

// The guard refuses only what has nothing to paste: text still pastes.
TEST(GuardedTextEdit, PastesTextAndRefusesEmptyData) {
  TGuardedPlainTextEdit plain;
  TGuardedTextEdit rich;
  QMimeData empty, text;
  text.setText(QStringLiteral("1.5"));
  EXPECT_FALSE(plain.CanInsert(&empty));
  EXPECT_FALSE(rich.CanInsert(&empty));
  EXPECT_FALSE(plain.CanInsert(nullptr));
  EXPECT_TRUE(plain.CanInsert(&text));
  EXPECT_TRUE(rich.CanInsert(&text));
  QApplication::clipboard()->setText(QStringLiteral("0.25"));
  plain.paste();
  rich.paste();
  EXPECT_EQ(plain.toPlainText(), QStringLiteral("0.25"));
  EXPECT_EQ(rich.toPlainText(), QStringLiteral("0.25"));
  EmptyTheClipboards();
  plain.paste();
  rich.paste();
  EXPECT_EQ(plain.toPlainText(), QStringLiteral("0.25"));
  EXPECT_EQ(rich.toPlainText(), QStringLiteral("0.25"));
}
