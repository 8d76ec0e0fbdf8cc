// The ladders of quarnel-batch --convergence: the diagonal one prints what the
// driver printed before there were others (recorded in ConvergenceDiagonal.*),
// the others are named in the table and the JSON, the h-alone ladder moves
// the cell next to the inflow grid toward U H W, and a ladder the apply
// cannot take is refused with the apply's own message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/BatchDriver.h"
#include "diagnostics/DiagnosticsCsv.h"
#include "model/Commands.h"
#include "model/NumberText.h"
#include "session/MessageCatalogue.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/AddressSpaceLimits.h"
#include "tests/support/StrictJson.h"

#ifndef QUARNEL_BATCH_EXE
#error "QUARNEL_BATCH_EXE must name the quarnel-batch executable"
#endif
#ifndef QUARNEL_LADDER_RECORDS
#error "QUARNEL_LADDER_RECORDS must name the folder of the recorded outputs"
#endif

using namespace quarnel;

namespace {

struct TOutput {
  int Status = -1;
  std::string Out, Err;
};

/// The driver run in this process on the arguments.
TOutput Batch(const std::vector<std::string>& args) {
  TOutput output;
  TBatchOptions options;
  std::string error;
  if (!ParseBatchArguments(args, options, error)) {
    output.Err = error;
    return output;
  }
  std::ostringstream out, err;
  output.Status = RunBatch(options, out, err);
  output.Out = out.str();
  output.Err = err.str();
  return output;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (std::size_t comma; (comma = row.find(',', start)) != std::string::npos; start = comma + 1)
    cells.push_back(row.substr(start, comma - start));
  cells.push_back(row.substr(start));
  return cells;
}

/// Every member and item of recorded is in got with the same text; got may
/// hold more members (columns and fields added since the recording).
void ExpectHolds(const TJson& got, const TJson& recorded, const std::string& where) {
  ASSERT_EQ(got.kind, recorded.kind) << where;
  EXPECT_EQ(got.text, recorded.text) << where;
  ASSERT_EQ(got.items.size(), recorded.items.size()) << where;
  for (std::size_t i = 0; i < recorded.items.size(); ++i)
    ExpectHolds(got.items[i], recorded.items[i], where + "[" + std::to_string(i) + "]");
  for (const auto& [key, value] : recorded.members) ExpectHolds(got[key], value, where + "." + key);
}

const std::vector<std::string> kCoarseStudy = {"--rings",
                                               "4",
                                               "--rows",
                                               "2",
                                               "--cols",
                                               "2",
                                               "--h",
                                               "0.1",
                                               "--convergence",
                                               "3",
                                               "--cell-flux",
                                               "3,4",
                                               "--wall-panels",
                                               "--profile",
                                               "0,0,0,0.4,0.1,0.1,3"};

/// The levels of the named value in a JSON convergence line.
std::vector<Extended> LevelsOf(const TJson& study, const std::string& name) {
  std::vector<Extended> levels;
  for (const TJson& value : study["values"].items) {
    if (value["name"].text != name) continue;
    for (const TJson& level : value["levels"].items) {
      Extended v = 0;
      EXPECT_TRUE(TryTextToExtended(level.text, v)) << level.text;
      levels.push_back(v);
    }
  }
  return levels;
}

}  // namespace

// Without --ladder and with --ladder diagonal the driver prints, cell for
// cell and member for member, what it printed before there were ladders;
// its standard error too.
TEST(Ladders, TheDiagonalLadderPrintsTheRecordedOutput) {
  const std::string folder = QUARNEL_LADDER_RECORDS;
  const std::string text = ReadFile(folder + "/ConvergenceDiagonal.txt");
  const std::string json = ReadFile(folder + "/ConvergenceDiagonal.json");
  for (const bool explicitLadder : {false, true}) {
    std::vector<std::string> args = kCoarseStudy;
    if (explicitLadder) args.insert(args.end(), {"--ladder", "diagonal"});
    SCOPED_TRACE(explicitLadder ? "--ladder diagonal" : "no --ladder");
    const TOutput plain = Batch(args);
    ASSERT_EQ(plain.Status, kBatchOk) << plain.Err;
    EXPECT_EQ(plain.Err.find("alone"), std::string::npos) << plain.Err;
    const std::vector<std::string> got = Lines(plain.Out), recorded = Lines(text);
    ASSERT_EQ(got.size(), recorded.size());
    for (std::size_t k = 0; k < recorded.size(); ++k) {
      // A line holds the recorded cells first; only columns at the end may follow.
      EXPECT_EQ(got[k].substr(0, recorded[k].size()), recorded[k]) << "line " << k;
      if (got[k].size() > recorded[k].size()) {
        EXPECT_EQ(got[k][recorded[k].size()], ',') << "line " << k;
      }
    }
    EXPECT_EQ(plain.Out.find("ladder"), std::string::npos);

    args.insert(args.end(), {"--format", "json"});
    const TOutput structured = Batch(args);
    ASSERT_EQ(structured.Status, kBatchOk) << structured.Err;
    const std::vector<TJson> lines = JsonLines(structured.Out, {"convergence", "convergence", "convergence"});
    const std::vector<TJson> kept = JsonLines(json, {"convergence", "convergence", "convergence"});
    ASSERT_EQ(lines.size(), kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
      ExpectHolds(lines[k], kept[k], "line " + std::to_string(k));
      for (const auto& member : lines[k].members[0].second.members) EXPECT_NE(member.first, "ladder");
    }
    EXPECT_EQ(ConvergenceSidecar(TDiagnosticKind::CellFlux, {TParameterTexts{}}).find("ladder"), std::string::npos);
  }
}

// Every other ladder is named: a last CSV column, a JSON member, a note on
// standard error; and its levels are the plan's.
TEST(Ladders, EveryOtherLadderIsNamedInTheTableAndTheJson) {
  for (const TLadder ladder : kLadders) {
    if (ladder == TLadder::Diagonal) continue;
    const std::string name = LadderName(ladder);
    SCOPED_TRACE(name);
    std::vector<std::string> args = {"--rings",       "4", "--rows",   "2",  "--cols",      "2",  "--h", "0.1",
                                     "--convergence", "2", "--ladder", name, "--cell-flux", "3,2"};
    const TOutput text = Batch(args);
    ASSERT_EQ(text.Status, kBatchOk) << text.Err;
    const std::vector<std::string> rows = Lines(text.Out);
    ASSERT_EQ(rows.size(), 4u);
    // The column named ladder holds the name in every row (the cells hold no commas).
    const std::vector<std::string> header = Cells(rows[0]);
    const std::size_t column = std::find(header.begin(), header.end(), "ladder") - header.begin();
    ASSERT_LT(column, header.size()) << rows[0];
    for (std::size_t r = 1; r < rows.size(); ++r) {
      ASSERT_EQ(Cells(rows[r]).size(), header.size()) << rows[r];
      EXPECT_EQ(Cells(rows[r])[column], name);
    }
    EXPECT_NE(text.Err.find("(" + LadderText(ladder) + ")"), std::string::npos) << text.Err;

    args.insert(args.end(), {"--format", "json"});
    const TOutput json = Batch(args);
    ASSERT_EQ(json.Status, kBatchOk) << json.Err;
    const std::vector<TJson> lines = JsonLines(json.Out, {"convergence"});
    ASSERT_EQ(lines.size(), 1u);
    const TJson& study = lines[0]["convergence"];
    EXPECT_EQ(study["ladder"].text, name);
    // The window's CSV export names it beside the table too.
    TJson sidecar;
    ASSERT_TRUE(
        TJsonReader(ConvergenceSidecar(TDiagnosticKind::CellFlux, {TParameterTexts{}}, ladder)).ReadDocument(sidecar));
    EXPECT_EQ(sidecar["ladder"].text, name);
    // The levels named are those of the plan on the study's parameters.
    const TFlowModel model = SmallModel("4", "2", "2", "0.1");
    std::string reason;
    for (int k = 0; k <= 2; ++k) {
      const std::optional<TParameterTexts> level = LevelTexts(model, k, reason, ladder);
      ASSERT_TRUE(level) << reason;
      const TJson& d = study["discretizations"].items.at(k);
      EXPECT_EQ(d["rings"].text + " " + d["rows"].text + " " + d["cols"].text + " " + d["h"].text,
                level->edRectCount + " " + level->edHeightRibsCount + " " + level->edWidthRibsCount + " " + level->edH);
    }
  }
}

// At the initial parameters the cell next to the inflow grid (x = 0..L/12)
// carries 0.107 of U H W = 0.16: the proximity rule leaves out the frames
// within h of its quadrature points. Halving h alone shrinks that share, and
// every level comes nearer 0.16; the diagonal ladder, which halves h with the
// cells, leaves the share as it is and stays about a quarter low.
TEST(Ladders, TheStepLadderMovesTheCellNextToTheInflowGridTowardUHW) {
  const Extended uhw = 0.16L;
  const TOutput step = Batch({"--format", "json", "--convergence", "3", "--ladder", "h", "--cell-flux", "9,16"});
  ASSERT_EQ(step.Status, kBatchOk) << step.Err;
  const std::vector<Extended> levels = LevelsOf(JsonLines(step.Out, {"convergence"}).at(0)["convergence"], "x=0");
  ASSERT_EQ(levels.size(), 4u);
  EXPECT_LT(levels[0], 0.7L * uhw);
  for (std::size_t k = 1; k < levels.size(); ++k)
    EXPECT_LT(std::fabs(uhw - levels[k]), std::fabs(uhw - levels[k - 1])) << "level " << k;
  EXPECT_GT(levels.back(), 0.94L * uhw);

  const TOutput diagonal = Batch({"--format", "json", "--convergence", "2", "--cell-flux", "9,16"});
  ASSERT_EQ(diagonal.Status, kBatchOk) << diagonal.Err;
  const std::vector<Extended> same = LevelsOf(JsonLines(diagonal.Out, {"convergence"}).at(0)["convergence"], "x=0");
  ASSERT_EQ(same.size(), 3u);
  EXPECT_LT(same.back(), 0.8L * uhw);
}

// Refusals: a ladder the option does not know, --ladder without a study, and
// a ladder whose finest level the apply refuses (the grid alone 64 times
// finer: 384 x 384 inflow frames), which gets the apply's own message and
// exit status, before any level is solved.
TEST(Ladders, RefusalsAreUsageErrorsOrTheApplysOwnMessage) {
  TBatchOptions options;
  std::string error;
  EXPECT_FALSE(ParseBatchArguments({"--convergence", "2", "--ladder", "cells", "--flux", "3,2"}, options, error));
  EXPECT_EQ(error, "--ladder takes diagonal, rings, grid, h or h-faster, not 'cells'");
  EXPECT_FALSE(ParseBatchArguments({"--ladder", "h", "--flux", "3,2"}, options, error));
  EXPECT_EQ(error, "--ladder needs --convergence");

  // Under an address-space limit, whatever the machine's memory.
  if (!quarnel::kAddressSpaceLimitsWork) GTEST_SKIP() << "address-space limits do not work with the sanitizers";
  const std::string command = std::string("prlimit --as=4000000000 ") + QUARNEL_BATCH_EXE +
                              " --convergence 6 --ladder grid --cell-flux 2,1 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), kBatchCommandFailed) << out;
  EXPECT_EQ(out, MessageText(Message(TMessageId::InflowFramesTooLarge), TMessageLanguage::Russian) + "\n");
}

// The ring-spacing rule behind --spacing-rule: the ring spacing against the
// inflow cell's smaller side, kept at a quarter or below (a spacing typed as
// exactly a quarter included); the text line is the catalogue's message in
// the run's language, the JSON fields the rule's numbers bit for bit, after
// the advisor's own, which stay as they were.
TEST(Ladders, TheSpacingRuleSaysWhetherTheParametersKeepIt) {
  struct TCase {
    std::vector<std::string> Parameters;
    const char* Ratio;
    bool Kept;
  };
  const TCase cases[] = {
      {{}, "1.250", false},
      {{"--rings", "60"}, "0.250", true},
      {{"--rings", "58"}, "0.259", false},
      {{"--rings", "96", "--rows", "12", "--cols", "3"}, "0.313", false},
      // A tube lower than it is wide: the cell's smaller side is H / rows = 0.15.
      {{"--height", "0.3", "--width", "0.5", "--rings", "40", "--rows", "2", "--cols", "3"}, "0.167", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ratio);
    TFlowModel model;
    TParameterTexts texts;
    for (std::size_t k = 0; k + 1 < c.Parameters.size(); k += 2) {
      const std::string& option = c.Parameters[k];
      std::string* field = option == "--rings"    ? &texts.edRectCount
                           : option == "--rows"   ? &texts.edHeightRibsCount
                           : option == "--cols"   ? &texts.edWidthRibsCount
                           : option == "--height" ? &texts.edTubeHeight
                                                  : &texts.edTubeWidth;
      *field = c.Parameters[k + 1];
    }
    ASSERT_FALSE(model.ApplyParameters(texts).has_value());
    const TRingSpacingRule rule = RingSpacingRule(model);
    EXPECT_EQ(rule.Kept, c.Kept);
    EXPECT_EQ(FormatFixed(rule.Ratio, 8, 3), c.Ratio);

    std::vector<std::string> args = c.Parameters;
    args.insert(args.end(), {"--lang", "en", "--advisor", "--spacing-rule"});
    const TOutput text = Batch(args);
    ASSERT_EQ(text.Status, kBatchOk) << text.Err;
    const std::vector<std::string> lines = Lines(text.Out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], MessageText(RingSpacingRuleMessage(rule), TMessageLanguage::English));
    EXPECT_NE(lines[3].find(c.Kept ? "is kept" : "is not kept"), std::string::npos) << lines[3];
    args.pop_back();
    const TOutput plain = Batch(args);
    EXPECT_EQ(plain.Out, lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");

    args = c.Parameters;
    args.insert(args.end(), {"--format", "json", "--named-fields", "--advisor", "--spacing-rule"});
    const TOutput json = Batch(args);
    ASSERT_EQ(json.Status, kBatchOk) << json.Err;
    TJson line;
    ASSERT_TRUE(TJsonReader(json.Out.substr(0, json.Out.size() - 1)).ReadDocument(line)) << json.Out;
    std::vector<std::string> keys;
    for (const auto& member : line.members) keys.push_back(member.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"advisor", "rib_length", "ring_spacing", "min_calc_point_rib_distance",
                                              "inflow_cell", "ring_spacing_ratio", "ring_spacing_rule",
                                              "ring_spacing_rule_kept"}));
    EXPECT_EQ(line["inflow_cell"].text, ShortestRoundTrip(rule.InflowCell));
    EXPECT_EQ(line["ring_spacing_ratio"].text, ShortestRoundTrip(rule.Ratio));
    EXPECT_EQ(line["ring_spacing_rule"].text, "0.25");
    EXPECT_EQ(line["ring_spacing_rule_kept"].text, c.Kept ? "true" : "false");
  }
  TBatchOptions options;
  std::string error;
  EXPECT_FALSE(ParseBatchArguments({"--spacing-rule", "--state"}, options, error));
  EXPECT_EQ(error, "--spacing-rule needs --advisor");
}
