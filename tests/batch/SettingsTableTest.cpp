// Every row of the settings table round-trips bit for bit through its text,
// the study file and the batch driver's options. A new row needs a sample
// text here, so it is tested the moment it is added.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/batch/BatchDriver.h"
#include "study/StudyFile.h"
#include "study/StudySettings.h"

using namespace quarnel;

namespace {

// A text for every setting that is not its initial one and that fewer
// digits would change.
const std::map<std::string, std::string> kSamples = {
    {"length", " 1.25"},
    {"height", "3e-1"},
    {"width", "0.5 "},
    {"speed", "-1.5"},
    {"rings", "8"},
    {"rows", "3"},
    {"cols", "+4"},
    {"h", "0.04"},
    {"time_step", "0.05 "},
    {"wake_length", "0.123456789012345678"},
    {"fast", "true"},
    {"fast_tolerance", "1.2345678e-7"},
    {"fast_every", "7"},
    {"fast_samples", "5"},
    {"core", "vatistas,0.123456789012345678"},
    {"core_bound_ribs", "true"},
    {"shedding", "convect"},
    {"substeps", "true"},
    {"collocation", "walls"},
};

TStudySettings SampleSettings() {
  TStudySettings settings;
  for (const TSettingRow& row : StudySettingRows()) {
    const auto sample = kSamples.find(row.Key);
    EXPECT_NE(sample, kSamples.end()) << "the setting " << row.Key << " has no sample text";
    if (sample == kSamples.end()) continue;
    EXPECT_EQ(row.Read(sample->second, settings), std::nullopt) << row.Key;
  }
  return settings;
}

TEST(SettingsTable, EverySettingRoundTripsThroughItsTextTheStudyFileAndTheBatchOptions) {
  const TStudySettings sample = SampleSettings();
  EXPECT_FALSE(sample == TStudySettings{});
  EXPECT_EQ(sample.Check(), std::nullopt);

  // Its text: what the writer gives, the reader takes back to the same bits,
  // and every setting differs from its initial value.
  for (const TSettingRow& row : StudySettingRows()) {
    TStudySettings back = TStudySettings{};
    ASSERT_EQ(row.Read(row.Write(sample), back), std::nullopt) << row.Key;
    EXPECT_EQ(row.Write(back), row.Write(sample)) << row.Key;
    EXPECT_NE(row.Write(back), row.Write(TStudySettings{})) << row.Key << ": the sample is the initial value";
  }

  // The study file: a study with these settings, saved and read again.
  TFlowModel model;
  model.RebuildSequence();
  ASSERT_EQ(model.ApplyParameters(sample.ParameterTexts(), sample.Variants), std::nullopt);
  model.WakeLength = sample.WakeLength;
  model.SetFastMode(sample.Fast);
  model.Variants = sample.Variants;
  TStudyExtras extras;
  extras.TimeStep = sample.TimeStep;
  for (int k = 0; k < 2; ++k) model.TimeStep(extras.TimeStep);
  EXPECT_TRUE(SettingsOf(model, extras.TimeStep) == sample);
  TStudyRecord record;
  ASSERT_EQ(ReadStudyText(StudyText(model, extras), record), std::nullopt);
  EXPECT_TRUE(record.Settings == sample);
  for (const TSettingRow& row : StudySettingRows()) EXPECT_EQ(row.Write(record.Settings), row.Write(sample)) << row.Key;

  // The batch options: every row with an option given its text; the fast
  // mode's two rows through --fast=TOL. The schedule of the fast mode has no
  // option (fast_every, fast_samples keep the mode's own).
  std::vector<std::string> args;
  for (const TSettingRow& row : StudySettingRows())
    if (row.BatchOption) {
      // A flag's option (--core-bound-ribs) takes no text: it sets it.
      args.push_back(row.BatchOption);
      if (row.BatchArgument) args.push_back(row.Write(sample));
    }
  args.push_back("--fast=" + FindSetting("fast_tolerance")->Write(sample));
  args.push_back("--report");
  TBatchOptions options;
  std::string error;
  ASSERT_TRUE(ParseBatchArguments(args, options, error)) << error;
  TStudySettings given;
  given.SetParameterTexts(options.Parameters);
  given.TimeStep = options.TimeStep;
  ASSERT_EQ(ReadWakeLength(options.WakeLengthText, given.WakeLength), std::nullopt);
  ASSERT_TRUE(options.Fast.has_value());
  given.Fast = *options.Fast;
  given.Fast.MonitorEvery = sample.Fast.MonitorEvery;
  given.Fast.MonitorSamples = sample.Fast.MonitorSamples;
  for (const auto& [key, text] : options.VariantTexts) ASSERT_EQ(FindSetting(key)->Read(text, given), std::nullopt);
  given.Variants.Collocation = options.Collocation;
  EXPECT_TRUE(given == sample);
}

// The first refusal, in the apply's order, then the time step, the wake
// length and the tolerance.
TEST(SettingsTable, CheckGivesTheFirstRefusal) {
  struct Case {
    const char* key;
    const char* text;
    TMessageId refusal;
  } cases[] = {
      {"length", "0", TMessageId::BadTubeLength},    {"height", "x", TMessageId::BadTubeHeight},
      {"width", "-1", TMessageId::BadTubeWidth},     {"rings", "7", TMessageId::BadRectCount},
      {"rows", "0", TMessageId::BadHeightRibsCount}, {"cols", "1.5", TMessageId::BadWidthRibsCount},
      {"h", "", TMessageId::BadDiscrStep},           {"time_step", "0,04", TMessageId::BadTimeStep},
  };
  EXPECT_EQ(TStudySettings{}.Check(), std::nullopt);
  for (const Case& c : cases) {
    TStudySettings settings;
    ASSERT_EQ(FindSetting(c.key)->Read(c.text, settings), std::nullopt);
    const std::optional<TMessage> refusal = settings.Check();
    ASSERT_TRUE(refusal.has_value()) << c.key;
    EXPECT_EQ(refusal->Id, c.refusal) << c.key;
    EXPECT_EQ(FindSetting(c.key)->Refusal, c.refusal) << c.key;
  }
  TStudySettings two;
  two.Width = "0";
  two.Length = "0";
  EXPECT_EQ(two.Check()->Id, TMessageId::BadTubeLength);
  // Readers that refuse leave the settings as they were.
  TStudySettings settings;
  for (const auto& [key, text] : {std::pair{"wake_length", "-1"},
                                  {"fast_tolerance", "0x1p-20"},
                                  {"fast_every", "0"},
                                  {"fast", "yes"},
                                  {"core", "rankine"},
                                  {"core", "vatistas,0"},
                                  {"core", "vatistas,-1"},
                                  {"core", "vatistas,nan"},
                                  {"core", "vatistas,1000"},
                                  {"core", "vatistas,"},
                                  {"core", "none,0.5"},
                                  {"core_bound_ribs", "1"},
                                  {"shedding", "Convect"},
                                  {"shedding", " whole"},
                                  {"shedding", ""},
                                  {"substeps", "yes"},
                                  {"collocation", "Walls"},
                                  {"collocation", ""}}) {
    EXPECT_NE(FindSetting(key)->Read(text, settings), std::nullopt) << key;
    EXPECT_TRUE(settings == TStudySettings{}) << key;
  }
}

}  // namespace
