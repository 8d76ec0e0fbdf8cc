// The main window (form TForm1, object Form1): the parameter fields, the commands of the flow model, the
// 3D view of the tube and the main menu that opens the information windows.
//
// The window only wires: every rule of a command lives in the study session
// and the model beneath it (session/StudySession.h, model/Commands.h); the
// window reads its edit boxes, calls the session, shows the resulting text in
// a message box, and shows the model through its TModelView (the labels, the
// scene, the streamline rows, the time-step text and the run buttons).
//
// Every control is a public member and carries its name as objectName too, so
// the information windows and the tests reach it by name.
#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messages/Message.h"
#include "model/Model.h"
#include "session/RunLoop.h"
#include "session/StudySession.h"
#include "study/Exports.h"
#include "study/StudyFile.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressDialog;
class QPushButton;
class QToolButton;

namespace quarnel {

class TEnsembleRun;
class TForm2;
class TMainScene;
class TSceneViewer;
class TTranslatedTexts;
class TWholeLinesFile;
class TfFlowLineCoords;
class TfrmDiagnostics;
class TfrmDiscrStepInfo;
class TfrmExtraParams;
class TfrmFlatProjection;

/// The caption of the main window.
inline constexpr const char* kMainWindowCaption =
    QT_TRANSLATE_NOOP("quarnel::TForm1", "Quarnel - Прямоугольная задача (v. 0.5.1)");
/// What a file command asks the user to choose.
enum class TStudyFileDialog { OpenStudy, SaveStudy, ExportParaView, ExportCsv, SaveImage, VtpSeriesFolder, ExportVti };

/// The main window's client area at design size (below the menu bar).
inline constexpr int kClientWidth = 982;
inline constexpr int kClientHeight = 528;

class TForm1 : public QMainWindow {
  Q_OBJECT

  // First, so the fields below that refer into it see it constructed.
  TStudySession session_;

 public:
  /// Builds the window with its controls and scene, then runs FormCreate
  /// (the start-up sequence); the window stays hidden.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  /// Creates the four information windows, in the order inflow report, flat
  /// projection, discretization step advisor, streamline coordinates; each is
  /// owned by this window and hidden. Called once, after the constructor.
  void CreateInfoWindows();

  /// The study this window drives, and its flow model, which the window
  /// only reads: every change goes through the session's commands.
  TStudySession& Session() { return session_; }
  const TFlowModel& Model() const { return session_.Model(); }
  /// The hooks and states of the session's runs (its StopFlag is this window's).
  TRunLoop& Runs() { return session_.Run(); }
  /// The main scene shown by GLSceneViewer1.
  TMainScene& Scene() { return *GLScene1; }

  /// True when a close came during a continuous run or a large apply; the
  /// window closes once it has returned.
  bool ClosePending() const { return closePending_; }

  // --- Large applies -----------------------------------------------------------
  /// An apply estimated to take longer than this (seconds) runs under a modal
  /// progress dialog with the fraction done, the time left and a cancel
  /// button; shorter ones run as they always have. Tests lower it.
  double ApplyProgressSeconds = 0.5;
  /// An apply estimated to take longer than this (seconds) asks first, with
  /// its estimate and the memory it needs.
  double ApplyAskSeconds = 60;
  /// The estimate of an apply; the model's (Model().EstimateApply) unless
  /// replaced (tests).
  std::function<std::optional<TApplyCost>(const TParameterTexts&)> EstimateApply;
  /// The progress dialog of the apply that is running; null otherwise.
  QProgressDialog* ApplyProgressDialog() const { return applyProgress_; }

  // --- Information windows (owned by this window) -------------------------
  TForm2* Form2 = nullptr;
  TfrmFlatProjection* frmFlatProjection = nullptr;
  TfrmDiscrStepInfo* frmDiscrStepInfo = nullptr;
  TfFlowLineCoords* fFlowLineCoords = nullptr;
  /// The flow diagnostics window, created when first opened.
  TfrmDiagnostics* frmDiagnostics = nullptr;
  /// The additional parameters (wake length); made when first opened.
  TfrmExtraParams* frmExtraParams = nullptr;

  // --- Fields of the view controls and the run ------------------------------
  bool RotateFlag = false;  ///< a mouse drag on the viewer is in progress
  int RotatePrevX = 0;      ///< x of the last mouse position handled in the drag
  bool& StopFlag;           ///< requests the end of a continuous run

  // --- Controls --------------------------------------------------------------
  QWidget* Client = nullptr;  ///< the client area below the menu

  QGroupBox* GroupBox3 = nullptr;  ///< " Параметры области течения "
  QLineEdit* edTubeLength = nullptr;
  QLineEdit* edTubeHeight = nullptr;
  QLineEdit* edTubeWidth = nullptr;
  QLineEdit* edSpeed = nullptr;
  QLineEdit* edRectCount = nullptr;
  QLineEdit* edHeightRibsCount = nullptr;
  QLineEdit* edWidthRibsCount = nullptr;
  QLineEdit* edH = nullptr;
  QPushButton* btnSaveParams = nullptr;

  QGroupBox* GroupBox4 = nullptr;  ///< " Сход и движение рамок "
  QLineEdit* edStep = nullptr;
  QPushButton* btnStart = nullptr;
  QPushButton* btnStop = nullptr;
  QPushButton* btnStep = nullptr;
  QLabel* lbModelStep = nullptr;
  QLabel* lbModelTime = nullptr;
  /// In the status line: free frames and seconds per step of a continuous run.
  QLabel* lbRunProgress = nullptr;

  QGroupBox* GroupBox1 = nullptr;  ///< " Вычисление скорости в точке "
  QLineEdit* edSpeedX = nullptr;
  QLineEdit* edSpeedY = nullptr;
  QLineEdit* edSpeedZ = nullptr;
  QPushButton* btnCountSpeed = nullptr;

  QGroupBox* GroupBox2 = nullptr;  ///< " Построение линии тока "
  QLineEdit* edFlowLineX = nullptr;
  QLineEdit* edFlowLineY = nullptr;
  QLineEdit* edFlowLineZ = nullptr;
  QLineEdit* edFlowLineLength = nullptr;
  QLineEdit* edFlowLineStep = nullptr;
  QPushButton* btnFlowLineCoords = nullptr;
  QPushButton* btnFlowLine = nullptr;

  QCheckBox* CheckBox1 = nullptr;  ///< "Показывать дискретизацию"
  QCheckBox* cbShowTube = nullptr;
  QCheckBox* cbShowFreeFrames = nullptr;
  QToolButton* btnViewUp = nullptr;
  QToolButton* btnViewLeft = nullptr;
  QToolButton* btnViewRight = nullptr;
  QToolButton* SpeedButton1 = nullptr;  ///< view point: arrow down
  QToolButton* SpeedButton4 = nullptr;  ///< "Масштаб": zoom in (magnifier +)
  QToolButton* SpeedButton3 = nullptr;  ///< "Масштаб": zoom out (magnifier -)

  QFrame* Bevel1 = nullptr;  ///< the sunken frame around the 3D view
  TSceneViewer* GLSceneViewer1 = nullptr;

  QMenu* N1 = nullptr;                  ///< menu "Файл"
  QAction* miOpenStudy = nullptr;       ///< "Открыть исследование…", Ctrl+O
  QAction* miSaveStudy = nullptr;       ///< "Сохранить исследование", Ctrl+S
  QAction* miSaveStudyAs = nullptr;     ///< "Сохранить исследование как…", Ctrl+Shift+S
  QAction* miExportParaView = nullptr;  ///< "Экспорт для ParaView…"
  QAction* miExportCsv = nullptr;       ///< "Экспорт в CSV…"
  QAction* miSaveImage = nullptr;       ///< "Сохранить изображение…"
  QAction* miExportVti = nullptr;       ///< "Поле скорости для ParaView (.vti)…"
  QAction* miExtraParams = nullptr;     ///< "Дополнительные параметры…"
  QAction* miExit = nullptr;
  QMenu* N2 = nullptr;  ///< menu "Информация"
  QAction* miInflowPoints = nullptr;
  QAction* N3 = nullptr;  ///< "Плоская проекция течения"
  QAction* imChooseDiscrStep = nullptr;
  QAction* miFlowDiagnostics = nullptr;  ///< "Диагностика течения…"
  QMenu* mnRun = nullptr;                ///< "Расчёт"
  QAction* miContinue = nullptr;         ///< "Продолжить": the run on from the current state
  QAction* miRunSteps = nullptr;         ///< "Выполнить шаги…": a given number of steps
  QAction* miVtpSeries = nullptr;        ///< "Серия для ParaView…" (checked while a series is written)
  QAction* miEnsemble = nullptr;    ///< "Ансамбль реализаций…": steps with realisations beside them
  QMenu* mnLanguage = nullptr;      ///< "Язык / Language"
  QAction* miLanguageRu = nullptr;  ///< "Русский" (checked while the windows speak Russian)
  QAction* miLanguageEn = nullptr;  ///< "English"

 public slots:
  /// The start-up sequence: "." as the decimal separator, then the rebuild.
  void FormCreate();

  void btnSaveParamsClick();
  void btnStartClick();
  void btnStopClick();
  void btnStepClick();
  void btnCountSpeedClick();
  void btnFlowLineClick();
  void btnFlowLineCoordsClick();

  void btnViewLeftClick();
  void btnViewRightClick();
  void btnViewUpClick();
  void SpeedButton1Click();
  void SpeedButton4Click();
  void SpeedButton3Click();
  void CheckBox1Click();
  void cbShowTubeClick();
  void cbShowFreeFramesClick();
  void GLSceneViewer1MouseDown(int X, Qt::MouseButtons buttons);
  void GLSceneViewer1MouseMove(int X, Qt::MouseButtons buttons);
  void GLSceneViewer1MouseUp(int X, Qt::MouseButtons buttons);

  void miOpenStudyClick();
  void miSaveStudyClick();
  void miSaveStudyAsClick();
  void miExportParaViewClick();
  void miExportCsvClick();
  void miSaveImageClick();
  /// Asks for the grid of the velocity field and its file, then writes it.
  void miExportVtiClick();
  void miExtraParamsClick();
  void miExitClick();
  void btnInflowPointsInfoClick();
  void N3Click();
  void imChooseDiscrStepClick();
  /// Shows the flow diagnostics window (non-modal), creating it the first time.
  void miFlowDiagnosticsClick();
  /// The continuous run on from the current state ("Стоп" ends it).
  void miContinueClick();
  /// Asks for a number of steps and runs them under a progress dialog.
  void miRunStepsClick();
  /// Asks for the realisations, the steps and a CSV file, and runs the
  /// steps with the realisations beside them (EnsembleCommands.cpp).
  void miEnsembleClick();
  /// Checked: asks for a folder and K and writes a .vtp series during the
  /// runs that follow; unchecked: writes no more.
  void miVtpSeriesClick(bool checked);
  void miLanguageRuClick();
  /// Switches every window to English; a message if the translation cannot be loaded.
  void miLanguageEnClick();

 public:
  // --- Study files ---------------------------------------------------------
  /// Chooses the file of a file command; an empty text cancels. Qt's file
  /// dialogs unless replaced (tests answer without a dialog).
  std::function<QString(TStudyFileDialog kind)> ChooseFile;
  /// The folder a file dialog of the kind opens in: where a file of its kind
  /// was last chosen (kept in the user's settings), else the study's folder,
  /// else the working folder; "Сохранить как" beside the study's file.
  QString DialogFolder(TStudyFileDialog kind) const;
  /// Chooses how many times the view's size a saved picture is (1 to 4); 0
  /// cancels. A dialog of the sizes unless replaced.
  std::function<int(QSize viewSize)> ChooseImageScale;

  /// Chooses the number of steps of "Выполнить шаги…"; 0 cancels. A dialog
  /// unless replaced (tests).
  std::function<long()> ChooseStepCount;
  /// Chooses K of a .vtp series (a file every K steps); 0 cancels. A dialog
  /// unless replaced (tests).
  std::function<long()> ChooseSeriesEvery;
  /// Chooses the number of realisations of "Ансамбль реализаций…" (1 to
  /// 1000); 0 cancels. A dialog unless replaced (tests).
  std::function<int()> ChooseRealisations;
  /// Exactly `count` steps on from the current state under a modal progress
  /// dialog (the steps done, the time left, a cancel button); returns the
  /// steps done.
  long RunStepsWithProgress(long count);
  /// The progress dialog of the counted run going on; null otherwise.
  QProgressDialog* RunStepsDialog() const { return runStepsDialog_; }
  /// From now on every run writes FOLDER/step_NNNNNN.vtp after every step
  /// whose count is a multiple of `every`, with the index series.pvd.
  void StartVtpSeries(const QString& folder, long every);
  void StopVtpSeries();
  bool WritesVtpSeries() const { return session_.WritesVtpSeries(); }

  /// The commands on a given path, without dialogs; each shows its failure
  /// in a message box and returns false then.
  bool OpenStudyFile(const QString& path);
  bool SaveStudyFile(const QString& path);
  bool ExportParaViewFile(const QString& path);
  bool ExportCsvFile(const QString& path);
  bool SaveImageFile(const QString& path, int scale);
  /// The velocity on the grid as VTK ImageData, the file quarnel-batch
  /// --export-vti writes; a long one under a progress dialog that can cancel.
  bool ExportVtiFile(const QString& path, const TVtiGrid& grid);
  /// Chooses the grid of "Поле скорости для ParaView (.vti)…"; empty cancels.
  /// A dialog unless replaced (tests).
  std::function<std::optional<TVtiGrid>()> ChooseVtiGrid;

  /// The study file in use (empty before the first save or open), and
  /// whether the study has changed since it was saved or opened.
  QString StudyPath() const;
  bool StudyModified() const { return session_.Modified(); }
  /// The streamlines drawn since the last rebuild, as a study keeps them.
  const std::vector<std::vector<T3dPoint>>& FlowLines() const { return session_.Extras().FlowLines; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TView;
  friend class TView;

  /// Keeps lbModelStep and lbModelTime at their places (45, 68 and 127, 68)
  /// while the time fits there, and otherwise moves them left just as far as
  /// the whole time needs to show inside GroupBox4.
  void PlaceStepAndTimeLabels();
  void BuildParameterGroup();
  void BuildRunGroup();
  void BuildSpeedGroup();
  void BuildFlowLineGroup();
  void BuildViewStrip();
  void BuildMenu();
  void BuildStatusLine();
  void BuildRunMenu();
  /// The item of the velocity field's export, in the menu "Файл".
  void BuildVtiExportItem();
  /// Shows the run's figures in the status line.
  void ShowRunProgress(const TRunProgress& progress);
  /// The status line after a change of the free frames or of the step count
  /// outside a run's measurement: the free frames now and the latest seconds
  /// per step while they still describe this study.
  void ShowFreeFrames();
  /// Called after every step of a run: the status line, the progress dialog.
  void AfterRunStep(const TRunProgress& progress);
  /// The item of "Ансамбль реализаций…" in the menu "Расчёт".
  void BuildEnsembleItem();
  /// During "Ансамбль реализаций…", after every step: the realisations one
  /// step on and their row written; a failure stops the run.
  void EnsembleAfterStep();
  int AskRealisations();
  /// After a run has returned: the message of a series that could not be
  /// written (the series is then off).
  void FinishRun();
  /// Before "Старт": when the study belongs to a file and has unsaved steps,
  /// asks whether to save them first; false when the user cancels.
  bool AskBeforeRestart();
  /// Before "Применить", the same question in the same state.
  bool AskBeforeApply();
  /// Rebuilds the study with a new collocation, as an apply (the dialog "Дополнительные параметры…").
  void ApplyCollocation(TWallCollocation collocation);
  /// The state both ask in: a study file with unsaved steps.
  bool HasUnsavedStepsOfAFile() const;
  /// The dialogs of ChooseStepCount and ChooseSeriesEvery.
  long AskStepCount();
  long AskSeriesEvery();
  /// Keeps Bevel1 and GLSceneViewer1 at their distances to all four edges.
  void FollowClientSize();
  /// One modal message box with one OK button; a message of the layers
  /// without Qt is shown in the language in use.
  void ShowMessage(const TMessage& message);
  void ShowText(const QString& text);
  /// The standard display of an error that a command did not handle.
  void ShowError(const TMessage& message);
  /// Runs a step or run command, showing a time-step text that does not
  /// convert as an error and a step out of memory as a message.
  void ShowingStepFailures(const std::function<void()>& command);
  /// The time-step text as edStep holds it now.
  std::string TimeStepField() const;
  /// Closes the window if a close came during the run that just returned.
  void FinishPendingClose();
  /// Runs on this thread while the model's workers compute a long step or
  /// system: the window repaints and answers the window system, but takes no
  /// input, so no command runs inside a step.
  void KeepAliveDuringComputation();
  /// True when a command was called from inside a computation (by a timer or
  /// a posted call); the command is then posted again to run after it.
  bool DeferredInsideComputation(void (TForm1::*handler)());
  /// The eight parameter texts as the edit boxes hold them.
  TParameterTexts ParameterTexts() const;
  /// Asks whether to start an apply of the given cost; false: do not.
  bool AskToStartLongApply(const TApplyCost& cost);
  /// The apply under its progress dialog; the model's outcome (a refusal,
  /// kOutOfMemoryMessage, kApplyCancelledMessage, or nullopt when done).
  std::optional<TMessage> ApplyWithProgress(const TParameterTexts& texts, const TApplyCost& cost);
  /// Runs work (an apply, or the opening of a study) under the progress
  /// dialog of an apply of the given cost; work is handed the progress
  /// callback, which cancels it on "Отмена" or a close of the window.
  /// cancelled: what work returns when cancelled (returned too when the
  /// dialog was cancelled before work began).
  std::optional<TMessage> WithApplyProgress(
      const TApplyCost& cost, const std::function<std::optional<TMessage>(const TProgressCallback&)>& work,
      const TMessage& cancelled);
  /// The same under a dialog of the given title and estimated seconds.
  std::optional<TMessage> WithProgress(const QString& title, double estimatedSeconds,
                                       const std::function<std::optional<TMessage>(const TProgressCallback&)>& work,
                                       const TMessage& cancelled);
  /// Whether to replace an existing file that the chosen name came to mean
  /// once its extension was added (the dialog asked only about the name as
  /// typed); false: do not.
  bool AskToReplaceFile(const QString& path);

  /// Hands the session the texts of the fields a saved study keeps (the
  /// time step, the point and the streamline fields) as they are now.
  void SyncFieldTexts();
  /// Puts the texts of an opened study into the edit boxes.
  void ShowStudyExtras(const TStudyExtras& extras);
  /// Shows the study's file and whether it is modified in the title.
  void UpdateTitle();
  /// Asks whether to save unsaved steps (any unsaved change when the study
  /// has a file) before they would be lost; false when the user cancels or
  /// the save fails. True at once when there is nothing to lose.
  bool AskToSaveUnsaved(const char* question);  ///< question: a source text of TForm1
  bool AskToSaveBeforeClose();
  /// ChooseFile, or the file dialog of the kind.
  QString ChooseFileName(TStudyFileDialog kind);
  /// Remembers the folder of a file (or a folder) chosen for the kind.
  void RememberDialogFolder(TStudyFileDialog kind, const QString& path);
  /// ChooseImageScale, or the dialog of the sizes.
  int ChooseImageScaleFor(QSize viewSize);

  TTranslatedTexts* texts_ = nullptr;    ///< the texts of this window (a child of it)
  std::unique_ptr<TMainScene> GLScene1;  ///< the 3D scene the viewer shows
  std::unique_ptr<TView> view_;
  bool closePending_ = false;
  /// True while the question before closing is up.
  bool closeQuestionUp_ = false;
  bool insideComputation_ = false;
  /// True while KeepAliveDuringComputation handles events (no re-entry).
  bool keepingAlive_ = false;
  QProgressDialog* applyProgress_ = nullptr;
  QProgressDialog* runStepsDialog_ = nullptr;
  /// The ensemble of "Ансамбль реализаций…" while its steps run, its table
  /// and why it ended early.
  TEnsembleRun* ensemble_ = nullptr;
  TWholeLinesFile* ensembleFile_ = nullptr;
  std::optional<TMessage> ensembleFailure_;
  /// Seconds per step last measured (a run or "1 шаг"); negative: none for
  /// this study.
  double secondsPerStep_ = -1;
  /// The warning of the run's first corner faster than kFlungCornerSpeed U
  /// (ShowFreeFrames), shown in the status line until a run starts anew.
  std::optional<TMessage> flung_;
  /// False while the constructor builds the study: the status line stays
  /// empty until the study first changes.
  bool statusFollows_ = false;
  long lastStepCount_ = 100;  ///< the number last asked for by "Выполнить шаги…"
  /// Set when the running apply is to be cancelled (its dialog's button, the
  /// dialog closed, or the main window closed).
  bool applyCancelRequested_ = false;
};

}  // namespace quarnel
