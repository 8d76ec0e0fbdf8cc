// The batch driver's command line: one table of its options, each with its
// argument, its help lines and what it does to TBatchOptions. The parser
// and the help text are both read off the table, so an option cannot be
// parsed without being explained, nor explained under another name.
#include "app/batch/BatchOptions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "app/batch/BatchDriver.h"
#include "model/NumberText.h"
#include "session/DiagnosticRequests.h"
#include "session/MessageCatalogue.h"
#include "study/FastModeText.h"
#include "study/StudySettings.h"

namespace quarnel {

namespace {

// BatchUsageText starts with these lines, and BatchGrammar returns them alone. They are plain
// text, not read off the table, so a change to the options named here has to be made in both
// places.
const char* const kGrammar =
    "usage: quarnel-batch [--length T] [--height T] [--width T] [--speed T] [--rings T] [--rows T]\n"
    "                     [--cols T] [--h T] [--dt T] [--format text|json] ACTION...\n";

// --- What the options do -------------------------------------------------------

// The command line read so far.
struct TParser {
  // The caller's options, which the option functions write through this reference as they go;
  // nothing is held back until the end of the command line.
  TBatchOptions& Options;
  // The eight texts in force at this point of the command line; a parameter
  // option after an action applies them all again, as the window's Apply
  // takes all eight edit boxes. Options in a row between two actions make
  // one Apply.
  TParameterTexts Current;
  TWallCollocation CurrentCollocation = TWallCollocation::TopWall;  // likewise --collocation
  // Set by --every, since the value alone cannot tell a given 1 from the default of 1. The check
  // at the end of the parse needs to know the difference.
  bool EveryGiven = false;

  // False while there is no action yet, so callers need not test for an empty list first.
  bool LastActionIs(TBatchActionKind kind) const {
    return !Options.Actions.empty() && Options.Actions.back().Kind == kind;
  }
  // For actions made of a kind and texts alone; those with a count or a request build their
  // TBatchAction themselves.
  void Add(TBatchActionKind kind, std::vector<std::string> texts = {}) {
    TBatchAction action;
    action.Kind = kind;
    action.Texts = std::move(texts);
    Options.Actions.push_back(std::move(action));
  }
};

/// What an option does with its value (empty for a flag); false with the
/// reason in error when the value does not read.
using TOptionAction = bool (*)(TParser& p, const std::string& option, const std::string& value, std::string& error);

// A count of time steps: decimal digits only, at most kMaxBatchSteps.
bool ParseStepCount(const std::string& text, long& count) {
  // Without this test an empty text would pass the loop and count as 0.
  if (text.empty()) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Tested after each digit, so the value stays below ten times the limit plus ten and a long
    // row of digits cannot overflow. Leading zeros are accepted: "007" gives 7.
    if (value > kMaxBatchSteps) return false;
  }
  // Written only on success; a refused text leaves the caller's count as it was.
  count = value;
  return true;
}

bool Help(TParser& p, const std::string&, const std::string&, std::string&) {
  // Only a flag: the arguments after it are still parsed, and a malformed one still fails the
  // command line. What it changes is that a line without an action is then accepted.
  p.Options.Help = true;
  return true;
}

bool Version(TParser& p, const std::string&, const std::string&, std::string&) {
  p.Options.Version = true;
  return true;
}

bool SpacingRule(TParser& p, const std::string&, const std::string&, std::string&) {
  // Whether an --advisor goes with it can be told only at the end of the parse, because that
  // action may come later.
  p.Options.SpacingRule = true;
  return true;
}

bool NamedFields(TParser& p, const std::string&, const std::string&, std::string&) {
  p.Options.NamedFields = true;
  return true;
}

bool SelfTest(TParser& p, const std::string&, const std::string&, std::string&) {
  p.Options.SelfTest = true;
  return true;
}

bool Progress(TParser& p, const std::string&, const std::string&, std::string&) {
  p.Options.Progress = true;
  return true;
}

// --error-estimate[=LEVELS]: LEVELS 2 or 3.
bool ErrorEstimate(TParser& p, const std::string& option, const std::string& value, std::string& error) {
  p.Options.ErrorEstimate = true;
  // Reset first, so that when the option is repeated the last one decides. 0 stands for the plain
  // comparison printed after the table, without an estimate.
  p.Options.ErrorEstimateLevels = 0;
  // option is the argument as typed, "=LEVELS" included, so equality with the bare name means that
  // no value was given. "--error-estimate=" is not equal and is refused below for its empty value.
  if (option == "--error-estimate") return true;
  if (value != "2" && value != "3") {
    error = "--error-estimate takes 2 or 3 levels, not '" + value + "'";
    return false;
  }
  p.Options.ErrorEstimateLevels = value == "2" ? 2 : 3;
  return true;
}

// The kind is a template argument because the table holds plain function pointers, which cannot
// carry data of their own.
template <TBatchActionKind Kind>
bool PlainAction(TParser& p, const std::string&, const std::string&, std::string&) {
  p.Add(Kind);
  return true;
}

// --fast alone or --fast=TOL; value is what follows the '=', if any.
bool Fast(TParser& p, const std::string& option, const std::string& value, std::string& error) {
  // Starts from fresh settings, so a bare --fast after --fast=1e-4 goes back to the default
  // tolerance. The sample count is added after the whole line is read, which lets --fast-samples
  // stand before or after --fast.
  TFastSettings fast;
  fast.Enabled = true;
  if (option != "--fast") {
    double tolerance = 0;
    if (!TryTextToFastTolerance(value, tolerance)) {
      error = "--fast takes a tolerance from 1e-12 to 0.1, not '" + value + "'";
      return false;
    }
    fast.Tolerance = tolerance;
  }
  p.Options.Fast = fast;
  return true;
}

// --fast-samples N|all: 1 to 100000 points, or every point of the step.
bool FastSamples(TParser& p, const std::string&, const std::string& value, std::string& error) {
  long count = 0;
  if (value == "all") {
    // 0 stands for all points, which is why the later test for a given count is >= 0 and not > 0.
    p.Options.FastSamples = 0;
  } else if (ParseStepCount(value, count) && count >= 1 && count <= 100000) {
    p.Options.FastSamples = static_cast<int>(count);
  } else {
    error = "--fast-samples takes a count from 1 to 100000 or all, not '" + value + "'";
    return false;
  }
  return true;
}

// A model variant's option: checked by its settings row here, read over the
// study's variants at the start and after every --load. A flag's option
// (no argument) sets it to true.
bool VariantSetting(TParser& p, const std::string& option, const std::string& value, std::string& error) {
  const TSettingRow* row = nullptr;
  for (const TSettingRow& r : StudySettingRows())
    if (r.BatchOption && option == r.BatchOption) row = &r;
  if (!row) throw std::logic_error("no settings row for " + option);
  // A row without an argument name is a flag; it takes no value from the command line, so its text
  // is supplied here.
  const std::string text = row->BatchArgument ? value : std::string("true");
  // A throwaway: the value is read into it only to find out whether it is accepted. What is kept
  // is the text, to be read again over the study's own variants.
  TStudySettings settings;
  // Read returns a refusal when it fails, so a filled optional is the error case.
  if (const std::optional<TMessage> refusal = row->Read(text, settings)) {
    error = option + ": " + MessageText(*refusal, TMessageLanguage::English);
    return false;
  }
  // Stored under the row's key, not the option's name, and appended, so repeated options stay in
  // the order given.
  p.Options.VariantTexts.emplace_back(row->Key, text);
  return true;
}

// The settings row of an option.
const TSettingRow& RowOf(const std::string& option) {
  // Failing to find a row means that the option table and the settings rows disagree, a mistake in
  // the program and not in the user's input; hence an exception and not an error text.
  for (const TSettingRow& row : StudySettingRows())
    if (row.BatchOption && option == row.BatchOption) return row;
  throw std::logic_error("no settings row for " + option);
}

// The texts and the collocation in force, as the start-up apply's before the
// first action, else as an Apply where they stand (one for options in a row).
void PlaceApply(TParser& p) {
  // Before the first action nothing has to be placed in the list: each parameter option overwrites
  // the start-up values, and the last state is the one that remains.
  if (p.Options.Actions.empty()) {
    p.Options.Parameters = p.Current;
    p.Options.Collocation = p.CurrentCollocation;
    return;
  }
  // "--steps 5 --rings 8 --rows 4" gives Steps and one Apply, as the second option finds the Apply
  // last and only refreshes its texts. With a --dt between the two there are two Applies, because
  // the time step is then the last action.
  if (!p.LastActionIs(TBatchActionKind::Apply)) p.Add(TBatchActionKind::Apply);
  p.Options.Actions.back().Parameters = p.Current;
  p.Options.Actions.back().Collocation = p.CurrentCollocation;
}

// A parameter text, read by its settings row: before the first action the
// texts of the start-up apply, after an action an Apply of all eight where
// it stands.
bool Parameter(TParser& p, const std::string& option, const std::string& value, std::string&) {
  TStudySettings settings;
  // Starts from the texts in force, so that reading one option replaces its own text and leaves
  // the other seven as they are.
  settings.SetParameterTexts(p.Current);
  RowOf(option).Read(value, settings);  // the eight texts always read; the apply refuses them
  p.Current = settings.ParameterTexts();
  PlaceApply(p);
  // Must follow PlaceApply, which makes sure that the last action is an Apply. The flag tells such
  // an Apply from one caused by --collocation alone; when both stand in a row they share one
  // Apply, and the flag is set.
  if (!p.Options.Actions.empty()) p.Options.Actions.back().TextsGiven = true;
  return true;
}

// --collocation, read by its settings row; placed as the parameters are,
// since it changes the discretization: after an action it is an Apply (a
// --load keeps the collocation of its study).
bool Collocation(TParser& p, const std::string& option, const std::string& value, std::string& error) {
  TStudySettings settings;
  // Here a refusal is reported at once, unlike for the eight texts, which are left for the apply
  // to refuse.
  if (RowOf(option).Read(value, settings)) {
    error = option + " takes top or walls, not '" + value + "'";
    return false;
  }
  p.CurrentCollocation = settings.Variants.Collocation;
  PlaceApply(p);
  return true;
}

bool TimeStep(TParser& p, const std::string&, const std::string& value, std::string&) {
  // Three cases: before any action it is the start-up time step; right after another --dt it
  // replaces that one; otherwise it becomes an action of its own. "--steps 5 --dt 0.1 --dt 0.2"
  // therefore leaves Steps and one TimeStep with 0.2. The text is not read here.
  if (p.Options.Actions.empty())
    p.Options.TimeStep = value;
  else if (p.LastActionIs(TBatchActionKind::TimeStep))
    p.Options.Actions.back().Texts = {value};
  else
    p.Add(TBatchActionKind::TimeStep, {value});
  return true;
}

bool WakeLength(TParser& p, const std::string&, const std::string& value, std::string&) {
  // Like --dt, but a repeat after an action is added as a further action, which takes effect after
  // the one before it.
  if (p.Options.Actions.empty())
    p.Options.WakeLengthText = value;
  else
    p.Add(TBatchActionKind::WakeLength, {value});
  return true;
}

bool Format(TParser& p, const std::string&, const std::string& value, std::string& error) {
  // One setting for the run: a repeated --format overrides the earlier one, and actions named
  // before it are affected too.
  if (value == "text") {
    p.Options.Format = TBatchFormat::Text;
  } else if (value == "json") {
    p.Options.Format = TBatchFormat::Json;
  } else {
    error = "--format takes text or json, not '" + value + "'";
    return false;
  }
  return true;
}

bool Lang(TParser& p, const std::string&, const std::string& value, std::string& error) {
  if (value == "ru") {
    p.Options.Language = TMessageLanguage::Russian;
  } else if (value == "en") {
    p.Options.Language = TMessageLanguage::English;
  } else {
    error = "--lang takes ru or en, not '" + value + "'";
    return false;
  }
  return true;
}

bool Steps(TParser& p, const std::string&, const std::string& value, std::string& error) {
  TBatchAction action;
  action.Kind = TBatchActionKind::Steps;
  // The count goes straight into the action, which is added only once the text has been read. 0 is
  // accepted and makes an action of no steps.
  if (!ParseStepCount(value, action.Count)) {
    error = "--steps takes a count from 0 to " + std::to_string(kMaxBatchSteps) + ", not '" + value + "'";
    return false;
  }
  p.Options.Actions.push_back(action);
  return true;
}

// --velocity X,Y,Z and --streamline X,Y,Z,LEN,STEP: the texts as the
// window's fields hold them, read by the command itself.
template <TBatchActionKind Kind, std::size_t Texts>
bool FieldTexts(TParser& p, const std::string& option, const std::string& value, std::string& error) {
  // Only the number of texts is checked. Their contents are read when the action runs, so "a,b,c"
  // passes for --velocity at this point, and ",," passes as three empty texts.
  std::vector<std::string> texts = SplitOnCommas(value);
  if (texts.size() != Texts) {
    error = option + " takes " + std::to_string(Texts) + " comma-separated texts, not '" + value + "'";
    return false;
  }
  p.Add(Kind, std::move(texts));
  return true;
}

// Error messages take their upper limits from CountRange, so no number has to be repeated in them.
std::string Max(TRequestField field) { return std::to_string(CountRange(field).High); }

bool Profile(TParser& p, const std::string&, const std::string& value, std::string& error) {
  const std::vector<std::string> texts = SplitOnCommas(value);
  TDiagnosticRequest request;
  // With a wrong number of texts the refusal is made up here without reading them, which keeps the
  // indexes 0 to 6 within the list.
  const std::optional<TRequestRefusal> refusal =
      texts.size() != 7
          ? TRequestRefusal{TRequestField::ProfileEnds, TRequestFault::Unreadable, {}}
          : ReadProfileRequest({texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]}, texts[6], request);
  // Tested before the general refusal, whose message would ask for six numbers from a user who
  // gave them, when the trouble is that an end or the distance is not finite.
  if (refusal && refusal->Fault == TRequestFault::NotFinite) {
    error = "--profile takes finite endpoints whose distance is finite, not '" + value + "'";
    return false;
  }
  if (refusal) {
    error = "--profile takes X1,Y1,Z1,X2,Y2,Z2,N (six numbers and a count from 2 to " +
            Max(TRequestField::ProfileCount) + "), not '" + value + "'";
    return false;
  }
  TBatchAction action;
  action.Kind = TBatchActionKind::Diagnostic;
  action.Request = request;
  p.Options.Actions.push_back(action);
  return true;
}

// --flux N,ORDER and --cell-flux N,ORDER.
template <TDiagnosticKind Kind>
bool Flux(TParser& p, const std::string& option, const std::string& value, std::string& error) {
  const std::vector<std::string> texts = SplitOnCommas(value);
  TDiagnosticRequest request;
  // The size test comes first, so texts[1] is touched only when it exists. ReadFluxRequest yields
  // a refusal when it fails, so a true result is the error.
  if (texts.size() != 2 || ReadFluxRequest(Kind, texts[0], texts[1], request)) {
    error = option + " takes N,ORDER (sections from 2 to " + Max(TRequestField::FluxSections) + ", order from 1 to " +
            Max(TRequestField::FluxOrder) + "), not '" + value + "'";
    return false;
  }
  TBatchAction action;
  action.Kind = TBatchActionKind::Diagnostic;
  action.Request = request;
  p.Options.Actions.push_back(action);
  return true;
}

bool WallLeak(TParser& p, const std::string&, const std::string& value, std::string& error) {
  const std::vector<std::string> texts = SplitOnCommas(value);
  TBatchAction action;
  action.Kind = TBatchActionKind::Diagnostic;
  action.Request.Kind = TDiagnosticKind::WallLeak;
  // SplitOnCommas returns at least one text, and the size is tested before texts[0] and texts[1]
  // are read. With N alone Across keeps its default; "20,1" sets Count to 20 and Across to 1.
  if ((texts.size() != 1 && texts.size() != 2) || ReadCount(TRequestField::WallCount, texts[0], action.Request.Count) ||
      (texts.size() == 2 && ReadCount(TRequestField::WallCount, texts[1], action.Request.Across))) {
    error = "--wall-leak takes N (points along and across each wall, from 1 to " + Max(TRequestField::WallCount) +
            ") or N,M (N along, M across), not '" + value + "'";
    return false;
  }
  p.Options.Actions.push_back(action);
  return true;
}

bool WallPanels(TParser& p, const std::string&, const std::string&, std::string&) {
  TBatchAction action;
  action.Kind = TBatchActionKind::Diagnostic;
  // The request's kind has to be set as well as the action's, which is why PlainAction does not
  // serve for this flag.
  action.Request.Kind = TDiagnosticKind::WallPanels;
  p.Options.Actions.push_back(action);
  return true;
}

// An --export-vti action takes the options' grid as it stands.
void TakeGrid(const TBatchOptions& options, TBatchAction& action) {
  // The values are copied, so a --grid given later does not change an action that has already
  // taken its grid.
  std::copy(options.GridCounts, options.GridCounts + 3, action.GridCounts);
  action.GridBoxGiven = options.GridBoxGiven;
  std::copy(options.GridBox, options.GridBox + 6, action.GridBox);
}

// --save, --load and the exports: an action on a file, whose name may not
// be empty. --export-vti takes the --grid given before it, if any.
template <TBatchActionKind Kind>
bool FileAction(TParser& p, const std::string& option, const std::string& value, std::string& error) {
  if (value.empty()) {
    error = option + " needs a file name";
    return false;
  }
  p.Add(Kind, {value});
  // If no --grid has come yet, the counts copied here are still zero, and ParseBatchArguments
  // fills them in from the final grid.
  if (Kind == TBatchActionKind::ExportVti) TakeGrid(p.Options, p.Options.Actions.back());
  return true;
}

// --vtp-series, --checkpoint and --monitor: a path kept in the options, a
// folder or a file name that may not be empty.
template <std::string TBatchOptions::*Path, bool Folder = false>
bool PathOption(TParser& p, const std::string& option, const std::string& value, std::string& error) {
  if (value.empty()) {
    error = option + (Folder ? " needs a folder" : " needs a file name");
    return false;
  }
  // Path is a pointer to a member, given in the option's table row, so one function serves several
  // string fields. A repeated option replaces the earlier path.
  p.Options.*Path = value;
  return true;
}

bool Every(TParser& p, const std::string&, const std::string& value, std::string& error) {
  // The count is read straight into the options. 0 passes ParseStepCount and is refused by the
  // second test, since no step count could be a multiple of it.
  if (!ParseStepCount(value, p.Options.Every) || p.Options.Every < 1) {
    error = "--every takes a count from 1 to " + std::to_string(kMaxBatchSteps) + ", not '" + value + "'";
    return false;
  }
  p.EveryGiven = true;
  return true;
}

bool MonitorFlux(TParser& p, const std::string&, const std::string& value, std::string& error) {
  const std::vector<std::string> texts = SplitOnCommas(value);
  // Cleared first, so a repeated option replaces the list and does not add to it.
  p.Options.MonitorSections.clear();
  for (const std::string& text : texts) {
    Extended x = 0;
    // The size test sits inside the loop but fails on the first text already, so a list of more
    // than 100 is refused before a number is stored.
    if (texts.size() > 100 || !TryTextToExtended(text, x) || !std::isfinite(x)) {
      error = "--monitor-flux takes X1,X2,... (1 to 100 numbers), not '" + value + "'";
      return false;
    }
    p.Options.MonitorSections.push_back(x);
  }
  return true;
}

bool MonitorPasses(TParser& p, const std::string&, const std::string&, std::string&) {
  p.Options.MonitorPasses = true;
  return true;
}

// --monitor-divergence[=K]: K from -1000 to 1000, not 0.
bool MonitorDivergence(TParser& p, const std::string& option, const std::string& value, std::string& error) {
  int ulps = 1;
  if (option != "--monitor-divergence") {
    // ParseStepCount takes digits only, so one minus sign is cut off before it and put back
    // afterwards: "-3" is read as 3 and becomes -3, while "--3" and "+3" are refused.
    const std::string digits = !value.empty() && value[0] == '-' ? value.substr(1) : value;
    long count = 0;
    if (!ParseStepCount(digits, count) || count < 1 || count > 1000) {
      error = "--monitor-divergence takes a count of units in the last place, 1 to 1000 or -1 to -1000, not '" + value +
              "'";
      return false;
    }
    // value is not empty here, because an empty one has no digits and was refused above.
    ulps = static_cast<int>(value[0] == '-' ? -count : count);
  }
  p.Options.DivergenceUlps = ulps;
  return true;
}

// --ensemble M[,K]: 1 to 1000 realisations, K from 1 to 1000000.
bool Ensemble(TParser& p, const std::string&, const std::string& value, std::string& error) {
  const std::vector<std::string> texts = SplitOnCommas(value);
  long count = 0, ulps = 1;
  // The order of the tests guards the indexes: texts[0] is there for any value, and texts[1] is
  // read only when there are two. With M alone K stays 1.
  if (texts.size() > 2 || !ParseStepCount(texts[0], count) || count < 1 || count > 1000 ||
      (texts.size() == 2 && (!ParseStepCount(texts[1], ulps) || ulps < 1 || ulps > 1000000))) {
    error = "--ensemble takes M[,K] (realisations from 1 to 1000, K units in the last place from 1 to 1000000), not '" +
            value + "'";
    return false;
  }
  p.Options.Ensemble = static_cast<int>(count);
  p.Options.EnsembleUlps = static_cast<int>(ulps);
  return true;
}

bool EnsembleSave(TParser& p, const std::string&, const std::string& value, std::string& error) {
  // Without {k} the realisations would all get the same file name and overwrite one another.
  if (value.find("{k}") == std::string::npos) {
    error = "--ensemble-save takes a file name with {k} in it (the realisation's number), not '" + value + "'";
    return false;
  }
  p.Options.EnsembleSavePattern = value;
  return true;
}

// --grid: without a box its counts are checked on a box of unit edges.
bool Grid(TParser& p, const std::string&, const std::string& value, std::string& error) {
  TBatchOptions& o = p.Options;
  const std::vector<std::string> texts = SplitOnCommas(value);
  TVtiGrid grid;
  // Gives 0,1,0,1,0,1, unit edges that stand in for the box when none is given. They serve the
  // check alone and are not copied into the options.
  for (int k = 0; k < 6; ++k) grid.Box[k] = k % 2;
  o.GridBoxGiven = texts.size() == 9;
  std::array<std::string, 6> box;
  if (o.GridBoxGiven) std::copy(texts.begin() + 3, texts.end(), box.begin());
  // Nine texts are three counts and six bounds; other numbers than 3 or 9 are refused before
  // texts[0] to texts[2] are used. ReadGrid returns a refusal when it fails.
  if ((texts.size() != 3 && texts.size() != 9) ||
      ReadGrid({texts[0], texts[1], texts[2]}, o.GridBoxGiven ? &box : nullptr, grid)) {
    error = "--grid takes NX,NY,NZ or NX,NY,NZ,X0,X1,Y0,Y1,Z0,Z1 (counts from 2 to " + Max(TRequestField::GridCounts) +
            ", at most 4000000 points, X0 < X1, Y0 < Y1, Z0 < Z1), not '" + value + "'";
    return false;
  }
  // The options' grid is one slot: a later --grid overwrites it, and each --export-vti keeps its
  // own copy.
  std::copy(grid.Counts, grid.Counts + 3, o.GridCounts);
  if (o.GridBoxGiven) std::copy(grid.Box, grid.Box + 6, o.GridBox);
  return true;
}

bool Convergence(TParser& p, const std::string&, const std::string& value, std::string& error) {
  // ReadCount writes the number into the options itself; a true result is its refusal.
  if (ReadCount(TRequestField::ConvergenceLevels, value, p.Options.ConvergenceLevels)) {
    error = "--convergence takes a count of refinements from 1 to " + Max(TRequestField::ConvergenceLevels) +
            ", not '" + value + "'";
    return false;
  }
  return true;
}

bool Ladder(TParser& p, const std::string&, const std::string& value, std::string& error) {
  const std::optional<TLadder> ladder = LadderOfName(value);
  if (!ladder) {
    error = "--ladder takes diagonal, rings, grid, h or h-faster, not '" + value + "'";
    return false;
  }
  p.Options.Ladder = *ladder;
  // The diagonal ladder is also the default, so the value cannot show whether the option was used.
  // The check that it comes with --convergence rests on this flag.
  p.Options.LadderGiven = true;
  return true;
}

// --- The table -------------------------------------------------------------------

// The column the help lines of a group start at, after the two blanks of
// the indent and the option with its argument.
constexpr int kParameterColumn = 13;
// Counted from the option's first character, after the indent: "--report" is 8 long, gets 21
// blanks, and its help starts 31 characters into the line.
constexpr int kActionColumn = 29;
// A parameter shown beside another starts here, its help after kBesideColumn.
constexpr int kBesideStart = 44;
// Counted from kBesideStart, so the help of such an option starts 55 characters into the line.
constexpr int kBesideColumn = 11;

/// One row of the table: an option, or (Name null) lines of the help text
/// between options, as they are.
struct TBatchOption {
  // The rows of the table are filled by position, so the order of these members must not change
  // without changing the rows. A row of text names only Help and leaves Name null.
  const char* Name = nullptr;
  /// The argument's name in the help; null: a flag. One that begins with
  /// '[' is optional and joined to the name by '=' (--fast[=TOL]).
  const char* Argument = nullptr;
  /// The help lines after the option, '\n' between them; a row of text: its
  /// lines, each ending in '\n'.
  const char* Help = "";
  // Null in the rows of text. FindOption passes over those, so the parser does not call it there.
  TOptionAction Action = nullptr;
  /// The width of the option's column in the help.
  int Column = kActionColumn;
  /// Shown on the line of the option before it, to its right.
  bool Beside = false;
};

// The option of a settings row: its name, argument and help from the row,
// its place in the help from here.
TBatchOption SettingOption(const char* key, TOptionAction action, int column, bool beside = false) {
  // Runs while kOptions is being initialized, where an exception cannot be caught and ends the
  // program; a wrong key thus shows at the first start. The texts are not copied, only the row's
  // pointers are, so the row must live as long as the table.
  const TSettingRow* row = FindSetting(key);
  if (!row || !row->BatchOption) throw std::logic_error(std::string("no batch option for the setting ") + key);
  return TBatchOption{row->BatchOption, row->BatchArgument, row->BatchHelp, action, column, beside};
}

// The options. The settings' options come from StudySettingRows(): the
// parameters, the time step and the wake length each in its row; --fast
// sets the rows fast and fast_tolerance at once.
const TBatchOption kOptions[] = {
    {.Help = "parameters, texts read as the window reads its fields (initial text in brackets):\n"},
    SettingOption("length", Parameter, kParameterColumn),
    SettingOption("rings", Parameter, kBesideColumn, true),
    SettingOption("height", Parameter, kParameterColumn),
    SettingOption("rows", Parameter, kBesideColumn, true),
    SettingOption("width", Parameter, kParameterColumn),
    SettingOption("cols", Parameter, kBesideColumn, true),
    SettingOption("speed", Parameter, kParameterColumn),
    SettingOption("h", Parameter, kBesideColumn, true),
    SettingOption("time_step", TimeStep, kParameterColumn),
    SettingOption("wake_length", WakeLength, kParameterColumn),
    SettingOption("collocation", Collocation, kParameterColumn),
    {"--format", "F", "text (as the window shows it) or json (one object a line) [text]", Format, kParameterColumn},
    {"--lang", "L", "the language of the messages and the report: ru or en [ru]", Lang, kParameterColumn},
    {"--named-fields", nullptr,
     "JSON lines also name the values they give in arrays: --advisor's\n"
     "rib_length, ring_spacing and min_calc_point_rib_distance",
     NamedFields, kParameterColumn},
    {"--spacing-rule", nullptr,
     "--advisor also gives the ring-spacing rule (ring spacing at or below a\n"
     "quarter of the inflow cell): a line saying whether the parameters keep\n"
     "it, in JSON inflow_cell, ring_spacing_ratio and ring_spacing_rule_kept",
     SpacingRule, kParameterColumn},
    {"--fast", "[=TOL]",
     "the fast mode: the free frames' velocities in double precision through a\n"
     "tree, aiming at a relative velocity error TOL (1e-12 to 0.1) [1e-6]; the\n"
     "error is measured every 10 steps against the exact sums and shown with the\n"
     "progress line, --state and the report; a --load keeps the mode given here",
     Fast, kParameterColumn},
    {"--fast-samples", "N",
     "with --fast: each measurement of the error evaluates N points of the\n"
     "step exactly (1 to 100000) [16], or all of them (all)",
     FastSamples, kParameterColumn},
    SettingOption("core", VariantSetting, kParameterColumn),
    SettingOption("core_bound_ribs", VariantSetting, kParameterColumn),
    SettingOption("shedding", VariantSetting, kParameterColumn),
    SettingOption("substeps", VariantSetting, kParameterColumn),
    {"--progress", nullptr,
     "during the time steps, one line on standard error updated in place:\n"
     "the step, the free frames, seconds per step and the time left;\n"
     "for an apply of more than half a second, its share done and time left\n"
     "(on without it when standard error is a terminal)",
     Progress, kParameterColumn},

    {.Help = "actions, run in the order given:\n"},
    {"--steps", "K", "K time steps (0 <= K <= 10000000)", Steps},
    {"--velocity", "X,Y,Z", "the velocity at a point", FieldTexts<TBatchActionKind::Velocity, 3>},
    {"--streamline", "X,Y,Z,LEN,STEP", "a streamline and its points", FieldTexts<TBatchActionKind::Streamline, 5>},
    {"--report", nullptr, "the inflow report", PlainAction<TBatchActionKind::Report>},
    {"--advisor", nullptr, "the three values of the discretization step advisor",
     PlainAction<TBatchActionKind::Advisor>},
    {"--state", nullptr, "the model state", PlainAction<TBatchActionKind::State>},
    {"--describe", nullptr,
     "what the study is, as every export's sidecar says it: the settings,\n"
     "the units, the program's version, the step and the model time",
     PlainAction<TBatchActionKind::Describe>},
    {"--profile", "X1,Y1,Z1,X2,Y2,Z2,N",
     "the velocity and cp at N points from (X1,Y1,Z1) to (X2,Y2,Z2),\n"
     "both ends included (2 <= N <= 100000)",
     Profile},
    {"--flux", "N,ORDER",
     "the volume flux through N sections from x = -L/2 to +L/2, both\n"
     "included, by Gauss-Legendre of ORDER (2 <= N <= 10000, 1 <= ORDER <= 64)",
     Flux<TDiagnosticKind::Flux>},
    {"--wall-leak", "N[,M]",
     "the outward normal velocity on N x N points of each wall, or N along\n"
     "and M across (1 <= N, M <= 1000); N = rings and M = 1 are the centres\n"
     "of every station's walls, the calc points of --collocation walls",
     WallLeak},
    {"--cell-flux", "N,ORDER",
     "for the sections of --flux, the mean flux over the ring cell that\n"
     "holds each (Gauss-Legendre of ORDER in x too)",
     Flux<TDiagnosticKind::CellFlux>},
    {"--wall-panels", nullptr, "the net outward flow through each wall panel between two rings", WallPanels},
    {.Help = "  the diagnostics' tables have columns skipped_frames (frames the proximity rule left out),\n"
             "  near_frame (1 within h of a frame), the left-out frames' velocity or flux, skipped_share (of\n"
             "  the point's speed; of U*H*W for sections and panels) and skipped_matters (1 where the share\n"
             "  exceeds 1 %: not to be trusted); a line on standard error counts those rows; --flux and\n"
             "  --cell-flux add exact_flux and exact_cell_flux, every frame's flux without quadrature\n"},
    {"--export-vti", "FILE", "the velocity on the grid of --grid as VTK ImageData (.vti)",
     FileAction<TBatchActionKind::ExportVti>},
    {"--save", "FILE",
     "save the study (parameters, time step, free frames, intensities,\n"
     "streamlines) to FILE, replacing it whole; only a regular file\n"
     "you may write is replaced, a symbolic link is written through",
     FileAction<TBatchActionKind::Save>},
    {"--load", "FILE",
     "open the study in FILE: it replaces the model and the time step\n"
     "(a --dt after it sets another); a damaged file changes nothing",
     FileAction<TBatchActionKind::Load>},
    {"--export-vtp", "FILE", "the frames, calc points and streamlines as VTK PolyData (.vtp)",
     FileAction<TBatchActionKind::ExportVtp>},
    {"--export-csv", "FILE",
     "two CSV tables: NAME-streamlines.csv (line,point,x,y,z) and\n"
     "NAME-inflow.csv (the inflow report's table), NAME being FILE\n"
     "without its extension",
     FileAction<TBatchActionKind::ExportCsv>},
    {"--help", nullptr, "this text", Help},
    {"--version", nullptr, "the program's version and how to cite it", Version},

    {.Help = "files of a run:\n"},
    {"--vtp-series", "DIR",
     "write DIR/step_NNNNNN.vtp after the time steps of --steps and the\n"
     "index DIR/series.pvd for ParaView (earlier steps of a continued\n"
     "run stay listed)",
     PathOption<&TBatchOptions::VtpSeriesFolder, true>},
    {"--checkpoint", "FILE",
     "save the study to FILE (replaced whole, never half written) after\n"
     "the time steps of --steps, and when SIGINT or SIGTERM ends the\n"
     "run; --load FILE continues it with the bits of a run never stopped",
     PathOption<&TBatchOptions::CheckpointPath>},
    {"--every", "K",
     "write the series file and the checkpoint only after the steps whose\n"
     "count is a multiple of K (1 <= K <= 10000000) [1]",
     Every},
    {"--monitor", "FILE",
     "CSV monitors before the first step and after every step: free\n"
     "circulation, circulation shed (per step, per second, against\n"
     "U_e^2/2 at the outlet's centre), section fluxes, symmetry defects",
     PathOption<&TBatchOptions::MonitorPath>},
    {"--monitor-flux", "X1,X2,...",
     "the sections whose flux --monitor follows [the middle of the ring\n"
     "cell that holds L/4]",
     MonitorFlux},
    {"--monitor-passes", nullptr,
     "the monitors end in fast_corners (free corners faster than 10 U),\n"
     "fastest_corner_u (the fastest one's speed over U) and closest_pass_h\n"
     "(the smallest distance from a free corner to another frame's rib,\n"
     "over h), on each state; the first state with a corner faster than\n"
     "1000 U is said on standard error. Costs about a step a row",
     MonitorPasses},
    {"--monitor-divergence", "[=K]",
     "a shadow run beside the steps, its time step K units in the last place\n"
     "larger [1] (smaller for -K): the monitors end in a column divergence,\n"
     "the largest distance between a corner of the run and of the shadow,\n"
     "in tube lengths; where it is no longer small, one run's wake is one\n"
     "realisation and only its statistics are reproducible. The shadow\n"
     "starts from the state the steps start from (a --load resumes it\n"
     "afresh) and doubles the steps' cost",
     MonitorDivergence},
    {"--ensemble", "M[,K]",
     "M realisations of the steps (1 <= M <= 1000): the study's own and\n"
     "copies of the state the steps start from, their time steps 0, +K, -K,\n"
     "+2K, -2K, ... units in the last place off [K 1]; the monitors then\n"
     "hold, per step and for every column, NAME_mean, NAME_spread (the\n"
     "standard deviation over M - 1), NAME_min and NAME_max over them.\n"
     "With --format json each --steps ends in a line of the latest row's\n"
     "figures. The other actions see the study's own run; an apply or a\n"
     "--load starts the copies afresh. Needs --monitor",
     Ensemble},
    {"--ensemble-save", "PATTERN",
     "after each --steps, save every realisation's study to PATTERN with\n"
     "{k} replaced by its number (0 is the study's own), its time step the\n"
     "shortest text of its own, so a --load continues it bit for bit",
     EnsembleSave},
    {"--grid", "NX,NY,NZ[,X0,X1,Y0,Y1,Z0,Z1]",
     "the grid of --export-vti, and with --vtp-series also\n"
     "DIR/step_NNNNNN.vti and DIR/grid.pvd; no box: the tube and its\n"
     "wake (the wake length, or one tube length without a limit)",
     Grid},

    {.Help = "checking a result:\n"},
    {"--convergence", "K",
     "every diagnostic prints, instead of its table, its values at K + 1\n"
     "levels doubling rings, rows and cols and halving h (1 <= K <= 6),\n"
     "the observed order, Richardson's extrapolation and the GCI\n"
     "(safety factor 1.25) of the last three levels; the wall leak is\n"
     "followed by panels. Each level is a fresh steady solution",
     Convergence},
    {"--ladder", "L",
     "what each level of --convergence refines: diagonal (rings, rows,\n"
     "cols doubled and h halved together) [diagonal], rings (alone), grid\n"
     "(rows and cols alone), h (halved alone) or h-faster (rings, rows,\n"
     "cols doubled and h quartered)",
     Ladder},
    {"--error-estimate", "[=LEVELS]",
     "every diagnostic prints after its table the same values at half\n"
     "the resolution (rings, rows, cols halved, h doubled) and the\n"
     "difference value - half_resolution. With LEVELS (2 or 3) it prints\n"
     "instead of its table one table of the estimate, whose column\n"
     "estimated_error = (half_resolution - value) / (2^order - 1) estimates\n"
     "value - exact (the difference has the opposite sign): 2, the order\n"
     "assumed 1; 3, the order from a third level, the model refined once.\n"
     "A mark says where one level's proximity rule leaves more frames out\n"
     "than the other's",
     ErrorEstimate},
    {"--self-test", nullptr,
     "checks the build: the program's 80-bit velocities of a segment, a\n"
     "rectangular frame at its centre and on its axis and a long stack of\n"
     "frames at its open end against closed forms, with the difference\n"
     "in units in the last place; exits 0 when each is within its bound,\n"
     "2 when one is not. Takes no action beside it",
     SelfTest},
    {.Help = "  SIGINT or SIGTERM during --steps: the step in progress is finished, the checkpoint saved and\n"
             "  its place printed; the run ends with status 130 (SIGINT) or 143 (SIGTERM); during an apply, the\n"
             "  apply or a --load is cancelled with the study as it was before it, and the run ends likewise;\n"
             "  during any other action (a diagnostics, a streamline, the report) it stops at its next point\n"
             "  and the run ends likewise, with the results of the actions before it printed\n"
             "parameter options, --dt and --wake-length may also follow an action, and then take effect where\n"
             "they stand:\n"
             "  a parameter option there applies all eight texts again, as the window's Apply does (the free\n"
             "  frames, the step count and the model time start anew); --dt there sets the time step of the\n"
             "  steps that follow, and --wake-length their wake length. --format applies to the whole output\n"
             "  wherever it stands.\n"
             "every result is written out as soon as its action ends.\n"
             "exit status: 0 done; 2 a command failed (its message on standard error) or the output could\n"
             "not be written; 64 a malformed command line; 130 or 143 ended by SIGINT or SIGTERM.\n"},
};

// Only a bracket at the very start counts: "[=TOL]" is optional, while "N[,M]" and
// "NX,NY,NZ[,...]" need a value, which is the next argument.
bool OptionalArgument(const TBatchOption& o) { return o.Argument && o.Argument[0] == '['; }

// The option of the table an argument names: its name alone, or for an
// optional argument also NAME=VALUE.
const TBatchOption* FindOption(const std::string& arg) {
  for (const TBatchOption& o : kOptions) {
    if (!o.Name) continue;
    if (arg == o.Name) return &o;
    const std::size_t n = std::char_traits<char>::length(o.Name);
    // Looking for '=' right after the name keeps "--fast-samples" from matching "--fast", since a
    // '-' stands there. Options with a required argument do not take this form, so "--steps=5" is
    // unknown.
    if (OptionalArgument(o) && arg.size() > n && arg.compare(0, n, o.Name) == 0 && arg[n] == '=') return &o;
  }
  return nullptr;
}

// "--steps K", "--fast[=TOL]", "--report".
std::string Usage(const TBatchOption& o) {
  if (!o.Argument) return o.Name;
  // An optional argument carries its '=' inside the brackets, so it follows the name without a
  // blank.
  return std::string(o.Name) + (OptionalArgument(o) ? "" : " ") + o.Argument;
}

// The option in its column and its help lines: the first beside it (two
// blanks after an option that fills the column; on a line of its own after
// one longer than that), the others under the first.
std::string HelpLines(const TBatchOption& o, std::size_t indent) {
  const std::string usage = Usage(o);
  const std::size_t column = static_cast<std::size_t>(o.Column);
  std::string s = usage;
  // With a column of 29: "--report" is padded; "--profile X1,Y1,Z1,X2,Y2,Z2,N" is exactly 29 long
  // and gets two blanks; the usage of --grid is 35 long, so its help starts on the next line.
  if (usage.size() < column)
    s += std::string(column - usage.size(), ' ');
  else if (usage.size() == column)
    s += "  ";
  else
    s += "\n" + std::string(indent + column, ' ');
  // A line break in the help becomes a break and the blanks up to the column. The caller writes
  // the first line's indent itself, so it is added only after breaks.
  for (const char* c = o.Help; *c; ++c) s += *c == '\n' ? "\n" + std::string(indent + column, ' ') : std::string(1, *c);
  return s;
}

}  // namespace

// Returns one text more than there are commas and keeps empty ones: "a,,b" gives "a", "" and "b",
// "a," gives "a" and "", and an empty text gives one empty part. Callers rely on texts[0] being
// there. Blanks are not trimmed.
std::vector<std::string> SplitOnCommas(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string BatchGrammar() { return kGrammar; }

std::string BatchUsageText() {
  std::string s = kGrammar;
  // Goes by index and not by range, because a pair of options shown on one line uses up two rows
  // in one turn.
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    const TBatchOption& o = kOptions[i];
    if (!o.Name) {
      s += o.Help;
      continue;
    }
    std::string line = "  " + HelpLines(o, 2);
    // An option shown beside this one continues its line.
    if (i + 1 < std::size(kOptions) && kOptions[i + 1].Beside) {
      // A line of 30 characters gets 14 blanks; one of 44 or more gets none, and the min keeps the
      // unsigned difference from wrapping. The length is that of the whole text, so the two line
      // up when the left option's help is a single line.
      line += std::string(kBesideStart - std::min<std::size_t>(line.size(), kBesideStart), ' ');
      // The increment skips the row just printed, which would otherwise appear a second time on
      // its own line.
      line += HelpLines(kOptions[++i], kBesideStart);
    }
    s += line + "\n";
  }
  return s;
}

bool ParseBatchArguments(const std::vector<std::string>& args, TBatchOptions& options, std::string& error) {
  // Whatever the caller had in options is dropped. When the parse fails, options keeps what was
  // read up to that point, so it should be used only after a true result.
  options = TBatchOptions{};
  TParser parser{options, {}, {}, false};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const TBatchOption* option = FindOption(arg);
    if (!option) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    // An option with an argument takes the next argument as its value,
    // whatever it holds: a text may be empty, hold spaces or begin with a
    // minus sign. An optional one comes after '=' in the same argument.
    std::string value;
    if (OptionalArgument(*option)) {
      // For "--fast=1e-4" the name is 6 long and the value starts at 7, past the '='. A bare
      // "--fast" leaves the value empty.
      if (arg.size() > std::char_traits<char>::length(option->Name))
        value = arg.substr(std::char_traits<char>::length(option->Name) + 1);
    } else if (option->Argument) {
      // Only the last argument can lack a value, as any text that follows is taken as one.
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return false;
      }
      value = args[++i];
    }
    // The argument goes in as typed, which lets the functions for optional arguments tell the bare
    // name from NAME=VALUE.
    if (!option->Action(parser, arg, value, error)) return false;
  }
  // The checks from here on concern options together and wait until the whole line is read, so the
  // options may stand in any order. The first one that fails gives the message.
  if (options.SelfTest && !options.Actions.empty()) {
    error = "--self-test takes no action beside it";
    return false;
  }
  if (!options.Help && !options.Version && !options.SelfTest && options.Actions.empty()) {
    error = "no action given";
    return false;
  }
  for (TBatchAction& action : options.Actions) {
    // Counts start at 2, so a first count of 0 means that no grid was taken. Such an export gets
    // the last --grid of the line, while one that had a --grid before it keeps that: "--grid A
    // --export-vti f --grid B" exports on A.
    if (action.Kind != TBatchActionKind::ExportVti || action.GridCounts[0] != 0) continue;
    if (options.GridCounts[0] == 0) {
      error = "--export-vti needs --grid";
      return false;
    }
    TakeGrid(options, action);
  }
  if (options.MonitorPasses && options.MonitorPath.empty()) {
    error = "--monitor-passes needs --monitor";
    return false;
  }
  // 0 means not asked for, since MonitorDivergence refuses a count of 0; a negative count is a
  // valid request.
  if (options.DivergenceUlps != 0 && options.MonitorPath.empty()) {
    error = "--monitor-divergence needs --monitor";
    return false;
  }
  if (options.Ensemble > 0 && options.MonitorPath.empty()) {
    error = "--ensemble needs --monitor";
    return false;
  }
  if (options.Ensemble > 0 && options.DivergenceUlps != 0) {
    error = "--ensemble and --monitor-divergence do not go together (the realisations are the perturbed runs)";
    return false;
  }
  if (!options.EnsembleSavePattern.empty() && options.Ensemble == 0) {
    error = "--ensemble-save needs --ensemble";
    return false;
  }
  if (!options.MonitorSections.empty() && options.MonitorPath.empty()) {
    error = "--monitor-flux needs --monitor";
    return false;
  }
  // A negative count means that the option was not given; 0 was given as "all" and has to be
  // passed on too.
  if (options.FastSamples >= 0) {
    if (!options.Fast) {
      error = "--fast-samples needs --fast";
      return false;
    }
    // Done after the loop, because each --fast replaces the settings whole and would lose a count
    // stored in them earlier.
    options.Fast->MonitorSamples = options.FastSamples;
  }
  if (options.SpacingRule && std::none_of(options.Actions.begin(), options.Actions.end(),
                                          [](const TBatchAction& a) { return a.Kind == TBatchActionKind::Advisor; })) {
    error = "--spacing-rule needs --advisor";
    return false;
  }
  if (options.LadderGiven && options.ConvergenceLevels <= 0) {
    error = "--ladder needs --convergence";
    return false;
  }
  if (options.ConvergenceLevels > 0 && options.ErrorEstimate) {
    error = "--convergence and --error-estimate do not go together";
    return false;
  }
  // Looks at the flag and not at the value, so that even an explicit "--every 1" is refused when
  // there is no file it could apply to.
  if (parser.EveryGiven && options.VtpSeriesFolder.empty() && options.CheckpointPath.empty()) {
    error = "--every needs --vtp-series or --checkpoint";
    return false;
  }
  return true;
}

}  // namespace quarnel
