// Reading version 1 of the study file, whose fields were named after the
// window's edit boxes. Nothing writes it any more; every file of it opens as
// it always did.
#include "study/StudyFileFields.h"

namespace quarnel::study_fields {

namespace {

// Version 1 named its fields after the window's edit boxes; it is still
// read, and a study saved again is written in the present version.
struct TParameterFieldV1 {
  const char* Key;
  std::string TStudySettings::*Text;
};

const TParameterFieldV1 kParameterFieldsV1[] = {
    {"edTubeLength", &TStudySettings::Length},   {"edTubeHeight", &TStudySettings::Height},
    {"edTubeWidth", &TStudySettings::Width},     {"edSpeed", &TStudySettings::Speed},
    {"edRectCount", &TStudySettings::Rings},     {"edHeightRibsCount", &TStudySettings::Rows},
    {"edWidthRibsCount", &TStudySettings::Cols}, {"edH", &TStudySettings::H},
};
// Optional in version 1: a file without it keeps every frame.
const char* const kWakeLengthFieldV1 = "edWakeLength";
const char* const kPointFieldsV1[] = {"edSpeedX", "edSpeedY", "edSpeedZ"};
const char* const kFlowLineFieldsV1[] = {"edFlowLineX", "edFlowLineY", "edFlowLineZ", "edFlowLineLength",
                                         "edFlowLineStep"};
const char* const kTopFieldsV1[] = {"format",     "version",     "parameters", "time_step",   "step_count",
                                    "model_time", "free_frames", "gammas",     "streamlines", "fields"};
// Written by version 1 only for a study in the fast mode: its settings and
// its error record. A file without it opens in the exact mode.
const char* const kFastModeFieldV1 = "fast_mode";
const char* const kFastModeKeysV1[] = {"tolerance", "every", "samples", "last_error", "largest_error"};

}  // namespace

// Version 1: the eight parameter texts and the wake length under the edit
// boxes' names, the time step, the fast mode's block, the window's fields.
void ReadSettingsV1(const Json& root, TStudyRecord& record) {
  ExpectTopFields(root, kTopFieldsV1, {kGammasSolvedField, kFastModeFieldV1, kGammasFastField});
  TStudySettings& settings = record.Settings;
  if (root.contains(kFastModeFieldV1)) {
    const Json& fast = root[kFastModeFieldV1];
    ExpectFields(fast, kFastModeKeysV1, kFastModeFieldV1);
    settings.Fast.Enabled = true;
    const std::string tolerancePath = Child(kFastModeFieldV1, "tolerance");
    if (!TryTextToFastTolerance(TextAt(fast["tolerance"], tolerancePath), settings.Fast.Tolerance))
      Fault(Message(TMessageId::FastToleranceRange, tolerancePath));
    settings.Fast.MonitorEvery =
        static_cast<int>(IntegerAt(fast["every"], Child(kFastModeFieldV1, "every"), 1, 1000000));
    settings.Fast.MonitorSamples =
        static_cast<int>(IntegerAt(fast["samples"], Child(kFastModeFieldV1, "samples"), 1, 100000));
    ReadFastErrorRecord(fast, kFastModeFieldV1, "last_error", "largest_error", record);
  }

  const Json& parameters = root["parameters"];
  ExpectObject(parameters, "parameters");
  std::vector<const char*> parameterKeys;
  for (const TParameterFieldV1& field : kParameterFieldsV1) {
    parameterKeys.push_back(field.Key);
    settings.*(field.Text) = TextAt(Member(parameters, field.Key, "parameters"), Child("parameters", field.Key));
  }
  parameterKeys.push_back(kWakeLengthFieldV1);
  OnlyKnownFields(parameters, parameterKeys, "parameters");
  settings.TimeStep = TextAt(root["time_step"], "time_step");

  const Json& fields = root["fields"];
  ExpectObject(fields, "fields");
  std::vector<const char*> fieldKeys;
  for (std::size_t i = 0; i < 3; ++i) {
    fieldKeys.push_back(kPointFieldsV1[i]);
    record.Extras.PointTexts[i] =
        TextAt(Member(fields, kPointFieldsV1[i], "fields"), Child("fields", kPointFieldsV1[i]));
  }
  for (std::size_t i = 0; i < 5; ++i) {
    fieldKeys.push_back(kFlowLineFieldsV1[i]);
    record.Extras.FlowLineTexts[i] =
        TextAt(Member(fields, kFlowLineFieldsV1[i], "fields"), Child("fields", kFlowLineFieldsV1[i]));
  }
  OnlyKnownFields(fields, fieldKeys, "fields");
}

// The wake length of version 1, read after the run's fields, as it was
// applied after the parameters.
void ReadWakeLengthV1(const Json& root, TStudyRecord& record) {
  const Json& parameters = root["parameters"];
  if (!parameters.contains(kWakeLengthFieldV1)) return;
  const std::string path = Child("parameters", kWakeLengthFieldV1);
  if (std::optional<TMessage> refusal =
          ReadWakeLength(TextAt(parameters[kWakeLengthFieldV1], path), record.Settings.WakeLength))
    Fault(Message(TMessageId::FieldRefusal, path, std::move(*refusal)));
}

}  // namespace quarnel::study_fields
