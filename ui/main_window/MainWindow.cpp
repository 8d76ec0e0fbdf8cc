#include "ui/main_window/MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <new>

#include "diagnostics/Monitors.h"
#include "model/Commands.h"
#include "model/NumberText.h"
#include "runtime/WorkerPool.h"
#include "study/Exports.h"
#include "study/FastModeText.h"
#include "study/VariantsText.h"
#include "ui/diagnostics/DiagnosticsWindow.h"
#include "ui/extra_params/ExtraParamsWindow.h"
#include "ui/info/DiscrStepAdvisorWindow.h"
#include "ui/info/FlatProjectionWindow.h"
#include "ui/info/FlowLineCoordsWindow.h"
#include "ui/info/InflowReportWindow.h"
#include "ui/info/InfoFonts.h"
#include "ui/lang/Language.h"
#include "ui/lang/TranslatedTexts.h"
#include "ui/lang/WindowText.h"
#include "ui/scene/MainScene.h"
#include "ui/scene/SceneViewer.h"
#include "ui/widgets/ButtonImages.h"

namespace quarnel {

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

/// The title of the program's message boxes.
const char* const kMessageTitle = "Quarnel";

// Design places of the view area, in the client area; the only two controls
// that follow the window's size.
const QRect kBevel1Place(240, 47, 737, 478);
const QRect kViewerPlace(245, 51, 729, 469);

/// A label sized to its text at (x, y); a right-aligned label keeps its text
/// flush with the right end of that size.
QLabel* AddLabel(TTranslatedTexts& texts, QWidget* parent, const char* text, int x, int y, bool rightAligned = false) {
  auto* label = new QLabel(parent);
  label->setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
  texts.SizedText(label, text, x, y, rightAligned);
  return label;
}

/// A label of fixed size that breaks its text over lines at the blanks.
QLabel* AddWrappingLabel(TTranslatedTexts& texts, QWidget* parent, const char* text, QRect place, bool rightAligned) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  label->setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
  label->setGeometry(place);
  texts.Text(label, text);
  return label;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, QRect place, const char* text) {
  auto* edit = new QLineEdit(Q(text), parent);
  edit->setObjectName(Q(name));
  edit->setGeometry(place);
  return edit;
}

QPushButton* AddButton(TTranslatedTexts& texts, QWidget* parent, const char* name, const char* caption, QRect place) {
  auto* button = new QPushButton(parent);
  button->setObjectName(Q(name));
  button->setGeometry(place);
  button->setAutoDefault(false);
  texts.Text(button, caption);
  return button;
}

QGroupBox* AddGroup(TTranslatedTexts& texts, QWidget* parent, const char* name, const char* caption, QRect place) {
  auto* group = new QGroupBox(parent);
  group->setObjectName(Q(name));
  group->setGeometry(place);
  texts.Title(group, caption);
  return group;
}

/// A picture button: a 16 x 16 image, no text, never takes the focus.
QToolButton* AddPictureButton(QWidget* parent, const char* name, QRect place, const QPixmap& image) {
  auto* button = new QToolButton(parent);
  button->setObjectName(Q(name));
  button->setGeometry(place);
  button->setIcon(QIcon(image));
  button->setIconSize(QSize(16, 16));
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QCheckBox* AddCheckBox(TTranslatedTexts& texts, QWidget* parent, const char* name, const char* caption, QRect place) {
  auto* box = new QCheckBox(parent);
  box->setObjectName(Q(name));
  box->setGeometry(place);
  box->setChecked(true);
  texts.Text(box, caption);
  return box;
}

}  // namespace

// The window as the model sees it: the scene operations go to the main scene
// (whose viewer repaints by itself), the rest to the window's controls and to
// the streamline coordinates window.
class TForm1::TView : public TMainSceneView {
 public:
  TView(TForm1& form, TMainScene& scene) : TMainSceneView(scene), form_(form) {}

  // The step and time labels: empty until a step has been counted.
  void StepCounted(Integer step, Extended time) override {
    SetLabel(form_.lbModelStep,
             step != 0 ? std::optional<TMessage>(Message(TMessageId::StepLabel, step)) : std::nullopt);
    SetLabel(form_.lbModelTime,
             step != 0 ? std::optional<TMessage>(Message(TMessageId::TimeLabel, FormatGeneral(time))) : std::nullopt);
    form_.UpdateTitle();
    form_.ShowFreeFrames();
    if (form_.frmDiagnostics) form_.frmDiagnostics->ModelStepCounted();
  }
  void Rebuilt(const TFlowModel& model) override {
    TMainSceneView::Rebuilt(model);
    form_.UpdateTitle();
    form_.ShowFreeFrames();
    if (form_.frmDiagnostics) form_.frmDiagnostics->ModelRebuilt();
  }
  // The streamline's polyline in the scene, its rows in the coordinates
  // window.
  void FlowLineAdded(const TFlowLine& line) override {
    TMainSceneView::FlowLineAdded(line);
    if (form_.fFlowLineCoords) {
      form_.fFlowLineCoords->ClearRows();
      for (const std::string& row : line.Rows) form_.fFlowLineCoords->AppendRow(row);
    }
    form_.UpdateTitle();
  }
  void FreeFramesChanged(const TFlowModel& model) override {
    TMainSceneView::FreeFramesChanged(model);
    form_.ShowFreeFrames();
    if (form_.frmDiagnostics) form_.frmDiagnostics->ModelFreeFramesChanged();
  }

 private:
  /// A label's text, in the language in use now and after a change.
  void SetLabel(QLabel* label, std::optional<TMessage> text) {
    form_.texts_->Bind(label, "text", [this, label, text = std::move(text)] {
      label->setText(text ? WindowText(*text) : QString());
      label->adjustSize();
      form_.PlaceStepAndTimeLabels();
    });
  }

  TForm1& form_;
};

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), session_(), StopFlag(session_.Run().StopFlag) {
  setObjectName(QStringLiteral("Form1"));
  texts_ = new TTranslatedTexts(this, "quarnel::TForm1");
  texts_->Bind(this, "windowTitle", [this] { UpdateTitle(); });
  setFont(WindowFont());

  Client = new QWidget(this);
  Client->setObjectName(QStringLiteral("Client"));
  // Group boxes with their caption set into the etched frame line, so the
  // rows placed from the group's top edge clear the frame.
  Client->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 2px groove palette(mid); margin-top: 6px; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0px; }"));
  setCentralWidget(Client);

  BuildParameterGroup();
  BuildRunGroup();
  BuildSpeedGroup();
  BuildFlowLineGroup();
  BuildViewStrip();
  BuildMenu();
  BuildStatusLine();

  Bevel1 = new QFrame(Client);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::Panel);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(kBevel1Place);

  GLScene1 = std::make_unique<TMainScene>();
  GLSceneViewer1 = new TSceneViewer(Client);
  GLSceneViewer1->setObjectName(QStringLiteral("GLSceneViewer1"));
  GLSceneViewer1->setGeometry(kViewerPlace);
  GLSceneViewer1->SetScene(GLScene1.get());
  connect(GLSceneViewer1, &TSceneViewer::MouseDown, this, &TForm1::GLSceneViewer1MouseDown);
  connect(GLSceneViewer1, &TSceneViewer::MouseMove, this, &TForm1::GLSceneViewer1MouseMove);
  connect(GLSceneViewer1, &TSceneViewer::MouseUp, this, &TForm1::GLSceneViewer1MouseUp);

  Client->installEventFilter(this);
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());

  view_ = std::make_unique<TView>(*this, *GLScene1);
  session_.SetListener(view_.get());
  // Between two passes of a continuous run every waiting event is handled, so
  // every enabled control works and a modal window holds the run.
  TRunLoop& run = session_.Run();
  run.ProcessEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
  run.StepMeasured = [this](const TRunProgress& progress) { AfterRunStep(progress); };
  run.ButtonsChanged = [this](TRunButtons buttons) {
    btnStart->setEnabled(buttons.Start);
    btnStop->setEnabled(buttons.Stop);
    btnStep->setEnabled(buttons.Step);
    miContinue->setEnabled(buttons.Start);
    miRunSteps->setEnabled(buttons.Start);
  };
  // A long step (thousands of free frames) or a large system keeps the
  // window painting while the workers compute.
  SetParallelWaitHook([this] { KeepAliveDuringComputation(); }, 50);

  FormCreate();
  statusFollows_ = true;
}

TForm1::~TForm1() {
  SetParallelWaitHook(nullptr);
  // The child windows point at the model and the scene, which as members go
  // before QWidget deletes the children: take the children down first.
  session_.SetListener(nullptr);
  session_.Run().ButtonsChanged = nullptr;
  delete frmDiagnostics;
  delete fFlowLineCoords;
  delete frmDiscrStepInfo;
  delete frmFlatProjection;
  delete Form2;
  delete Client;
}

void TForm1::CreateInfoWindows() {
  Form2 = new TForm2(this);
  Form2->setObjectName(QStringLiteral("Form2"));
  frmFlatProjection = new TfrmFlatProjection(&Model(), this);
  frmFlatProjection->setObjectName(QStringLiteral("frmFlatProjection"));
  frmDiscrStepInfo = new TfrmDiscrStepInfo(this);
  frmDiscrStepInfo->setObjectName(QStringLiteral("frmDiscrStepInfo"));
  fFlowLineCoords = new TfFlowLineCoords(this);
  fFlowLineCoords->setObjectName(QStringLiteral("fFlowLineCoords"));
}

// --- Layout ------------------------------------------------------------------

void TForm1::BuildParameterGroup() {
  GroupBox3 = AddGroup(*texts_, Client, "GroupBox3", QT_TR_NOOP(" Параметры области течения "), QRect(8, 6, 226, 227));
  QWidget* g = GroupBox3;
  AddLabel(*texts_, g, QT_TR_NOOP("Длина трубы, м:"), 58, 18, true);
  edTubeLength = AddEdit(g, "edTubeLength", QRect(152, 15, 51, 21), "1.0");
  AddLabel(*texts_, g, QT_TR_NOOP("Высота трубы, м:"), 53, 40, true);
  edTubeHeight = AddEdit(g, "edTubeHeight", QRect(152, 37, 51, 21), "0.4");
  AddLabel(*texts_, g, QT_TR_NOOP("Ширина трубы, м:"), 50, 62, true);
  edTubeWidth = AddEdit(g, "edTubeWidth", QRect(152, 59, 51, 21), "0.4");
  AddWrappingLabel(*texts_, g, QT_TR_NOOP("Скорость в приточ. отверстии, м/c:"), QRect(39, 78, 103, 26), true);
  edSpeed = AddEdit(g, "edSpeed", QRect(152, 82, 51, 21), "1.0");
  AddLabel(*texts_, g, QT_TR_NOOP("Кол-во прямоуг. рамок:"), 22, 106, true);
  edRectCount = AddEdit(g, "edRectCount", QRect(152, 104, 51, 21), "12");
  AddWrappingLabel(*texts_, g, QT_TR_NOOP("Кол-во рамок по высоте приточ. отверстия:"), QRect(16, 122, 126, 26), true);
  edHeightRibsCount = AddEdit(g, "edHeightRibsCount", QRect(152, 127, 51, 21), "6");
  AddWrappingLabel(*texts_, g, QT_TR_NOOP("Кол-во рамок по ширине приточ. отверстия:"), QRect(16, 147, 126, 26), true);
  edWidthRibsCount = AddEdit(g, "edWidthRibsCount", QRect(152, 150, 51, 21), "6");
  QLabel* stepLabel = AddLabel(*texts_, g, QT_TR_NOOP("Шаг дискретности:"), 42, 177, true);
  texts_->ToolTip(stepLabel, QT_TR_NOOP("Шаг дискретности учитывается при учете влияния вихря на точку и при "
                                        "движении вихрей у твердой границы"));
  edH = AddEdit(g, "edH", QRect(151, 174, 51, 21), "0.05");
  btnSaveParams = AddButton(*texts_, g, "btnSaveParams", QT_TR_NOOP("Применить"), QRect(138, 197, 73, 25));
  connect(btnSaveParams, &QPushButton::clicked, this, &TForm1::btnSaveParamsClick);
}

void TForm1::BuildRunGroup() {
  GroupBox4 = AddGroup(*texts_, Client, "GroupBox4", QT_TR_NOOP(" Сход и движение рамок "), QRect(8, 233, 226, 88));
  QWidget* g = GroupBox4;
  AddLabel(*texts_, g, QT_TR_NOOP("Шаг по времени, c:"), 45, 18, true);
  edStep = AddEdit(g, "edStep", QRect(152, 15, 51, 21), kInitialTimeStep);
  btnStart = AddButton(*texts_, g, "btnStart", QT_TR_NOOP("Старт"), QRect(16, 39, 50, 25));
  btnStop = AddButton(*texts_, g, "btnStop", QT_TR_NOOP("Стоп"), QRect(86, 39, 50, 25));
  btnStop->setEnabled(false);
  btnStep = AddButton(*texts_, g, "btnStep", QT_TR_NOOP("1 шаг"), QRect(157, 39, 50, 25));
  lbModelStep = new QLabel(g);
  lbModelStep->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbModelStep->adjustSize();
  lbModelStep->move(45, 68);
  lbModelStep->setObjectName(QStringLiteral("lbModelStep"));
  lbModelTime = new QLabel(g);
  lbModelTime->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbModelTime->adjustSize();
  lbModelTime->move(127, 68);
  lbModelTime->setObjectName(QStringLiteral("lbModelTime"));
  connect(btnStart, &QPushButton::clicked, this, &TForm1::btnStartClick);
  connect(btnStop, &QPushButton::clicked, this, &TForm1::btnStopClick);
  connect(btnStep, &QPushButton::clicked, this, &TForm1::btnStepClick);
}

void TForm1::BuildSpeedGroup() {
  GroupBox1 =
      AddGroup(*texts_, Client, "GroupBox1", QT_TR_NOOP(" Вычисление скорости в точке "), QRect(8, 323, 226, 83));
  QWidget* g = GroupBox1;
  AddLabel(*texts_, g, QT_TR_NOOP("Координаты точки:"), 11, 16);
  AddLabel(*texts_, g, QT_TR_NOOP("X:"), 13, 34);
  edSpeedX = AddEdit(g, "edSpeedX", QRect(26, 31, 40, 21), "1.0");
  AddLabel(*texts_, g, QT_TR_NOOP("Y:"), 85, 34);
  edSpeedY = AddEdit(g, "edSpeedY", QRect(98, 31, 40, 21), "0.0");
  AddLabel(*texts_, g, QT_TR_NOOP("Z:"), 160, 34);
  edSpeedZ = AddEdit(g, "edSpeedZ", QRect(173, 31, 40, 21), "0.0");
  btnCountSpeed = AddButton(*texts_, g, "btnCountSpeed", QT_TR_NOOP("Вычислить"), QRect(138, 54, 75, 25));
  connect(btnCountSpeed, &QPushButton::clicked, this, &TForm1::btnCountSpeedClick);
}

void TForm1::BuildFlowLineGroup() {
  GroupBox2 = AddGroup(*texts_, Client, "GroupBox2", QT_TR_NOOP(" Построение линии тока "), QRect(8, 407, 226, 118));
  QWidget* g = GroupBox2;
  AddLabel(*texts_, g, QT_TR_NOOP("Координаты начальной точки:"), 11, 19);
  AddLabel(*texts_, g, QT_TR_NOOP("X:"), 10, 38);
  edFlowLineX = AddEdit(g, "edFlowLineX", QRect(26, 36, 40, 21), "1.0");
  AddLabel(*texts_, g, QT_TR_NOOP("Y:"), 83, 38);
  edFlowLineY = AddEdit(g, "edFlowLineY", QRect(99, 36, 40, 21), "0.0");
  AddLabel(*texts_, g, QT_TR_NOOP("Z:"), 157, 38);
  edFlowLineZ = AddEdit(g, "edFlowLineZ", QRect(173, 36, 40, 21), "0.0");
  AddLabel(*texts_, g, QT_TR_NOOP("Длина:"), 10, 66, true);
  edFlowLineLength = AddEdit(g, "edFlowLineLength", QRect(51, 63, 43, 21), "1.0");
  AddWrappingLabel(*texts_, g, QT_TR_NOOP("Шаг по- строения:"), QRect(114, 59, 51, 26), false);
  edFlowLineStep = AddEdit(g, "edFlowLineStep", QRect(167, 63, 46, 21), "0.02");
  btnFlowLineCoords =
      AddButton(*texts_, g, "btnFlowLineCoords", QT_TR_NOOP("Показать координаты"), QRect(8, 89, 129, 25));
  btnFlowLine = AddButton(*texts_, g, "btnFlowLine", QT_TR_NOOP("Построить"), QRect(143, 89, 70, 25));
  connect(btnFlowLine, &QPushButton::clicked, this, &TForm1::btnFlowLineClick);
  connect(btnFlowLineCoords, &QPushButton::clicked, this, &TForm1::btnFlowLineCoordsClick);
}

void TForm1::BuildViewStrip() {
  CheckBox1 =
      AddCheckBox(*texts_, Client, "CheckBox1", QT_TR_NOOP("Показывать дискретизацию"), QRect(242, -1, 161, 17));
  cbShowTube = AddCheckBox(*texts_, Client, "cbShowTube", QT_TR_NOOP("Показывать трубу"), QRect(242, 14, 161, 17));
  cbShowFreeFrames =
      AddCheckBox(*texts_, Client, "cbShowFreeFrames", QT_TR_NOOP("Показывать своб. рамки"), QRect(242, 29, 161, 17));
  // toggled rather than clicked: the layer follows the box however it changes.
  connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
  connect(cbShowTube, &QCheckBox::toggled, this, &TForm1::cbShowTubeClick);
  connect(cbShowFreeFrames, &QCheckBox::toggled, this, &TForm1::cbShowFreeFramesClick);

  AddWrappingLabel(*texts_, Client, QT_TR_NOOP("Точка обзора"), QRect(421, 7, 35, 26), true);
  btnViewUp = AddPictureButton(Client, "btnViewUp", QRect(481, 0, 23, 22), ArrowImage(TArrowDirection::Up));
  btnViewLeft = AddPictureButton(Client, "btnViewLeft", QRect(459, 10, 23, 22), ArrowImage(TArrowDirection::Left));
  btnViewRight = AddPictureButton(Client, "btnViewRight", QRect(503, 10, 23, 22), ArrowImage(TArrowDirection::Right));
  SpeedButton1 = AddPictureButton(Client, "SpeedButton1", QRect(481, 21, 23, 22), ArrowImage(TArrowDirection::Down));
  AddLabel(*texts_, Client, QT_TR_NOOP("Масштаб"), 558, 16);
  SpeedButton4 = AddPictureButton(Client, "SpeedButton4", QRect(609, 0, 23, 22), MagnifierImage(true));
  SpeedButton3 = AddPictureButton(Client, "SpeedButton3", QRect(609, 21, 23, 22), MagnifierImage(false));
  connect(btnViewUp, &QToolButton::clicked, this, &TForm1::btnViewUpClick);
  connect(btnViewLeft, &QToolButton::clicked, this, &TForm1::btnViewLeftClick);
  connect(btnViewRight, &QToolButton::clicked, this, &TForm1::btnViewRightClick);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
}

void TForm1::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  N1 = bar->addMenu(QString());
  texts_->Title(N1, QT_TR_NOOP("Файл"));
  N1->setObjectName(QStringLiteral("N1"));
  miOpenStudy = N1->addAction(QString());
  texts_->Text(miOpenStudy, QT_TR_NOOP("Открыть исследование…"));
  miOpenStudy->setObjectName(QStringLiteral("miOpenStudy"));
  miOpenStudy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  miSaveStudy = N1->addAction(QString());
  texts_->Text(miSaveStudy, QT_TR_NOOP("Сохранить исследование"));
  miSaveStudy->setObjectName(QStringLiteral("miSaveStudy"));
  miSaveStudy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  miSaveStudyAs = N1->addAction(QString());
  texts_->Text(miSaveStudyAs, QT_TR_NOOP("Сохранить исследование как…"));
  miSaveStudyAs->setObjectName(QStringLiteral("miSaveStudyAs"));
  miSaveStudyAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  N1->addSeparator();
  miExportParaView = N1->addAction(QString());
  texts_->Text(miExportParaView, QT_TR_NOOP("Экспорт для ParaView…"));
  miExportParaView->setObjectName(QStringLiteral("miExportParaView"));
  miExportCsv = N1->addAction(QString());
  texts_->Text(miExportCsv, QT_TR_NOOP("Экспорт в CSV…"));
  miExportCsv->setObjectName(QStringLiteral("miExportCsv"));
  miSaveImage = N1->addAction(QString());
  texts_->Text(miSaveImage, QT_TR_NOOP("Сохранить изображение…"));
  miSaveImage->setObjectName(QStringLiteral("miSaveImage"));
  N1->addSeparator();
  connect(miOpenStudy, &QAction::triggered, this, &TForm1::miOpenStudyClick);
  connect(miSaveStudy, &QAction::triggered, this, &TForm1::miSaveStudyClick);
  connect(miSaveStudyAs, &QAction::triggered, this, &TForm1::miSaveStudyAsClick);
  connect(miExportParaView, &QAction::triggered, this, &TForm1::miExportParaViewClick);
  connect(miExportCsv, &QAction::triggered, this, &TForm1::miExportCsvClick);
  connect(miSaveImage, &QAction::triggered, this, &TForm1::miSaveImageClick);
  BuildVtiExportItem();
  miExtraParams = N1->addAction(QString());
  texts_->Text(miExtraParams, QT_TR_NOOP("Дополнительные параметры…"));
  miExtraParams->setObjectName(QStringLiteral("miExtraParams"));
  N1->addSeparator();
  miExit = N1->addAction(QString());
  texts_->Text(miExit, QT_TR_NOOP("Выход"));
  miExit->setObjectName(QStringLiteral("miExit"));
  N2 = bar->addMenu(QString());
  texts_->Title(N2, QT_TR_NOOP("Информация"));
  N2->setObjectName(QStringLiteral("N2"));
  miInflowPoints = N2->addAction(QString());
  texts_->Text(miInflowPoints, QT_TR_NOOP("Точки и рамки в приточном сечении"));
  miInflowPoints->setObjectName(QStringLiteral("miInflowPoints"));
  N3 = N2->addAction(QString());
  texts_->Text(N3, QT_TR_NOOP("Плоская проекция течения"));
  N3->setObjectName(QStringLiteral("N3"));
  imChooseDiscrStep = N2->addAction(QString());
  texts_->Text(imChooseDiscrStep, QT_TR_NOOP("Подобрать шаг дискретности"));
  imChooseDiscrStep->setObjectName(QStringLiteral("imChooseDiscrStep"));
  connect(miExtraParams, &QAction::triggered, this, &TForm1::miExtraParamsClick);
  connect(miExit, &QAction::triggered, this, &TForm1::miExitClick);
  connect(miInflowPoints, &QAction::triggered, this, &TForm1::btnInflowPointsInfoClick);
  connect(N3, &QAction::triggered, this, &TForm1::N3Click);
  miFlowDiagnostics = N2->addAction(QString());
  texts_->Text(miFlowDiagnostics, QT_TR_NOOP("Диагностика течения…"));
  miFlowDiagnostics->setObjectName(QStringLiteral("miFlowDiagnostics"));
  connect(imChooseDiscrStep, &QAction::triggered, this, &TForm1::imChooseDiscrStepClick);
  connect(miFlowDiagnostics, &QAction::triggered, this, &TForm1::miFlowDiagnosticsClick);

  BuildRunMenu();

  // The language menu is named in both languages and each language in its
  // own, so whoever reads one of them finds the way to it.
  mnLanguage = bar->addMenu(QStringLiteral("Язык / Language"));
  mnLanguage->setObjectName(QStringLiteral("mnLanguage"));
  auto* languages = new QActionGroup(mnLanguage);
  languages->setExclusive(true);
  miLanguageRu = mnLanguage->addAction(QStringLiteral("Русский"));
  miLanguageRu->setObjectName(QStringLiteral("miLanguageRu"));
  miLanguageEn = mnLanguage->addAction(QStringLiteral("English"));
  miLanguageEn->setObjectName(QStringLiteral("miLanguageEn"));
  for (QAction* item : {miLanguageRu, miLanguageEn}) {
    item->setCheckable(true);
    languages->addAction(item);
  }
  connect(miLanguageRu, &QAction::triggered, this, &TForm1::miLanguageRuClick);
  connect(miLanguageEn, &QAction::triggered, this, &TForm1::miLanguageEnClick);
  // The marks follow the language however it was chosen (--lang, the menu).
  texts_->Bind(mnLanguage, "checked", [this] {
    miLanguageRu->setChecked(CurrentLanguage() == TLanguage::Russian);
    miLanguageEn->setChecked(CurrentLanguage() == TLanguage::English);
  });
}

void TForm1::miLanguageRuClick() { SetLanguage(TLanguage::Russian); }

void TForm1::miLanguageEnClick() {
  if (!SetLanguage(TLanguage::English)) {
    miLanguageRu->setChecked(true);
    ShowText(QStringLiteral("Перевод на английский не загружается. / The English translation cannot be loaded."));
  }
}

// A status line below the client area (the window grows by its height, so the
// client area keeps its size): the figures of a continuous run.
void TForm1::BuildStatusLine() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar1"));
  bar->setSizeGripEnabled(false);
  lbRunProgress = new QLabel(bar);
  lbRunProgress->setObjectName(QStringLiteral("lbRunProgress"));
  bar->addWidget(lbRunProgress, 1);
}

void TForm1::ShowRunProgress(const TRunProgress& progress) {
  secondsPerStep_ = progress.SecondsPerStep();
  ShowFreeFrames();
}

void TForm1::ShowFreeFrames() {
  // The first corner of a run faster than kFlungCornerSpeed U: said from the
  // step that finds it until the run starts anew.
  if (Model().StepCount == 0)
    flung_.reset();
  else if (!flung_ && CornerFlung(Model().LastStepFastestCorner))
    flung_ = FlungCornerWarning(Model().LastStepStart, Model().LastStepFastestCorner);
  if (!statusFollows_) return;
  // A study counted anew (an apply, a rebuild, a new run) has no steps to
  // measure yet.
  if (Model().StepCount == 0) secondsPerStep_ = -1;
  const QString frames = QString::number(Model().FreeVortexFrames.size());
  // In the fast mode the largest velocity error measured so far follows,
  // whether or not a step has been timed.
  const bool fast = Model().Fast.Enabled;
  const QString error = fast ? WindowText(FastErrorMessage(Model().FastErrorMax)) : QString();
  // A free frame whose corner is no longer a finite number (a close pass):
  // what follows gives no numbers and the study cannot be saved; said here
  // for as long as the state holds such a frame.
  std::optional<TMessage> lost;
  if (const std::optional<Integer> shed = FirstNonFiniteFreeFrame(Model()))
    lost = Message(TMessageId::FreeFrameWentNonFinite, *shed);
  // A fast-mode error measured above the tolerance is warned of beside it.
  const std::optional<TMessage> warning = FastErrorWarning(Model());
  // How the error was measured, and that the tree was not used when so.
  const std::optional<TMessage> sample = FastErrorSampleMessage(Model());
  const std::optional<TMessage> tree = FastTreeNote(Model());
  QString perStep;
  if (secondsPerStep_ >= 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3g", secondsPerStep_);
    perStep = QString::fromLatin1(seconds);
  }
  const std::optional<TMessage> flung = flung_;
  texts_->Bind(lbRunProgress, "text", [this, frames, perStep, fast, error, lost, warning, sample, tree, flung] {
    QString text = perStep.isEmpty() ? tr("Свободных рамок: %1").arg(frames)
                                     : tr("Свободных рамок: %1    Секунд на шаг: %2").arg(frames, perStep);
    if (fast) text += tr("    Быстрый режим, погрешность скорости: %1").arg(error);
    if (sample) text += QStringLiteral(" (") + WindowText(*sample) + QStringLiteral(")");
    if (tree) text += QStringLiteral("    ") + WindowText(*tree);
    if (warning) text += QStringLiteral("    ") + WindowText(*warning);
    if (flung) text += QStringLiteral("    ") + WindowText(*flung);
    if (lost) text += QStringLiteral("    ") + WindowText(*lost);
    lbRunProgress->setText(text);
    // The whole line where the window is too narrow for it.
    lbRunProgress->setToolTip(lost || warning || flung ? text : QString());
  });
}

void TForm1::FollowClientSize() {
  const int dw = Client->width() - kClientWidth;
  const int dh = Client->height() - kClientHeight;
  auto follow = [dw, dh](QWidget* control, QRect design) {
    control->setGeometry(design.x(), design.y(), std::max(0, design.width() + dw), std::max(0, design.height() + dh));
  };
  follow(Bevel1, kBevel1Place);
  follow(GLSceneViewer1, kViewerPlace);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Client && event->type() == QEvent::Resize) FollowClientSize();
  // While the question before closing is up, the window system's close of
  // this window (its close box) goes no further: Qt would take it for the
  // close in progress and destroy the window before the answer.
  if (closeQuestionUp_ && watched == windowHandle() && event->type() == QEvent::Close) {
    event->ignore();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// --- Messages ----------------------------------------------------------------

void TForm1::ShowMessage(const TMessage& message) { ShowText(WindowText(message)); }

void TForm1::ShowText(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, Q(kMessageTitle), text, QMessageBox::Ok, this);
  box.exec();
}

void TForm1::ShowError(const TMessage& message) {
  QMessageBox box(QMessageBox::Critical, Q(kMessageTitle), WindowText(message), QMessageBox::Ok, this);
  box.exec();
}

// --- Long computations -----------------------------------------------------------

// Input that arrives during a computation is held back by the window
// system's queue, not refused. Handling events with ExcludeUserInputEvents
// uses up the wake-up of the event loop, so without a new one the held input
// would wait for the next event from the window system (the next mouse
// move), however long after the computation; the wake-up at the end of every
// pass lets the event loop deliver it as soon as the computation returns.
//
// A large apply runs under its modal progress dialog instead: input reaches
// only that dialog, so every event is handled, the cancel button included.
void TForm1::KeepAliveDuringComputation() {
  if (keepingAlive_) return;
  keepingAlive_ = true;
  const bool wasInside = insideComputation_;
  insideComputation_ = true;
  QCoreApplication::processEvents(applyProgress_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  insideComputation_ = wasInside;
  keepingAlive_ = false;
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

bool TForm1::DeferredInsideComputation(void (TForm1::*handler)()) {
  if (!insideComputation_) return false;
  // A posted call is not delivered again in the same round of event handling,
  // so this repeats at most once per repaint until the computation is over.
  QMetaObject::invokeMethod(
      this, [this, handler] { (this->*handler)(); }, Qt::QueuedConnection);
  return true;
}

// --- Commands ------------------------------------------------------------------

void TForm1::FormCreate() {
  // Every number text goes through model/NumberText.h, which reads and
  // writes "." whatever the locale; the C library is set to match, so that
  // nothing formatted elsewhere disagrees.
  std::setlocale(LC_NUMERIC, "C");
  session_.Start();
}

TParameterTexts TForm1::ParameterTexts() const {
  TParameterTexts texts;
  texts.edTubeLength = Text(edTubeLength);
  texts.edTubeHeight = Text(edTubeHeight);
  texts.edTubeWidth = Text(edTubeWidth);
  texts.edSpeed = Text(edSpeed);
  texts.edRectCount = Text(edRectCount);
  texts.edHeightRibsCount = Text(edHeightRibsCount);
  texts.edWidthRibsCount = Text(edWidthRibsCount);
  texts.edH = Text(edH);
  return texts;
}

// Small applies (the initial sizes among them) run as they always have. A
// large one is estimated first; above a minute the user is asked, and it then
// runs under a progress dialog that can cancel it.
void TForm1::btnSaveParamsClick() {
  if (DeferredInsideComputation(&TForm1::btnSaveParamsClick)) return;
  const TParameterTexts texts = ParameterTexts();
  const std::optional<TApplyCost> cost = EstimateApply ? EstimateApply(texts) : session_.EstimateApply(texts);
  // The rebuild removes the free frames: unsaved steps of a study file are
  // asked about first, as "Старт" asks. Texts that are refused change
  // nothing, so their message comes without the question.
  if (session_.EstimateApply(texts) && !AskBeforeApply()) return;
  if (!cost || !(cost->Seconds > ApplyProgressSeconds)) {
    if (const std::optional<TMessage> failure = session_.Apply(texts)) ShowMessage(*failure);
    return;
  }
  if (cost->Seconds > ApplyAskSeconds && !AskToStartLongApply(*cost)) return;
  const std::optional<TMessage> outcome = ApplyWithProgress(texts, *cost);
  if (outcome && *outcome == kApplyCancelledMessage) {
    statusBar()->showMessage(WindowText(*outcome), 10000);
  } else if (outcome) {
    ShowMessage(*outcome);
  }
  FinishPendingClose();
}

void TForm1::btnStartClick() {
  if (DeferredInsideComputation(&TForm1::btnStartClick)) return;
  if (!AskBeforeRestart()) return;
  // The time-step text is read as each step begins, as the user has it.
  ShowingStepFailures([this] { session_.StartRun([this] { return TimeStepField(); }); });
  FinishRun();
  UpdateTitle();
  FinishPendingClose();
}

void TForm1::btnStopClick() { session_.StopRun(); }

void TForm1::btnStepClick() {
  if (DeferredInsideComputation(&TForm1::btnStepClick)) return;
  ShowingStepFailures([this] {
    const auto start = std::chrono::steady_clock::now();
    session_.Step(TimeStepField());
    secondsPerStep_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ShowFreeFrames();
  });
}

void TForm1::ShowingStepFailures(const std::function<void()>& command) {
  try {
    command();
  } catch (const EConvertError& error) {
    ShowError(error.Message);
  } catch (const EResourceError& error) {
    ShowMessage(error.Message);
  }
}

std::string TForm1::TimeStepField() const { return Text(edStep); }

void TForm1::btnCountSpeedClick() {
  if (DeferredInsideComputation(&TForm1::btnCountSpeedClick)) return;
  TMessage message;
  try {
    message = *session_.Velocity({Text(edSpeedX), Text(edSpeedY), Text(edSpeedZ)}).Message;
  } catch (const std::bad_alloc&) {
    message = kOutOfMemoryMessage;
  }
  ShowMessage(message);
}

void TForm1::btnFlowLineClick() {
  if (DeferredInsideComputation(&TForm1::btnFlowLineClick)) return;
  std::optional<TMessage> message;
  try {
    // A refusal, or the note of a line that ended at the tracing's bound.
    message = session_
                  .Streamline({Text(edFlowLineX), Text(edFlowLineY), Text(edFlowLineZ), Text(edFlowLineLength),
                               Text(edFlowLineStep)})
                  .Message;
  } catch (const std::bad_alloc&) {
    // The tracing tells nothing before the line is whole.
    message = kOutOfMemoryMessage;
  }
  if (message) ShowMessage(*message);
}

void TForm1::btnFlowLineCoordsClick() {
  if (DeferredInsideComputation(&TForm1::btnFlowLineCoordsClick)) return;
  fFlowLineCoords->exec();
}

// --- View controls ---------------------------------------------------------------

void TForm1::btnViewLeftClick() { GLScene1->ViewLeft(); }
void TForm1::btnViewRightClick() { GLScene1->ViewRight(); }
void TForm1::btnViewUpClick() { GLScene1->ViewUp(); }
void TForm1::SpeedButton1Click() { GLScene1->ViewDown(); }
void TForm1::SpeedButton4Click() { GLScene1->ZoomIn(); }
void TForm1::SpeedButton3Click() { GLScene1->ZoomOut(); }
void TForm1::CheckBox1Click() { GLScene1->SetDiscreteVisible(CheckBox1->isChecked()); }
void TForm1::cbShowTubeClick() { GLScene1->SetTubeVisible(cbShowTube->isChecked()); }
void TForm1::cbShowFreeFramesClick() { GLScene1->SetFreeFramesVisible(cbShowFreeFrames->isChecked()); }

void TForm1::GLSceneViewer1MouseDown(int X, Qt::MouseButtons /*buttons*/) {
  RotateFlag = true;
  RotatePrevX = X;
}

void TForm1::GLSceneViewer1MouseMove(int X, Qt::MouseButtons /*buttons*/) {
  if (!RotateFlag || X == RotatePrevX) return;
  // A quarter degree per pixel, fractions kept; dragging left turns the side
  // facing the camera to the left, so the model follows the mouse.
  GLScene1->TurnModel(static_cast<float>((RotatePrevX - X) / 4.0));
  RotatePrevX = X;
}

void TForm1::GLSceneViewer1MouseUp(int /*X*/, Qt::MouseButtons /*buttons*/) { RotateFlag = false; }

// --- Menu ------------------------------------------------------------------------

void TForm1::miExtraParamsClick() {
  if (DeferredInsideComputation(&TForm1::miExtraParamsClick)) return;
  if (!frmExtraParams) {
    frmExtraParams = new TfrmExtraParams(&session_, this);
    frmExtraParams->setObjectName(QStringLiteral("frmExtraParams"));
  }
  frmExtraParams->LoadFromModel();
  const bool wasFast = Model().Fast.Enabled;
  if (frmExtraParams->exec() != QDialog::Accepted) return;
  if (frmExtraParams->ChosenCollocation != Model().Variants.Collocation)
    ApplyCollocation(frmExtraParams->ChosenCollocation);
  UpdateTitle();
  // The fast mode's part of the status line comes and goes with the mode;
  // a mode changed here tells the model's listener nothing.
  if (wasFast || Model().Fast.Enabled) ShowFreeFrames();
}

// A new collocation rebuilds the study from its applied texts, as
// "Применить" does: unsaved steps are asked about first, a large rebuild
// runs under the progress dialog.
void TForm1::ApplyCollocation(TWallCollocation collocation) {
  TModelVariants variants = Model().Variants;
  variants.Collocation = collocation;
  const TParameterTexts texts = Model().AppliedTexts;
  if (!AskBeforeApply()) return;
  const std::optional<TApplyCost> cost = session_.EstimateApply(texts, variants);
  if (!cost || !(cost->Seconds > ApplyProgressSeconds)) {
    if (const std::optional<TMessage> failure = session_.SetVariants(variants)) ShowMessage(*failure);
    return;
  }
  if (cost->Seconds > ApplyAskSeconds && !AskToStartLongApply(*cost)) return;
  const std::optional<TMessage> outcome = WithApplyProgress(
      *cost, [&](const TProgressCallback& progress) { return session_.SetVariants(variants, progress); },
      kApplyCancelledMessage);
  if (outcome && *outcome == kApplyCancelledMessage) {
    statusBar()->showMessage(WindowText(*outcome), 10000);
  } else if (outcome) {
    ShowMessage(*outcome);
  }
  FinishPendingClose();
}

void TForm1::miExitClick() { close(); }

void TForm1::PlaceStepAndTimeLabels() {
  constexpr QPoint kStepPlace(45, 68), kTimePlace(127, 68);
  constexpr int kGap = 6;
  const QRect room = GroupBox4->contentsRect().adjusted(2, 0, -2, 0);
  lbModelStep->move(kStepPlace);
  lbModelTime->move(kTimePlace);
  if (lbModelTime->geometry().right() <= room.right()) return;
  // A long time ("Время: 27.6770370367037") ends at the group's inner edge,
  // and the step label makes way for it where the two would meet.
  lbModelTime->move(room.right() + 1 - lbModelTime->width(), kTimePlace.y());
  const int stepRight = lbModelTime->x() - kGap;
  if (lbModelStep->geometry().right() >= stepRight)
    lbModelStep->move(std::max(room.left(), stepRight - lbModelStep->width()), kStepPlace.y());
}

void TForm1::miFlowDiagnosticsClick() {
  if (!frmDiagnostics) {
    frmDiagnostics = new TfrmDiagnostics(&Model(), this);
    frmDiagnostics->SetTimeStepSource([this] { return session_.Extras().TimeStep; });
  }
  frmDiagnostics->show();
  frmDiagnostics->raise();
  frmDiagnostics->activateWindow();
}

void TForm1::btnInflowPointsInfoClick() {
  if (DeferredInsideComputation(&TForm1::btnInflowPointsInfoClick)) return;
  try {
    // The report's text is replaced only once all of it has been made.
    std::vector<TMessage> lines = InflowReportLines(Model());
    if (const std::optional<TMessage> variants = VariantsNoteMessage(Model().Variants))
      lines.insert(lines.begin(), *variants);
    if (Model().Fast.Enabled) lines.insert(lines.begin(), FastModeNoteMessage(Model()));
    Form2->SetLines(lines);
  } catch (const std::bad_alloc&) {
    ShowMessage(kOutOfMemoryMessage);
    return;
  }
  Form2->exec();
}

void TForm1::N3Click() {
  if (DeferredInsideComputation(&TForm1::N3Click)) return;
  frmFlatProjection->exec();
}

void TForm1::imChooseDiscrStepClick() {
  if (DeferredInsideComputation(&TForm1::imChooseDiscrStepClick)) return;
  const std::array<Extended, 3> values = AdvisorValues(Model());
  frmDiscrStepInfo->SetValues(AdvisorText(values[0]), AdvisorText(values[1]), AdvisorText(values[2]));
  // The ring-spacing rule beside the ring spacing, where the window's own
  // texts and values stay as they are.
  frmDiscrStepInfo->edCircleDistance->setToolTip(WindowText(RingSpacingRuleMessage(RingSpacingRule(Model()))));
  frmDiscrStepInfo->exec();
}

// --- Closing ---------------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* event) {
  // A close while the question about unsaved changes is up is answered by
  // that question.
  if (closeQuestionUp_) {
    event->ignore();
    return;
  }
  // A large apply is cancelled (the study stays as it was) and the window
  // closes once it has returned.
  if (applyProgress_) {
    applyCancelRequested_ = true;
    closePending_ = true;
    event->ignore();
    return;
  }
  // A continuous run keeps the thread inside btnStartClick; the window stays
  // until the run has been stopped and has returned, and closes then.
  if (session_.Run().Running()) {
    // A counted run ends after the step in progress; a continuous one waits for "Стоп".
    if (runStepsDialog_) session_.StopRun();
    closePending_ = true;
    event->ignore();
    return;
  }
  if (!AskToSaveBeforeClose()) {
    event->ignore();
    return;
  }
  event->accept();
}

void TForm1::FinishPendingClose() {
  if (!closePending_ || session_.Run().Running() || applyProgress_) return;
  closePending_ = false;
  close();
}

}  // namespace quarnel
