// The main window's file commands: open and save a study, export it for
// ParaView and as CSV tables, save a picture of the 3D view. Each menu item
// chooses its file (a Qt file dialog unless a test answers instead) and calls
// the command on that path; the file formats live in the study layer.
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QWindow>

#include "runtime/AtomicFile.h"
#include "study/Exports.h"
#include "study/FastModeText.h"
#include "study/VariantsText.h"
#include "ui/info/FlowLineCoordsWindow.h"
#include "ui/lang/WindowText.h"
#include "ui/main_window/MainWindow.h"
#include "ui/scene/SceneViewer.h"
#include "ui/widgets/RecentFolders.h"

namespace quarnel {

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
/// A path as the file system takes it.
std::string FsPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

struct TDialogText {
  const char* Title;
  const char* Filter;
  const char* Suffix;  ///< added to a chosen name without one
  bool Save;
};

/// The kind of file whose folder a dialog remembers: a study is opened from
/// and saved to the same folder, every export has its own.
QString FolderKind(TStudyFileDialog kind) {
  switch (kind) {
    case TStudyFileDialog::OpenStudy:
    case TStudyFileDialog::SaveStudy: return QStringLiteral("study");
    case TStudyFileDialog::ExportParaView: return QStringLiteral("vtp");
    case TStudyFileDialog::ExportCsv: return QStringLiteral("csv");
    case TStudyFileDialog::SaveImage: return QStringLiteral("image");
    case TStudyFileDialog::VtpSeriesFolder: return QStringLiteral("vtpSeries");
    case TStudyFileDialog::ExportVti: return QStringLiteral("vti");
  }
  return QStringLiteral("other");
}

/// Title and filter are source texts of TForm1.
TDialogText DialogText(TStudyFileDialog kind) {
  switch (kind) {
    case TStudyFileDialog::OpenStudy:
      return {QT_TRANSLATE_NOOP("quarnel::TForm1", "Открыть исследование"),
              QT_TRANSLATE_NOOP("quarnel::TForm1", "Исследования Quarnel (*.quarnel);;Все файлы (*)"), "", false};
    case TStudyFileDialog::SaveStudy:
      return {QT_TRANSLATE_NOOP("quarnel::TForm1", "Сохранить исследование"),
              QT_TRANSLATE_NOOP("quarnel::TForm1", "Исследования Quarnel (*.quarnel)"), "quarnel", true};
    case TStudyFileDialog::ExportParaView:
      return {QT_TRANSLATE_NOOP("quarnel::TForm1", "Экспорт для ParaView"), "VTK PolyData (*.vtp)", "vtp", true};
    case TStudyFileDialog::ExportCsv:
      return {QT_TRANSLATE_NOOP("quarnel::TForm1", "Экспорт в CSV"),
              QT_TRANSLATE_NOOP("quarnel::TForm1", "Таблицы CSV (*.csv)"), "csv", true};
    case TStudyFileDialog::SaveImage:
      return {QT_TRANSLATE_NOOP("quarnel::TForm1", "Сохранить изображение"),
              QT_TRANSLATE_NOOP("quarnel::TForm1", "Изображения PNG (*.png)"), "png", true};
    case TStudyFileDialog::ExportVti:
      return {QT_TRANSLATE_NOOP("quarnel::TForm1", "Поле скорости для ParaView"), "VTK ImageData (*.vti)", "vti", true};
    case TStudyFileDialog::VtpSeriesFolder:  // a folder: chosen in RunCommands.cpp
      break;
  }
  return {"", "", "", false};
}

}  // namespace

// --- Dialogs -------------------------------------------------------------------------

QString TForm1::DialogFolder(TStudyFileDialog kind) const {
  const QString studyFolder = StudyPath().isEmpty() ? QString() : QFileInfo(StudyPath()).absolutePath();
  // "Сохранить как" starts beside the study's own file; every other dialog
  // where its kind of file was last chosen, and else there too.
  if (kind == TStudyFileDialog::SaveStudy && !studyFolder.isEmpty()) return studyFolder;
  return DialogStart(FolderKind(kind), studyFolder);
}

void TForm1::RememberDialogFolder(TStudyFileDialog kind, const QString& path) {
  RememberFolder(FolderKind(kind), path, kind == TStudyFileDialog::VtpSeriesFolder);
}

QString TForm1::ChooseFileName(TStudyFileDialog kind) {
  const TDialogText text = DialogText(kind);
  QString path;
  if (ChooseFile) {
    path = ChooseFile(kind);
  } else {
    const QString folder = DialogFolder(kind);
    path = text.Save ? QFileDialog::getSaveFileName(this, tr(text.Title), folder, tr(text.Filter))
                     : QFileDialog::getOpenFileName(this, tr(text.Title), folder, tr(text.Filter));
  }
  RememberDialogFolder(kind, path);
  if (!text.Save || path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
  // A name typed without its extension gets it; the dialog asked only about
  // the name as typed, so a file the name now means is asked about here.
  path += "." + Q(text.Suffix);
  if (QFileInfo::exists(path) && !AskToReplaceFile(path)) return QString();
  return path;
}

bool TForm1::AskToReplaceFile(const QString& path) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quarnel"),
                  tr("Файл «%1» уже существует. Заменить его?").arg(QFileInfo(path).fileName()),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("ReplaceFileQuestion"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

int TForm1::ChooseImageScaleFor(QSize viewSize) {
  if (ChooseImageScale) return ChooseImageScale(viewSize);
  QStringList items;
  for (int k = 1; k <= 4; ++k) {
    const QSize size = viewSize * k;
    items << QString("%1 × %2%3").arg(size.width()).arg(size.height()).arg(k == 1 ? tr(" (как окно просмотра)") : "");
  }
  bool ok = false;
  const QString item = QInputDialog::getItem(this, tr("Сохранить изображение"), tr("Размер изображения, пикселей:"),
                                             items, 0, false, &ok);
  return ok ? static_cast<int>(items.indexOf(item)) + 1 : 0;
}

// --- State of the study ----------------------------------------------------------------

QString TForm1::StudyPath() const { return QFile::decodeName(QByteArray::fromStdString(session_.FilePath())); }

void TForm1::SyncFieldTexts() {
  session_.SetTimeStep(Text(edStep));
  session_.SetPointTexts({Text(edSpeedX), Text(edSpeedY), Text(edSpeedZ)});
  session_.SetFlowLineTexts(
      {Text(edFlowLineX), Text(edFlowLineY), Text(edFlowLineZ), Text(edFlowLineLength), Text(edFlowLineStep)});
}

void TForm1::ShowStudyExtras(const TStudyExtras& extras) {
  const TParameterTexts& p = Model().AppliedTexts;
  const std::pair<QLineEdit*, const std::string*> texts[] = {
      {edTubeLength, &p.edTubeLength},
      {edTubeHeight, &p.edTubeHeight},
      {edTubeWidth, &p.edTubeWidth},
      {edSpeed, &p.edSpeed},
      {edRectCount, &p.edRectCount},
      {edHeightRibsCount, &p.edHeightRibsCount},
      {edWidthRibsCount, &p.edWidthRibsCount},
      {edH, &p.edH},
      {edStep, &extras.TimeStep},
      {edSpeedX, &extras.PointTexts[0]},
      {edSpeedY, &extras.PointTexts[1]},
      {edSpeedZ, &extras.PointTexts[2]},
      {edFlowLineX, &extras.FlowLineTexts[0]},
      {edFlowLineY, &extras.FlowLineTexts[1]},
      {edFlowLineZ, &extras.FlowLineTexts[2]},
      {edFlowLineLength, &extras.FlowLineTexts[3]},
      {edFlowLineStep, &extras.FlowLineTexts[4]},
  };
  for (const auto& [edit, text] : texts) edit->setText(Q(*text));
}

void TForm1::UpdateTitle() {
  // Without a study file the title is the program's own caption, as always.
  // A study in the fast mode says so after the caption.
  // A study with model variants names them after that.
  QString fast = Model().Fast.Enabled ? WindowText(Message(TMessageId::FastTitleMark)) : QString();
  if (const std::optional<TMessage> variants = VariantsTitleMarkMessage(Model().Variants))
    fast += WindowText(*variants);
  const QString path = StudyPath();
  if (path.isEmpty()) {
    setWindowTitle(tr(kMainWindowCaption) + fast);
    return;
  }
  setWindowTitle(QFileInfo(path).fileName() + (session_.Modified() ? "*" : "") + " - " + tr(kMainWindowCaption) + fast);
}

bool TForm1::AskToSaveUnsaved(const char* question) {
  // Steps are what a user cannot get back without computing again; with a
  // study file, any change since it was saved counts.
  const bool unsaved = session_.Modified() && (Model().StepCount > 0 || !StudyPath().isEmpty());
  if (!unsaved) return true;
  QMessageBox box(QMessageBox::Question, Q("Quarnel"), tr(question), QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("SaveQuestion"));
  QPushButton* save = box.addButton(tr("Сохранить"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(tr("Не сохранять"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(tr("Отмена"), QMessageBox::RejectRole);
  save->setObjectName(QStringLiteral("btnSaveQuestionSave"));
  discard->setObjectName(QStringLiteral("btnSaveQuestionDiscard"));
  cancel->setObjectName(QStringLiteral("btnSaveQuestionCancel"));
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == discard) return true;
  if (box.clickedButton() != save) return false;
  const QString path = StudyPath().isEmpty() ? ChooseFileName(TStudyFileDialog::SaveStudy) : StudyPath();
  return !path.isEmpty() && SaveStudyFile(path);
}

bool TForm1::AskToSaveBeforeClose() {
  // Asked inside the close of this window: a second close while it is up
  // (closeEvent, eventFilter) waits for the answer.
  QWindow* window = windowHandle();
  if (window) window->installEventFilter(this);
  closeQuestionUp_ = true;
  const bool close =
      AskToSaveUnsaved(QT_TR_NOOP("В исследовании есть несохраненные изменения. Сохранить его перед выходом?"));
  closeQuestionUp_ = false;
  if (window) window->removeEventFilter(this);
  return close;
}

// --- Commands on a path ------------------------------------------------------------------

bool TForm1::OpenStudyFile(const QString& path) {
  // The file is read and checked first; its apply then runs as a large
  // apply of the window does: with the question above a minute and under the
  // progress dialog, which can cancel it (the open study stays as it was).
  SyncFieldTexts();
  TStudyRecord record;
  if (const std::optional<TMessage> failure = session_.ReadStudy(FsPath(path), record)) {
    ShowMessage(*failure);
    return false;
  }
  auto open = [&](const TProgressCallback& progress) { return session_.OpenRecord(FsPath(path), record, progress); };
  const std::optional<TApplyCost> cost = EstimateApply ? EstimateApply(record.Settings.ParameterTexts())
                                                       : session_.EstimateApply(record.Settings.ParameterTexts());
  std::optional<TMessage> failure;
  if (!cost || !(cost->Seconds > ApplyProgressSeconds)) {
    failure = open({});
  } else {
    if (cost->Seconds > ApplyAskSeconds && !AskToStartLongApply(*cost)) return false;
    failure = WithApplyProgress(*cost, open, kOpenCancelledMessage);
  }
  if (failure) {
    if (*failure == kOpenCancelledMessage)
      statusBar()->showMessage(WindowText(*failure), 10000);
    else
      ShowMessage(*failure);
    FinishPendingClose();
    return false;
  }
  ShowStudyExtras(session_.Extras());
  // The coordinates window shows the rows of the study's last streamline,
  // and none when it has none.
  if (session_.Extras().FlowLines.empty() && fFlowLineCoords) fFlowLineCoords->ClearRows();
  // The seconds per step measured before belong to another study.
  secondsPerStep_ = -1;
  ShowFreeFrames();
  UpdateTitle();
  FinishPendingClose();
  return true;
}

bool TForm1::SaveStudyFile(const QString& path) {
  SyncFieldTexts();
  if (const std::optional<TMessage> failure = session_.Save(FsPath(path))) {
    ShowMessage(*failure);
    return false;
  }
  UpdateTitle();
  return true;
}

bool TForm1::ExportParaViewFile(const QString& path) {
  if (const std::optional<TMessage> failure = session_.ExportVtp(FsPath(path))) {
    ShowMessage(*failure);
    return false;
  }
  ShowText(tr("Записан файл для ParaView: «%1».").arg(QFileInfo(path).fileName()));
  return true;
}

bool TForm1::ExportCsvFile(const QString& path) {
  if (const std::optional<TMessage> failure = session_.ExportCsv(FsPath(path))) {
    ShowMessage(*failure);
    return false;
  }
  // The two tables get names of their own; say which.
  const std::vector<std::string> written = CsvExportPaths(FsPath(path));
  ShowText(tr("Записаны таблицы CSV: «%1» (линии тока) и «%2» (приточное сечение).")
               .arg(Q(FileNameOf(written[0])), Q(FileNameOf(written[1]))));
  return true;
}

bool TForm1::SaveImageFile(const QString& path, int scale) {
  const QImage image = GLSceneViewer1->RenderImageScaled(scale);
  const QSize size = GLSceneViewer1->size() * scale;
  const QString failure = tr("Не удалось сохранить изображение «%1»: %2.");
  if (image.isNull()) {
    ShowText(failure.arg(QFileInfo(path).fileName(),
                         tr("вид размером %1 × %2 пикселей не строится").arg(size.width()).arg(size.height())));
    return false;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  if (const std::optional<TMessage> reason =
          WriteFileAtomically(FsPath(path), std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    ShowText(failure.arg(QFileInfo(path).fileName(), WindowText(*reason)));
    return false;
  }
  return true;
}

// --- Menu items ----------------------------------------------------------------------

void TForm1::miOpenStudyClick() {
  if (DeferredInsideComputation(&TForm1::miOpenStudyClick)) return;
  if (!AskToSaveUnsaved(
          QT_TR_NOOP("В исследовании есть несохраненные изменения. Сохранить его перед открытием другого?")))
    return;
  const QString path = ChooseFileName(TStudyFileDialog::OpenStudy);
  if (!path.isEmpty()) OpenStudyFile(path);
}

void TForm1::miSaveStudyClick() {
  if (DeferredInsideComputation(&TForm1::miSaveStudyClick)) return;
  if (StudyPath().isEmpty()) {
    miSaveStudyAsClick();
    return;
  }
  SaveStudyFile(StudyPath());
}

void TForm1::miSaveStudyAsClick() {
  if (DeferredInsideComputation(&TForm1::miSaveStudyAsClick)) return;
  const QString path = ChooseFileName(TStudyFileDialog::SaveStudy);
  if (!path.isEmpty()) SaveStudyFile(path);
}

void TForm1::miExportParaViewClick() {
  if (DeferredInsideComputation(&TForm1::miExportParaViewClick)) return;
  const QString path = ChooseFileName(TStudyFileDialog::ExportParaView);
  if (!path.isEmpty()) ExportParaViewFile(path);
}

void TForm1::miExportCsvClick() {
  if (DeferredInsideComputation(&TForm1::miExportCsvClick)) return;
  const QString path = ChooseFileName(TStudyFileDialog::ExportCsv);
  if (!path.isEmpty()) ExportCsvFile(path);
}

void TForm1::miSaveImageClick() {
  if (DeferredInsideComputation(&TForm1::miSaveImageClick)) return;
  const QString path = ChooseFileName(TStudyFileDialog::SaveImage);
  if (path.isEmpty()) return;
  const int scale = ChooseImageScaleFor(GLSceneViewer1->size());
  if (scale > 0) SaveImageFile(path, scale);
}

}  // namespace quarnel
