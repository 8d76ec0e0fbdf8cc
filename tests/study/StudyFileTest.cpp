// Study files: a saved and reopened study continues bit for bit as the
// uninterrupted run does; every kind of bad file is refused with a message
// naming the fault, and the open study stays exactly as it was; saving is
// atomic and reports its failures.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "model/Commands.h"
#include "model/NumberText.h"
#include "runtime/AtomicFile.h"
#include "study/Exports.h"
#include "study/StudyFile.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/BitCompare.h"

using namespace quarnel;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A fresh folder per test, removed afterwards.
class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quarnel-study-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Every field of the model state, bit for bit, the free frames' shedding
// steps and the applied texts included.
void ExpectSameBits(const TFlowModel& a, const TFlowModel& b) {
  const Extended scalarsA[] = {
      a.TubeLength,      a.TubeHeight,      a.TubeWidth,    a.InflowSpeed, a.DiscrStep,
      a.ActiveDiscrStep, a.DiscrStepMargin, a.DiscrStepSqr, a.ModelTime,   a.MinCalcPointRibDistance,
      a.WakeLength};
  const Extended scalarsB[] = {
      b.TubeLength,      b.TubeHeight,      b.TubeWidth,    b.InflowSpeed, b.DiscrStep,
      b.ActiveDiscrStep, b.DiscrStepMargin, b.DiscrStepSqr, b.ModelTime,   b.MinCalcPointRibDistance,
      b.WakeLength};
  for (std::size_t i = 0; i < std::size(scalarsA); ++i) EXPECT_TRUE(Same(scalarsA[i], scalarsB[i])) << "scalar " << i;
  EXPECT_EQ(a.RectCount, b.RectCount);
  EXPECT_EQ(a.HeightRibsCount, b.HeightRibsCount);
  EXPECT_EQ(a.WidthRibsCount, b.WidthRibsCount);
  EXPECT_EQ(a.StepCount, b.StepCount);
  EXPECT_TRUE(Same(a.Gammas, b.Gammas));
  EXPECT_TRUE(Same(a.InfluenceMatr, b.InfluenceMatr));
  EXPECT_TRUE(Same(a.VortexFrames, b.VortexFrames));
  EXPECT_TRUE(Same(a.FreeVortexFrames, b.FreeVortexFrames));
  ASSERT_EQ(a.CalcPoints.size(), b.CalcPoints.size());
  for (std::size_t i = 0; i < a.CalcPoints.size(); ++i) {
    EXPECT_TRUE(Same(a.CalcPoints[i].p, b.CalcPoints[i].p));
    EXPECT_TRUE(Same(a.CalcPoints[i].n, b.CalcPoints[i].n));
  }
  ASSERT_EQ(a.FreeVortexFrames.size(), b.FreeVortexFrames.size());
  for (std::size_t i = 0; i < a.FreeVortexFrames.size(); ++i)
    EXPECT_EQ(a.FreeVortexFrames[i].ShedStep, b.FreeVortexFrames[i].ShedStep);
  EXPECT_EQ(a.AppliedTexts.edTubeLength, b.AppliedTexts.edTubeLength);
  EXPECT_EQ(a.AppliedTexts.edH, b.AppliedTexts.edH);
}

struct TStudySetup {
  const char* Name;
  TParameterTexts Parameters;
  std::string TimeStep;
  bool Streamline;
  std::string WakeLength;  ///< "" keeps every frame
  TModelVariants Variants;
};

// A model after start-up, the setup's apply and `steps` time steps; the
// view hands it the setup's time-step text.
void RunSetup(const TStudySetup& setup, TFlowModel& model, TRecordingView& view, int steps, TStudyExtras* extras) {
  view.TimeStep = setup.TimeStep;
  model.SetListener(&view);
  model.RebuildSequence();
  ASSERT_FALSE(model.ApplyParameters(setup.Parameters, setup.Variants).has_value());
  ASSERT_FALSE(model.ApplyWakeLength(setup.WakeLength).has_value());
  for (int k = 0; k < steps; ++k) model.TimeStep(view.TimeStep);
  if (extras) {
    extras->TimeStep = setup.TimeStep;
    if (setup.Streamline) {
      TFlowLine line;
      ASSERT_TRUE(FlowLineCommand(model, {"0.3", "0.05", "-0.02", "0.2", "0.02"}, &line).Ok);
      extras->FlowLines.push_back(line.Points);
      extras->FlowLineTexts = {"0.3", "0.05", "-0.02", "0.2", "0.02"};
    }
  }
}

TParameterTexts OddTexts() {
  // Texts as a user may type them: blanks, exponents, a sign; kept verbatim.
  TParameterTexts t;
  t.edTubeLength = " 1.2";
  t.edTubeHeight = "3e-1";
  t.edTubeWidth = "0.5 ";
  t.edSpeed = "-1.5";
  t.edRectCount = "8";
  t.edHeightRibsCount = "3";
  t.edWidthRibsCount = "+4";
  t.edH = "0.04";
  return t;
}

TModelVariants WallCollocation() {
  TModelVariants v;
  v.Collocation = TWallCollocation::EveryWall;
  return v;
}

const TStudySetup kSetups[] = {
    {"InitialParameters", TParameterTexts{}, "0.04", false, "", TModelVariants{}},
    {"OddTextsAndStreamline", OddTexts(), "0.05", true, "", TModelVariants{}},
    {"ShortWake", TParameterTexts{}, "0.04", false, "0.15", TModelVariants{}},
    {"WallCollocationOnATubeNotSquare", OddTexts(), "0.05", true, "", WallCollocation()},
};

class StudyResume : public ::testing::TestWithParam<TStudySetup> {};

// 25 steps, save, open in another model, 25 more: the whole state equals the
// uninterrupted 50-step run bit for bit, and a second save gives the same text.
TEST_P(StudyResume, SavedAndOpenedRunContinuesBitForBit) {
  const TStudySetup& setup = GetParam();
  TTempFolder folder;
  const std::string path = folder / "s.quarnel";

  TRecordingView straightView, firstView, resumedView;
  TFlowModel straight, first, resumed;
  RunSetup(setup, straight, straightView, 50, nullptr);
  if (!setup.WakeLength.empty()) {
    EXPECT_LT(straight.FreeVortexFrames.size(), 40u) << "the wake drops frames";
  }
  TStudyExtras extras;
  RunSetup(setup, first, firstView, 25, &extras);
  ASSERT_EQ(SaveStudy(first, extras, path), std::nullopt);

  // The model that opens the study starts elsewhere: other parameters and steps.
  resumedView.TimeStep = "0.01";
  resumed.SetListener(&resumedView);
  resumed.RebuildSequence();
  resumed.TimeStep(resumedView.TimeStep);
  TStudyExtras opened;
  ASSERT_EQ(LoadStudy(path, resumed, opened), std::nullopt);
  ExpectSameBits(first, resumed);
  EXPECT_TRUE(resumed.Variants == setup.Variants);
  // A study of the model as defined has no key for a variant.
  EXPECT_EQ(ReadText(path).find("collocation") == std::string::npos, setup.Variants.IsDefault());
  EXPECT_EQ(opened.TimeStep, setup.TimeStep);
  EXPECT_EQ(opened.FlowLineTexts, extras.FlowLineTexts);
  EXPECT_EQ(StudyText(resumed, opened), ReadText(path));

  // The view shows the opened study as the saving model's view showed it.
  EXPECT_EQ(resumedView.StepText, "Шаг: 25");
  EXPECT_EQ(resumedView.TimeText, firstView.TimeText);
  EXPECT_EQ(resumedView.Free.size(), first.FreeVortexFrames.size());
  EXPECT_EQ(resumedView.Discrete.size(), first.VortexFrames.size());
  EXPECT_EQ(resumedView.FlowLines.size(), extras.FlowLines.size());
  EXPECT_EQ(resumedView.Rows, setup.Streamline ? firstView.Rows : std::vector<std::string>{});

  resumedView.TimeStep = opened.TimeStep;
  for (int k = 0; k < 25; ++k) resumed.TimeStep(resumedView.TimeStep);
  ExpectSameBits(straight, resumed);
  // Every frame knows the step that shed it: the last one the 50th, older
  // ones earlier, in list order.
  ASSERT_FALSE(resumed.FreeVortexFrames.empty());
  EXPECT_EQ(resumed.FreeVortexFrames.back().ShedStep, 50);
  for (std::size_t i = 1; i < resumed.FreeVortexFrames.size(); ++i)
    EXPECT_LT(resumed.FreeVortexFrames[i - 1].ShedStep, resumed.FreeVortexFrames[i].ShedStep);
}

INSTANTIATE_TEST_SUITE_P(Setups, StudyResume, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return std::string(info.param.Name); });

// A study in the fast mode keeps it: saved with its settings and error
// record, opened in the same mode, it continues with the bits of the run that
// went on (on the same machine); an exact study's file says "fast": false and has no
// error record, and opening it leaves a model in the fast mode exact.
TEST(StudyResume, FastStudyKeepsItsModeAndContinuesBitForBit) {
  TTempFolder folder;
  const std::string path = folder / "fast.quarnel";
  TFastSettings fast;
  fast.Enabled = true;
  fast.Tolerance = 1e-4;
  fast.MonitorEvery = 7;
  TRecordingView straightView, firstView, resumedView;
  TFlowModel straight, first, resumed;
  for (TFlowModel* m : {&straight, &first}) m->SetFastMode(fast);
  RunSetup(kSetups[0], straight, straightView, 40, nullptr);
  TStudyExtras extras;
  RunSetup(kSetups[0], first, firstView, 20, &extras);
  ASSERT_GE(first.FastErrorMax, 0);
  ASSERT_EQ(SaveStudy(first, extras, path), std::nullopt);
  for (const char* line :
       {"\"fast\": true,", "\"fast_tolerance\": \"1e-04\",", "\"fast_every\": 7,", "\"fast_error\": {"})
    EXPECT_NE(ReadText(path).find(line), std::string::npos) << line;

  resumed.SetListener(&resumedView);
  resumed.RebuildSequence();
  TStudyExtras opened;
  ASSERT_EQ(LoadStudy(path, resumed, opened), std::nullopt);
  EXPECT_EQ(resumed.Fast, first.Fast);
  EXPECT_EQ(resumed.FastErrorLast, first.FastErrorLast);
  EXPECT_EQ(resumed.FastErrorMax, first.FastErrorMax);
  ExpectSameBits(first, resumed);
  EXPECT_EQ(StudyText(resumed, opened), ReadText(path));
  resumedView.TimeStep = opened.TimeStep;
  for (int k = 0; k < 20; ++k) resumed.TimeStep();
  ExpectSameBits(straight, resumed);
  EXPECT_EQ(resumed.FastErrorMax, straight.FastErrorMax);

  // An exact study: no error record; opened into a fast model, exact.
  TRecordingView exactView;
  TFlowModel exact;
  RunSetup(kSetups[0], exact, exactView, 3, &extras);
  ASSERT_EQ(SaveStudy(exact, extras, path), std::nullopt);
  EXPECT_NE(ReadText(path).find("\"fast\": false,"), std::string::npos);
  EXPECT_EQ(ReadText(path).find("fast_error"), std::string::npos);
  ASSERT_EQ(LoadStudy(path, resumed, opened), std::nullopt);
  EXPECT_FALSE(resumed.Fast.Enabled);
  EXPECT_EQ(resumed.FastErrorMax, -1);
}

// A save always reopens, whatever the order of the mode switches before it:
// the intensities of the last step were solved in the mode of that step,
// which a switch after it leaves other than the study's. Each order is a
// text: 'F' sets the fast mode, 'E' the exact one, a digit makes that many
// steps. The opened study equals the saved one bit for bit, saves the same
// text again, and three more steps in it give the bits of three more steps
// in the study that was saved.
TEST(StudyResume, EveryOrderOfModeSwitchesSavesAFileThatReopens) {
  TTempFolder folder;
  const std::string path = folder / "switched.quarnel";
  for (const char* order : {"3F", "3F2", "F3E", "F3E2", "F3EF", "F3E2F", "F3E2F2", "F0E", "3FE"}) {
    SCOPED_TRACE(order);
    TRecordingView view, openedView;
    TFlowModel model, opened;
    RunSetup(kSetups[0], model, view, 0, nullptr);
    TFastSettings fast;
    fast.Tolerance = 1e-4;
    for (const char* c = order; *c; ++c) {
      if (*c == 'F' || *c == 'E') {
        fast.Enabled = *c == 'F';
        model.SetFastMode(fast);
      } else {
        for (int k = 0; k < *c - '0'; ++k) model.TimeStep(view.TimeStep);
      }
    }
    TStudyExtras extras;
    ASSERT_EQ(SaveStudy(model, extras, path), std::nullopt);
    opened.SetListener(&openedView);
    opened.RebuildSequence();
    TStudyExtras openedExtras;
    ASSERT_EQ(LoadStudy(path, opened, openedExtras), std::nullopt);
    ExpectSameBits(model, opened);
    EXPECT_EQ(opened.Fast, model.Fast);
    EXPECT_EQ(StudyText(opened, openedExtras), ReadText(path));
    for (int k = 0; k < 3; ++k) {
      model.TimeStep(view.TimeStep);
      opened.TimeStep(view.TimeStep);
    }
    ExpectSameBits(model, opened);
  }
}

// Every version-1 file of the tests (written by the program before version
// 2: the fixtures beside this test and the fuzzer's seeds) opens with the
// bits of the run it records, made anew from its settings; saved again it
// becomes version 2 with none of the edit boxes' names, opens to the same
// bits, and continues as the run that never stopped.
TEST(StudyFileVersion1, EveryVersion1FileOpensAndContinuesBitForBit) {
  TTempFolder folder;
  const std::string resaved = folder / "resaved.quarnel";
  const std::vector<std::string> files = {STUDY_V1_DIR "/odd-texts-streamline.quarnel",
                                          STUDY_V1_DIR "/fast.quarnel",
                                          STUDY_V1_DIR "/short-wake.quarnel",
                                          FUZZ_STUDY_CORPUS "/initial",
                                          FUZZ_STUDY_CORPUS "/small",
                                          FUZZ_STUDY_CORPUS "/wake"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string text = ReadText(file);
    ASSERT_NE(text.find("\"version\": 1,"), std::string::npos);
    TStudyRecord record;
    ASSERT_EQ(ReadStudyText(text, record), std::nullopt);
    const TStudySettings& settings = record.Settings;

    TFlowModel straight;
    straight.RebuildSequence();
    ASSERT_EQ(straight.ApplyParameters(settings.ParameterTexts()), std::nullopt);
    straight.WakeLength = settings.WakeLength;
    if (settings.Fast.Enabled) straight.SetFastMode(settings.Fast);
    for (Integer k = 0; k < record.StepCount; ++k) straight.TimeStep(settings.TimeStep);

    TRecordingView view;
    TFlowModel opened;
    opened.SetListener(&view);
    opened.RebuildSequence();
    TStudyExtras extras;
    ASSERT_EQ(LoadStudy(file, opened, extras), std::nullopt);
    ExpectSameBits(straight, opened);
    EXPECT_EQ(opened.Fast, straight.Fast);
    EXPECT_EQ(opened.FastErrorMax, straight.FastErrorMax);
    EXPECT_EQ(extras.TimeStep, settings.TimeStep);

    ASSERT_EQ(SaveStudy(opened, extras, resaved), std::nullopt);
    const std::string saved = ReadText(resaved);
    EXPECT_NE(saved.find("\"version\": 2,"), std::string::npos);
    EXPECT_EQ(saved.find("\"ed"), std::string::npos) << saved;
    TFlowModel reopened;
    TStudyExtras reopenedExtras;
    ASSERT_EQ(LoadStudy(resaved, reopened, reopenedExtras), std::nullopt);
    ExpectSameBits(opened, reopened);
    EXPECT_EQ(reopenedExtras.PointTexts, extras.PointTexts);
    EXPECT_EQ(reopenedExtras.FlowLineTexts, extras.FlowLineTexts);
    EXPECT_EQ(StudyText(reopened, reopenedExtras), saved);

    for (int k = 0; k < 3; ++k) {
      straight.TimeStep(settings.TimeStep);
      reopened.TimeStep(reopenedExtras.TimeStep);
    }
    ExpectSameBits(straight, reopened);
  }
}

// A study saved when its intensities are not the solution of its system,
// here at the top of a run's first pass ("Старт" has cleared the free frames,
// the intensities are still those of the frames before): it opens, and the
// run's remaining steps from it give the bits of the run that went on.
TEST(StudyResume, IntensitiesOfTheFramesBeforeARunAreKeptAsWritten) {
  TTempFolder folder;
  const std::string path = folder / "s.quarnel";
  TRecordingView view;
  TFlowModel model;
  TStudyExtras extras;
  RunSetup(kSetups[0], model, view, 5, &extras);
  // A new run, saved before its first step.
  model.BeginRun();
  EXPECT_FALSE(model.GammasSolved);
  ASSERT_EQ(SaveStudy(model, extras, path), std::nullopt);
  for (int k = 0; k < 6; ++k) model.TimeStep();
  ASSERT_EQ(model.StepCount, 6);
  EXPECT_TRUE(model.GammasSolved) << "the first step solves the system again";
  EXPECT_NE(ReadText(path).find("\"gammas_solved\": false"), std::string::npos);

  TRecordingView resumedView;
  resumedView.TimeStep = "0.04";
  TFlowModel resumed(&resumedView);
  TStudyExtras opened;
  ASSERT_EQ(LoadStudy(path, resumed, opened), std::nullopt);
  EXPECT_FALSE(resumed.GammasSolved);
  EXPECT_EQ(StudyText(resumed, opened), ReadText(path));
  for (int k = 0; k < 6; ++k) resumed.TimeStep();
  ExpectSameBits(model, resumed);

  // An ordinary state writes no such field, and a file that says "true"
  // reads as one without it; anything else in it is refused.
  EXPECT_EQ(StudyText(model, extras).find("gammas_solved"), std::string::npos);
  const std::string text = StudyText(model, extras);
  for (const auto& [value, refused] : {std::pair{"true", false}, {"1", true}, {"\"false\"", true}}) {
    std::string edited = text;
    edited.insert(edited.find("\"streamlines\""), std::string("\"gammas_solved\": ") + value + ",\n  ");
    TStudyRecord record;
    const std::optional<TMessage> fault = ReadStudyText(edited, record);
    EXPECT_EQ(fault.has_value(), refused) << value;
    if (refused) {
      EXPECT_NE(MessageText(*fault).find("«gammas_solved» должно быть true или false"), std::string::npos);
    }
  }
}

// Every Extended value goes out as the shortest text and reads back to the
// same bits: signed zeros, the smallest subnormal, the largest finite value,
// and the non-finite values where the model may hold them.
TEST(StudyFile, ExtendedValuesReadBackToTheSameBits) {
  const Extended values[] = {0.0L,
                             -0.0L,
                             0.1L,
                             -1.0L / 3.0L,
                             std::numeric_limits<Extended>::denorm_min(),
                             -std::numeric_limits<Extended>::min(),
                             std::numeric_limits<Extended>::max(),
                             std::numeric_limits<Extended>::infinity(),
                             -std::numeric_limits<Extended>::infinity()};
  TFlowModel model;
  model.RebuildSequence();
  for (const Extended v : values) {
    model.ModelTime = v;
    TStudyRecord record;
    ASSERT_EQ(ReadStudyText(StudyText(model, TStudyExtras{}), record), std::nullopt);
    EXPECT_TRUE(Same(record.ModelTime, v)) << ShortestRoundTrip(v);
  }
  model.ModelTime = std::numeric_limits<Extended>::quiet_NaN();
  TStudyRecord record;
  ASSERT_EQ(ReadStudyText(StudyText(model, TStudyExtras{}), record), std::nullopt);
  EXPECT_TRUE(std::isnan(record.ModelTime));
}

// --- Bad files -------------------------------------------------------------

// A small valid study (3 steps, one streamline) as a JSON tree to damage.
std::string ValidStudyText() {
  TRecordingView view;
  TFlowModel model;
  TStudyExtras extras;
  RunSetup(kSetups[1], model, view, 3, &extras);
  return StudyText(model, extras);
}

struct TBadFile {
  const char* Name;
  std::function<std::string(const std::string&)> Damage;
  const char* Expected;  ///< a part of the message that names the fault
  /// Damages the version-1 file written before the present version, not
  /// the present version's text.
  bool Version1 = false;
};

// A study file of version 1, as the program wrote it before version 2.
std::string Version1Text(const char* name) { return ReadText(std::string(STUDY_V1_DIR "/") + name); }

std::string Edit(const std::string& text, const std::function<void(Json&)>& edit) {
  Json j = Json::parse(text);
  edit(j);
  return j.dump(1);
}

// The text in the fast mode with the given tolerance and error record.
std::string FastEdit(const std::string& text, const char* tolerance, const char* last, const char* largest) {
  return Edit(text, [&](Json& j) {
    j["settings"]["fast"] = true;
    j["settings"]["fast_tolerance"] = tolerance;
    j["fast_error"] = {{"last", last}, {"largest", largest}};
  });
}

const TBadFile kBadFiles[] = {
    {"Empty", [](const std::string&) { return std::string(); }, "файл пуст"},
    {"NotJson", [](const std::string&) { return std::string("Step 1: 0.04\n"); },
     "это не текст JSON: ошибка в тексте (строка 1"},
    {"Truncated", [](const std::string& t) { return t.substr(0, t.size() / 2); }, "файл обрывается"},
    {"NumberOverflows",
     [](const std::string& t) {
       std::string s = t;
       s.replace(s.find("\"step_count\": ") + 14, 0, "1e99999");
       return s;
     },
     "это не текст JSON: в тексте число вне пределов"},
    {"NotUtf8",
     [](const std::string& t) {
       std::string s = t;
       s.replace(s.find("0.05"), 1, "\xff");
       return s;
     },
     "это не текст JSON"},
    {"OtherFormat", [](const std::string& t) { return Edit(t, [](Json& j) { j["format"] = "vtk"; }); },
     "это не файл исследования"},
    {"NotAnObject", [](const std::string&) { return std::string("[1, 2]"); }, "это не файл исследования"},
    {"NewerVersion", [](const std::string& t) { return Edit(t, [](Json& j) { j["version"] = 3; }); },
     "более новой версией программы (версия формата 3"},
    {"MissingField", [](const std::string& t) { return Edit(t, [](Json& j) { j.erase("gammas"); }); },
     "нет поля «gammas»"},
    {"MissingSettings", [](const std::string& t) { return Edit(t, [](Json& j) { j.erase("settings"); }); },
     "нет поля «settings»"},
    {"UnknownSetting", [](const std::string& t) { return Edit(t, [](Json& j) { j["settings"]["cores"] = "1"; }); },
     "лишнее поле «settings.cores»"},
    {"SettingNotText", [](const std::string& t) { return Edit(t, [](Json& j) { j["settings"]["rings"] = 8; }); },
     "поле «settings.rings» должно быть текстом"},
    {"FastNotBoolean", [](const std::string& t) { return Edit(t, [](Json& j) { j["settings"]["fast"] = "true"; }); },
     "поле «settings.fast» должно быть true или false"},
    {"WakeLengthRefused",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["settings"]["wake_length"] = "-1"; }); },
     "поле «settings.wake_length»: Длина следа должна быть неотрицательным числом"},
    {"PointOfTwo", [](const std::string& t) { return Edit(t, [](Json& j) { j["point"].erase(2); }); },
     "поле «point»: у точки 2"},
    {"StreamlineWithoutStep",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["streamline"].erase("step"); }); },
     "нет поля «streamline.step»"},
    {"ExtraField", [](const std::string& t) { return Edit(t, [](Json& j) { j["colour"] = "red"; }); },
     "лишнее поле «colour»"},
    {"ExtraFrameField", [](const std::string& t) { return Edit(t, [](Json& j) { j["free_frames"][1]["age"] = 1; }); },
     "лишнее поле «free_frames[1].age»"},
    {"DuplicateField",
     [](const std::string& t) {
       std::string s = t;
       s.insert(s.find("\"time_step\""), "\"time_step\": \"1\", ");
       return s;
     },
     "поле «time_step» встречается дважды"},
    {"NumberDoesNotConvert", [](const std::string& t) { return Edit(t, [](Json& j) { j["gammas"][4] = "0,5"; }); },
     "поле «gammas[4]»: «0,5» не является числом"},
    {"NumberNotQuoted", [](const std::string& t) { return Edit(t, [](Json& j) { j["model_time"] = 0.12; }); },
     "поле «model_time» должно быть числом в кавычках"},
    {"StepCountNegative", [](const std::string& t) { return Edit(t, [](Json& j) { j["step_count"] = -3; }); },
     "поле «step_count»: число -3 вне пределов"},
    {"StepCountFraction", [](const std::string& t) { return Edit(t, [](Json& j) { j["step_count"] = 2.5; }); },
     "поле «step_count» должно быть целым числом"},
    {"TooFewGammas", [](const std::string& t) { return Edit(t, [](Json& j) { j["gammas"].erase(0); }); },
     "поле «gammas»: 19 интенсивностей, а связанных рамок при этих параметрах 20"},
    {"FourCorners",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["free_frames"][0]["corners"].erase(4); }); },
     "поле «free_frames[0].corners»: 4 точек, а должно быть 5"},
    {"TwoCoordinates", [](const std::string& t) { return Edit(t, [](Json& j) { j["streamlines"][0][2].erase(2); }); },
     "поле «streamlines[0][2]»: у точки 2"},
    {"NotClosed",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["free_frames"][2]["corners"][4][1] = "0.125"; }); },
     "рамка не замкнута: последняя точка поле «free_frames[2].corners»"},
    {"InfiniteCorner",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["free_frames"][1]["corners"][2][0] = "inf"; }); },
     "поле «free_frames[1].corners[2][0]»: значение «inf» недопустимо здесь"},
    {"NanStreamlinePoint",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["streamlines"][0][0][1] = "nan"; }); },
     "поле «streamlines[0][0][1]»: значение «nan» недопустимо"},
    {"ShedAfterLastStep",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["free_frames"][0]["shed_step"] = 4; }); },
     "поле «free_frames[0].shed_step»: число 4 вне пределов от 0 до 3"},
    {"ParametersRefused", [](const std::string& t) { return Edit(t, [](Json& j) { j["settings"]["width"] = "0"; }); },
     "параметры исследования не принимаются: Ширина трубы должна быть положительным числом!"},
    {"TooBigForMemory",
     [](const std::string& t) {
       return Edit(t, [](Json& j) {
         j["settings"]["rings"] = "2000000000";
         j["gammas"] = Json::array();
       });
     },
     "поле «gammas»: 0 интенсивностей"},
    {"GammaChanged", [](const std::string& t) { return Edit(t, [](Json& j) { j["gammas"][7] = "0.5"; }); },
     "файл поврежден: интенсивность поле «gammas[7]» записана как «0.5»"},
    {"FrameGammaChanged",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["free_frames"][0]["gamma"] = "1"; }); },
     "файл поврежден"},
    {"FastToleranceOutOfRange",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["settings"]["fast_tolerance"] = "5"; }); },
     "поле «settings.fast_tolerance»: допуск быстрого режима должен быть от 1e-12 до 0.1"},
    {"FastErrorWithoutLast",
     [](const std::string& t) {
       return Edit(t, [](Json& j) {
         j["settings"]["fast"] = true;
         j["fast_error"] = {{"largest", "-1"}};
       });
     },
     "нет поля «fast_error.last»"},
    {"FastErrorExtraField",
     [](const std::string& t) {
       return Edit(t, [](Json& j) {
         j["settings"]["fast"] = true;
         j["fast_error"] = {{"last", "-1"}, {"largest", "-1"}, {"theta", "0.5"}};
       });
     },
     "лишнее поле «fast_error.theta»"},
    {"FastErrorOfAnExactStudy",
     [](const std::string& t) {
       return Edit(t, [](Json& j) { j["fast_error"] = {{"last", "-1"}, {"largest", "-1"}}; });
     },
     "лишнее поле «fast_error»"},
    {"FastEveryZero", [](const std::string& t) { return Edit(t, [](Json& j) { j["settings"]["fast_every"] = 0; }); },
     "поле «settings.fast_every»: число «0» не целое от 1 до 1000000"},
    // The error record is what measurements leave: -1 before the first, a
    // finite error from 0 up after it, the last never above the largest.
    {"FastErrorNaN", [](const std::string& t) { return FastEdit(t, "1e-6", "1e-7", "nan"); },
     "поле «fast_error.largest»: значение «nan» недопустимо здесь"},
    {"FastErrorInfinite", [](const std::string& t) { return FastEdit(t, "1e-6", "1e-7", "inf"); },
     "поле «fast_error.largest»: значение «inf» недопустимо здесь"},
    {"FastErrorNegative", [](const std::string& t) { return FastEdit(t, "1e-6", "-0.5", "1e-7"); },
     "поле «fast_error.last»: погрешность «-0.5» недопустима, нужно -1 (не измерена) или число от 0 до 1e+06"},
    {"FastErrorHuge", [](const std::string& t) { return FastEdit(t, "1e-6", "1e-7", "1e308"); },
     "поле «fast_error.largest»: погрешность «1e308» недопустима"},
    {"FastLargestNotMeasured", [](const std::string& t) { return FastEdit(t, "1e-6", "1e-7", "-1"); },
     "поле «fast_error.last»: последняя погрешность «1e-7» больше наибольшей «-1»"},
    {"FastLastAboveLargest", [](const std::string& t) { return FastEdit(t, "1e-6", "3e-7", "2e-7"); },
     "поле «fast_error.last»: последняя погрешность «3e-7» больше наибольшей «2e-7»"},
    {"FastLastNotMeasured", [](const std::string& t) { return FastEdit(t, "1e-6", "-1", "2e-7"); },
     "поле «fast_error.last»: погрешность «-1» недопустима"},
    // The tolerance is read as every front end reads it: no hex.
    {"FastToleranceHex", [](const std::string& t) { return FastEdit(t, "0x1p-20", "-1", "-1"); },
     "поле «settings.fast_tolerance»: допуск быстрого режима должен быть от 1e-12 до 0.1"},
    {"GammasFastNotBoolean", [](const std::string& t) { return Edit(t, [](Json& j) { j["gammas_fast"] = "yes"; }); },
     "поле «gammas_fast»"},
    // Version 1's own fields.
    {"V1MissingParameter", [](const std::string& t) { return Edit(t, [](Json& j) { j["parameters"].erase("edH"); }); },
     "нет поля «parameters.edH»", true},
    {"V1WakeLengthRefused",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["parameters"]["edWakeLength"] = "-1"; }); },
     "поле «parameters.edWakeLength»: Длина следа должна быть неотрицательным числом", true},
    {"V1MissingPointField",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["fields"].erase("edSpeedY"); }); },
     "нет поля «fields.edSpeedY»", true},
    {"V1SettingsKey", [](const std::string& t) { return Edit(t, [](Json& j) { j["settings"] = Json::object(); }); },
     "лишнее поле «settings»", true},
    {"V1FastToleranceHex",
     [](const std::string& t) {
       return Edit(t, [](Json& j) {
         j["fast_mode"] = {
             {"tolerance", "0x1p-20"}, {"every", 10}, {"samples", 16}, {"last_error", "-1"}, {"largest_error", "-1"}};
       });
     },
     "поле «fast_mode.tolerance»: допуск быстрого режима должен быть от 1e-12 до 0.1", true},
    {"V1FastErrorNaN",
     [](const std::string& t) {
       return Edit(t, [](Json& j) {
         j["fast_mode"] = {
             {"tolerance", "1e-6"}, {"every", 10}, {"samples", 16}, {"last_error", "1e-7"}, {"largest_error", "nan"}};
       });
     },
     "поле «fast_mode.largest_error»: значение «nan» недопустимо здесь", true},
    {"V1FastEveryZero",
     [](const std::string& t) {
       return Edit(t, [](Json& j) {
         j["fast_mode"] = {
             {"tolerance", "1e-6"}, {"every", 0}, {"samples", 16}, {"last_error", "-1"}, {"largest_error", "-1"}};
       });
     },
     "поле «fast_mode.every»: число 0 вне пределов", true},
    // Intensities that are not the system's solution are taken as written,
    // so a non-finite one is refused by its field.
    {"UnsolvedGammaNaN",
     [](const std::string& t) {
       return Edit(t, [](Json& j) {
         j["gammas_solved"] = false;
         j["gammas"][3] = "nan";
       });
     },
     "поле «gammas[3]»: значение «nan» недопустимо здесь"},
    {"UnsolvedGammaInfinite",
     [](const std::string& t) {
       return Edit(t, [](Json& j) {
         j["gammas_solved"] = false;
         j["gammas"][0] = "-inf";
       });
     },
     "поле «gammas[0]»: значение «-inf» недопустимо здесь"},
    {"CornerMoved",
     [](const std::string& t) { return Edit(t, [](Json& j) { j["free_frames"][2]["corners"][1][2] = "0.1"; }); },
     "файл поврежден"},
};

class StudyBadFile : public ::testing::TestWithParam<TBadFile> {};

// The open study (another model, mid-run, with its view and extras) stays
// exactly as it was, and the message names the file and the fault.
TEST_P(StudyBadFile, IsRefusedAndTheOpenStudyStays) {
  static const std::string valid = ValidStudyText();
  static const std::string validV1 = Version1Text("odd-texts-streamline.quarnel");
  const TBadFile& bad = GetParam();
  TTempFolder folder;
  const std::string path = folder / "bad.quarnel";
  WriteText(path, bad.Damage(bad.Version1 ? validV1 : valid));

  TRecordingView view;
  TFlowModel model;
  TStudyExtras extras;
  RunSetup(kSetups[0], model, view, 4, &extras);
  extras.PointTexts = {"0.1", "0.2", "0.3"};
  const TFlowModel before = model;
  const TStudyExtras extrasBefore = extras;
  const std::string stepText = view.StepText;
  const std::size_t freeDrawn = view.Free.size(), discreteDrawn = view.Discrete.size();

  const std::optional<TMessage> message = LoadStudy(path, model, extras);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(MessageText(*message).rfind("Не удалось открыть исследование «bad.quarnel»: ", 0), 0u) << *message;
  EXPECT_NE(MessageText(*message).find(bad.Expected), std::string::npos) << *message;
  ExpectSameBits(before, model);
  EXPECT_EQ(model.Listener(), &view);
  EXPECT_EQ(extras.PointTexts, extrasBefore.PointTexts);
  EXPECT_EQ(extras.TimeStep, extrasBefore.TimeStep);
  EXPECT_EQ(extras.FlowLines.size(), extrasBefore.FlowLines.size());
  EXPECT_EQ(view.StepText, stepText);
  EXPECT_EQ(view.Free.size(), freeDrawn);
  EXPECT_EQ(view.Discrete.size(), discreteDrawn);
  // The same model goes on stepping as it would have.
  TFlowModel expected = before;
  expected.SetListener(nullptr);
  expected.TimeStep();
  view.TimeStep = "0.04";
  model.TimeStep(view.TimeStep);
  ExpectSameBits(expected, model);
}

INSTANTIATE_TEST_SUITE_P(Faults, StudyBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.Name); });

// Files that are not study files at all, and a file larger than the memory
// left for reading it.
TEST(StudyFile, UnreadableAndOversizedFilesAreRefused) {
  TTempFolder folder;
  const std::string valid = folder / "valid.quarnel";
  WriteText(valid, ValidStudyText());
  struct TCase {
    std::string Path;
    long double Memory;
    const char* Expected;
  } cases[] = {
      {folder / "missing.quarnel", 1e12L, "файл не открывается: нет такого файла или папки"},
      {folder / "", 1e12L, "это папка, а не файл"},
      {valid, 1000.0L, "файл слишком велик"},
  };
  for (const TCase& c : cases) {
    TFlowModel model;
    model.RebuildSequence();
    model.AvailableMemory = [] { return 1e12L; };
    const TFlowModel before = model;
    TStudyExtras extras;
    static long double memory;
    memory = c.Memory;
    model.AvailableMemory = [] { return memory; };
    const std::optional<TMessage> message = LoadStudy(c.Path, model, extras);
    ASSERT_TRUE(message.has_value()) << c.Path;
    EXPECT_NE(MessageText(*message).find(c.Expected), std::string::npos) << *message;
    ExpectSameBits(before, model);
  }
}

// A file written before the wake length was kept opens with every frame kept.
TEST(StudyFile, FileWithoutASettingKeepsItsInitialValue) {
  TTempFolder folder;
  const std::string path = folder / "old.quarnel";
  // Version 1 without the wake length, and the present version without the
  // wake length and the fast mode's schedule (settings added later are
  // missing from the files written before them).
  Json v1 = Json::parse(Version1Text("odd-texts-streamline.quarnel"));
  v1["parameters"].erase("edWakeLength");
  Json v2 = Json::parse(ValidStudyText());
  for (const char* key : {"wake_length", "fast_every", "fast_samples"}) v2["settings"].erase(key);
  for (const Json& j : {v1, v2}) {
    WriteText(path, j.dump());
    TFlowModel model;
    model.RebuildSequence();
    model.WakeLength = 0.5L;
    model.Fast.MonitorEvery = 3;
    TStudyExtras extras;
    ASSERT_EQ(LoadStudy(path, model, extras), std::nullopt);
    EXPECT_EQ(model.WakeLength, 0);
    EXPECT_EQ(model.Fast, TFastSettings{});
    EXPECT_EQ(model.StepCount, 3);
  }
}

// --- Saving ------------------------------------------------------------------

TEST(StudySave, ReplacesTheFileWholeAndLeavesNothingBeside) {
  TTempFolder folder;
  const std::string path = folder / "s.quarnel";
  WriteText(path, "old contents");
  chmod(path.c_str(), 0640);
  TFlowModel model;
  model.RebuildSequence();
  model.TimeStep();
  ASSERT_EQ(SaveStudy(model, TStudyExtras{}, path), std::nullopt);
  EXPECT_EQ(ReadText(path), StudyText(model, TStudyExtras{}));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"s.quarnel"});
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A save that cannot be done says why, keeps the old file as it was and
// leaves no temporary file: a folder that does not exist, a path through a
// file, and a disk that fills up half-way (a file size limit stands in for it).
TEST(StudySave, FailuresAreReportedAndLoseNothing) {
  TTempFolder folder;
  const std::string existing = folder / "kept.quarnel";
  WriteText(existing, "the study saved before");
  TFlowModel model;
  model.RebuildSequence();
  for (int k = 0; k < 5; ++k) model.TimeStep();

  EXPECT_EQ(SaveStudy(model, TStudyExtras{}, folder / "no/such/folder/s.quarnel"),
            "Не удалось сохранить исследование «s.quarnel»: не удалось создать файл в папке «" +
                (folder / "no/such/folder") + "»: нет такого файла или папки.");
  const std::optional<TMessage> throughFile = SaveStudy(model, TStudyExtras{}, existing + "/s.quarnel");
  ASSERT_TRUE(throughFile.has_value());
  EXPECT_NE(MessageText(*throughFile).find("часть пути не является папкой"), std::string::npos) << *throughFile;

  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::optional<TMessage> full = SaveStudy(model, TStudyExtras{}, existing);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(*full,
            "Не удалось сохранить исследование «kept.quarnel»: ошибка записи: файл превышает допустимый размер.");
  EXPECT_EQ(ReadText(existing), "the study saved before");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"kept.quarnel"});
}

// States a file cannot carry unchanged are refused before anything is written.
TEST(StudySave, RefusesTextsAndCornersThatCannotBeKept) {
  TTempFolder folder;
  const std::string path = folder / "s.quarnel";
  TFlowModel model;
  model.RebuildSequence();
  model.TimeStep();
  TStudyExtras extras;
  extras.TimeStep = "0.04\xff";
  std::optional<TMessage> message = SaveStudy(model, extras, path);
  ASSERT_TRUE(message.has_value());
  EXPECT_NE(MessageText(*message).find("не в кодировке UTF-8"), std::string::npos) << *message;
  model.FreeVortexFrames[0].Ribs[1].a.y = std::numeric_limits<Extended>::infinity();
  message = SaveStudy(model, TStudyExtras{}, path);
  ASSERT_TRUE(message.has_value());
  EXPECT_NE(MessageText(*message).find("координаты угла не конечны"), std::string::npos) << *message;
  EXPECT_TRUE(folder.Names().empty());
}

// The two CSV names replace the extension of the name given; a dot that
// begins a file's name starts no extension.
TEST(StudyExports, CsvPathsReplaceOnlyAnExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"run.csv", "run"},         {"run", "run"},         {".hidden", ".hidden"},     {".hidden.csv", ".hidden"},
      {"d/.hidden", "d/.hidden"}, {"d.x/run", "d.x/run"}, {"d.x/run.csv", "d.x/run"}, {"/a/b.c.csv", "/a/b.c"},
  };
  for (const auto& [path, stem] : cases)
    EXPECT_EQ(CsvExportPaths(path),
              (std::vector<std::string>{std::string(stem) + "-streamlines.csv", std::string(stem) + "-inflow.csv"}))
        << path;
}

}  // namespace
