// --ensemble: the monitors' figures over realisations against plain runs
// whose time steps are the realisations' own, and the realisations' saved
// studies continued bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/BatchDriver.h"
#include "diagnostics/Monitors.h"
#include "model/NumberText.h"

using namespace quarnel;

namespace {

int Batch(const std::vector<std::string>& args, std::string* errText = nullptr) {
  std::ostringstream out, err;
  const int status = BatchMain(args, out, err);
  if (errText) *errText = err.str();
  return status;
}

std::vector<std::vector<std::string>> CsvRows(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(file, line);) {
    std::vector<std::string> fields(1);
    for (const char c : line)
      if (c == ',')
        fields.emplace_back();
      else
        fields.back() += c;
    rows.push_back(fields);
  }
  return rows;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class EnsembleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder a test: CTest runs them side by side.
    folder =
        ::testing::TempDir() + "quarnel_ensemble_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string folder;
  const std::vector<std::string> small = {"--rings", "4", "--rows", "2", "--cols", "2"};
  std::vector<std::string> With(std::vector<std::string> args) const {
    args.insert(args.begin(), small.begin(), small.end());
    return args;
  }
};

// Three realisations two units in the last place apart are three plain runs
// with those time steps: the figures of every column are theirs, by hand.
TEST_F(EnsembleTest, FiguresAreThoseOfPlainRunsWithTheRealisationsTimeSteps) {
  const std::string ensemble = folder + "/ensemble.csv";
  ASSERT_EQ(Batch(With({"--ensemble", "3,2", "--monitor", ensemble, "--steps", "12"})), 0);
  std::vector<std::vector<std::vector<std::string>>> plain;
  for (const int ulps : {0, 2, -2}) {
    const std::string path = folder + "/plain" + std::to_string(ulps) + ".csv";
    const std::string dt = ShortestRoundTrip(PerturbedTimeStep(0.04L, ulps));
    ASSERT_EQ(Batch(With({"--dt", dt, "--monitor", path, "--steps", "12"})), 0);
    plain.push_back(CsvRows(path));
  }
  const std::vector<std::vector<std::string>> rows = CsvRows(ensemble);
  ASSERT_EQ(rows.size(), 14u);
  const std::vector<std::string>& names = plain[0][0];
  ASSERT_EQ(rows[0].size(), 2 + 4 * (names.size() - 1));
  EXPECT_EQ(rows[0][0], "step");
  EXPECT_EQ(rows[0][1], "realisations");
  int spreadSeen = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r][0], plain[0][r][0]);
    EXPECT_EQ(rows[r][1], "3");
    for (std::size_t c = 1; c < names.size(); ++c) {
      const std::size_t at = 2 + 4 * (c - 1);
      EXPECT_EQ(rows[0][at], names[c] + "_mean");
      EXPECT_EQ(rows[0][at + 1], names[c] + "_spread");
      if (plain[0][r][c].empty()) {
        EXPECT_EQ(rows[r][at], "") << names[c];
        continue;
      }
      Extended v[3];
      for (int k = 0; k < 3; ++k) ASSERT_TRUE(TryTextToExtended(plain[k][r][c], v[k]));
      // Realisations that agree have their common value and no spread, never
      // a spread made by the rounding of the mean.
      const bool agree = v[0] == v[1] && v[1] == v[2];
      const Extended mean = agree ? v[0] : (v[0] + v[1] + v[2]) / 3;
      const Extended spread = agree ? 0
                                    : std::sqrt(((v[0] - mean) * (v[0] - mean) + (v[1] - mean) * (v[1] - mean) +
                                                 (v[2] - mean) * (v[2] - mean)) /
                                                2);
      EXPECT_EQ(rows[r][at], ShortestRoundTrip(mean)) << names[c] << " at row " << r;
      EXPECT_EQ(rows[r][at + 1], ShortestRoundTrip(spread)) << names[c] << " at row " << r;
      EXPECT_EQ(rows[r][at + 2], ShortestRoundTrip(std::min({v[0], v[1], v[2]}))) << names[c];
      EXPECT_EQ(rows[r][at + 3], ShortestRoundTrip(std::max({v[0], v[1], v[2]}))) << names[c];
      if (spread > 0) ++spreadSeen;
    }
  }
  EXPECT_GT(spreadSeen, 0);
}

// One realisation is the plain run: every mean is its value, bit for bit,
// with a spread that cannot be judged (nan); and the other actions print the
// plain run's output.
TEST_F(EnsembleTest, OneRealisationIsThePlainRun) {
  const std::string one = folder + "/one.csv", plain = folder + "/plain.csv";
  std::ostringstream a, b, err;
  ASSERT_EQ(BatchMain(With({"--ensemble", "1", "--monitor", one, "--monitor-passes", "--steps", "15", "--state",
                            "--format", "json"}),
                      a, err),
            0);
  ASSERT_EQ(
      BatchMain(With({"--monitor", plain, "--monitor-passes", "--steps", "15", "--state", "--format", "json"}), b, err),
      0);
  // The same output, after the ensemble's line of figures.
  const std::string withEnsemble = a.str();
  ASSERT_EQ(withEnsemble.rfind("{\"ensemble\":", 0), 0u);
  EXPECT_EQ(withEnsemble.substr(withEnsemble.find('\n') + 1), b.str());
  const auto e = CsvRows(one), p = CsvRows(plain);
  ASSERT_EQ(e.size(), p.size());
  for (std::size_t r = 1; r < p.size(); ++r)
    for (std::size_t c = 1; c < p[0].size(); ++c) {
      const std::size_t at = 2 + 4 * (c - 1);
      EXPECT_EQ(e[r][at], p[r][c]) << p[0][c] << " at row " << r;
      EXPECT_EQ(e[r][at + 1], p[r][c].empty() ? "" : "nan") << p[0][c];
      EXPECT_EQ(e[r][at + 2], p[r][c]);
      EXPECT_EQ(e[r][at + 3], p[r][c]);
    }
}

// Each realisation's study continues as the realisation did; an apply
// starts the copies afresh from the new study.
TEST_F(EnsembleTest, SavedRealisationsContinueBitForBit) {
  const std::string pattern = folder + "/r{k}.json", longer = folder + "/long{k}.json";
  ASSERT_EQ(
      Batch(With({"--ensemble", "3", "--monitor", folder + "/m.csv", "--ensemble-save", pattern, "--steps", "10"})), 0);
  ASSERT_EQ(
      Batch(With({"--ensemble", "3", "--monitor", folder + "/n.csv", "--ensemble-save", longer, "--steps", "14"})), 0);
  for (int k = 0; k < 3; ++k) {
    const std::string continued = folder + "/c" + std::to_string(k) + ".json";
    ASSERT_EQ(Batch({"--load", folder + "/r" + std::to_string(k) + ".json", "--steps", "4", "--save", continued}), 0);
    EXPECT_EQ(FileText(continued), FileText(folder + "/long" + std::to_string(k) + ".json")) << k;
  }
  EXPECT_NE(FileText(folder + "/r1.json"), FileText(folder + "/r0.json"));

  const std::string afresh = folder + "/afresh.csv";
  ASSERT_EQ(Batch(With({"--ensemble", "2", "--monitor", afresh, "--steps", "5", "--rings", "6", "--steps", "3"})), 0);
  const auto rows = CsvRows(afresh);
  // The header, steps 0 to 5, then step 0 of the new study and its 3 steps:
  // the new copies start from it, so its first row has no spread.
  ASSERT_EQ(rows.size(), 1u + 6 + 4);
  EXPECT_EQ(rows[7][0], "0");
  for (std::size_t c = 3; c < rows[7].size(); c += 4) EXPECT_TRUE(rows[7][c] == "0" || rows[7][c].empty()) << c;
}

// With --format json each --steps ends in a line of the latest row's
// figures, the CSV row's texts column by column.
TEST_F(EnsembleTest, JsonLineHoldsTheLatestRowsFigures) {
  const std::string path = folder + "/m.csv";
  std::ostringstream out, err;
  ASSERT_EQ(BatchMain(With({"--ensemble", "3", "--monitor", path, "--steps", "4", "--format", "json"}), out, err), 0);
  const nlohmann::ordered_json line = nlohmann::ordered_json::parse(out.str());
  const auto rows = CsvRows(path);
  const std::vector<std::string>& header = rows[0];
  const std::vector<std::string>& last = rows.back();
  const nlohmann::ordered_json& e = line.at("ensemble");
  EXPECT_EQ(e.at("step"), 4);
  EXPECT_EQ(e.at("realisations"), 3);
  std::size_t seen = 0;
  for (auto it = e.at("columns").begin(); it != e.at("columns").end(); ++it, ++seen) {
    const std::size_t at = 2 + 4 * seen;
    ASSERT_LT(at + 3, header.size());
    EXPECT_EQ(header[at], it.key() + "_mean");
    if (it.value().is_null()) {
      EXPECT_EQ(last[at], "") << it.key();
      continue;
    }
    EXPECT_EQ(it.value().at("mean"), last[at]) << it.key();
    EXPECT_EQ(it.value().at("spread"), last[at + 1]) << it.key();
    EXPECT_EQ(it.value().at("min"), last[at + 2]) << it.key();
    EXPECT_EQ(it.value().at("max"), last[at + 3]) << it.key();
  }
  EXPECT_EQ(2 + 4 * seen, header.size());
}

TEST_F(EnsembleTest, BadOptionsAreUsageErrors) {
  const std::string m = folder + "/m.csv";
  const std::vector<std::vector<std::string>> cases = {
      {"--ensemble", "0", "--monitor", m, "--steps", "1"},
      {"--ensemble", "1001", "--monitor", m, "--steps", "1"},
      {"--ensemble", "x", "--monitor", m, "--steps", "1"},
      {"--ensemble", "2,0", "--monitor", m, "--steps", "1"},
      {"--ensemble", "2,1,1", "--monitor", m, "--steps", "1"},
      {"--ensemble", "2", "--steps", "1"},
      {"--ensemble", "2", "--monitor", m, "--monitor-divergence", "--steps", "1"},
      {"--ensemble-save", folder + "/r{k}.json", "--monitor", m, "--steps", "1"},
      {"--ensemble", "2", "--ensemble-save", folder + "/r.json", "--monitor", m, "--steps", "1"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string err;
    EXPECT_EQ(Batch(args, &err), kBatchUsageError) << args[0] << " " << args[1];
    EXPECT_NE(err.find("ensemble"), std::string::npos) << err;
  }
}

}  // namespace
