// The convect shedding rule and sub-steps through the batch driver: named,
// saved, reopened and continued bit for bit, and refused values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/BatchDriver.h"

using namespace quarnel;

namespace {

// What one in-process batch run leaves behind: its exit status and the full text of both streams,
// so tests can compare runs as strings.
struct TOut {
  int Status;
  std::string Out, Err;
};

TOut Batch(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = BatchMain(args, out, err);
  return {status, out.str(), err.str()};
}

// Binary mode keeps every byte, since the tests compare whole files. A file that does not open
// reads as an empty string, so callers assert the run's status before reading what it saved.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A time step of 0.2 moves the corners several times h, so sub-steps happen
// in every step.
const std::vector<std::string> kVariants = {"--rings", "4",   "--rows",     "2",       "--cols",    "2",
                                            "--dt",    "0.2", "--shedding", "convect", "--substeps"};

// Six steps saved and four more after reopening must equal ten steps in one run, both in the saved
// file and in the printed state.
TEST(ShedVariantsRun, SavedStudyReopensAndContinuesBitForBit) {
  const std::string folder = ::testing::TempDir() + "quarnel_shed_variants";
  std::filesystem::create_directories(folder);
  const std::string part = folder + "/part.quarnel", rest = folder + "/rest.quarnel", whole = folder + "/whole.quarnel";
  std::vector<std::string> args = kVariants;
  // The shared arguments end in --substeps, a flag without a value, so options can be appended
  // straight after it.
  args.insert(args.end(), {"--steps", "6", "--save", part});
  ASSERT_EQ(Batch(args).Status, 0);
  // The file alone carries the variants: the continued run names none.
  const TOut continued = Batch({"--load", part, "--steps", "4", "--save", rest, "--state"});
  ASSERT_EQ(continued.Status, 0) << continued.Err;
  args = kVariants;
  args.insert(args.end(), {"--steps", "10", "--save", whole, "--state"});
  const TOut straight = Batch(args);
  ASSERT_EQ(straight.Status, 0);
  EXPECT_EQ(FileText(rest), FileText(whole));
  EXPECT_EQ(continued.Out, straight.Out);
  EXPECT_NE(straight.Out.find("model variants: shedding=convect, substeps=true\n"), std::string::npos) << straight.Out;
  const std::string saved = FileText(whole);
  EXPECT_NE(saved.find("\"shedding\": \"convect\""), std::string::npos);
  EXPECT_NE(saved.find("\"substeps\": true"), std::string::npos);

  // Each variant changes the run; the model as defined writes neither key.
  const std::string plain = folder + "/plain.quarnel";
  // The baseline has the same grid, time step and ten steps but names no variant; the runs below
  // are compared with its text.
  ASSERT_EQ(
      Batch({"--rings", "4", "--rows", "2", "--cols", "2", "--dt", "0.2", "--steps", "10", "--save", plain}).Status, 0);
  const std::string text = FileText(plain);
  EXPECT_EQ(text.find("shedding"), std::string::npos);
  EXPECT_EQ(text.find("substeps"), std::string::npos);
  for (const char* variant : {"--shedding", "--substeps"}) {
    std::vector<std::string> one = {"--rings", "4", "--rows", "2", "--cols", "2", "--dt", "0.2", variant};
    // Only --shedding takes a value; --substeps stands alone.
    if (std::string(variant) == "--shedding") one.push_back("convect");
    const std::string path = folder + "/one.quarnel";
    one.insert(one.end(), {"--steps", "10", "--save", path});
    ASSERT_EQ(Batch(one).Status, 0);
    EXPECT_NE(FileText(path), text) << variant;
  }
  // --shedding whole is the model as defined.
  const std::string same = folder + "/same.quarnel";
  // Naming the default rule must leave no trace: the file has to match the baseline byte for byte.
  ASSERT_EQ(Batch({"--rings", "4", "--rows", "2", "--cols", "2", "--dt", "0.2", "--shedding", "whole", "--steps", "10",
                   "--save", same})
                .Status,
            0);
  EXPECT_EQ(FileText(same), text);
  // A failed ASSERT returns before this line and leaves the folder behind; create_directories
  // accepts an existing one on the next run.
  std::filesystem::remove_all(folder);
}

TEST(ShedVariantsRun, BadRulesAreRefusedWithTheirMessage) {
  // Rules match exactly, without trimming or case folding: "convect " and "Convect" both fail
  // although "convect" is valid.
  for (const char* rule : {"", "Convect", "convect ", "Kutta", "kutta,1"}) {
    const TOut run = Batch({"--shedding", rule, "--state"});
    EXPECT_EQ(run.Status, kBatchUsageError) << rule;
    // The message quotes the rule as typed, so the trailing space of "convect " must show inside
    // the quotation marks.
    EXPECT_NE(run.Err.find(std::string("--shedding: the shedding rule “") + rule + "” is not allowed"),
              std::string::npos)
        << run.Err;
  }
  // As --substeps takes no value, the "true" after it is a stray argument and makes the command
  // line a usage error.
  EXPECT_EQ(Batch({"--substeps", "true", "--state"}).Status, kBatchUsageError);
}

}  // namespace
