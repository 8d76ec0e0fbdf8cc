/*
 * Reads, writes, checks and compares a study's settings, with one table of rows as the link
 * between their keys and the record. Each row pairs a reader and a writer that touch only their
 * own part of TStudySettings. A reader judges a single text; Check judges the whole record and
 * also parses the parameter and time-step texts, which ReadText stores unread. ParameterTexts and
 * SetParameterTexts carry the eight texts to and from the model's form, and Check, operator== and
 * SettingsOf go through them. The table is constant, so pointers and spans into it stay valid
 * while the program runs.
 */
#include "study/StudySettings.h"

#include <charconv>
#include <cmath>

#include "messages/MessageIds.h"
#include "model/NumberText.h"
#include "numerics/FrameKernel.h"

namespace quarnel {

namespace {

// --- Readers and writers of the rows -------------------------------------------

// One of the eight texts: taken as typed.
template <std::string TStudySettings::*Field>
std::optional<TMessage> ReadText(std::string_view text, TStudySettings& settings) {
  // Nothing is parsed here, so even "abc" is stored; it is refused later, by Check. The time_step
  // row uses this reader as well.
  settings.*Field = std::string(text);
  return std::nullopt;
}

// Gives the text back as typed, so "1.0" does not turn into "1".
template <std::string TStudySettings::*Field>
std::string WriteText(const TStudySettings& settings) {
  return settings.*Field;
}

std::optional<TMessage> ReadWake(std::string_view text, TStudySettings& settings) {
  // The parser gets the field itself, and its answer is passed on unchanged as the row's refusal.
  return ReadWakeLength(text, settings.WakeLength);
}

std::string WriteWake(const TStudySettings& settings) { return WakeLengthText(settings.WakeLength); }

std::optional<TMessage> ReadFastOn(std::string_view text, TStudySettings& settings) {
  // Only these two lowercase spellings are read: "True", "1" and an empty text are refused before
  // the flag is touched.
  if (text != "true" && text != "false") return Message(TMessageId::NotTrueOrFalse, std::string(text));
  // Sets the switch alone. The tolerance and the schedule keep their values, so turning the mode
  // off and on again loses neither.
  settings.Fast.Enabled = text == "true";
  return std::nullopt;
}

std::string WriteFastOn(const TStudySettings& settings) { return settings.Fast.Enabled ? "true" : "false"; }

std::optional<TMessage> ReadTolerance(std::string_view text, TStudySettings& settings) {
  // The parser writes straight into the record, so the rule that a refused text leaves the
  // settings untouched rests on it here.
  if (!TryTextToFastTolerance(text, settings.Fast.Tolerance)) return Message(TMessageId::FastToleranceOutOfRange);
  return std::nullopt;
}

std::string WriteTolerance(const TStudySettings& settings) { return FastToleranceText(settings.Fast.Tolerance); }

// A count of the fast mode's schedule: decimal digits within [least, most].
template <int TFastSettings::*Field, int Least, int Most>
std::optional<TMessage> ReadFastCount(std::string_view text, TStudySettings& settings) {
  // Parsed into a local, so that a number out of range never reaches the settings.
  int value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops without an error at the first character that is not part of the number, hence
  // the check of the end pointer: "12x" yields 12 and is refused for the x. An empty text, a
  // leading plus or blank, and a number too large for int are refused through ec. Both bounds are
  // themselves allowed: 0 is refused for fast_every, whose least is 1, but taken for fast_samples,
  // whose least is 0.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < Least || value > Most)
    return Message(TMessageId::CountOutOfRange, std::string(text), Least, Most);
  settings.Fast.*Field = value;
  return std::nullopt;
}

template <int TFastSettings::*Field>
std::string WriteFastCount(const TStudySettings& settings) {
  // Writes plain digits, which ReadFastCount takes back; a count typed as "007" comes out as "7".
  return std::to_string(settings.Fast.*Field);
}

// The vortex core: "none", or a core's name with its factor of h.
std::optional<TMessage> ReadCore(std::string_view text, TStudySettings& settings) {
  if (!ReadCoreText(text, settings.Variants.Core)) return Message(TMessageId::BadVortexCore, std::string(text));
  return std::nullopt;
}

std::string WriteCore(const TStudySettings& settings) { return CoreText(settings.Variants.Core); }

// The factor counts even when the kind is None: a record with no core but a changed factor is not
// at its default, so its row is written. OnBoundRibs is left out because it has a row and a test
// of its own.
bool CoreAtDefault(const TStudySettings& settings) {
  return settings.Variants.Core.Kind == TCoreKind::None &&
         SameBits(settings.Variants.Core.Factor, TVortexCore{}.Factor);
}

std::optional<TMessage> ReadCoreOnBoundRibs(std::string_view text, TStudySettings& settings) {
  if (text != "true" && text != "false") return Message(TMessageId::NotTrueOrFalse, std::string(text));
  // Stored whatever the core's kind is, so this row and the core row can be read in either order
  // as far as this flag goes.
  settings.Variants.Core.OnBoundRibs = text == "true";
  return std::nullopt;
}

std::string WriteCoreOnBoundRibs(const TStudySettings& settings) {
  return settings.Variants.Core.OnBoundRibs ? "true" : "false";
}

bool CoreOnBoundRibsAtDefault(const TStudySettings& settings) { return !settings.Variants.Core.OnBoundRibs; }

// The shedding rule: "whole" (the model's) or "convect".
std::optional<TMessage> ReadShedding(std::string_view text, TStudySettings& settings) {
  // The accepted names are exactly those SheddingRuleOfName knows; a new rule needs no change in
  // this reader.
  const std::optional<TSheddingRule> rule = SheddingRuleOfName(text);
  if (!rule) return Message(TMessageId::BadSheddingRule, std::string(text));
  settings.Variants.Shedding = *rule;
  return std::nullopt;
}

std::string WriteShedding(const TStudySettings& settings) { return SheddingRuleName(settings.Variants.Shedding); }

// The value named here must stay the one a fresh TModelVariants starts with. A row at its default
// is not written, so whoever reads the file back is left with the fresh record's value. The same
// holds for the substeps and collocation tests.
bool SheddingAtDefault(const TStudySettings& settings) { return settings.Variants.Shedding == TSheddingRule::Whole; }

std::optional<TMessage> ReadSubsteps(std::string_view text, TStudySettings& settings) {
  if (text != "true" && text != "false") return Message(TMessageId::NotTrueOrFalse, std::string(text));
  settings.Variants.Substeps = text == "true";
  return std::nullopt;
}

std::string WriteSubsteps(const TStudySettings& settings) { return settings.Variants.Substeps ? "true" : "false"; }

bool SubstepsAtDefault(const TStudySettings& settings) { return !settings.Variants.Substeps; }

std::optional<TMessage> ReadCollocation(std::string_view text, TStudySettings& settings) {
  if (text != "top" && text != "walls") return Message(TMessageId::BadCollocation, std::string(text));
  // Only "top" and "walls" get this far, so whatever is not "walls" is the top wall.
  settings.Variants.Collocation = text == "walls" ? TWallCollocation::EveryWall : TWallCollocation::TopWall;
  return std::nullopt;
}

std::string WriteCollocation(const TStudySettings& settings) {
  return settings.Variants.Collocation == TWallCollocation::EveryWall ? "walls" : "top";
}

bool CollocationAtDefault(const TStudySettings& settings) {
  return settings.Variants.Collocation == TWallCollocation::TopWall;
}

// The rows. The eight parameters' help texts are the batch driver's; the
// other options' help stays with the driver, which lays them out.
const TSettingRow kRows[] = {
    {"length", "--length", "T", "tube length [1.0]", "length", TSettingKind::Text, true,
     ReadText<&TStudySettings::Length>, WriteText<&TStudySettings::Length>, TMessageId::BadTubeLength},
    {"height", "--height", "T", "tube height [0.4]", "height", TSettingKind::Text, true,
     ReadText<&TStudySettings::Height>, WriteText<&TStudySettings::Height>, TMessageId::BadTubeHeight},
    {"width", "--width", "T", "tube width [0.4]", "width", TSettingKind::Text, true, ReadText<&TStudySettings::Width>,
     WriteText<&TStudySettings::Width>, TMessageId::BadTubeWidth},
    {"speed", "--speed", "T", "inflow speed [1.0]", "speed", TSettingKind::Text, true, ReadText<&TStudySettings::Speed>,
     WriteText<&TStudySettings::Speed>, std::nullopt},
    {"rings", "--rings", "T", "ring frames, even [12]", "rings", TSettingKind::CountText, true,
     ReadText<&TStudySettings::Rings>, WriteText<&TStudySettings::Rings>, TMessageId::BadRectCount},
    {"rows", "--rows", "T", "inflow frames along the height [6]", "rows", TSettingKind::CountText, true,
     ReadText<&TStudySettings::Rows>, WriteText<&TStudySettings::Rows>, TMessageId::BadHeightRibsCount},
    {"cols", "--cols", "T", "inflow frames along the width [6]", "cols", TSettingKind::CountText, true,
     ReadText<&TStudySettings::Cols>, WriteText<&TStudySettings::Cols>, TMessageId::BadWidthRibsCount},
    {"h", "--h", "T", "discretization step [0.05]", "h", TSettingKind::Text, true, ReadText<&TStudySettings::H>,
     WriteText<&TStudySettings::H>, TMessageId::BadDiscrStep},
    {"time_step", "--dt", "T", "time step of every step [0.04]", "dt", TSettingKind::Text, false,
     ReadText<&TStudySettings::TimeStep>, WriteText<&TStudySettings::TimeStep>, TMessageId::BadTimeStep},
    {"wake_length", "--wake-length", "D",
     "drop every free frame whose corners all lie more than D behind the\n"
     "outlet (x > length / 2 + D); empty or 0: no limit [empty]",
     "wake_length", TSettingKind::Text, false, ReadWake, WriteWake, TMessageId::BadWakeLength},
    // The fast mode: --fast[=TOL] and Python's fast (False, True or a
    // tolerance) set both of the first two rows at once.
    {"fast", nullptr, nullptr, nullptr, nullptr, TSettingKind::Flag, false, ReadFastOn, WriteFastOn,
     TMessageId::NotTrueOrFalse},
    {"fast_tolerance", nullptr, nullptr, nullptr, nullptr, TSettingKind::Text, false, ReadTolerance, WriteTolerance,
     TMessageId::FastToleranceOutOfRange},
    {"fast_every", nullptr, nullptr, nullptr, nullptr, TSettingKind::Count, false,
     ReadFastCount<&TFastSettings::MonitorEvery, 1, 1000000>, WriteFastCount<&TFastSettings::MonitorEvery>,
     TMessageId::CountOutOfRange},
    {"fast_samples", nullptr, nullptr, nullptr, nullptr, TSettingKind::Count, false,
     ReadFastCount<&TFastSettings::MonitorSamples, 0, 100000>, WriteFastCount<&TFastSettings::MonitorSamples>,
     TMessageId::CountOutOfRange},
    // The model variants (ModelVariants.h): each row is written only when
    // its variant is not at its default.
    {"core", "--core", "NAME[,F]",
     "a vortex core of radius F * h on the free frames' ribs: none,\n"
     "rosenhead-moore, vatistas (n = 2) or lamb-oseen; F above 0, at most 100\n"
     "[none; F 0.5]; given anywhere, it holds for the whole run, a --load included",
     "core", TSettingKind::Text, false, ReadCore, WriteCore, TMessageId::BadVortexCore, CoreAtDefault},
    {"core_bound_ribs", "--core-bound-ribs", nullptr,
     "the core on the bound frames' ribs too, in the motion of the free\n"
     "corners only (the intensities and every other velocity keep the line vortex)",
     "core_bound_ribs", TSettingKind::Flag, false, ReadCoreOnBoundRibs, WriteCoreOnBoundRibs,
     TMessageId::NotTrueOrFalse, CoreOnBoundRibsAtDefault},
    {"shedding", "--shedding", "RULE",
     "what the outlet ring frame sheds each step: whole (all of its intensity),\n"
     "convect (the wall sheet carried past the rim in the step, its intensity\n"
     "times Vx at the outlet's centre times dt over twice the ring spacing,\n"
     "which converges as dt shrinks) or kutta (U_e^2 / 2 times dt, U_e the\n"
     "speed at the outlet's centre, of the ring's sign) [whole]; given\n"
     "anywhere, it holds for the whole run, a --load included",
     "shedding", TSettingKind::Text, false, ReadShedding, WriteShedding, TMessageId::BadSheddingRule,
     SheddingAtDefault},
    {"substeps", "--substeps", nullptr,
     "a free corner whose step would be longer than h moves in ceil(step / h)\n"
     "sub-steps (at most 64), each with the velocity where the one before ended,\n"
     "the other frames where the step found them; for the whole run, a --load\n"
     "included",
     "substeps", TSettingKind::Flag, false, ReadSubsteps, WriteSubsteps, TMessageId::NotTrueOrFalse, SubstepsAtDefault},
    {"collocation", "--collocation", "C",
     "where no penetration is enforced: top (a calc point per ring frame on\n"
     "the top wall) or walls (frames with a calc point on each of the four\n"
     "walls of every station) [top]",
     "collocation", TSettingKind::Text, false, ReadCollocation, WriteCollocation, TMessageId::BadCollocation,
     CollocationAtDefault},
};

}  // namespace

// Both sides are plain texts, so a swapped pair would still compile: Rings goes to edRectCount,
// Rows to edHeightRibsCount and Cols to edWidthRibsCount. SetParameterTexts must mirror this list.
// A parameter missing here would also escape Check and operator==.
TParameterTexts TStudySettings::ParameterTexts() const {
  TParameterTexts t;
  t.edTubeLength = Length;
  t.edTubeHeight = Height;
  t.edTubeWidth = Width;
  t.edSpeed = Speed;
  t.edRectCount = Rings;
  t.edHeightRibsCount = Rows;
  t.edWidthRibsCount = Cols;
  t.edH = H;
  return t;
}

// Replaces the eight texts only; the time step, wake length, fast mode and variants stay as they
// are.
void TStudySettings::SetParameterTexts(const TParameterTexts& t) {
  Length = t.edTubeLength;
  Height = t.edTubeHeight;
  Width = t.edTubeWidth;
  Speed = t.edSpeed;
  Rings = t.edRectCount;
  Rows = t.edHeightRibsCount;
  Cols = t.edWidthRibsCount;
  H = t.edH;
}

std::optional<TMessage> TStudySettings::Check() const {
  if (std::optional<TMessage> refusal = TFlowModel::CheckParameters(ParameterTexts(), Variants)) return refusal;
  Extended dt = 0;
  // Only whether the text reads as a number matters here; the value in dt is dropped, since the
  // record keeps the text.
  if (!TryTextToExtended(TimeStep, dt)) return Message(TMessageId::BadTimeStep, TimeStep);
  // The field can be set without going through ReadWake, so it is checked again. isfinite turns
  // away NaN and the infinities, the comparison turns away negatives such as -1, and 0 passes as
  // "no limit".
  if (!std::isfinite(WakeLength) || !(WakeLength >= 0)) return kWakeLengthRefusal;
  // Checked even while the fast mode is off, so a bad tolerance cannot wait unnoticed until it is
  // switched on.
  if (!ValidFastTolerance(Fast.Tolerance)) return Message(TMessageId::FastToleranceOutOfRange);
  return std::nullopt;
}

// Texts are compared as typed, not as numbers: time steps "0.04" and "0.040" make two records
// unequal.
bool TStudySettings::operator==(const TStudySettings& other) const {
  return ParameterTexts() == other.ParameterTexts() && TimeStep == other.TimeStep &&
         SameBits(WakeLength, other.WakeLength) && Fast == other.Fast && Variants == other.Variants;
}

TStudySettings SettingsOf(const TFlowModel& model, const std::string& timeStep) {
  TStudySettings settings;
  // Takes the texts of the last apply, so parameters typed since then but not applied do not show
  // up. The time step comes as an argument because it is not taken from the model.
  settings.SetParameterTexts(model.AppliedTexts);
  settings.TimeStep = timeStep;
  settings.WakeLength = model.WakeLength;
  settings.Fast = model.Fast;
  settings.Variants = model.Variants;
  return settings;
}

std::span<const TSettingRow> StudySettingRows() { return kRows; }

bool RowWritten(const TSettingRow& row, const TStudySettings& settings) {
  // A row without AtDefault is written at any value, as speed is. With Substeps false, the
  // substeps row's test answers true and the row is left out.
  return !row.AtDefault || !row.AtDefault(settings);
}

const TSettingRow* FindSetting(std::string_view key) {
  // Compares characters, exactly and with case, against the study-file keys only: "time_step" is
  // found, while "dt" and "--dt" give null.
  for (const TSettingRow& row : kRows)
    if (key == row.Key) return &row;
  return nullptr;
}

std::string SettingNumberText(Extended value) { return ShortestRoundTrip(value); }
// A separate overload keeps a double from being widened first: 0.1 held as a double is not the
// Extended value nearest to 0.1, so the other overload would print extra digits.
std::string SettingNumberText(double value) { return ShortestDoubleRoundTrip(value); }

}  // namespace quarnel
