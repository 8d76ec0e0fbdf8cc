// Study files (*.quarnel): the whole state of a study in a JSON text that
// reads back to the same bits, so an opened study continues exactly as if it
// had never been closed.
//
// A study file holds the study's settings (every row of StudySettingRows():
// the parameter texts of the last successful apply, the time-step text, the
// wake length, the fast mode), the counters, every free frame, the bound
// intensities, the fast mode's error record, the streamlines drawn since the
// last rebuild and the texts of the velocity command's point and of the
// streamline command. Every Extended value is the shortest text that reads
// back to its 80-bit value. Opening applies the parameter texts, restores
// the free frames and counters, solves the intensity system again and
// refuses the file unless the intensities come out bit for bit as saved.
//
// Version 1 kept the same under other names (the settings in "parameters",
// "time_step" and "fast_mode", the texts in "fields"); it is read as ever,
// and a study saved again is written in version 2.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/Model.h"
#include "study/StudySettings.h"

namespace quarnel {

/// What a study holds besides the model: the texts the user keeps in the
/// window and the streamlines drawn since the last rebuild.
struct TStudyExtras {
  /// The time-step text.
  std::string TimeStep = kInitialTimeStep;
  /// The point of the velocity command (x, y, z).
  std::array<std::string, 3> PointTexts{"1.0", "0.0", "0.0"};
  /// The streamline command: its start (x, y, z), length and step.
  std::array<std::string, 5> FlowLineTexts{"1.0", "0.0", "0.0", "1.0", "0.02"};
  /// The streamlines drawn since the last rebuild, oldest first; the last one
  /// is also the one whose rows the coordinates window shows.
  std::vector<std::vector<T3dPoint>> FlowLines;
};

/// The name of the format in every study file, and the newest version this
/// program reads and the one it writes.
inline constexpr const char* kStudyFormatName = "quarnel-study";
inline constexpr int kStudyFormatVersion = 2;

/// Everything a study file says, read and checked but not yet applied.
struct TStudyRecord {
  /// The settings: the eight texts of the last apply, the time step, the
  /// wake length and the fast mode.
  TStudySettings Settings;
  Integer StepCount = 0;
  Extended ModelTime = 0;
  TVortexFrameArray FreeFrames;
  TFloatArray Gammas;
  /// False when the file says its intensities are not the solution of its
  /// system (TFlowModel::GammasSolved); they are then taken unchecked.
  bool GammasSolved = true;
  /// Whether the intensities were solved with the fast mode's right-hand
  /// side (TFlowModel::GammasFast); the fast mode's own setting unless the
  /// file says otherwise.
  bool GammasFast = false;
  /// The fast mode's error record (negative: none measured).
  double FastErrorLast = -1, FastErrorMax = -1;
  TStudyExtras Extras;
};

/// The study as the text of a file.
std::string StudyText(const TFlowModel& model, const TStudyExtras& extras);

/// Reads and checks a study text into record. On any fault returns a Russian
/// reason naming what is wrong and where (the field's path, as
/// "free_frames[2].corners[4]"); record is then unspecified.
std::optional<TMessage> ReadStudyText(const std::string& text, TStudyRecord& record);

/// What opening a study returns when its apply was cancelled through the
/// progress callback; the open study is then as it was.
inline const TMessage kOpenCancelledMessage{TMessageId::OpenCancelled, {}};

/// Builds the model of a checked record in model (which should be fresh and
/// without a view): applies the parameter texts (telling progress, which may
/// cancel: kOpenCancelledMessage), puts the free frames and counters in
/// place, solves the intensity system again and compares the intensities
/// with the saved ones bit for bit. Returns a Russian reason when the record
/// cannot give back its own numbers.
std::optional<TMessage> BuildStudyModel(const TStudyRecord& record, TFlowModel& model,
                                        const TProgressCallback& progress = {});

/// The study as the text SaveStudy writes, in text; the reason (without the
/// file's name) when it cannot be saved: a text that is not UTF-8, a free
/// frame that is not finite, no memory left.
std::optional<TMessage> CheckedStudyText(const TFlowModel& model, const TStudyExtras& extras, std::string& text);

/// Saves the study to path atomically. Returns the message to show on
/// failure ("Не удалось сохранить исследование ..."); nothing is lost then:
/// the model is never touched and an existing file stays as it was.
std::optional<TMessage> SaveStudy(const TFlowModel& model, const TStudyExtras& extras, const std::string& path);

/// Whether SaveStudy could write path now (see CheckFileWritable); the
/// message SaveStudy would give when not.
std::optional<TMessage> CheckStudyWritable(const std::string& path);

/// Opens the study in path. The whole file is read and checked and its model
/// built aside first; only then are model and extras replaced and the model's
/// view redrawn (bound and free frames, labels, the streamlines and the rows
/// of the last one). On failure returns the message to show ("Не удалось
/// открыть исследование ...", or kOpenCancelledMessage when progress
/// cancelled the apply) and model and extras are exactly as they were. What
/// is not a regular file (a FIFO, a device) is refused without waiting.
std::optional<TMessage> LoadStudy(const std::string& path, TFlowModel& model, TStudyExtras& extras,
                                  const TProgressCallback& progress = {});

/// LoadStudy in two halves, so that a window can weigh the apply (from
/// record.Parameters) between them: the file read and checked into record
/// (model only gives the memory left), then record built and put in place.
std::optional<TMessage> ReadStudyFile(const std::string& path, const TFlowModel& model, TStudyRecord& record);
std::optional<TMessage> OpenStudyRecord(const std::string& path, TStudyRecord& record, TFlowModel& model,
                                        TStudyExtras& extras, const TProgressCallback& progress = {});

/// The largest study file the reader takes when availableBytes of memory are
/// left (the model's AvailableMemory()).
std::size_t MaxStudyFileBytes(long double availableBytes);

}  // namespace quarnel
