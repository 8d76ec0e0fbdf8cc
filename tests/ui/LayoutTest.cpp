// The main window as designed: every control found by its name at its place,
// with its caption or initial text; the menu; the fonts; the resize rule; and
// that no caption is cut in the font the window really uses.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <map>

#include "tests/ui/MainWindowTestSupport.h"
#include "ui/scene/SceneViewer.h"

using namespace quarnel;

// Checks the main window against two tables of expected places and texts: kControls for widgets
// that have an object name, and kLabels for labels found by their text. The tests share no state
// of their own; they read the widgets through the fixture's `form`, and one of them also resizes
// it. FindLabel looks up a label and ControlText reads a caption from widgets of different
// classes. A design change usually touches more than one spot, because the resize test repeats the
// table's numbers for Client, Bevel1 and GLSceneViewer1.
class MainWindowLayout : public MainWindowTest {};

namespace {

// One expected widget. Parent is compared with the object name of the direct parent, so putting a
// control into an extra container fails the test even if it looks the same on screen.
struct TControlDesign {
  const char* Name;
  const char* Parent;  ///< the group the place refers to, or "Client"
  // x, y, width, height, with the origin at the parent's top-left corner, as QWidget::geometry()
  // gives it.
  QRect Place;
  const char* Text;  ///< caption, initial text or group caption; null for a picture
};

// Places nest: GroupBox3 stands at (8, 6) and edTubeLength at (152, 15) inside it, so the edit box
// is at (160, 21) in Client. Moving a group therefore changes one row, not those of its children.
// Texts are compared exactly, including the spaces around the group captions.
const TControlDesign kControls[] = {
    {"GroupBox3", "Client", {8, 6, 226, 227}, " Параметры области течения "},
    {"edTubeLength", "GroupBox3", {152, 15, 51, 21}, "1.0"},
    {"edTubeHeight", "GroupBox3", {152, 37, 51, 21}, "0.4"},
    {"edTubeWidth", "GroupBox3", {152, 59, 51, 21}, "0.4"},
    {"edSpeed", "GroupBox3", {152, 82, 51, 21}, "1.0"},
    {"edRectCount", "GroupBox3", {152, 104, 51, 21}, "12"},
    {"edHeightRibsCount", "GroupBox3", {152, 127, 51, 21}, "6"},
    {"edWidthRibsCount", "GroupBox3", {152, 150, 51, 21}, "6"},
    {"edH", "GroupBox3", {151, 174, 51, 21}, "0.05"},
    {"btnSaveParams", "GroupBox3", {138, 197, 73, 25}, "Применить"},
    {"GroupBox4", "Client", {8, 233, 226, 88}, " Сход и движение рамок "},
    {"edStep", "GroupBox4", {152, 15, 51, 21}, "0.04"},
    {"btnStart", "GroupBox4", {16, 39, 50, 25}, "Старт"},
    {"btnStop", "GroupBox4", {86, 39, 50, 25}, "Стоп"},
    {"btnStep", "GroupBox4", {157, 39, 50, 25}, "1 шаг"},
    {"GroupBox1", "Client", {8, 323, 226, 83}, " Вычисление скорости в точке "},
    {"edSpeedX", "GroupBox1", {26, 31, 40, 21}, "1.0"},
    {"edSpeedY", "GroupBox1", {98, 31, 40, 21}, "0.0"},
    {"edSpeedZ", "GroupBox1", {173, 31, 40, 21}, "0.0"},
    {"btnCountSpeed", "GroupBox1", {138, 54, 75, 25}, "Вычислить"},
    {"GroupBox2", "Client", {8, 407, 226, 118}, " Построение линии тока "},
    {"edFlowLineX", "GroupBox2", {26, 36, 40, 21}, "1.0"},
    {"edFlowLineY", "GroupBox2", {99, 36, 40, 21}, "0.0"},
    {"edFlowLineZ", "GroupBox2", {173, 36, 40, 21}, "0.0"},
    {"edFlowLineLength", "GroupBox2", {51, 63, 43, 21}, "1.0"},
    {"edFlowLineStep", "GroupBox2", {167, 63, 46, 21}, "0.02"},
    {"btnFlowLineCoords", "GroupBox2", {8, 89, 129, 25}, "Показать координаты"},
    {"btnFlowLine", "GroupBox2", {143, 89, 70, 25}, "Построить"},
    {"CheckBox1", "Client", {242, -1, 161, 17}, "Показывать дискретизацию"},
    {"cbShowTube", "Client", {242, 14, 161, 17}, "Показывать трубу"},
    {"cbShowFreeFrames", "Client", {242, 29, 161, 17}, "Показывать своб. рамки"},
    {"btnViewUp", "Client", {481, 0, 23, 22}, nullptr},
    {"btnViewLeft", "Client", {459, 10, 23, 22}, nullptr},
    {"btnViewRight", "Client", {503, 10, 23, 22}, nullptr},
    {"SpeedButton1", "Client", {481, 21, 23, 22}, nullptr},
    {"SpeedButton4", "Client", {609, 0, 23, 22}, nullptr},
    {"SpeedButton3", "Client", {609, 21, 23, 22}, nullptr},
    {"Bevel1", "Client", {240, 47, 737, 478}, nullptr},
    {"GLSceneViewer1", "Client", {245, 51, 729, 469}, nullptr},
};

/// Unnamed labels: their text, the group they stand in, their top-left and,
/// for the wrapping ones, their size.
struct TLabelDesign {
  // Also the search key: a changed caption shows up as a label that is not found, not as a text
  // mismatch.
  const char* Text;
  const char* Parent;
  QPoint At;
  // An entry of {} makes a default QSize, which is -1 x -1 and so counts as empty.
  QSize Size;  ///< empty for a label sized to its text
};

const TLabelDesign kLabels[] = {
    {"Длина трубы, м:", "GroupBox3", {58, 18}, {}},
    {"Высота трубы, м:", "GroupBox3", {53, 40}, {}},
    {"Ширина трубы, м:", "GroupBox3", {50, 62}, {}},
    {"Скорость в приточ. отверстии, м/c:", "GroupBox3", {39, 78}, {103, 26}},
    {"Кол-во прямоуг. рамок:", "GroupBox3", {22, 106}, {}},
    {"Кол-во рамок по высоте приточ. отверстия:", "GroupBox3", {16, 122}, {126, 26}},
    {"Кол-во рамок по ширине приточ. отверстия:", "GroupBox3", {16, 147}, {126, 26}},
    {"Шаг дискретности:", "GroupBox3", {42, 177}, {}},
    {"Шаг по времени, c:", "GroupBox4", {45, 18}, {}},
    {"Координаты точки:", "GroupBox1", {11, 16}, {}},
    {"Координаты начальной точки:", "GroupBox2", {11, 19}, {}},
    {"Длина:", "GroupBox2", {10, 66}, {}},
    {"Шаг по- строения:", "GroupBox2", {114, 59}, {51, 26}},
    {"Точка обзора", "Client", {421, 7}, {35, 26}},
    {"Масштаб", "Client", {558, 16}, {}},
};

// Looks only at direct children, so a search in Client does not pick up a label standing inside
// one of the groups. The first exact match wins, hence a text should occur once per parent; null
// means no match.
QLabel* FindLabel(QWidget* parent, const char* text) {
  for (QLabel* label : parent->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
    if (label->text() == QString::fromUtf8(text)) return label;
  return nullptr;
}

// Check boxes, push buttons and tool buttons all go through the QAbstractButton branch. A widget
// of another class gives a null string, which lets the resize test use this for its messages on
// whatever widget it meets.
QString ControlText(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return {};
}

}  // namespace

TEST_F(MainWindowLayout, WindowTitleClientAreaAndFont) {
  EXPECT_EQ(Utf8(form->windowTitle()), "Quarnel - Прямоугольная задача (v. 0.5.1)");
  EXPECT_EQ(form->objectName(), "Form1");
  EXPECT_EQ(form->Client->size(), QSize(982, 528));
  // QFontInfo reports the font actually matched, whereas QFont would repeat the requested one.
  // Without Tahoma installed, a substitute is seen here.
  const QFontInfo font(form->edTubeLength->font());
  EXPECT_EQ(font.family(), "Tahoma");
  EXPECT_EQ(font.pixelSize(), 11);
}

TEST_F(MainWindowLayout, EveryControlAtItsPlaceWithItsText) {
  for (const TControlDesign& c : kControls) {
    SCOPED_TRACE(c.Name);
    // The search goes through all levels, so a row needs no path; the parent is checked separately
    // below.
    auto* w = form->findChild<QWidget*>(QString::fromUtf8(c.Name));
    // A failed ASSERT leaves the whole test, so the rows after a missing control are not checked
    // in that run.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(c.Parent));
    EXPECT_EQ(w->geometry(), c.Place);
    // Null skips the text check, while an empty string would demand an empty text.
    if (c.Text) {
      EXPECT_EQ(Utf8(ControlText(w)), c.Text);
    }
  }
  for (const TLabelDesign& l : kLabels) {
    SCOPED_TRACE(l.Text);
    auto* parent = form->findChild<QWidget*>(QString::fromUtf8(l.Parent));
    ASSERT_NE(parent, nullptr);
    QLabel* label = FindLabel(parent, l.Text);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->pos(), l.At);
    // A label sized to its text takes its size from the font, so only its position is fixed by the
    // design.
    if (!l.Size.isEmpty()) {
      EXPECT_EQ(label->size(), l.Size);
    }
  }
  // These two start out empty, so they are found by object name and have no row in kLabels.
  EXPECT_EQ(form->findChild<QWidget*>("lbModelStep")->pos(), QPoint(45, 68));
  EXPECT_EQ(form->findChild<QWidget*>("lbModelTime")->pos(), QPoint(127, 68));
  EXPECT_EQ(FindLabel(form->GroupBox3, "Шаг дискретности:")->toolTip(),
            QString::fromUtf8("Шаг дискретности учитывается при учете влияния вихря на точку и при движении вихрей у "
                              "твердой границы"));
}

TEST_F(MainWindowLayout, InitialStates) {
  EXPECT_TRUE(form->btnStart->isEnabled());
  EXPECT_FALSE(form->btnStop->isEnabled());
  EXPECT_TRUE(form->btnStep->isEnabled());
  for (QCheckBox* box : {form->CheckBox1, form->cbShowTube, form->cbShowFreeFrames}) EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(form->lbModelStep->text().isEmpty());
  EXPECT_TRUE(form->lbModelTime->text().isEmpty());
  EXPECT_FALSE(form->RotateFlag);
  EXPECT_EQ(form->RotatePrevX, 0);
  EXPECT_FALSE(form->StopFlag);
  // The seven picture buttons: a 16 x 16 picture, no text, no focus.
  for (QToolButton* b : {form->btnViewUp, form->btnViewLeft, form->btnViewRight, form->SpeedButton1, form->SpeedButton4,
                         form->SpeedButton3}) {
    SCOPED_TRACE(Utf8(b->objectName()));
    // Without a focus policy, a click on one of these leaves the keyboard focus where it was.
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(b->text().isEmpty());
    EXPECT_EQ(b->iconSize(), QSize(16, 16));
    // A button whose picture failed to load still exists with the right icon size; only the null
    // pixmap gives it away.
    EXPECT_FALSE(b->icon().pixmap(16, 16).isNull());
  }
}

TEST_F(MainWindowLayout, MenuItemsByName) {
  struct {
    const char* Name;
    const char* Text;
  } const items[] = {{"miOpenStudy", "Открыть исследование…"},
                     {"miSaveStudy", "Сохранить исследование"},
                     {"miSaveStudyAs", "Сохранить исследование как…"},
                     {"miExportParaView", "Экспорт для ParaView…"},
                     {"miExportCsv", "Экспорт в CSV…"},
                     {"miSaveImage", "Сохранить изображение…"},
                     {"miExit", "Выход"},
                     {"miInflowPoints", "Точки и рамки в приточном сечении"},
                     {"N3", "Плоская проекция течения"},
                     {"imChooseDiscrStep", "Подобрать шаг дискретности"},
                     {"miFlowDiagnostics", "Диагностика течения…"},
                     {"miExportVti", "Поле скорости для ParaView (.vti)…"}};
  // The order of the rows has no meaning here; the order in the menus is checked further down.
  for (const auto& item : items) {
    auto* action = form->findChild<QAction*>(item.Name);
    ASSERT_NE(action, nullptr) << item.Name;
    EXPECT_EQ(Utf8(action->text()), item.Text);
  }
  auto* n1 = form->findChild<QMenu*>("N1");
  auto* n2 = form->findChild<QMenu*>("N2");
  ASSERT_TRUE(n1 && n2);
  EXPECT_EQ(Utf8(n1->title()), "Файл");
  EXPECT_EQ(Utf8(n2->title()), "Информация");
  QList<QAction*> fileItems;
  // Separators are dropped, so they may be moved freely, but the order of the commands may not
  // change.
  for (QAction* action : n1->actions())
    if (!action->isSeparator()) fileItems.push_back(action);
  EXPECT_EQ(fileItems, QList<QAction*>({form->miOpenStudy, form->miSaveStudy, form->miSaveStudyAs,
                                        form->miExportParaView, form->miExportCsv, form->miExportVti, form->miSaveImage,
                                        form->miExtraParams, form->miExit}));
  // Compared with separators included, so adding one to this menu fails the test.
  EXPECT_EQ(n2->actions(),
            QList<QAction*>({form->miInflowPoints, form->N3, form->imChooseDiscrStep, form->miFlowDiagnostics}));
}

TEST_F(MainWindowLayout, SecondaryWindowsBelongToTheMainWindowAndStayHidden) {
  const char* names[] = {"Form2", "frmFlatProjection", "frmDiscrStepInfo", "fFlowLineCoords"};
  QList<QDialog*> dialogs = form->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly);
  // Must stop the test on a wrong count, since the loop below indexes four entries. Any further
  // dialog created as a direct child of the window also fails here.
  ASSERT_EQ(dialogs.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dialogs[i]->objectName(), names[i]) << "created in this order";
    EXPECT_EQ(dialogs[i]->parentWidget(), form.get());
    EXPECT_FALSE(dialogs[i]->isVisible());
  }
}

TEST_F(MainWindowLayout, OnlyTheViewFollowsTheWindowSize) {
  std::map<QWidget*, QRect> before;
  // Taken before the resize and over all levels, so controls inside the groups are compared too.
  for (QWidget* w : form->Client->findChildren<QWidget*>()) before[w] = w->geometry();
  form->resize(form->size() + QSize(120, 80));
  // The window system confirms the new size in its own time.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->Client->size() == QSize(982 + 120, 528 + 80); }, 60000));
  // Stops the test if the size never arrived; otherwise the comparisons below would fail for that
  // reason alone.
  ASSERT_EQ(form->Client->size(), QSize(982 + 120, 528 + 80));
  // The margins stay constant: on the right 982 - (240 + 737) = 5 before and 1102 - (240 + 857) =
  // 5 after, at the bottom 3 both times.
  EXPECT_EQ(form->Bevel1->geometry(), QRect(240, 47, 737 + 120, 478 + 80));
  EXPECT_EQ(form->GLSceneViewer1->geometry(), QRect(245, 51, 729 + 120, 469 + 80));
  for (const auto& [w, place] : before) {
    // A descendant that is itself a window has its geometry in screen coordinates, which say
    // nothing about the layout in Client.
    if (w == form->Bevel1 || w == form->GLSceneViewer1 || w->isWindow()) continue;
    EXPECT_EQ(w->geometry(), place) << Utf8(w->objectName()) << " " << Utf8(ControlText(w));
  }
  // Counted from the enlarged size: 120 - 200 = -80 and 80 - 100 = -20 against the design. Client
  // ends at 902 x 508, so the view is shown to shrink below its designed size as well as grow.
  form->resize(form->size() - QSize(200, 100));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->Client->size() == QSize(982 - 80, 528 - 20); }, 60000));
  EXPECT_EQ(form->GLSceneViewer1->geometry(), QRect(245, 51, 729 - 80, 469 - 20));
}

// In the font the window really has, every caption fits its control: no label
// is cut, no wrapping label needs a third line, no button caption is elided.
TEST_F(MainWindowLayout, NoCaptionIsCut) {
  for (QLabel* label : form->Client->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    SCOPED_TRACE(Utf8(label->text()));
    if (label->wordWrap()) {
      // Asks for the height the wrapped text needs at the label's present width. A label 26 high
      // has room for two lines of 13.
      EXPECT_LE(label->heightForWidth(label->width()), label->height());
    } else {
      EXPECT_LE(label->sizeHint().width(), label->width());
    }
  }
  for (QAbstractButton* button : form->Client->findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty()) continue;
    SCOPED_TRACE(Utf8(button->text()));
    // Keeps 6 pixels free beside the text: in btnStart, 50 wide, a caption may be at most 44 wide.
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 6, button->width());
    if (auto* box = qobject_cast<QCheckBox*>(button)) {
      // The room the style leaves for the caption beside the tick box.
      QStyleOptionButton option;
      // Copies the widget's state, rectangle and font metrics into the option, but not the
      // caption, which is set separately.
      option.initFrom(box);
      option.text = box->text();
      // Stricter than the check above, which counts the full width of the button, including the
      // part the tick box takes.
      const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), contents.width());
    }
  }
  for (QGroupBox* group : form->Client->findChildren<QGroupBox*>()) {
    SCOPED_TRACE(Utf8(group->title()));
    // With 16 pixels kept free, a group 226 wide can carry a title of up to 210.
    EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width());
  }
}
