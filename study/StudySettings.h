// A study's settings in one record, and the one table through which every
// front end reaches them: the study file (its "settings" object), the batch
// driver's options and their help, the Python module's keywords and the
// settings dialog all go over the rows of StudySettingRows().
//
// Adding a setting is one field here and one row in StudySettings.cpp; the
// study file, the batch options, Python and the round-trip test follow.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "messages/Message.h"
#include "model/FastMode.h"
#include "model/Model.h"

namespace quarnel {

/// Everything that says how a study computes, as the user sets it.
struct TStudySettings {
  /// The eight parameters: the texts as typed, read by the apply (which
  /// gives their refusals); a study keeps those of its last apply.
  std::string Length = "1.0";
  std::string Height = "0.4";
  std::string Width = "0.4";
  std::string Speed = "1.0";
  std::string Rings = "12";
  std::string Rows = "6";
  std::string Cols = "6";
  std::string H = "0.05";
  /// The time-step text, read at every step.
  std::string TimeStep = kInitialTimeStep;
  /// How far behind the outlet free frames are kept; 0: every frame.
  Extended WakeLength = 0;
  /// The fast mode: on or off, its tolerance and its measurements' schedule.
  TFastSettings Fast;
  /// The model variants (ModelVariants.h), each with its row.
  TModelVariants Variants;

  /// The eight texts in the apply's form.
  TParameterTexts ParameterTexts() const;
  void SetParameterTexts(const TParameterTexts& texts);

  /// The first refusal of the settings, with the program's messages and in
  /// its order: the eight texts as the apply refuses them, then the time
  /// step, the wake length and the fast tolerance; nullopt when all are good.
  std::optional<TMessage> Check() const;

  bool operator==(const TStudySettings& other) const;
};

/// The settings a study has now: the model's (its applied texts, wake
/// length and fast mode) and its time-step text.
TStudySettings SettingsOf(const TFlowModel& model, const std::string& timeStep);

/// How a setting's text is held where JSON holds it.
enum class TSettingKind {
  Text,       ///< a string
  CountText,  ///< a string the apply reads as a whole number (a count of frames)
  Flag,       ///< true or false ("true", "false" as text)
  Count,      ///< an integer
};

/// One setting: its names in every front end, how it is read from its text
/// and written to it.
struct TSettingRow {
  /// The key in the study file's "settings" object.
  const char* Key;
  /// The batch driver's option ("--length"), its argument's name in the help
  /// and its help text; null: no option of its own.
  const char* BatchOption;
  const char* BatchArgument;
  const char* BatchHelp;
  /// The Python module's keyword and attribute; null: none of its own.
  const char* PythonName;
  TSettingKind Kind;
  /// One of the eight texts of the apply.
  bool Parameter;
  /// Reads text into settings; the refusal when it does not read, settings
  /// then untouched. The eight texts always read (the apply refuses them).
  std::optional<TMessage> (*Read)(std::string_view text, TStudySettings& settings);
  /// The text of the setting, which Read takes back to the same bits.
  std::string (*Write)(const TStudySettings& settings);
  /// What Check says of a value of this setting it refuses; none for a
  /// setting that takes every value its reader reads (the speed).
  std::optional<TMessageId> Refusal;
  /// Whether the setting is at the value of the model as defined; such a
  /// row (a model variant's) is left out of the study file and the exports,
  /// so a study without variants writes what it always has. Null: the row
  /// is always written.
  bool (*AtDefault)(const TStudySettings& settings) = nullptr;
};

/// Whether a row is written for these settings: every row but a variant's
/// at its default.
bool RowWritten(const TSettingRow& row, const TStudySettings& settings);

/// Every setting, in the order the study file writes them.
std::span<const TSettingRow> StudySettingRows();

/// The row of a study-file key, or null.
const TSettingRow* FindSetting(std::string_view key);

/// The text every display of a number setting shows: the shortest that
/// reads back to the same bits ("0.123456789012345678", "1.2345678e-07").
std::string SettingNumberText(Extended value);
std::string SettingNumberText(double value);

}  // namespace quarnel
