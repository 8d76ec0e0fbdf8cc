/*
 * Carries out the study's commands by passing texts and settings to the flow model and the
 * study-file functions, then updating the session's own state to match the outcome. Failures come
 * back as a message, a command result or an exception, and an empty optional means success. The
 * commands share the modified flag, the file path and the kept texts and streamlines, so the order
 * in which each one touches them matters. Commands that may notify a listener raise the flag first
 * through Changing, which restores it only on an exception; a returned refusal has to be undone by
 * the caller.
 */
#include "session/StudySession.h"

#include <utility>

#include "runtime/AtomicFile.h"
#include "study/Exports.h"

namespace quarnel {

TStudySession::TStudySession(TModelListener* listener) : model_(listener) {}

void TStudySession::Start() {
  model_.RebuildSequence();
  extras_.FlowLines.clear();
  path_.clear();
  modified_ = false;
}

std::optional<TMessage> TStudySession::Apply(const TParameterTexts& texts, const TProgressCallback& progress) {
  return Apply(texts, model_.Variants, progress);
}

// A refusal leaves the drawn streamlines alone, because they are cleared only after the model has
// accepted the texts. The flag goes back to its earlier value, not to false, so a study that
// already had unsaved changes still has them.
std::optional<TMessage> TStudySession::Apply(const TParameterTexts& texts, const TModelVariants& variants,
                                             const TProgressCallback& progress) {
  const bool was = modified_;
  const TModelVariants copy = variants;  // the model's own may be what is passed
  std::optional<TMessage> refusal = Changing([&] { return model_.ApplyParameters(texts, copy, progress); });
  if (refusal) {
    modified_ = was;
    return refusal;
  }
  extras_.FlowLines.clear();  // the rebuild clears the drawn streamlines
  return std::nullopt;
}

std::optional<TMessage> TStudySession::SetWakeLength(const std::string& text) {
  const Extended before = model_.WakeLength;
  std::optional<TMessage> refusal = model_.ApplyWakeLength(text);
  if (refusal) return refusal;
  // The same value written differently ("2" and "2.0") is no change.
  if (!(model_.WakeLength == before)) modified_ = true;
  return std::nullopt;
}

// The comparison must come before the model takes the settings; afterwards the two would be equal
// and the change would go unmarked.
void TStudySession::SetFastMode(const TFastSettings& settings) {
  if (!(settings == model_.Fast)) modified_ = true;
  model_.SetFastMode(settings);
}

std::optional<TMessage> TStudySession::SetVariants(const TModelVariants& variants, const TProgressCallback& progress) {
  if (variants == model_.Variants) return std::nullopt;
  // The rebuild uses the texts last applied, so parameters typed but not yet applied do not slip
  // in. Any other variants that differ go along in the same apply.
  if (variants.Collocation != model_.Variants.Collocation) return Apply(model_.AppliedTexts, variants, progress);
  modified_ = true;
  model_.Variants = variants;
  return std::nullopt;
}

void TStudySession::Step(const std::string& timeStepText) {
  // The text is kept even when it does not convert, as the field shows it.
  extras_.TimeStep = timeStepText;
  // The conversion runs inside Changing, so a text that does not convert also restores the flag.
  Changing([&] { model_.TimeStep(TimeStepOfText(timeStepText)); });
}

// With a count of 5 and an observer that returns false at 2, two steps are kept and 2 is returned.
// A count of zero or less makes no step.
long TStudySession::StepMany(long count, const TStepObserver& observer) {
  long done = 0;
  while (done < count) {
    Step();
    ++done;
    if (observer && !observer(done)) break;
  }
  return done;
}

// The texts are stored before the command runs, so they stay even if it is refused. The modified
// flag is left as it is.
TCommandResult TStudySession::Velocity(const std::array<std::string, 3>& texts, T3dVector* velocity) {
  extras_.PointTexts = texts;
  return CountSpeedCommand(model_, texts[0], texts[1], texts[2], velocity);
}

TCommandResult TStudySession::Streamline(const std::array<std::string, 5>& texts, TFlowLine* line) {
  extras_.FlowLineTexts = texts;
  // Marked modified before the listener hears of the line (inside the
  // command); taken back if the command refuses or fails.
  const bool was = modified_;
  TFlowLine traced;
  TCommandResult result = Changing([&] { return FlowLineCommand(model_, texts, &traced); });
  if (!result.Ok) {
    modified_ = was;
    return result;
  }
  // The points are copied into the study before the line is moved out to the caller; the other
  // order could store an emptied line.
  extras_.FlowLines.push_back(traced.Points);
  if (line) *line = std::move(traced);
  return result;
}

std::optional<TMessage> TStudySession::Save(const std::string& path) {
  // Path and flag change only after a successful write, so a failed save keeps the previous file
  // and the unsaved state.
  if (std::optional<TMessage> failure = SaveStudy(model_, extras_, path)) return failure;
  path_ = path;
  modified_ = false;
  return std::nullopt;
}

std::optional<TMessage> TStudySession::Open(const std::string& path, const TProgressCallback& progress) {
  TStudyRecord record;
  if (std::optional<TMessage> failure = ReadStudy(path, record)) return failure;
  return OpenRecord(path, record, progress);
}

std::optional<TMessage> TStudySession::ReadStudy(const std::string& path, TStudyRecord& record) const {
  return ReadStudyFile(path, model_, record);
}

std::optional<TMessage> TStudySession::OpenRecord(const std::string& path, TStudyRecord& record,
                                                  const TProgressCallback& progress) {
  if (std::optional<TMessage> failure = OpenStudyRecord(path, record, model_, extras_, progress)) return failure;
  path_ = path;
  modified_ = false;
  return std::nullopt;
}

std::optional<TMessage> TStudySession::FileText(std::string& text) const {
  return CheckedStudyText(model_, extras_, text);
}

std::optional<TMessage> TStudySession::OpenText(const std::string& text, const std::string& path, bool modified,
                                                const TProgressCallback& progress) {
  TStudyRecord record;
  // A parsing failure is wrapped here with the file name, whereas one from building the record is
  // returned unchanged.
  if (std::optional<TMessage> reason = ReadStudyText(text, record))
    return Message(TMessageId::CannotOpenStudy, FileNameOf(path), std::move(*reason));
  if (std::optional<TMessage> failure = OpenStudyRecord(path, record, model_, extras_, progress)) return failure;
  path_ = path;
  modified_ = modified;
  return std::nullopt;
}

std::optional<TMessage> TStudySession::ExportVtp(const std::string& path) const {
  // The qualifier is needed because the member of the same name hides the free function.
  return quarnel::ExportVtp(model_, extras_.FlowLines, extras_.TimeStep, path);
}

std::optional<TMessage> TStudySession::ExportCsv(const std::string& path) const {
  return quarnel::ExportCsv(model_, extras_.FlowLines, extras_.TimeStep, path);
}

std::optional<TMessage> TStudySession::ExportVti(const std::string& path, const TVtiGrid& grid,
                                                 const TProgressCallback& progress) const {
  return quarnel::ExportVti(model_, grid, extras_.TimeStep, path, progress);
}

std::string InflowReportText(const TFlowModel& model, TMessageLanguage language) {
  std::string text;
  const std::vector<TMessage> lines = InflowReportLines(model);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The separator goes before each line except the first, so three lines get two newlines and an
    // empty report gives an empty string.
    if (i) text += "\n";
    text += MessageText(lines[i], language);
  }
  return text;
}

}  // namespace quarnel
