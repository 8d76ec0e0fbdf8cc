// The batch driver, end to end: the built quarnel-batch is run as a child
// process and its standard output, standard error and exit status checked;
// its JSON is parsed strictly and its numbers compared bit for bit with a
// model run in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/batch/BatchDriver.h"
#include "app/batch/BatchJson.h"
#include "diagnostics/DiagnosticsCsv.h"
#include "diagnostics/FlowDiagnostics.h"
#include "model/Commands.h"
#include "model/Model.h"
#include "model/NumberText.h"
#include "session/LevelStudies.h"
#include "session/StudySession.h"
#include "study/StudyFile.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/reference/ReferenceModel.h"
#include "tests/support/AddressSpaceLimits.h"
#include "tests/support/BitCompare.h"
#include "tests/support/MessageText.h"
#include "tests/support/StrictJson.h"

#ifndef QUARNEL_BATCH_EXE
#error "QUARNEL_BATCH_EXE must name the quarnel-batch executable"
#endif

using namespace quarnel;

namespace {

// --- Running the executable -------------------------------------------------

struct TRun {
  int Status = -1;  ///< exit status; -1 when the child did not exit normally
  std::string Out, Err;
};

/// Where the child's standard output goes: a pipe read by the test, the full
/// device (every write fails with ENOSPC), or nowhere (the stream is closed).
enum class TStdout { Pipe, DevFull, Closed };

/// Runs quarnel-batch with args; launcher, when given, runs it (its program
/// and options come first, as "prlimit --as=N").
TRun RunBatchExe(const std::vector<std::string>& args, TStdout target = TStdout::Pipe, int signalOnceOutHas = 0,
                 const std::string& awaited = {}, const std::vector<std::string>& launcher = {},
                 std::chrono::milliseconds signalDelay = std::chrono::milliseconds(0)) {
  TRun run;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return run;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]), close(outPipe[1]), close(errPipe[0]), close(errPipe[1]);
    if (target == TStdout::DevFull) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      close(full);
    } else if (target == TStdout::Closed) {
      close(1);
    }
    std::vector<char*> argv;
    std::vector<std::string> copies = launcher;
    copies.push_back(QUARNEL_BATCH_EXE);
    copies.insert(copies.end(), args.begin(), args.end());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (launcher.empty())
      execv(argv[0], argv.data());
    else
      execvp(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  // Read both pipes as they fill, so a child with much output on either
  // never blocks.
  // With a signal to send, it goes once stdout holds the awaited text, or
  // after 20 seconds without it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool signalled = signalOnceOutHas == 0;
  std::optional<std::chrono::steady_clock::time_point> seen;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.Out, &run.Err};
  int open = 2;
  while (open > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (!signalled && !seen && (run.Out.find(awaited) != std::string::npos || now > deadline)) seen = now;
    if (!signalled && seen && now - *seen >= signalDelay) {
      kill(pid, signalOnceOutHas);
      signalled = true;
    }
    if (poll(fds, 2, signalled ? -1 : 100) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Join(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += " '" + a + "'";
  return s;
}

// --- Exact numbers ---------------------------------------------------------------

bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

/// A JSON number string must read back to exactly the model's 80-bit value.
void ExpectExact(const TJson& j, Extended expected, const std::string& where) {
  ASSERT_EQ(j.kind, TJson::String) << where;
  Extended back = 0;
  ASSERT_TRUE(TryTextToExtended(j.text, back)) << where << ": '" << j.text << "'";
  EXPECT_TRUE(SameBits(back, expected)) << where << ": '" << j.text << "' is not " << ShortestRoundTrip(expected);
}

void ExpectExactPoint(const TJson& j, T3dPoint p, const std::string& where) {
  ASSERT_EQ(j.kind, TJson::Array) << where;
  ASSERT_EQ(j.items.size(), 3u) << where;
  ExpectExact(j.items[0], p.x, where + ".x");
  ExpectExact(j.items[1], p.y, where + ".y");
  ExpectExact(j.items[2], p.z, where + ".z");
}

class TStepText : public TModelListener {
 public:
  explicit TStepText(std::string t) : text(std::move(t)) {}

  std::string text;
};

// --- Exact text output and exit statuses --------------------------------------

struct TCase {
  std::vector<std::string> Args;
  int Status;
  std::string Out;
  std::string Err;  ///< exact, except for usage errors, where it is a prefix
};

const std::string kAdvisorInitial = "0.40000\n0.08333\n0.03333\n";

TEST(BatchDriver, PrintsTheWindowsTextsAndExitStatuses) {
  const std::vector<TCase> cases = {
      // Advisor of the initial model: 0.4, 1/12, 1/30.
      {{"--advisor"}, 0, kAdvisorInitial, ""},
      // Two ring frames stand at -L/2 and +L/2; the rib follows the width.
      {{"--rings", "2", "--rows", "1", "--cols", "1", "--width", "1", "--advisor"},
       0,
       "1.00000\n1.00000\n0.20000\n",
       ""},
      // Speed 0 solves all intensities to zero; texts may hold blanks.
      {{"--speed", "0", "--velocity", " 0.1, 0.1 ,0"}, 0, "Скорость: Vx = 0.0000, Vy = 0.0000, Vz = 0.0000\n", ""},
      // Length 0: the start row alone.
      {{"--streamline", "1.0,0.0,0.0,0,0.02"}, 0, "1.000000\t0.000000\t0.000000\n", ""},
      {{"--steps", "3", "--state"},
       0,
       "tube: length 1, height 0.4, width 0.4, inflow speed 1\n"
       "discretization: 12 ring frames, 6 x 6 inflow frames, h 0.05\n"
       "steps: 3, model time 0.12\n"
       "bound frames: 48, free frames: 3\n",
       ""},
      // A bad time-step text is harmless until a step reads it.
      {{"--dt", "", "--steps", "0", "--advisor"}, 0, kAdvisorInitial, ""},
      {{"--steps", "1", "--format", "json"}, 0, "", ""},

      // Failed commands: the earlier output, then the command's own message.
      {{"--advisor", "--velocity", "1,0,abc", "--advisor"},
       2,
       kAdvisorInitial,
       "Введите корректные координаты точки!\n"},
      {{"--velocity", ",,"}, 2, "", "Введите корректные координаты точки!\n"},
      {{"--streamline", "1,0,0,1,"}, 2, "", "Введите корректные параметры для построения линии тока!\n"},
      {{"--streamline", "0,0,0,1,0"}, 2, "", "Введите корректные параметры для построения линии тока!\n"},
      // However long the request, a line a stop rule ends early is traced.
      // A start inside the tube at x < 0 is a line of its start alone, and said so.
      {{"--streamline", "-0.2,0,0,1e30,1e-25"},
       0,
       "-0.200000\t0.000000\t0.000000\n",
       "Построение линии тока остановлено в начальной точке: внутри трубы линия не строится в область x < 0, а "
       "первый шаг ведет туда.\n"},
      {{"--dt", "0,04", "--advisor", "--steps", "1", "--advisor"},
       2,
       kAdvisorInitial,
       "'0,04' is not a valid floating point value\n"},
      {{"--format", "json", "--dt", "abc", "--steps", "2"}, 2, "", "'abc' is not a valid floating point value\n"},
      {{"--length", "1,5", "--height", "abc", "--advisor"}, 2, "", "Длина трубы должна быть положительным числом!\n"},
      {{"--rings", "12.0", "--advisor"},
       2,
       "",
       "Кол-во прямоугольных рамок должно быть положительным четным числом!\n"},
      {{"--h", "0", "--report"}, 2, "", "Шаг дискретности должен быть положительным числом!\n"},
      {{"--wake-length", "-1", "--advisor"}, 2, "", MessageText(kWakeLengthRefusal) + "\n"},
      {{"--wake-length", "abc", "--h", "0", "--advisor"},
       2,
       "",
       "Шаг дискретности должен быть положительным числом!\n"},
      {{"--wake-length", "", "--advisor"}, 0, kAdvisorInitial, ""},

      // Malformed command lines.
      {{}, 64, "", "quarnel-batch: "},
      {{"--dt", "0.04"}, 64, "", "quarnel-batch: "},
      {{"--bogus", "--report"}, 64, "", "quarnel-batch: "},
      {{"report"}, 64, "", "quarnel-batch: "},
      {{"--report", "--length"}, 64, "", "quarnel-batch: "},
      {{"--report", "--wake-length"}, 64, "", "quarnel-batch: "},
      {{"--every", "3", "--report"}, 64, "", "quarnel-batch: "},
      {{"--checkpoint", "c.quarnel", "--every", "0", "--report"}, 64, "", "quarnel-batch: "},
      {{"--checkpoint", "", "--report"}, 64, "", "quarnel-batch: "},
      {{"--steps", "-1"}, 64, "", "quarnel-batch: "},
      {{"--steps", "+1"}, 64, "", "quarnel-batch: "},
      {{"--steps", "1.5"}, 64, "", "quarnel-batch: "},
      {{"--steps", ""}, 64, "", "quarnel-batch: "},
      {{"--steps", " 1"}, 64, "", "quarnel-batch: "},
      {{"--steps", "10000001"}, 64, "", "quarnel-batch: "},
      {{"--steps", "99999999999999999999999"}, 64, "", "quarnel-batch: "},
      {{"--velocity", "1,0"}, 64, "", "quarnel-batch: "},
      {{"--velocity", "1,0,0,0"}, 64, "", "quarnel-batch: "},
      {{"--streamline", "1,0,0,1"}, 64, "", "quarnel-batch: "},
      {{"--format", "xml", "--report"}, 64, "", "quarnel-batch: "},
      {{"--format", "JSON", "--report"}, 64, "", "quarnel-batch: "},
      {{"--profile", "0,0,0,1,0,0"}, 64, "", "quarnel-batch: "},
      {{"--profile", "0,0,0,1,0,0,1"}, 64, "", "quarnel-batch: "},
      {{"--profile", "0,0,0,1,0,0,100001"}, 64, "", "quarnel-batch: "},
      {{"--profile", "0,0,0,1,0,0,5.0"}, 64, "", "quarnel-batch: "},
      {{"--profile", "0,0,0,1,0,0,5,"}, 64, "", "quarnel-batch: "},
      {{"--profile", "0,0,0,1,0,abc,5"}, 64, "", "quarnel-batch: "},
      {{"--profile", "0,0,0,1e99999,0,0,5"}, 64, "", "quarnel-batch: "},
      {{"--flux", "5"}, 64, "", "quarnel-batch: "},
      {{"--flux", "1,4"}, 64, "", "quarnel-batch: "},
      {{"--flux", "5,0"}, 64, "", "quarnel-batch: "},
      {{"--flux", "5,65"}, 64, "", "quarnel-batch: "},
      {{"--flux", "10001,2"}, 64, "", "quarnel-batch: "},
      {{"--wall-leak", "0"}, 64, "", "quarnel-batch: "},
      {{"--wall-leak", "1001"}, 64, "", "quarnel-batch: "},
      {{"--wall-leak", "4,4,4"}, 64, "", "quarnel-batch: "},
      {{"--wall-leak"}, 64, "", "quarnel-batch: "},
      {{"--save"}, 64, "", "quarnel-batch: "},
      {{"--load", "", "--state"}, 64, "", "quarnel-batch: "},
      {{"--every", "2", "--steps", "1"}, 64, "", "quarnel-batch: "},
      {{"--vtp-series", "series", "--every", "0", "--steps", "1"}, 64, "", "quarnel-batch: "},
      {{"--vtp-series", "", "--steps", "1"}, 64, "", "quarnel-batch: "},
      {{"--cell-flux", "9"}, 64, "", "quarnel-batch: "},
      {{"--cell-flux", "9,65"}, 64, "", "quarnel-batch: "},
      {{"--convergence", "0", "--flux", "5,2"}, 64, "", "quarnel-batch: "},
      {{"--convergence", "7", "--flux", "5,2"}, 64, "", "quarnel-batch: "},
      {{"--convergence", "2", "--error-estimate", "--flux", "5,2"}, 64, "", "quarnel-batch: "},
      {{"--export-vti", "a.vti"}, 64, "", "quarnel-batch: "},
      {{"--grid", "1,3,3", "--export-vti", "a.vti"}, 64, "", "quarnel-batch: "},
      {{"--grid", "3,3", "--export-vti", "a.vti"}, 64, "", "quarnel-batch: "},
      {{"--grid", "3,3,3,1,0,0,1,0,1", "--export-vti", "a.vti"}, 64, "", "quarnel-batch: "},
      {{"--grid", "3,3,3,0,1,0,1,0,nan", "--export-vti", "a.vti"}, 64, "", "quarnel-batch: "},
      {{"--grid", "2000,2000,2000", "--export-vti", "a.vti"}, 64, "", "quarnel-batch: "},
      {{"--monitor", "", "--steps", "1"}, 64, "", "quarnel-batch: "},
      {{"--monitor-flux", "0.1", "--steps", "1"}, 64, "", "quarnel-batch: "},
      {{"--monitor", "m.csv", "--monitor-flux", "0.1,x", "--steps", "1"}, 64, "", "quarnel-batch: "},
      // Halving 6 rings gives an odd count: no half-resolution model to
      // compare with, said before the first diagnostic is computed; the same
      // for the parameters an action sets and for a study read from a file.
      {{"--rings", "6", "--error-estimate", "--flux", "3,2"},
       2,
       "",
       "quarnel-batch: no error estimate: the ring frame count 3 would be odd\n"},
      {{"--error-estimate", "--velocity", "0.1,0,0", "--rings", "6", "--flux", "3,2"},
       2,
       "Скорость: Vx = 0.9662, Vy = 0.0000, Vz = -0.0000\n",
       "quarnel-batch: no error estimate: the ring frame count 3 would be odd\n"},
      {{"--monitor", "/nonexistent-folder/m.csv", "--steps", "1"},
       2,
       "",
       "quarnel-batch: cannot write the monitors to /nonexistent-folder/m.csv\n"},
      // A malformed line is refused before any action runs.
      {{"--advisor", "--steps", "x"}, 64, "", "quarnel-batch: "},
      {{"--advisor", "--flux", "x,2"}, 64, "", "quarnel-batch: "},

      // Parameter options and --dt after an action take effect where they
      // stand; --format is global wherever it stands.
      {{"--dt", "0.04", "--steps", "1", "--dt", "0.08", "--steps", "1", "--state"},
       0,
       "tube: length 1, height 0.4, width 0.4, inflow speed 1\n"
       "discretization: 12 ring frames, 6 x 6 inflow frames, h 0.05\n"
       "steps: 2, model time 0.12\n"
       "bound frames: 48, free frames: 2\n",
       ""},
      // An Apply after steps starts the free frames and counters anew, and
      // the later texts join the earlier ones.
      {{"--length", "2", "--steps", "2", "--rings", "6", "--state"},
       0,
       "tube: length 2, height 0.4, width 0.4, inflow speed 1\n"
       "discretization: 6 ring frames, 6 x 6 inflow frames, h 0.05\n"
       "steps: 0, model time 0\n"
       "bound frames: 42, free frames: 0\n",
       ""},
      {{"--advisor", "--rings", "2", "--rows", "1", "--cols", "1", "--width", "1", "--advisor"},
       0,
       kAdvisorInitial + "1.00000\n1.00000\n0.20000\n",
       ""},
      {{"--advisor", "--h", "0", "--advisor"},
       2,
       kAdvisorInitial,
       "Шаг дискретности должен быть положительным числом!\n"},
      {{"--steps", "1", "--dt", "abc", "--advisor", "--steps", "1"},
       2,
       kAdvisorInitial,
       "'abc' is not a valid floating point value\n"},
      // Given after the last action they still run, and a refusal still counts.
      {{"--advisor", "--dt", "abc"}, 0, kAdvisorInitial, ""},
      {{"--advisor", "--rings", "3"},
       2,
       kAdvisorInitial,
       "Кол-во прямоугольных рамок должно быть положительным четным числом!\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Join(c.Args));
    const TRun run = RunBatchExe(c.Args);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Out, c.Out);
    if (c.Status == 64) {
      EXPECT_EQ(run.Err.rfind(c.Err, 0), 0u) << run.Err;
      EXPECT_NE(run.Err.find("usage: quarnel-batch"), std::string::npos) << run.Err;
    } else {
      EXPECT_EQ(run.Err, c.Err);
    }
  }
}

// A line that goes on to the bound of the tracing: its rows as the model
// traces them, the note on the error stream, and success.
TEST(BatchDriver, StreamlineEndedAtTheBoundCarriesTheNote) {
  const std::vector<std::string> args = {"--rings", "2", "--rows",       "1",
                                         "--cols",  "1", "--streamline", "0.01,0,0,1e30,0.02"};
  const TRun run = RunBatchExe(args);
  TFlowModel model;
  model.RebuildSequence();
  TParameterTexts t;
  t.edRectCount = "2";
  t.edHeightRibsCount = "1";
  t.edWidthRibsCount = "1";
  ASSERT_FALSE(model.ApplyParameters(t));
  TFlowLine line;
  ASSERT_TRUE(FlowLineCommand(model, {"0.01", "0", "0", "1e30", "0.02"}, &line).Ok);
  ASSERT_EQ(line.Rows.size(), static_cast<std::size_t>(kMaxFlowLineSteps) + 1);
  std::string rows;
  for (const std::string& row : line.Rows) rows += row + "\n";
  EXPECT_EQ(run.Status, 0);
  EXPECT_TRUE(run.Out == rows);
  EXPECT_EQ(run.Err, MessageText(kFlowLineBoundNote) + "\n");
}

TEST(BatchDriver, HelpPrintsTheGrammar) {
  const TRun run = RunBatchExe({"--help"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, BatchUsageText());
  EXPECT_EQ(run.Out.rfind("usage: quarnel-batch [--length T]", 0), 0u);
  EXPECT_EQ(run.Err, "");
}

// The build's self-test: a table of the closed-form checks, exit 0 when each
// is within its bound; it takes no action beside it.
TEST(BatchDriver, SelfTestPrintsTheClosedFormChecks) {
  const TRun run = RunBatchExe({"--self-test"});
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_EQ(run.Err, "");
  std::istringstream lines(run.Out);
  std::string line;
  int rows = 0;
  // A check's row ends in its bound, "(16)"; the header names the columns.
  while (std::getline(lines, line)) rows += line.ends_with(")") && line.find("ulps") == std::string::npos;
  EXPECT_EQ(rows, 5) << run.Out;
  EXPECT_NE(run.Out.find("stack of 20000 frames"), std::string::npos);
  EXPECT_EQ(run.Out.find("FAILED"), std::string::npos);
  EXPECT_TRUE(run.Out.ends_with("self-test passed\n")) << run.Out;
  const TRun withAction = RunBatchExe({"--self-test", "--state"});
  EXPECT_EQ(withAction.Status, kBatchUsageError);
  EXPECT_NE(withAction.Err.find("--self-test takes no action beside it"), std::string::npos) << withAction.Err;
}

// The help text and the reason of every malformed command line, byte for
// byte as they were recorded: BatchHelp.txt holds the help, the table the
// first line of each usage error; the grammar and the hint follow it.
TEST(BatchDriver, HelpAndUsageErrorsAreTheRecordedTexts) {
  std::ifstream file(QUARNEL_BATCH_HELP, std::ios::binary);
  ASSERT_TRUE(file) << QUARNEL_BATCH_HELP;
  const std::string help((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(BatchUsageText(), help);

  const std::string kTail =
      "usage: quarnel-batch [--length T] [--height T] [--width T] [--speed T] [--rings T] [--rows T]\n"
      "                     [--cols T] [--h T] [--dt T] [--format text|json] ACTION...\n"
      "Try quarnel-batch --help for the actions.\n";
  std::string kHundredAndOne = "0";
  for (int i = 0; i < 100; ++i) kHundredAndOne += ",0";
  const std::string kGrid =
      "--grid takes NX,NY,NZ or NX,NY,NZ,X0,X1,Y0,Y1,Z0,Z1 (counts from 2 to 100000, at most 4000000 points, X0 < X1, "
      "Y0 < Y1, Z0 < Z1), not '";
  const std::string kProfile = "--profile takes X1,Y1,Z1,X2,Y2,Z2,N (six numbers and a count from 2 to 100000), not '";
  const std::string kFlux = "--flux takes N,ORDER (sections from 2 to 10000, order from 1 to 64), not '";
  const std::string kCellFlux = "--cell-flux takes N,ORDER (sections from 2 to 10000, order from 1 to 64), not '";
  const std::string kWallLeak =
      "--wall-leak takes N (points along and across each wall, from 1 to 1000) or N,M (N along, M across), not '";
  struct TUsageCase {
    std::vector<std::string> Args;
    std::string Reason;
  };
  const std::vector<TUsageCase> cases = {
      {{}, "no action given"},
      {{"--dt", "0.04"}, "no action given"},
      {{"--help", "--bogus"}, "unknown option '--bogus'"},
      {{"--bogus", "--report"}, "unknown option '--bogus'"},
      {{"report"}, "unknown option 'report'"},
      {{"-"}, "unknown option '-'"},
      {{"--report", "--length"}, "option --length needs a value"},
      {{"--report", "--dt"}, "option --dt needs a value"},
      {{"--report", "--wake-length"}, "option --wake-length needs a value"},
      {{"--report", "--steps"}, "option --steps needs a value"},
      {{"--fast=", "--report"}, "--fast takes a tolerance from 1e-12 to 0.1, not ''"},
      {{"--fast=abc", "--report"}, "--fast takes a tolerance from 1e-12 to 0.1, not 'abc'"},
      {{"--fast=1", "--report"}, "--fast takes a tolerance from 1e-12 to 0.1, not '1'"},
      {{"--core", "vatistas,0", "--report"},
       "--core: the vortex core “vatistas,0” is not allowed: none, rosenhead-moore, vatistas or lamb-oseen is "
       "needed, optionally followed by a comma and the radius in units of h, above 0 and at most 100 "
       "(rosenhead-moore,0.5)"},
      {{"--fast=1e-13", "--report"}, "--fast takes a tolerance from 1e-12 to 0.1, not '1e-13'"},
      {{"--fast=0.01x", "--report"}, "--fast takes a tolerance from 1e-12 to 0.1, not '0.01x'"},
      {{"--fast=0x1p-20", "--report"}, "--fast takes a tolerance from 1e-12 to 0.1, not '0x1p-20'"},
      {{"--fast=1e-6\t", "--report"}, "--fast takes a tolerance from 1e-12 to 0.1, not '1e-6\t'"},
      {{"--fast", "1e-6", "--report"}, "unknown option '1e-6'"},
      {{"--fastest", "--report"}, "unknown option '--fastest'"},
      {{"--save", ""}, "--save needs a file name"},
      {{"--load", "", "--state"}, "--load needs a file name"},
      {{"--export-vtp", ""}, "--export-vtp needs a file name"},
      {{"--export-csv", ""}, "--export-csv needs a file name"},
      {{"--export-vti", ""}, "--export-vti needs a file name"},
      {{"--vtp-series", "", "--steps", "1"}, "--vtp-series needs a folder"},
      {{"--checkpoint", "", "--report"}, "--checkpoint needs a file name"},
      {{"--every", "0", "--checkpoint", "c.quarnel", "--report"}, "--every takes a count from 1 to 10000000, not '0'"},
      {{"--every", "10000001", "--checkpoint", "c.quarnel", "--report"},
       "--every takes a count from 1 to 10000000, not '10000001'"},
      {{"--every", "x", "--checkpoint", "c.quarnel", "--report"}, "--every takes a count from 1 to 10000000, not 'x'"},
      {{"--every", "3", "--report"}, "--every needs --vtp-series or --checkpoint"},
      {{"--format", "xml", "--report"}, "--format takes text or json, not 'xml'"},
      {{"--format", "", "--report"}, "--format takes text or json, not ''"},
      {{"--steps", "-1"}, "--steps takes a count from 0 to 10000000, not '-1'"},
      {{"--steps", "+1"}, "--steps takes a count from 0 to 10000000, not '+1'"},
      {{"--steps", ""}, "--steps takes a count from 0 to 10000000, not ''"},
      {{"--steps", "10000001"}, "--steps takes a count from 0 to 10000000, not '10000001'"},
      {{"--grid", "1,3,3", "--export-vti", "a.vti"}, kGrid + "1,3,3'"},
      {{"--grid", "3,3", "--export-vti", "a.vti"}, kGrid + "3,3'"},
      {{"--grid", "3,3,3,1,0,0,1,0,1", "--export-vti", "a.vti"}, kGrid + "3,3,3,1,0,0,1,0,1'"},
      {{"--grid", "3,3,3,0,1,0,1,0,nan", "--export-vti", "a.vti"}, kGrid + "3,3,3,0,1,0,1,0,nan'"},
      {{"--grid", "2000,2000,2000", "--export-vti", "a.vti"}, kGrid + "2000,2000,2000'"},
      {{"--grid", "3,3,100001", "--export-vti", "a.vti"}, kGrid + "3,3,100001'"},
      {{"--export-vti", "a.vti"}, "--export-vti needs --grid"},
      {{"--convergence", "0", "--flux", "5,2"}, "--convergence takes a count of refinements from 1 to 6, not '0'"},
      {{"--convergence", "7", "--flux", "5,2"}, "--convergence takes a count of refinements from 1 to 6, not '7'"},
      {{"--convergence", "", "--flux", "5,2"}, "--convergence takes a count of refinements from 1 to 6, not ''"},
      {{"--convergence", "2", "--error-estimate", "--flux", "5,2"},
       "--convergence and --error-estimate do not go together"},
      {{"--error-estimate", "--convergence", "2", "--flux", "5,2"},
       "--convergence and --error-estimate do not go together"},
      {{"--monitor", "", "--steps", "1"}, "--monitor needs a file name"},
      {{"--monitor-flux", "0.1", "--steps", "1"}, "--monitor-flux needs --monitor"},
      {{"--monitor", "m.csv", "--monitor-flux", "0.1,x", "--steps", "1"},
       "--monitor-flux takes X1,X2,... (1 to 100 numbers), not '0.1,x'"},
      {{"--monitor", "m.csv", "--monitor-flux", "inf", "--steps", "1"},
       "--monitor-flux takes X1,X2,... (1 to 100 numbers), not 'inf'"},
      {{"--monitor", "m.csv", "--monitor-flux", "", "--steps", "1"},
       "--monitor-flux takes X1,X2,... (1 to 100 numbers), not ''"},
      {{"--monitor", "m.csv", "--monitor-flux", kHundredAndOne, "--steps", "1"},
       "--monitor-flux takes X1,X2,... (1 to 100 numbers), not '" + kHundredAndOne + "'"},
      {{"--profile", "0,0,0,1,0,0"}, kProfile + "0,0,0,1,0,0'"},
      {{"--profile", "0,0,0,1,0,0,1"}, kProfile + "0,0,0,1,0,0,1'"},
      {{"--profile", "0,0,0,1,0,0,100001"}, kProfile + "0,0,0,1,0,0,100001'"},
      {{"--profile", "0,0,0,1,0,0,5.0"}, kProfile + "0,0,0,1,0,0,5.0'"},
      {{"--profile", "0,0,0,1,0,abc,5"}, kProfile + "0,0,0,1,0,abc,5'"},
      {{"--profile", "0,0,0,1e99999,0,0,5"}, kProfile + "0,0,0,1e99999,0,0,5'"},
      {{"--profile", "-1e4932,0,0,1e4932,0,0,5"},
       "--profile takes finite endpoints whose distance is finite, not '-1e4932,0,0,1e4932,0,0,5'"},
      {{"--profile", "nan,0,0,1,0,0,5"}, kProfile + "nan,0,0,1,0,0,5'"},
      {{"--flux", "5"}, kFlux + "5'"},
      {{"--flux", "1,4"}, kFlux + "1,4'"},
      {{"--flux", "10001,2"}, kFlux + "10001,2'"},
      {{"--flux", "5,0"}, kFlux + "5,0'"},
      {{"--flux", "5,65"}, kFlux + "5,65'"},
      {{"--flux", "5,2,1"}, kFlux + "5,2,1'"},
      {{"--cell-flux", "9"}, kCellFlux + "9'"},
      {{"--cell-flux", "9,65"}, kCellFlux + "9,65'"},
      {{"--cell-flux", "1,2"}, kCellFlux + "1,2'"},
      {{"--wall-leak", "0"}, kWallLeak + "0'"},
      {{"--wall-leak", "1001"}, kWallLeak + "1001'"},
      {{"--wall-leak", "4,4,4"}, kWallLeak + "4,4,4'"},
      {{"--wall-leak", "4,0"}, kWallLeak + "4,0'"},
      {{"--wall-leak", ""}, kWallLeak + "'"},
      {{"--velocity", "1,0"}, "--velocity takes 3 comma-separated texts, not '1,0'"},
      {{"--velocity", "1,0,0,0"}, "--velocity takes 3 comma-separated texts, not '1,0,0,0'"},
      {{"--streamline", "1,0,0,1"}, "--streamline takes 5 comma-separated texts, not '1,0,0,1'"},
      {{"--streamline", "1,0,0,1,2,3"}, "--streamline takes 5 comma-separated texts, not '1,0,0,1,2,3'"},
      {{"--advisor", "--steps", "x"}, "--steps takes a count from 0 to 10000000, not 'x'"},
      {{"--advisor", "--flux", "x,2"}, kFlux + "x,2'"},
      {{"--wall-panels", "--bogus"}, "unknown option '--bogus'"},
  };
  for (const TUsageCase& c : cases) {
    SCOPED_TRACE(Join(c.Args));
    std::ostringstream out, err;
    EXPECT_EQ(BatchMain(c.Args, out, err), kBatchUsageError);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "quarnel-batch: " + c.Reason + "\n" + kTail);
  }
  // --help wins over an action, and its text goes to standard output.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--steps", "1", "--help"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(BatchMain(args, out, err), kBatchOk);
    EXPECT_EQ(out.str(), help);
    EXPECT_EQ(err.str(), "");
  }
}

// The report, in both formats, is the model's own report text: the Cyrillic
// headers and the newlines survive the JSON string unchanged.
TEST(BatchDriver, ReportIsTheModelsReportInBothFormats) {
  TStepText view("0.04");
  TFlowModel model(&view);
  model.RebuildSequence();
  model.TimeStep(view.text);
  model.TimeStep(view.text);
  const std::string expected = InflowReportText(model);

  const TRun text = RunBatchExe({"--steps", "2", "--report"});
  EXPECT_EQ(text.Status, 0);
  EXPECT_EQ(text.Out, expected + "\n");

  const TRun json = RunBatchExe({"--steps", "2", "--format", "json", "--report"});
  EXPECT_EQ(json.Status, 0);
  const std::vector<TJson> lines = JsonLines(json.Out, {"report"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["report"].kind, TJson::String);
  EXPECT_EQ(lines[0]["report"].text, expected);
  EXPECT_NE(json.Out.find("Номер рамки"), std::string::npos) << "UTF-8 must stay unescaped";
}

// Every number of the JSON output reads back to exactly the value the model
// holds after the same parameters and steps in this process. The second
// case gives every parameter option a value of its own, so a text handed to
// the wrong field shows.
struct TStateCase {
  std::vector<std::string> Parameters;
  TParameterTexts Texts;
  std::string Dt;
};

TEST(BatchDriver, JsonNumbersAreTheModelsExactValues) {
  TParameterTexts other;
  other.edTubeLength = "1.5";
  other.edTubeHeight = "0.3";
  other.edTubeWidth = "0.5";
  other.edSpeed = "-2";
  other.edRectCount = "8";
  other.edHeightRibsCount = "3";
  other.edWidthRibsCount = "4";
  other.edH = "0.03";
  const std::vector<TStateCase> cases = {
      {{}, TParameterTexts{}, "0.04"},
      {{"--length", "1.5", "--height", "0.3", "--width", "0.5", "--speed", "-2", "--rings", "8", "--rows", "3",
        "--cols", "4", "--h", "0.03", "--dt", "0.07"},
       other,
       "0.07"},
  };
  for (const TStateCase& c : cases) {
    SCOPED_TRACE(Join(c.Parameters));
    std::vector<std::string> args = c.Parameters;
    for (const char* a : {"--format", "json", "--steps", "3", "--velocity", "0.1,0.05,-0.02", "--streamline",
                          "0.1,0.02,0,0.1,0.02", "--advisor", "--state"})
      args.push_back(a);
    const TRun run = RunBatchExe(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::vector<TJson> lines = JsonLines(run.Out, {"velocity", "streamline", "advisor", "state"});
    ASSERT_EQ(lines.size(), 4u);

    TStepText view(c.Dt);
    TFlowModel model(&view);
    model.RebuildSequence();
    ASSERT_FALSE(model.ApplyParameters(c.Texts).has_value());
    for (int i = 0; i < 3; ++i) model.TimeStep(view.text);

    const TJson& velocity = lines[0]["velocity"];
    const T3dVector V = model.VelocityAt(Point3d(0.1L, 0.05L, -0.02L));
    ExpectExactPoint(velocity, Point3d(V.x, V.y, V.z), "velocity");

    TFlowLine line;
    ASSERT_TRUE(FlowLineCommand(model, {"0.1", "0.02", "0", "0.1", "0.02"}, &line).Ok);
    const TJson& streamline = lines[1]["streamline"];
    ASSERT_EQ(streamline.items.size(), line.Points.size());
    for (std::size_t i = 0; i < line.Points.size(); ++i)
      ExpectExactPoint(streamline.items[i], line.Points[i], "streamline " + std::to_string(i));

    const std::array<Extended, 3> advice = AdvisorValues(model);
    const TJson& advisor = lines[2]["advisor"];
    ASSERT_EQ(advisor.items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) ExpectExact(advisor.items[i], advice[i], "advisor " + std::to_string(i));

    const TJson& state = lines[3]["state"];
    EXPECT_EQ(state["step_count"].kind, TJson::Number);
    EXPECT_EQ(state["step_count"].text, "3");
    ExpectExact(state["model_time"], model.ModelTime, "model_time");
    ASSERT_EQ(state["gammas"].items.size(), model.Gammas.size());
    for (std::size_t i = 0; i < model.Gammas.size(); ++i)
      ExpectExact(state["gammas"].items[i], model.Gammas[i], "gamma " + std::to_string(i));
    ASSERT_EQ(state["calc_points"].items.size(), model.CalcPoints.size());
    for (std::size_t i = 0; i < model.CalcPoints.size(); ++i)
      ExpectExactPoint(state["calc_points"].items[i], model.CalcPoints[i].p, "calc point " + std::to_string(i));
    const TJson& free = state["free_frames"];
    ASSERT_EQ(free.items.size(), model.FreeVortexFrames.size());
    for (std::size_t i = 0; i < model.FreeVortexFrames.size(); ++i) {
      const TVortexFrame& frame = model.FreeVortexFrames[i];
      const std::string where = "free frame " + std::to_string(i);
      ExpectExact(free.items[i]["gamma"], frame.Gamma, where + " gamma");
      const TJson& corners = free.items[i]["corners"];
      ASSERT_EQ(corners.items.size(), frame.Ribs.size());
      for (std::size_t k = 0; k < frame.Ribs.size(); ++k)
        ExpectExactPoint(corners.items[k], frame.Ribs[k].a, where + " corner " + std::to_string(k));
    }
  }
}

// The diagnostics in JSON are the model's own values: the profile at the
// tube's axis equals single VelocityAt calls at its points bit for bit, and
// the flux and wall leak equal the diagnostics computed in this process; the
// text form is their CSV text.
// The note after a text table counts the rows on which the left-out frames
// weigh, not those near a rib: at the initial parameters every one of the 25
// sections of --flux 25,8 lies within h of a frame, and the 10 between two
// rings leave out 0.2 % of U*H*W.
TEST(BatchDriver, TheNoteCountsTheRowsTheLeftOutFramesWeighOn) {
  const TRun run = RunBatchExe({"--flux", "25,8"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err,
            "quarnel-batch: 15 of 25 rows leave out frames that weigh more than 1 % (skipped_matters 1; "
            "skipped_share of the point's speed, of U*H*W for sections and panels): the value there is not to be "
            "trusted\n");
  // A point far from every frame: no note at all.
  EXPECT_EQ(RunBatchExe({"--profile", "0.25,0.01,0.02,0.26,0.01,0.02,2"}).Err, "");
}

TEST(BatchDriver, DiagnosticsAreTheModelsValuesInBothFormats) {
  const std::vector<std::string> actions = {"--steps", "2",   "--profile",   "-0.5,0,0,0.5,0,0,13",
                                            "--flux",  "5,3", "--wall-leak", "3"};
  std::vector<std::string> args = {"--format", "json"};
  args.insert(args.end(), actions.begin(), actions.end());
  const TRun json = RunBatchExe(args);
  ASSERT_EQ(json.Status, 0) << json.Err;
  const std::vector<TJson> lines = JsonLines(json.Out, {"profile", "flux", "wall_leak"});
  ASSERT_EQ(lines.size(), 3u);

  TStepText view("0.04");
  TFlowModel model(&view);
  model.RebuildSequence();
  model.TimeStep(view.text);
  model.TimeStep(view.text);

  const TJson& profile = lines[0]["profile"];
  EXPECT_EQ(profile["step_count"].text, "2");
  ExpectExact(profile["model_time"], model.ModelTime, "model_time");
  const TJson& points = profile["points"];
  ASSERT_EQ(points.items.size(), 13u);
  for (std::size_t k = 0; k < points.items.size(); ++k) {
    const std::string where = "profile point " + std::to_string(k);
    const TJson& p = points.items[k]["p"];
    ASSERT_EQ(p.items.size(), 3u);
    T3dPoint P;
    ASSERT_TRUE(TryTextToExtended(p.items[0].text, P.x) && TryTextToExtended(p.items[1].text, P.y) &&
                TryTextToExtended(p.items[2].text, P.z))
        << where;
    EXPECT_TRUE(P.y == 0 && P.z == 0) << where;
    EXPECT_NEAR((double)P.x, -0.5 + k / 12.0, 1e-15) << where;
    const T3dVector V = model.VelocityAt(P);
    ExpectExactPoint(points.items[k]["v"], Point3d(V.x, V.y, V.z), where);
    ExpectExact(points.items[k]["speed"], VectorLength(V), where + " speed");
  }

  TFlux flux;
  ASSERT_TRUE(ComputeFlux(model, 5, 3, flux));
  const TJson& sections = lines[1]["flux"]["sections"];
  EXPECT_EQ(lines[1]["flux"]["order"].text, "3");
  ExpectExact(lines[1]["flux"]["reference"], flux.Reference, "reference");
  ASSERT_EQ(sections.items.size(), flux.Sections.size());
  for (std::size_t k = 0; k < flux.Sections.size(); ++k) {
    ExpectExact(sections.items[k]["x"], flux.Sections[k].X, "section x");
    ExpectExact(sections.items[k]["flux"], flux.Sections[k].Flux, "section flux");
    EXPECT_EQ(sections.items[k]["on_frame"].text, flux.Sections[k].OnFrame ? "true" : "false");
  }

  TWallLeak leak;
  ASSERT_TRUE(ComputeWallLeak(model, 3, leak));
  const TJson& wall = lines[2]["wall_leak"];
  EXPECT_EQ(wall["largest"].text, std::to_string(leak.Largest));
  ASSERT_EQ(wall["points"].items.size(), leak.Points.size());
  for (std::size_t k = 0; k < leak.Points.size(); ++k) {
    EXPECT_EQ(wall["points"].items[k]["wall"].text, WallName(leak.Points[k].Wall));
    ExpectExactPoint(wall["points"].items[k]["p"], leak.Points[k].P, "wall point");
    ExpectExact(wall["points"].items[k]["vn"], leak.Points[k].Vn, "wall vn");
  }

  TProfile expectedProfile;
  ASSERT_TRUE(ComputeProfile(model, Point3d(-0.5L, 0, 0), Point3d(0.5L, 0, 0), 13, expectedProfile));
  const TRun text = RunBatchExe(actions);
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_EQ(text.Out, ProfileCsv(expectedProfile) + FluxCsv(flux) + WallLeakCsv(leak));
}

// --error-estimate: the values of the present model, those of a model built
// here with rings, rows and cols halved and h doubled, and their difference,
// all bit for bit.
TEST(BatchDriver, ErrorEstimateIsTheDifferenceFromTheHalfResolutionModel) {
  const TRun run = RunBatchExe({"--format", "json", "--error-estimate", "--flux", "5,4"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<TJson> lines = JsonLines(run.Out, {"flux", "error_estimate"});
  ASSERT_EQ(lines.size(), 2u);
  const TJson& estimate = lines[1]["error_estimate"];
  EXPECT_EQ(estimate["half_resolution"]["rings"].text, "6");
  EXPECT_EQ(estimate["half_resolution"]["rows"].text, "3");
  EXPECT_EQ(estimate["half_resolution"]["h"].text, "0.1");

  TFlowModel present, half;
  present.RebuildSequence();
  ASSERT_FALSE(half.ApplyParameters(SmallTexts("6", "3", "3", "0.1")).has_value());
  TFlux fine, coarse;
  ASSERT_TRUE(ComputeFlux(present, 5, 4, fine));
  ASSERT_TRUE(ComputeFlux(half, 5, 4, coarse));
  const TJson& values = estimate["values"];
  ASSERT_EQ(values.items.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    ExpectExact(values.items[k]["value"], fine.Sections[k].Flux, "present");
    ExpectExact(values.items[k]["half_resolution"], coarse.Sections[k].Flux, "half resolution");
    ExpectExact(values.items[k]["difference"], fine.Sections[k].Flux - coarse.Sections[k].Flux, "difference");
  }
}

// --error-estimate=2 and =3: the estimated error has the sign and about the
// size of the true error, found from models of the same parameters refined
// two and three times (first order: exact ~ 2 f3 - f2), at the interior
// cells; p is assumed 1 with two levels and with three is the order of the
// half, present and refined values wherever it lies in 0.5..4. The axis
// profile through the inflow grid is marked where one level's proximity rule
// leaves more frames out than the other's, and nowhere away from the grid.
TEST(BatchDriver, SignedErrorEstimateFollowsTheTrueErrorAndMarksTheGrid) {
  const std::vector<std::string> coarse = {"--rings", "8", "--rows", "4", "--cols", "4", "--format", "json"};
  auto level = [](int k) {
    TParameterTexts texts;
    texts.edRectCount = std::to_string(8 << k);
    texts.edHeightRibsCount = texts.edWidthRibsCount = std::to_string(4 << k);
    texts.edH = ShortestRoundTrip(std::ldexp(0.05L, -k));
    TFlowModel m;
    EXPECT_FALSE(m.ApplyParameters(texts).has_value());
    TCellFlux flux;
    EXPECT_TRUE(ComputeCellFlux(m, 9, 4, flux));
    return flux;
  };
  const TCellFlux f0 = level(0), f1 = level(1), f2 = level(2), f3 = level(3);
  for (const char* option : {"--error-estimate=2", "--error-estimate=3"}) {
    std::vector<std::string> args = coarse;
    args.insert(args.end(), {option, "--cell-flux", "9,4"});
    const TRun run = RunBatchExe(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<TJson> lines = JsonLines(run.Out, {"cell_flux", "error_estimate"});
    ASSERT_EQ(lines.size(), 2u);
    const TJson& estimate = lines[1]["error_estimate"];
    const TJson& values = estimate["values"];
    ASSERT_EQ(values.items.size(), 9u);
    const bool three = std::string(option).back() == '3';
    int interior = 0;
    if (three) {
      EXPECT_EQ(estimate["finer"]["rings"].text, "16");
    }
    for (std::size_t k = 0; k < 9; ++k) {
      const TJson& v = values.items[k];
      Extended value = 0, half = 0, estimated = 0, order = 0;
      ASSERT_TRUE(TryTextToExtended(v["value"].text, value) && TryTextToExtended(v["half_resolution"].text, half) &&
                  TryTextToExtended(v["estimated_error"].text, estimated) && TryTextToExtended(v["order"].text, order));
      ExpectExact(v["value"], f0.Sections[k].Flux, "value");
      if (!three) {
        EXPECT_EQ(v["order_source"].text, "assumed");
        ExpectExact(v["estimated_error"], half - value, "p assumed 1");
      } else {
        ExpectExact(v["finer"], f1.Sections[k].Flux, "finer");
        const Extended p = std::log2((half - value) / (value - f1.Sections[k].Flux));
        if (p >= 0.5L && p <= 4) {
          EXPECT_EQ(v["order_source"].text, "observed") << k;
          EXPECT_LT(std::fabs(order - p), 1e-15L) << k;
        } else {
          EXPECT_EQ(v["order_source"].text, "not_usable") << k;
        }
        EXPECT_TRUE(SameBits(estimated, (half - value) / (std::exp2(order) - 1))) << k;
      }
      // The interior cells, whose half-resolution cells are neither next to
      // the inflow grid nor at the tube's ends (x = -0.25 lies on the edge
      // of the half level's cell next to the grid).
      const Extended x = f0.Sections[k].X;
      if (std::fabs(x) != 0.375L) continue;
      ++interior;
      const Extended trueError = value - (2 * f3.Sections[k].Flux - f2.Sections[k].Flux);
      EXPECT_LT(trueError, 0) << x;
      EXPECT_GT(estimated / trueError, 0.6L) << option << " x=" << x;
      EXPECT_LT(estimated / trueError, 1.4L) << option << " x=" << x;
      // The difference, as before, has the opposite sign.
      Extended difference = 0;
      ASSERT_TRUE(TryTextToExtended(v["difference"].text, difference));
      EXPECT_GT(difference, 0) << x;
    }
    EXPECT_EQ(interior, 2);
    EXPECT_NE(estimate["sign"].text.find("estimates value - exact"), std::string::npos);
    EXPECT_EQ(estimate["steady_half_note"].kind, TJson::Null);
  }

  // The axis through the inflow grid at x = 0: 21 points 0.02 apart.
  const TRun axis =
      RunBatchExe({"--format", "json", "--steps", "2", "--error-estimate=2", "--profile", "-0.2,0,0,0.2,0,0,21"});
  ASSERT_EQ(axis.Status, 0) << axis.Err;
  const std::vector<TJson> axisLines = JsonLines(axis.Out, {"profile", "error_estimate"});
  ASSERT_EQ(axisLines.size(), 2u);
  const TJson& estimate = axisLines[1]["error_estimate"];
  EXPECT_NE(estimate["steady_half_note"].text.find("the difference includes the wake"), std::string::npos);
  std::size_t marked = 0;
  for (const TJson& v : estimate["values"].items) {
    const int point = std::stoi(v["name"].text.substr(1));
    const Extended x = -0.2L + 0.02L * point;
    if (std::fabs(x) > 0.1L) {
      EXPECT_EQ(v["mark"].kind, TJson::Null) << v["name"].text;
    }
    if (v["mark"].kind != TJson::Null) ++marked;
  }
  EXPECT_GE(marked, 3u);
  EXPECT_NE(axis.Err.find(" values marked: the proximity rule leaves more frames out"), std::string::npos) << axis.Err;

  // One CSV table on standard output, the JSON's names for its columns.
  const TRun text = RunBatchExe({"--error-estimate=2", "--flux", "3,2"});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_EQ(text.Out.substr(0, text.Out.find('\n')),
            "name,value,half_resolution,difference,estimated_error,order,order_source,finer,skipped_frames,"
            "half_skipped_frames,mark");
  EXPECT_EQ(std::count(text.Out.begin(), text.Out.end(), '\n'), 4);
  EXPECT_NE(text.Err.find("p assumed 1"), std::string::npos);
  for (const char* bad : {"--error-estimate=1", "--error-estimate=4", "--error-estimate=", "--error-estimate=x"}) {
    const TRun refused = RunBatchExe({bad, "--flux", "3,2"});
    EXPECT_EQ(refused.Status, 64) << bad;
    EXPECT_NE(refused.Err.find("--error-estimate takes 2 or 3 levels"), std::string::npos) << refused.Err;
  }
}

// Several diagnostics under --convergence or --error-estimate: each level is
// solved once for all of them (counted in-process), and what is printed is,
// byte for byte, what one run per diagnostic prints. An action that sets the
// parameters or the wake length starts a new pass on its own levels.
TEST(BatchDriver, LevelStudiesSolveEachLevelOnceForEveryDiagnostic) {
  const std::vector<std::string> coarse = {"--rings", "4", "--rows", "2", "--cols", "2", "--h", "0.1"};
  const std::vector<std::vector<std::string>> diagnostics = {
      {"--profile", "0,0,0,0.4,0.1,0.1,5"}, {"--flux", "5,2"}, {"--cell-flux", "3,2"}, {"--wall-panels"}};
  struct TCase {
    std::vector<std::string> Study;
    std::vector<std::string> Between;  ///< the actions after the first diagnostic
    std::size_t Applies;
  };
  const std::vector<TCase> cases = {
      {{"--convergence", "2"}, {}, 3},
      {{"--error-estimate"}, {"--steps", "2"}, 1},
      {{"--error-estimate"}, {"--wake-length", "0.5"}, 2},
      {{"--convergence", "1"}, {"--rings", "8"}, 4},
  };
  for (const TCase& c : cases) {
    for (const char* format : {"text", "json"}) {
      std::vector<std::string> all = coarse;
      all.insert(all.end(), {"--format", format});
      all.insert(all.end(), c.Study.begin(), c.Study.end());
      std::string expected;
      std::vector<std::string> before = all;
      for (std::size_t d = 0; d < diagnostics.size(); ++d) {
        all.insert(all.end(), diagnostics[d].begin(), diagnostics[d].end());
        std::vector<std::string> alone = before;
        alone.insert(alone.end(), diagnostics[d].begin(), diagnostics[d].end());
        const TRun single = RunBatchExe(alone);
        ASSERT_EQ(single.Status, 0) << Join(alone) << ": " << single.Err;
        expected += single.Out;
        if (d == 0) {
          all.insert(all.end(), c.Between.begin(), c.Between.end());
          before.insert(before.end(), c.Between.begin(), c.Between.end());
        }
      }
      SCOPED_TRACE(Join(all));
      TBatchOptions options;
      std::string error;
      ASSERT_TRUE(ParseBatchArguments(all, options, error)) << error;
      std::ostringstream out, err;
      const std::size_t applies = LevelAppliesMade();
      ASSERT_EQ(RunBatch(options, out, err), kBatchOk) << err.str();
      EXPECT_EQ(LevelAppliesMade() - applies, c.Applies);
      EXPECT_EQ(out.str(), expected);
    }
  }
}

// Parameter options after actions give, bit for bit, what the model gives
// when the same applies and steps are made on it in this order.
TEST(BatchDriver, LaterParametersActWhereTheyStand) {
  const TRun run = RunBatchExe({"--format", "json", "--steps", "2", "--length", "1.5", "--dt", "0.07", "--steps", "2",
                                "--rows", "3", "--dt", "0.05", "--cols", "4", "--steps", "1", "--state"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::vector<TJson> lines = JsonLines(run.Out, {"state"});
  ASSERT_EQ(lines.size(), 1u);

  TStepText view("0.04");
  TFlowModel model(&view);
  model.RebuildSequence();
  model.TimeStep(view.text);
  model.TimeStep(view.text);
  TParameterTexts texts;
  texts.edTubeLength = "1.5";
  ASSERT_FALSE(model.ApplyParameters(texts).has_value());
  view.text = "0.07";
  model.TimeStep(view.text);
  model.TimeStep(view.text);
  texts.edHeightRibsCount = "3";
  texts.edWidthRibsCount = "4";
  ASSERT_FALSE(model.ApplyParameters(texts).has_value());
  view.text = "0.05";
  model.TimeStep(view.text);

  const TJson& state = lines[0]["state"];
  EXPECT_EQ(state["step_count"].text, "1");
  ExpectExact(state["model_time"], model.ModelTime, "model_time");
  ASSERT_EQ(state["gammas"].items.size(), model.Gammas.size());
  for (std::size_t i = 0; i < model.Gammas.size(); ++i)
    ExpectExact(state["gammas"].items[i], model.Gammas[i], "gamma " + std::to_string(i));
  const TJson& free = state["free_frames"];
  ASSERT_EQ(free.items.size(), model.FreeVortexFrames.size());
  for (std::size_t i = 0; i < model.FreeVortexFrames.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k)
      ExpectExactPoint(free.items[i]["corners"].items[k], model.FreeVortexFrames[i].Ribs[k].a,
                       "free frame " + std::to_string(i));
}

// Output that cannot be written is a failure with a message, whatever the
// action and wherever writing stops.
TEST(BatchDriver, OutputThatCannotBeWrittenFailsTheRun) {
  struct TWriteCase {
    std::vector<std::string> Args;
    TStdout Target;
  };
  const std::vector<TWriteCase> cases = {
      {{"--velocity", "0.1,0,0"}, TStdout::DevFull},
      {{"--steps", "3", "--format", "json", "--state"}, TStdout::DevFull},
      {{"--velocity", "0.1,0,0"}, TStdout::Closed},
      {{"--report", "--advisor"}, TStdout::Closed},
      {{"--help"}, TStdout::DevFull},
      // Fails at the first action that writes, without running the rest.
      {{"--advisor", "--steps", "100000"}, TStdout::DevFull},
  };
  for (const TWriteCase& c : cases) {
    SCOPED_TRACE(Join(c.Args) + (c.Target == TStdout::Closed ? " >&-" : " >/dev/full"));
    const TRun run = RunBatchExe(c.Args, c.Target);
    EXPECT_EQ(run.Status, kBatchCommandFailed);
    EXPECT_EQ(run.Err.rfind("quarnel-batch: cannot write the output", 0), 0u) << run.Err;
  }
}

// Each action's output reaches the reader as soon as the action ends, so a
// run ended by a signal keeps everything finished before it (and never the
// state of a run cut short).
TEST(BatchDriver, FinishedOutputSurvivesASignal) {
  const std::string finished = "Скорость: Vx = 0.0000, Vy = 0.0000, Vz = 0.0000\n";
  const TRun reference = RunBatchExe({"--velocity", "0.1,0,0", "--advisor"});
  ASSERT_EQ(reference.Status, 0);
  // SIGINT and SIGTERM end the run after the step in progress with 128 + the
  // signal; SIGHUP ends it at once.
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, -1}};
  for (const auto& [sig, status] : cases) {
    SCOPED_TRACE(strsignal(sig));
    const TRun run = RunBatchExe({"--velocity", "0.1,0,0", "--advisor", "--steps", "100000", "--state"}, TStdout::Pipe,
                                 sig, reference.Out);
    EXPECT_EQ(run.Status, status) << "the run should have been ended by the signal";
    EXPECT_EQ(run.Out, reference.Out);
  }
}

TEST(BatchDriver, OutputIsTheSameRunToRun) {
  for (const char* format : {"text", "json"}) {
    const std::vector<std::string> args = {"--format",   format,      "--steps",      "4",
                                           "--velocity", "0.2,0,0",   "--streamline", "0.1,0,0,0.2,0.02",
                                           "--report",   "--advisor", "--state"};
    const TRun first = RunBatchExe(args), second = RunBatchExe(args);
    EXPECT_EQ(first.Status, 0) << format;
    EXPECT_FALSE(first.Out.empty()) << format;
    EXPECT_EQ(first.Out, second.Out) << format;
  }
}

// The runs kept in tests/golden: the driver must still print them byte for
// byte. The state of the first is also checked against the reference model
// of tests/reference (direct sums, full elimination, its own corner motion),
// bit for bit. A missing file fails the test: the comparison guards the
// default output in every clone.
TEST(BatchDriver, DefaultRunsPrintTheKeptGoldenOutputs) {
  struct TGolden {
    const char* File;
    std::vector<std::string> Args;
  };
  const std::vector<TGolden> cases = {
      {"steps30.json",
       {"--steps", "30", "--format", "json", "--state", "--velocity", "0.1,0.05,0.02", "--advisor", "--streamline",
        "0.05,0.01,0.02,0.5,0.02"}},
      {"report12.txt",
       {"--rings", "6", "--rows", "3", "--cols", "4", "--dt", "0.07", "--steps", "12", "--report", "--state"}},
      // A tube lower than wide and longer than 1, every text form.
      {"nonsquare9.txt",
       {"--length",
        "1.3",
        "--height",
        "0.3",
        "--width",
        "0.5",
        "--rings",
        "8",
        "--rows",
        "2",
        "--cols",
        "3",
        "--h",
        "0.04",
        "--dt",
        "0.05",
        "--steps",
        "9",
        "--state",
        "--report",
        "--advisor",
        "--streamline",
        "0.1,0.05,-0.1,0.4,0.05"}},
  };
  for (const TGolden& c : cases) {
    SCOPED_TRACE(c.File);
    std::FILE* f = std::fopen((std::string(QUARNEL_GOLDEN_DIR) + "/" + c.File).c_str(), "rb");
    ASSERT_NE(f, nullptr) << "no golden output " << QUARNEL_GOLDEN_DIR << "/" << c.File;
    std::string expected;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) expected.append(buf, n);
    std::fclose(f);
    const TRun run = RunBatchExe(c.Args);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, expected);
    if (std::string(c.File) == "nonsquare9.txt") {
      // The report's intensities, four decimals, are the reference model's.
      TParameterTexts texts;
      texts.edTubeLength = "1.3";
      texts.edTubeHeight = "0.3";
      texts.edTubeWidth = "0.5";
      texts.edRectCount = "8";
      texts.edHeightRibsCount = "2";
      texts.edWidthRibsCount = "3";
      texts.edH = "0.04";
      TFlowModel ref;
      ASSERT_FALSE(ref.ApplyParameters(texts).has_value());
      reference::BuildMatrix(ref);
      reference::SolveGammas(ref);
      for (int s = 0; s < 9; ++s) reference::TimeStep(ref, 0.05L);
      std::istringstream report(expected.substr(expected.find("Номер рамки")));
      std::string line;
      std::getline(report, line), std::getline(report, line);
      std::size_t frames = 0;
      while (std::getline(report, line) && line.find('|') != std::string::npos && line[0] != '-') {
        ASSERT_LT(frames, ref.Gammas.size());
        const double printed = std::stod(line.substr(line.find('|') + 1));
        EXPECT_NEAR(printed, (double)ref.Gammas[frames], 0.5e-4 + 1e-12) << "frame " << frames;
        ++frames;
      }
      EXPECT_EQ(frames, ref.Gammas.size());
      EXPECT_NE(expected.find("free frames: " + std::to_string(ref.FreeVortexFrames.size()) + "\n"), std::string::npos);
      continue;
    }
    if (std::string(c.File) != "steps30.json") continue;
    const std::vector<TJson> lines = JsonLines(expected, {"state", "velocity", "advisor", "streamline"});
    ASSERT_EQ(lines.size(), 4u);
    TFlowModel ref;
    ref.RebuildSequence();
    reference::BuildMatrix(ref);
    reference::SolveGammas(ref);
    for (int s = 0; s < 30; ++s) reference::TimeStep(ref, 0.04L);
    const TJson& free = lines[0]["state"]["free_frames"];
    ASSERT_EQ(free.items.size(), ref.FreeVortexFrames.size());
    for (std::size_t i = 0; i < ref.FreeVortexFrames.size(); ++i)
      for (std::size_t k = 0; k < 4; ++k)
        ExpectExactPoint(free.items[i]["corners"].items[k], ref.FreeVortexFrames[i].Ribs[k].a,
                         "frame " + std::to_string(i) + " corner " + std::to_string(k));
    const TJson& gammas = lines[0]["state"]["gammas"];
    ASSERT_EQ(gammas.items.size(), ref.Gammas.size());
    for (std::size_t i = 0; i < ref.Gammas.size(); ++i) ExpectExact(gammas.items[i], ref.Gammas[i], "gamma");
  }
}

// The documents' example runs of the driver (an indented "$ build/app/batch/
// quarnel-batch ..." line and the indented lines under it, in the README and
// the user guide) print what the documents show.
TEST(BatchDriver, ReadmeExamplesPrintWhatTheReadmeShows) {
  const std::string prompt = "    $ build/app/batch/quarnel-batch ";
  for (const char* path : {QUARNEL_README, QUARNEL_USER_GUIDE}) {
    SCOPED_TRACE(path);
    std::ifstream document(path);
    ASSERT_TRUE(document) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(document, line);) lines.push_back(line);
    int examples = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(prompt, 0) != 0) continue;
      ++examples;
      std::vector<std::string> args;
      std::istringstream words(lines[i].substr(prompt.size()));
      for (std::string w; words >> w;) args.push_back(w);
      std::string expected;
      for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("    ", 0) == 0 && lines[j].rfind("    $", 0) != 0;
           ++j)
        expected += lines[j].substr(4) + "\n";
      const TRun run = RunBatchExe(args);
      EXPECT_EQ(run.Status, 0) << lines[i];
      EXPECT_EQ(run.Out, expected) << lines[i];
    }
    EXPECT_GE(examples, 1);
  }
}

// A wake length that drops frames: the driver's state is the state of a model
// given the same wake length in this process, and frames were dropped.
TEST(BatchDriver, WakeLengthRunIsTheModelsRun) {
  struct TCase {
    std::vector<std::string> Args;
    int StepsBefore;  // unlimited steps before the wake length is applied
    const char* Text;
    int StepsAfter;
  };
  const std::vector<TCase> cases = {
      {{"--wake-length", "0.3", "--steps", "40", "--format", "json", "--state"}, 0, "0.3", 40},
      // After an action it takes effect where it stands.
      {{"--format", "json", "--steps", "30", "--wake-length", "0.25", "--steps", "5", "--state"}, 30, "0.25", 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Join(c.Args));
    const TRun run = RunBatchExe(c.Args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<TJson> lines = JsonLines(run.Out, {"state"});
    ASSERT_EQ(lines.size(), 1u);
    TStepText view("0.04");
    TFlowModel model(&view);
    model.RebuildSequence();
    for (int i = 0; i < c.StepsBefore; ++i) model.TimeStep(view.text);
    ASSERT_FALSE(model.ApplyWakeLength(c.Text).has_value());
    for (int i = 0; i < c.StepsAfter; ++i) model.TimeStep(view.text);
    EXPECT_LT(model.FreeVortexFrames.size(), static_cast<std::size_t>(c.StepsBefore + c.StepsAfter));
    const TJson& free = lines[0]["state"]["free_frames"];
    ASSERT_EQ(free.items.size(), model.FreeVortexFrames.size());
    for (std::size_t i = 0; i < model.FreeVortexFrames.size(); ++i)
      for (std::size_t k = 0; k < 4; ++k)
        ExpectExactPoint(free.items[i]["corners"].items[k], model.FreeVortexFrames[i].Ribs[k].a,
                         "frame " + std::to_string(i) + " corner " + std::to_string(k));
    const TJson& gammas = lines[0]["state"]["gammas"];
    ASSERT_EQ(gammas.items.size(), model.Gammas.size());
    for (std::size_t i = 0; i < model.Gammas.size(); ++i) ExpectExact(gammas.items[i], model.Gammas[i], "gamma");
  }
}

// The progress line goes to standard error only, ends with a newline, and
// leaves standard output as it is without it.
TEST(BatchDriver, ProgressGoesToStandardErrorOnly) {
  const std::vector<std::string> args = {"--format", "json", "--steps", "3", "--state", "--steps", "2", "--state"};
  std::vector<std::string> withProgress = args;
  withProgress.insert(withProgress.begin(), "--progress");
  const TRun plain = RunBatchExe(args), shown = RunBatchExe(withProgress);
  ASSERT_EQ(plain.Status, 0);
  ASSERT_EQ(shown.Status, 0);
  EXPECT_EQ(plain.Err, "");
  EXPECT_EQ(shown.Out, plain.Out);
  // One line per --steps, each ending on its last step.
  EXPECT_EQ(shown.Err.rfind("\rstep ", 0), 0u) << shown.Err;
  EXPECT_NE(shown.Err.find("\rstep 3 of 5, free frames 3, "), std::string::npos) << shown.Err;
  EXPECT_NE(shown.Err.find("\rstep 5 of 5, free frames 5, "), std::string::npos) << shown.Err;
  EXPECT_NE(shown.Err.find(" s/step, about 0 s left"), std::string::npos) << shown.Err;
  EXPECT_EQ(shown.Err.back(), '\n');
  // A failing step ends the line before its message.
  const TRun failed = RunBatchExe({"--progress", "--steps", "2", "--dt", "x", "--steps", "1", "--state"});
  EXPECT_EQ(failed.Status, 2);
  const std::string message = "'x' is not a valid floating point value\n";
  EXPECT_EQ(failed.Err.rfind("\rstep 1 of 3, ", 0), 0u) << failed.Err;
  ASSERT_GT(failed.Err.size(), message.size() + 1);
  EXPECT_EQ(failed.Err.substr(failed.Err.size() - message.size() - 1), "\n" + message);
}

// A large apply (n = 12 + 30 x 36 = 1092, seconds on one thread) shows its share
// done on standard error with --progress and changes nothing on standard
// output; SIGINT during one cancels it and ends the run with 130, after the
// output of the actions before it.
TEST(BatchDriver, LargeApplyShowsItsProgressAndASignalCancelsIt) {
  // One thread, so the apply lasts long enough for its line on any machine.
  const char* threadsBefore = std::getenv("QUARNEL_THREADS");
  struct TRestore {
    bool set;
    std::string value;
    ~TRestore() { set ? setenv("QUARNEL_THREADS", value.c_str(), 1) : unsetenv("QUARNEL_THREADS"); }
  } restore{threadsBefore != nullptr, threadsBefore ? threadsBefore : ""};
  setenv("QUARNEL_THREADS", "1", 1);
  const std::vector<std::string> args = {"--rows", "30", "--cols", "36", "--format", "json", "--velocity", "0,0,0"};
  std::vector<std::string> withProgress = args;
  withProgress.insert(withProgress.begin(), "--progress");
  const TRun plain = RunBatchExe(args), shown = RunBatchExe(withProgress);
  ASSERT_EQ(plain.Status, 0);
  ASSERT_EQ(shown.Status, 0) << shown.Err;
  EXPECT_EQ(plain.Err, "");
  EXPECT_EQ(shown.Out, plain.Out);
  EXPECT_EQ(shown.Err.rfind("\rapply: 1092 frames, ", 0), 0u) << shown.Err;
  EXPECT_NE(shown.Err.find("\rapply: 1092 frames, 100.0 % done"), std::string::npos) << shown.Err;
  EXPECT_EQ(shown.Err.back(), '\n');

  const TRun before = RunBatchExe({"--velocity", "0.1,0,0"});
  ASSERT_EQ(before.Status, 0);
  const TRun interrupted = RunBatchExe({"--velocity", "0.1,0,0", "--rows", "30", "--cols", "36", "--state"},
                                       TStdout::Pipe, SIGINT, before.Out);
  EXPECT_EQ(interrupted.Status, kBatchInterrupted) << interrupted.Err;
  EXPECT_EQ(interrupted.Out, before.Out);
  // The signal lands in the apply, or just before it, between the actions
  // (the run then ends before the apply begins): the same output either way.
  EXPECT_TRUE(interrupted.Err.find("interrupted during an apply") != std::string::npos ||
              interrupted.Err.find("interrupted after --velocity") != std::string::npos)
      << interrupted.Err;
}

// A study saved after some steps and opened by another run continues as the
// uninterrupted run does: the time step, the wake length and the streamlines
// come from the file. Files that cannot be read or written end the run with
// the message and status 2, after the output before them.
TEST(BatchDriver, SavedStudyResumesAndFileFailuresAreReported) {
  char pattern[] = "/tmp/quarnel-batch-study-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string study = folder + "/s.quarnel";
  struct TResume {
    std::vector<std::string> Setup, ToSave;
  } resumes[] = {
      {{}, {"--steps", "25"}},
      {{"--dt", "0.05", "--wake-length", "0.3", "--rings", "8"},
       {"--steps", "20", "--streamline", "0.3,0,0,0.2,0.02", "--steps", "5"}},
  };
  for (const TResume& r : resumes) {
    SCOPED_TRACE(Join(r.Setup));
    std::vector<std::string> save = r.Setup;
    save.insert(save.end(), r.ToSave.begin(), r.ToSave.end());
    save.insert(save.end(), {"--save", study});
    const TRun saved = RunBatchExe(save);
    ASSERT_EQ(saved.Status, 0) << saved.Err;
    const TRun resumed = RunBatchExe({"--load", study, "--steps", "25", "--format", "json", "--state"});
    std::vector<std::string> straightArgs = r.Setup;
    straightArgs.insert(straightArgs.end(), {"--steps", "50", "--format", "json", "--state"});
    const TRun straight = RunBatchExe(straightArgs);
    ASSERT_EQ(resumed.Status, 0) << resumed.Err;
    ASSERT_EQ(straight.Status, 0) << straight.Err;
    EXPECT_EQ(resumed.Out, straight.Out);
  }

  const TRun missing = RunBatchExe({"--advisor", "--load", folder + "/missing.quarnel", "--advisor"});
  EXPECT_EQ(missing.Status, 2);
  EXPECT_EQ(missing.Out, kAdvisorInitial);
  EXPECT_EQ(missing.Err,
            "Не удалось открыть исследование «missing.quarnel»: файл не открывается: нет такого файла или папки.\n");
  const TRun unwritable = RunBatchExe({"--advisor", "--save", study + "/inside.quarnel"});
  EXPECT_EQ(unwritable.Status, 2);
  EXPECT_EQ(unwritable.Out, kAdvisorInitial);
  EXPECT_EQ(unwritable.Err.rfind("Не удалось сохранить исследование «inside.quarnel»: ", 0), 0u) << unwritable.Err;
  const TRun series = RunBatchExe({"--vtp-series", study, "--steps", "1"});
  EXPECT_EQ(series.Status, 2);
  EXPECT_EQ(series.Err.rfind("Не удалось записать список шагов для ParaView «series.pvd»: ", 0), 0u) << series.Err;

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// --- Checkpoints and interruption -------------------------------------------------

// A run of the executable with its output in files, signalled once `ready`
// says so (polled every 10 ms), or after 60 s.
TRun RunBatchExeSignalled(const std::vector<std::string>& args, int signal, const std::function<bool()>& ready) {
  TRun run;
  char outName[] = "/tmp/quarnel_batch_out_XXXXXX", errName[] = "/tmp/quarnel_batch_err_XXXXXX";
  const int outFd = mkstemp(outName), errFd = mkstemp(errName);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    std::vector<char*> argv;
    std::string exe = QUARNEL_BATCH_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  bool signalled = false;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (!signalled && (ready() || std::chrono::steady_clock::now() - start > std::chrono::seconds(60))) {
      kill(pid, signal);
      signalled = true;
    }
    usleep(10000);
  }
  auto slurp = [](int fd) {
    std::string text;
    char buf[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return text;
  };
  run.Out = slurp(outFd);
  run.Err = slurp(errFd);
  unlink(outName);
  unlink(errName);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TFlowModel SteppedModel(TStepText* view, int steps) {
  TFlowModel model(view);
  model.RebuildSequence();
  for (int i = 0; i < steps; ++i) model.TimeStep(view->text);
  return model;
}

// A run signalled mid-way finishes its step, saves the checkpoint, says where
// and ends with 128 + the signal; the saved study, continued to step 45, is
// bit for bit the run never stopped.
TEST(BatchDriver, InterruptedRunSavesACheckpointThatContinuesBitForBit) {
  TStepText view("0.04");
  struct TCase {
    int Signal, Status;
    const char* Word;
  };
  for (const TCase& c : {TCase{SIGTERM, 143, "terminated"}, TCase{SIGINT, 130, "interrupted"}}) {
    SCOPED_TRACE(c.Word);
    const std::string path =
        ::testing::TempDir() + "quarnel_checkpoint_" + c.Word + "_" + std::to_string(getpid()) + ".quarnel";
    std::remove(path.c_str());
    // Every 7th step: the signal comes once the first checkpoint is there,
    // mostly between two checkpoints. How many steps the run makes before it
    // comes depends on the machine; the comparison runs a few steps past it.
    const TRun run =
        RunBatchExeSignalled({"--checkpoint", path, "--every", "7", "--format", "json", "--steps", "2000", "--state"},
                             c.Signal, [&] { return FileExists(path); });
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_EQ(run.Out, "");
    const std::string said = std::string("quarnel-batch: ") + c.Word + " after step ";
    ASSERT_EQ(run.Err.rfind(said, 0), 0u) << run.Err;
    const int stoppedAt = std::atoi(run.Err.c_str() + said.size());
    EXPECT_NE(run.Err.find("the study is saved in " + path + " (continue with --load " + path + ")\n"),
              std::string::npos)
        << run.Err;
    ASSERT_GE(stoppedAt, 7);
    ASSERT_LT(stoppedAt, 2000) << "the signal came after the last step; nothing to continue";
    const int target = stoppedAt + 3;
    const TFlowModel uninterrupted = SteppedModel(&view, target);

    TFlowModel resumed;
    TStudyExtras extras;
    ASSERT_FALSE(LoadStudy(path, resumed, extras).has_value());
    EXPECT_EQ(resumed.StepCount, stoppedAt);
    resumed.SetListener(&view);
    for (int i = stoppedAt; i < target; ++i) resumed.TimeStep(view.text);
    resumed.SetListener(nullptr);
    EXPECT_TRUE(SameState(resumed, uninterrupted));
    // The driver continuing it prints the state of the run never stopped.
    const TRun plain = RunBatchExe({"--format", "json", "--steps", std::to_string(target), "--state"});
    const TRun continued =
        RunBatchExe({"--format", "json", "--load", path, "--steps", std::to_string(target - stoppedAt), "--state"});
    EXPECT_EQ(continued.Status, 0) << continued.Err;
    EXPECT_EQ(continued.Out, plain.Out);
    std::remove(path.c_str());
  }
}

// Without a signal the checkpoint holds the last step whose count is a
// multiple of --every, and nothing goes to standard error.
TEST(BatchDriver, CheckpointEveryKSteps) {
  const std::string path = ::testing::TempDir() + "quarnel_checkpoint_every.quarnel";
  std::remove(path.c_str());
  const TRun run = RunBatchExe({"--steps", "12", "--checkpoint", path, "--every", "5", "--state"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  TStepText view("0.04");
  const TFlowModel ten = SteppedModel(&view, 10);
  TFlowModel saved;
  TStudyExtras extras;
  ASSERT_FALSE(LoadStudy(path, saved, extras).has_value());
  EXPECT_EQ(extras.TimeStep, "0.04");
  EXPECT_TRUE(SameState(saved, ten));
  std::remove(path.c_str());
}

// A run resumed from a study saved at step 25 counts --every from the study's
// step count, not from its own first step: with --every 4 and 10 steps the
// checkpoint and the series files come after steps 28 and 32, and the
// monitors have a row for step 25 and one after each step to 35.
TEST(BatchDriver, AResumedRunCountsEveryKFromTheStudysStepCount) {
  char pattern[] = "/tmp/quarnel-batch-resumed-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern, saved = folder + "/s25.quarnel", checkpoint = folder + "/c.quarnel",
                    series = folder + "/series", monitor = folder + "/m.csv", plain = folder + "/plain32.vtp";
  ASSERT_EQ(RunBatchExe({"--steps", "25", "--save", saved}).Status, 0);
  const TRun run = RunBatchExe({"--load", saved, "--checkpoint", checkpoint, "--vtp-series", series, "--every", "4",
                                "--monitor", monitor, "--steps", "10", "--format", "json", "--state"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("\"step_count\":35"), std::string::npos);

  TStepText view("0.04");
  TFlowModel atCheckpoint;
  TStudyExtras extras;
  ASSERT_FALSE(LoadStudy(checkpoint, atCheckpoint, extras).has_value());
  EXPECT_EQ(atCheckpoint.StepCount, 32);
  EXPECT_TRUE(SameState(atCheckpoint, SteppedModel(&view, 32)));

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(series)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"open_in_paraview.py", "series.pvd", "step_000028.vtp", "step_000032.vtp"}));
  std::ifstream pvd(series + "/series.pvd");
  const std::string index((std::istreambuf_iterator<char>(pvd)), std::istreambuf_iterator<char>());
  const std::size_t at28 = index.find("step_000028.vtp"), at32 = index.find("step_000032.vtp");
  EXPECT_TRUE(at28 != std::string::npos && at32 != std::string::npos && at28 < at32) << index;
  // The file of step 32 is the one a run straight to step 32 exports.
  ASSERT_EQ(RunBatchExe({"--steps", "32", "--export-vtp", plain}).Status, 0);
  std::ifstream a(series + "/step_000032.vtp"), b(plain);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                         std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>()));

  std::ifstream rows(monitor);
  std::string line;
  std::vector<int> steps;
  std::getline(rows, line);  // the header
  while (std::getline(rows, line)) steps.push_back(std::atoi(line.c_str()));
  std::vector<int> expected(11);
  for (int k = 0; k <= 10; ++k) expected[k] = 25 + k;
  EXPECT_EQ(steps, expected);
  std::filesystem::remove_all(folder);
}

// --monitor-divergence: a shadow run whose time step is one unit in the last
// place larger. Its column is the largest distance between the corners of
// the two runs' frames, here recomputed from two models stepped in the test
// with the two time steps; the run's own monitors are those of a run without
// the shadow.
TEST(BatchDriver, DivergenceMonitorFollowsAShadowRunOneUlpApart) {
  const std::string folder = ::testing::TempDir() + "quarnel_divergence_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::string with = folder + "/with.csv", without = folder + "/without.csv";
  ASSERT_EQ(RunBatchExe({"--monitor", with, "--monitor-divergence", "--steps", "30"}).Status, 0);
  ASSERT_EQ(RunBatchExe({"--monitor", without, "--steps", "30"}).Status, 0);
  auto lines = [](const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> all;
    for (std::string line; std::getline(file, line);) all.push_back(line);
    return all;
  };
  const std::vector<std::string> a = lines(with), b = lines(without);
  ASSERT_EQ(a.size(), 32u);
  ASSERT_EQ(b.size(), a.size());
  EXPECT_EQ(a[0], b[0] + ",divergence");
  for (std::size_t k = 1; k < a.size(); ++k) EXPECT_EQ(a[k].substr(0, a[k].rfind(',')), b[k]) << k;
  EXPECT_EQ(a[1].substr(a[1].rfind(',') + 1), "0");

  TStepText view("0.04");
  const TFlowModel run = SteppedModel(&view, 30);
  TStepText larger(ShortestRoundTrip(std::nextafter(0.04L, 1.0L)));
  const TFlowModel shadow = SteppedModel(&larger, 30);
  ASSERT_EQ(run.FreeVortexFrames.size(), shadow.FreeVortexFrames.size());
  Extended largest = 0;
  for (std::size_t i = 0; i < run.FreeVortexFrames.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) {
      const T3dPoint p = run.FreeVortexFrames[i].Ribs[k].a, q = shadow.FreeVortexFrames[i].Ribs[k].a;
      largest = std::max(largest,
                         std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z)));
    }
  Extended reported = 0;
  ASSERT_TRUE(TryTextToExtended(a.back().substr(a.back().rfind(',') + 1), reported)) << a.back();
  EXPECT_GT(reported, 0);
  EXPECT_NEAR(static_cast<double>(reported), static_cast<double>(largest), 1e-9 * static_cast<double>(largest));

  for (const std::vector<std::string>& args : {std::vector<std::string>{"--monitor-divergence", "--steps", "2"},
                                               {"--monitor", with, "--monitor-divergence=0", "--steps", "2"},
                                               {"--monitor", with, "--monitor-divergence=x", "--steps", "2"},
                                               {"--monitor", with, "--monitor-divergence=1001", "--steps", "2"}})
    EXPECT_EQ(RunBatchExe(args).Status, kBatchUsageError) << args[0] << " " << args[1];
  std::filesystem::remove_all(folder);
}

// --monitor-passes: the corner passes of each state against a second path
// (the model's own VelocityAt at every free corner, distances to every other
// frame's rib by hand), and the warning at a corner faster than 1000 U,
// given once: the fixture moves a free corner within 1e-9 of another free
// frame's rib, far from that frame's corners.
TEST(BatchDriver, PassMonitorCountsFastCornersAndWarnsOfAFling) {
  char pattern[] = "/tmp/quarnel-batch-passes-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern, saved = folder + "/s.quarnel", monitor = folder + "/m.csv";
  const TRun plain = RunBatchExe({"--monitor", monitor, "--monitor-passes", "--steps", "12", "--save", saved});
  ASSERT_EQ(plain.Status, 0) << plain.Err;
  EXPECT_EQ(plain.Err, "");
  TFlowModel model;
  TStudyExtras extras;
  ASSERT_FALSE(LoadStudy(saved, model, extras).has_value());
  std::ifstream file(monitor);
  std::string header, line, last;
  std::getline(file, header);
  while (std::getline(file, line)) last = line;
  EXPECT_TRUE(header.ends_with(",fast_corners,fastest_corner_u,closest_pass_h")) << header;
  std::vector<std::string> cells;
  for (std::size_t from = 0, to; from <= last.size(); from = to + 1) {
    to = std::min(last.find(',', from), last.size());
    cells.push_back(last.substr(from, to - from));
  }
  ASSERT_GE(cells.size(), 3u);
  Extended fastest = 0, closest = 0;
  ASSERT_TRUE(TryTextToExtended(cells[cells.size() - 2], fastest));
  ASSERT_TRUE(TryTextToExtended(cells.back(), closest));
  Extended expectFastest = 0;
  int expectFast = 0;
  double nearest = 1e300;
  for (std::size_t i = 0; i < model.FreeVortexFrames.size(); ++i)
    for (const TRib& corner : model.FreeVortexFrames[i].Ribs) {
      const Extended speed = VectorLength(model.VelocityAt(corner.b)) / model.InflowSpeed;
      expectFastest = std::max(expectFastest, speed);
      expectFast += speed > 10;
      auto distances = [&](const TVortexFrame& other) {
        for (const TRib& r : other.Ribs) {
          const double ax = double(r.a.x), ay = double(r.a.y), az = double(r.a.z);
          const double dx = double(r.b.x) - ax, dy = double(r.b.y) - ay, dz = double(r.b.z) - az;
          const double px = double(corner.b.x) - ax, py = double(corner.b.y) - ay, pz = double(corner.b.z) - az;
          const double t = std::clamp((px * dx + py * dy + pz * dz) / (dx * dx + dy * dy + dz * dz), 0.0, 1.0);
          nearest = std::min(nearest, std::hypot(px - t * dx, py - t * dy, pz - t * dz));
        }
      };
      for (const TVortexFrame& bound : model.VortexFrames) distances(bound);
      for (std::size_t j = 0; j < model.FreeVortexFrames.size(); ++j)
        if (j != i) distances(model.FreeVortexFrames[j]);
    }
  EXPECT_EQ(cells[cells.size() - 3], std::to_string(expectFast));
  EXPECT_TRUE(Same(fastest, expectFastest)) << (double)fastest << " " << (double)expectFastest;
  EXPECT_NEAR((double)closest, nearest / double(model.ActiveDiscrStep), 1e-9 * nearest / double(model.ActiveDiscrStep));

  // A corner of the oldest free frame 1e-9 beside the middle of the next
  // one's first rib.
  nlohmann::json study = nlohmann::json::parse(std::ifstream(saved));
  const TRib& rib = model.FreeVortexFrames[1].Ribs[0];
  const T3dPoint near{(rib.a.x + rib.b.x) / 2 + 1e-9L, (rib.a.y + rib.b.y) / 2, (rib.a.z + rib.b.z) / 2};
  // The corner list is closed: its last point is its first.
  nlohmann::json& corners = study["free_frames"][0]["corners"];
  corners[0] =
      corners[corners.size() - 1] = {ShortestRoundTrip(near.x), ShortestRoundTrip(near.y), ShortestRoundTrip(near.z)};
  study["gammas_solved"] = false;
  const std::string flung = folder + "/flung.quarnel";
  std::ofstream(flung) << study.dump();
  const TRun run = RunBatchExe({"--load", flung, "--monitor", monitor, "--monitor-passes", "--steps", "3"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  const std::string said = "quarnel-batch: at step 12 a free corner moves at ";
  EXPECT_EQ(run.Err.rfind(said, 0), 0u) << run.Err;
  EXPECT_NE(run.Err.find("faster than 1000 U"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("quarnel-batch: at step", 1), std::string::npos) << "said more than once:\n" << run.Err;
  EXPECT_EQ(RunBatchExe({"--monitor-passes", "--steps", "1"}).Status, kBatchUsageError);
  std::filesystem::remove_all(folder);
}

// A close pass of frames can leave a free frame with a corner that is not a
// finite number. The fixture gets there in one step: a corner at 1e4000 (a
// finite 80-bit number whose square overflows) makes the velocities at the
// others no number. The run goes on as the model does, says so once on
// standard error, and a save refuses the state with its message.
TEST(BatchDriver, AFreeFrameThatIsNoLongerFiniteIsNotedOnceAndNotSaved) {
  char pattern[] = "/tmp/quarnel-batch-nonfinite-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern, good = folder + "/good.quarnel", bad = folder + "/bad.quarnel";
  ASSERT_EQ(RunBatchExe({"--rings", "4", "--rows", "1", "--cols", "1", "--steps", "2", "--save", good}).Status, 0);
  nlohmann::json study = nlohmann::json::parse(std::ifstream(good));
  study["free_frames"][0]["corners"][1][0] = "1e4000";
  study["gammas_solved"] = false;
  std::ofstream(bad) << study.dump();

  const TRun run = RunBatchExe({"--load", bad, "--steps", "3", "--save", folder + "/after.quarnel"});
  EXPECT_EQ(run.Status, kBatchCommandFailed);
  const std::string note = "quarnel-batch: note: after step 3 the free frame shed at step ";
  ASSERT_EQ(run.Err.rfind(note, 0), 0u) << run.Err;
  EXPECT_EQ(run.Err.find("quarnel-batch: note:", 1), std::string::npos) << "noted more than once:\n" << run.Err;
  EXPECT_NE(run.Err.find("has a corner that is not a finite number"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("координаты угла не конечны; такое состояние нельзя продолжить"), std::string::npos)
      << run.Err;
  EXPECT_FALSE(std::filesystem::exists(folder + "/after.quarnel"));
  // A finite run says nothing of the kind.
  EXPECT_EQ(RunBatchExe({"--load", good, "--steps", "3"}).Err, "");
  std::filesystem::remove_all(folder);
}

TEST(BatchDriver, StepCountBoundIsInclusive) {
  TBatchOptions options;
  std::string error;
  ASSERT_TRUE(ParseBatchArguments({"--steps", "10000000", "--steps", "007"}, options, error)) << error;
  ASSERT_EQ(options.Actions.size(), 2u);
  EXPECT_EQ(options.Actions[0].Count, 10000000);
  EXPECT_EQ(options.Actions[1].Count, 7);
}

// --fast=TOL reads its tolerance as the window, the study file and Python
// do: the parameters' decimal grammar, spaces around it allowed.
TEST(BatchDriver, FastToleranceReadsAsEveryFrontEndReadsIt) {
  for (const auto& [text, tolerance] :
       {std::pair{" 1e-6", 1e-6}, {"2.5E-3 ", 2.5e-3}, {"+1.2345678e-7", 1.2345678e-7}}) {
    TBatchOptions options;
    std::string error;
    ASSERT_TRUE(ParseBatchArguments({std::string("--fast=") + text, "--report"}, options, error)) << error;
    ASSERT_TRUE(options.Fast.has_value());
    EXPECT_TRUE(options.Fast->Enabled);
    EXPECT_EQ(options.Fast->Tolerance, tolerance) << text;
  }
}

}  // namespace

namespace {

// --- Under an address-space limit ---------------------------------------------

// A process whose address space is limited (ulimit -v, prlimit --as) cannot
// start the worker threads (their stacks do not fit) and runs out of memory
// early; the driver then works on fewer threads, and a command that does
// not fit ends with its message and status 2, never with an abort.
// (AddressSpaceLimits.h says when a build cannot run under one.)

std::vector<std::string> AddressSpaceLimit(long bytes) { return {"prlimit", "--as=" + std::to_string(bytes)}; }

// The smallest address-space limit, to 64 KiB, under which the driver starts
// and prints its help: what the program and its libraries take before any
// model exists. The limits below are set relative to it, as it changes with
// the build.
long StartingAddressSpace() {
  long low = 1 << 20, high = 256L << 20;  // fails at low, starts at high
  while (high - low > (64 << 10)) {
    const long middle = (low + high) / 2;
    (RunBatchExe({"--help"}, TStdout::Pipe, 0, {}, AddressSpaceLimit(middle)).Status == 0 ? high : low) = middle;
  }
  return high;
}

TEST(BatchDriverUnderMemoryLimit, AnswersWithTheResultOrTheOutOfMemoryMessage) {
  if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "address-space limits do not work with the sanitizers";
  const long base = StartingAddressSpace();
  ASSERT_LT(base, 200L << 20) << "the driver does not start under any limit";
  const std::string outOfMemory = MessageText(kOutOfMemoryMessage) + "\n";
  const std::string stepOutOfMemory = "Недостаточно памяти для следующего шага по времени: свободных рамок ";

  // From no room at all for the model up to room for it and its steps: each
  // run either completes with the output of an unlimited run or ends with an
  // out-of-memory message, exit status 2 and nothing printed; never an abort.
  // The 60 rings make the run need clearly more room than the start-up (some
  // 0.6 to 1 MiB; the initial parameters needed as little as 80 KiB more, and
  // the search above finds the start-up room only to 64 KiB), so that the
  // first limits surely refuse it.
  const std::vector<std::string> steps = {"--rings", "60", "--steps", "20", "--format", "json", "--state"};
  const std::string unlimited = RunBatchExe(steps).Out;
  int completed = 0, refused = 0;
  for (long extra = 0; extra <= (2L << 20); extra += (192L << 10)) {
    const TRun run = RunBatchExe(steps, TStdout::Pipe, 0, {}, AddressSpaceLimit(base + extra));
    if (run.Status == 0) {
      ++completed;
      EXPECT_EQ(run.Out, unlimited) << "limit " << base + extra;
      EXPECT_EQ(run.Err, "");
    } else {
      ++refused;
      EXPECT_EQ(run.Status, 2) << "limit " << base + extra << "\n" << run.Err;
      EXPECT_TRUE(run.Err == outOfMemory || run.Err.rfind(stepOutOfMemory, 0) == 0)
          << "limit " << base + extra << ": " << run.Err;
      EXPECT_EQ(run.Out, "");
    }
  }
  EXPECT_GT(completed, 0);
  EXPECT_GT(refused, 0);

  struct TLimitCase {
    const char* Name;
    long Extra;  // above the starting address space
    std::vector<std::string> Args;
    int Status;
    std::string Err;  // the whole standard error, or its start when Prefix
    bool Prefix = false;
  };
  const std::vector<TLimitCase> cases = {
      // No room for a worker thread's stack: the steps run on the calling
      // thread alone, with the same bits.
      {"threads cannot start", 4L << 20, {"--steps", "100", "--format", "json", "--state"}, 0, ""},
      // The system of 1612 frames is refused by its size against the limit,
      // naming the field, before anything is allocated.
      {"system larger than the limit",
       4L << 20,
       {"--rows", "40", "--cols", "40", "--state"},
       2,
       "Кол-во рамок приточ. отверстия слишком велико: система уравнений не поместится в памяти!\n"},
      // A long run ends at the step the memory left cannot hold.
      {"long run",
       1L << 20,
       {"--rings", "2", "--rows", "1", "--cols", "1", "--steps", "100000", "--state"},
       2,
       stepOutOfMemory,
       true},
  };
  for (const TLimitCase& c : cases) {
    const TRun run = RunBatchExe(c.Args, TStdout::Pipe, 0, {}, AddressSpaceLimit(base + c.Extra));
    EXPECT_EQ(run.Status, c.Status) << c.Name << "\n" << run.Err;
    EXPECT_EQ(c.Prefix ? run.Err.substr(0, c.Err.size()) : run.Err, c.Err) << c.Name;
    if (c.Status == 0) {
      EXPECT_EQ(run.Out, RunBatchExe(c.Args).Out) << c.Name;
    } else {
      EXPECT_EQ(run.Out, "") << c.Name;
    }
  }
}

}  // namespace

// --fast[=TOL]: a malformed tolerance is a usage error; a fast run says so in
// its state (fast_error, only in the fast mode, below the tolerance asked
// for), its report and its progress line; the exact run's JSON has no trace
// of it.
TEST(BatchDriver, FastModeIsLabelledAndReportsItsError) {
  for (const char* bad : {"--fast=", "--fast=x", "--fast=1", "--fast=0", "--fast=1e-4x", "--fast=nan"}) {
    const TRun run = RunBatchExe({bad, "--state"});
    EXPECT_EQ(run.Status, 64) << bad;
    EXPECT_NE(run.Err.find("--fast takes a tolerance from 1e-12 to 0.1"), std::string::npos) << bad << run.Err;
  }
  const TRun fast = RunBatchExe({"--fast=1e-4", "--format", "json", "--steps", "12", "--state", "--report"});
  ASSERT_EQ(fast.Status, 0) << fast.Err;
  const std::size_t at = fast.Out.find("\"fast_error\":");
  ASSERT_NE(at, std::string::npos) << fast.Out.substr(0, 200);
  const double error = std::stod(fast.Out.substr(at + 13));
  EXPECT_GE(error, 0);
  EXPECT_LT(error, 1e-4);
  EXPECT_NE(fast.Out.find("{\"report\":\"Быстрый режим (приближенный расчет): допуск 0.0001"), std::string::npos);

  const TRun exact = RunBatchExe({"--format", "json", "--steps", "2", "--state", "--report"});
  ASSERT_EQ(exact.Status, 0);
  EXPECT_EQ(exact.Out.find("fast"), std::string::npos);
  EXPECT_EQ(exact.Out.find("Быстрый"), std::string::npos);

  const TRun text = RunBatchExe({"--progress", "--fast", "--steps", "3", "--state"});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_NE(text.Err.find("\rstep 3 of 3, free frames 3, "), std::string::npos) << text.Err;
  EXPECT_NE(text.Err.find(", fast error "), std::string::npos) << text.Err;
  EXPECT_NE(text.Out.find("fast mode: tolerance 1e-06, largest measured relative velocity error "), std::string::npos)
      << text.Out;
}

// The fast mode says how its error was measured (a sample of the step's
// points, or all of them) and, on the run's own wake at the default
// tolerance, where every point is summed directly, that the tolerance has no
// effect: in the state's text and JSON and after the inflow report's note.
TEST(BatchDriver, FastModeSaysItsSampleAndWhenTheTreeIsNotUsed) {
  const TRun text = RunBatchExe({"--fast=1e-6", "--steps", "30", "--state", "--lang", "en", "--report"});
  ASSERT_EQ(text.Status, 0) << text.Err;
  // The step measured last is the 21st (every 10 from the first): 20 free
  // frames' corners and the outlet ring's 4.
  const std::string line =
      "the last fast-error measurement sampled 16 of the step's 84 points; tree not used: the tolerance has no "
      "effect on this state\n";
  EXPECT_NE(text.Out.find("largest measured relative velocity error 2.93e-15\n" + line), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("largest measured velocity error 2.93e-15\n" + line), std::string::npos) << text.Out;

  // --fast-samples: a sample of its own size, or every point of the step.
  for (const auto& [samples, said] :
       {std::pair{"5", "the last fast-error measurement sampled 5 of the step's 84 points"},
        std::pair{"all", "the last fast-error measurement took all 84 points of the step"}}) {
    const TRun sampled = RunBatchExe({"--fast", "--fast-samples", samples, "--steps", "21", "--state"});
    ASSERT_EQ(sampled.Status, 0) << sampled.Err;
    EXPECT_NE(sampled.Out.find(std::string(said) + "; tree not used"), std::string::npos) << sampled.Out;
  }
  EXPECT_EQ(RunBatchExe({"--fast-samples", "5", "--steps", "1"}).Status, kBatchUsageError);
  for (const char* bad : {"0", "100001", "x", "-3"})
    EXPECT_EQ(RunBatchExe({"--fast", "--fast-samples", bad, "--steps", "1"}).Status, kBatchUsageError) << bad;

  const TRun json = RunBatchExe({"--fast=1e-6", "--format", "json", "--steps", "1", "--state"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  const TJson state = JsonLines(json.Out, {"state"})[0]["state"];
  EXPECT_EQ(state["fast_error_sampled"].text, "4");
  EXPECT_EQ(state["fast_error_points"].text, "4");
  EXPECT_EQ(state["fast_tree_used"].text, "false");
  const TRun first = RunBatchExe({"--fast", "--steps", "1", "--report"});
  EXPECT_NE(first.Out.find("скорости 1.75e-16\nпоследнее измерение погрешности быстрого режима: все 4 точек шага; "
                           "дерево не использовано: допуск не влияет на это состояние\n"),
            std::string::npos)
      << first.Out;
}
namespace {
// --- Faults of files, signals and limits --------------------------------------

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

/// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct TTempFolder {
  std::string Path;
  TTempFolder() {
    char pattern[] = "/tmp/quarnel-batch-faults-XXXXXX";
    Path = mkdtemp(pattern) ? pattern : "";
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
};

// SIGINT or SIGTERM during a long action other than the steps stops it at its
// next point: the run ends with 130 or 143, everything finished before it
// printed and nothing of the stopped action. Each action here would run for
// many seconds and exit 0 if the signal were ignored.
TEST(BatchDriverFaults, SignalStopsEveryLongActionKeepingWhatItFinished) {
  TTempFolder folder;
  ASSERT_FALSE(folder.Path.empty());
  // A study whose system takes seconds to assemble and eliminate.
  const std::string big = folder.Path + "/big.quarnel";
  ASSERT_EQ(RunBatchExe({"--rows", "30", "--cols", "36", "--save", big}).Status, 0);
  const std::string bigBytes = ReadBytes(big);
  // Each case: what runs first, then --advisor, then the long action; the
  // signal goes half a second after the advisor's lines are out.
  struct TCase {
    std::vector<std::string> Before, Action;
    int Signal;
    const char* Name;
  } cases[] = {
      {{}, {"--wall-leak", "400"}, SIGTERM, "a diagnostic"},
      {{}, {"--flux", "2000,32"}, SIGINT, "a diagnostic"},
      {{"--steps", "60"}, {"--profile", "0,0,0,1,0.1,0.1,100000"}, SIGTERM, "a diagnostic"},
      {{"--steps", "100"}, {"--streamline", "0.1,0,0,1e6,0.0001"}, SIGINT, "--streamline"},
      {{"--format", "json", "--steps", "100"}, {"--streamline", "0.1,0,0,1e6,0.0001"}, SIGTERM, "--streamline"},
      {{}, {"--load", big}, SIGINT, "--load"},
  };
  setenv("QUARNEL_THREADS", "1", 1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(Join(c.Action));
    std::vector<std::string> args = c.Before;
    args.push_back("--advisor");
    const TRun before = RunBatchExe(args);
    ASSERT_EQ(before.Status, 0);
    args.insert(args.end(), c.Action.begin(), c.Action.end());
    args.insert(args.end(), {"--state", "--export-vtp", folder.Path + "/never.vtp"});
    const TRun run = RunBatchExe(args, TStdout::Pipe, c.Signal, before.Out, {}, std::chrono::milliseconds(500));
    EXPECT_EQ(run.Status, c.Signal == SIGINT ? kBatchInterrupted : kBatchTerminated) << run.Err;
    EXPECT_EQ(run.Out, before.Out);
    EXPECT_NE(run.Err.find(std::string(c.Signal == SIGINT ? "interrupted" : "terminated") + " during " + c.Name),
              std::string::npos)
        << run.Err;
  }
  unsetenv("QUARNEL_THREADS");
  EXPECT_FALSE(FileExists(folder.Path + "/never.vtp"));
  EXPECT_EQ(ReadBytes(big), bigBytes);
}

// A save or export replaces only a regular file the user may write. A link is
// written through (the link stays, its target gets the study and keeps its
// permissions); a device, a FIFO, a folder or a read-only file is refused
// with a message and left exactly as it was; no temporary file is left behind.
// Names as long as the filesystem allows are saved too.
TEST(BatchDriverFaults, SaveReplacesOnlyRegularFilesTheUserMayWrite) {
  TTempFolder temp;
  const std::string f = temp.Path;
  ASSERT_FALSE(f.empty());
  const std::string expected = RunBatchExe({"--steps", "2", "--save", f + "/expected.quarnel"}).Status == 0
                                   ? ReadBytes(f + "/expected.quarnel")
                                   : std::string();
  ASSERT_FALSE(expected.empty());
  std::remove((f + "/expected.quarnel").c_str());

  // Written through a link to a 0640 file, and through a dangling link.
  WriteBytes(f + "/target.quarnel", "old");
  chmod((f + "/target.quarnel").c_str(), 0640);
  ASSERT_EQ(symlink("target.quarnel", (f + "/link.quarnel").c_str()), 0);
  ASSERT_EQ(symlink("fresh.quarnel", (f + "/dangling.quarnel").c_str()), 0);
  const std::string longName(255 - std::string(".quarnel").size(), 'n');  // the longest name there is
  struct TWritten {
    std::string Path, Target;
  } written[] = {
      {f + "/link.quarnel", f + "/target.quarnel"},
      {f + "/dangling.quarnel", f + "/fresh.quarnel"},
      {f + "/" + longName + ".quarnel", f + "/" + longName + ".quarnel"},
  };
  for (const TWritten& w : written) {
    SCOPED_TRACE(w.Path.substr(f.size()));
    const TRun run = RunBatchExe({"--steps", "2", "--save", w.Path});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(w.Target), expected);
    const TRun loaded = RunBatchExe({"--load", w.Path, "--steps", "1", "--format", "json", "--state"});
    EXPECT_EQ(loaded.Status, 0) << loaded.Err;
    EXPECT_EQ(loaded.Out, RunBatchExe({"--steps", "3", "--format", "json", "--state"}).Out);
  }
  struct stat st {};
  ASSERT_EQ(lstat((f + "/link.quarnel").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((f + "/target.quarnel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // What is not a regular file stays what it is.
  ASSERT_EQ(mkfifo((f + "/fifo").c_str(), 0666), 0);
  ASSERT_EQ(mkdir((f + "/folder.quarnel").c_str(), 0777), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(mknod((f + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  struct TRefused {
    std::string Name;
    mode_t Type;
    std::string Reason;
  } refused[] = {
      {"fifo", S_IFIFO, "это не обычный файл (устройство, канал или сокет); сохранить можно только в обычный файл"},
      {"folder.quarnel", S_IFDIR, "это папка, а не файл"},
      {"null", S_IFCHR, "это не обычный файл (устройство, канал или сокет); сохранить можно только в обычный файл"},
  };
  for (const TRefused& r : refused) {
    if (r.Type == S_IFCHR && !root) continue;  // only root makes device nodes
    for (const char* option : {"--save", "--export-vtp"}) {
      SCOPED_TRACE(std::string(option) + " " + r.Name);
      const std::string path = f + "/" + r.Name;
      const TRun run = RunBatchExe({"--advisor", option, path, "--advisor"});
      EXPECT_EQ(run.Status, 2);
      EXPECT_EQ(run.Out, kAdvisorInitial);
      EXPECT_NE(run.Err.find(r.Reason), std::string::npos) << run.Err;
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, r.Type);
    }
  }

  // A read-only study is refused for a user who may not write it, and kept
  // byte for byte; the check is the real user's (root may write anything),
  // so it runs as nobody.
  if (root && access("/usr/bin/setpriv", X_OK) == 0) {
    chmod(f.c_str(), 0777);
    const std::string readOnly = f + "/read-only.quarnel";
    WriteBytes(readOnly, expected);
    chmod(readOnly.c_str(), 0444);
    const TRun run = RunBatchExe({"--steps", "1", "--save", readOnly}, TStdout::Pipe, 0, {},
                                 {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err,
              "Не удалось сохранить исследование «read-only.quarnel»: файл только для чтения: нет права на запись.\n");
    EXPECT_EQ(ReadBytes(readOnly), expected);
    ASSERT_EQ(stat(readOnly.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
  }
  // No temporary file is left anywhere.
  for (const std::string& name : FolderNames(f)) EXPECT_NE(name[0], '.') << name;
}

// What is not a regular file is refused as a study before it is read,
// without waiting for a writer: the run goes on to its message at once.
TEST(BatchDriverFaults, NonRegularStudyFileIsRefusedWithoutBlocking) {
  TTempFolder temp;
  const std::string f = temp.Path;
  ASSERT_EQ(mkfifo((f + "/fifo").c_str(), 0666), 0);
  const std::pair<std::string, std::string> cases[] = {
      {f + "/fifo", "это не обычный файл"},
      {f, "это папка, а не файл"},
      {"/dev/zero", "это не обычный файл"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    const TRun run = RunBatchExe({"--advisor", "--load", path, "--advisor"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, kAdvisorInitial);
    EXPECT_EQ(run.Err, "Не удалось открыть исследование «" + std::filesystem::path(path).filename().string() +
                           "»: " + reason + ".\n");
  }
  struct stat st {};
  ASSERT_EQ(stat((f + "/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A checkpoint or series that cannot be written ends the run before any
// work, with the message and status 2, instead of at the first step due.
TEST(BatchDriverFaults, CheckpointAndSeriesAreCheckedBeforeAnyWork) {
  TTempFolder temp;
  const std::string f = temp.Path;
  WriteBytes(f + "/file", "kept");
  mkdir((f + "/folder.quarnel").c_str(), 0777);
  struct TCase {
    std::vector<std::string> Option;
    std::string Err;
  } cases[] = {
      {{"--checkpoint", f + "/nodir/c.quarnel"},
       "Не удалось сохранить исследование «c.quarnel»: не удалось создать файл в папке «" + f +
           "/nodir»: нет такого файла или папки.\n"},
      {{"--checkpoint", f + "/file/c.quarnel"},
       "Не удалось сохранить исследование «c.quarnel»: не удалось создать файл в папке «" + f +
           "/file»: часть пути не является папкой.\n"},
      {{"--checkpoint", f + "/folder.quarnel"},
       "Не удалось сохранить исследование «folder.quarnel»: это папка, а не файл.\n"},
      {{"--vtp-series", f + "/file/series"},
       "Не удалось записать список шагов для ParaView «series.pvd»: не удалось создать файл в папке «" + f +
           "/file/series»: часть пути не является папкой.\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Join(c.Option));
    std::vector<std::string> args = {"--advisor", "--steps", "300", "--every", "250", "--state"};
    args.insert(args.end(), c.Option.begin(), c.Option.end());
    const TRun run = RunBatchExe(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, c.Err);
  }
  EXPECT_EQ(FolderNames(f), (std::vector<std::string>{"file", "folder.quarnel"}));
  EXPECT_EQ(ReadBytes(f + "/file"), "kept");
}

// The monitors' file is refused as a save is when it is not a regular file:
// at once, before any step, and without waiting for a FIFO's reader (a run
// that waited would be ended by the test's timeout).
TEST(BatchDriverFaults, MonitorTargetThatIsNotARegularFileIsRefusedAtOnce) {
  TTempFolder temp;
  const std::string fifo = temp.Path + "/m.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    const TRun run = RunBatchExe({"--monitor", path, "--steps", "3", "--state"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "quarnel-batch: cannot write the monitors to " + path +
                           ": это не обычный файл (устройство, канал или сокет); сохранить можно только в обычный "
                           "файл\n");
  }
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A monitors' row that does not fit (here under a file size limit, as on a
// full disk) is taken back whole: the file ends with the last whole row, the
// message names the step whose row is missing, and the run goes on to print
// its state, ending with status 2.
TEST(BatchDriverFaults, MonitorsOnAFullDiskKeepWholeRowsAndTheRunGoesOn) {
  TTempFolder temp;
  const std::string path = temp.Path + "/m.csv";
  const TRun full = RunBatchExe({"--monitor", path, "--steps", "40", "--state"});
  ASSERT_EQ(full.Status, 0) << full.Err;
  const std::string all = ReadBytes(path);
  const TRun run =
      RunBatchExe({"--monitor", path, "--steps", "40", "--state"}, TStdout::Pipe, 0, {}, {"prlimit", "--fsize=8192"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Out, full.Out);
  const std::string kept = ReadBytes(path);
  ASSERT_LT(kept.size(), all.size());
  // The rows kept are the first rows of the whole file, each complete.
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back(), '\n');
  EXPECT_EQ(all.compare(0, kept.size(), kept), 0);
  const std::size_t rows = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '\n')) - 1;
  // Row k is the state after step k (row 0 before the first step).
  EXPECT_EQ(run.Err, "quarnel-batch: cannot write the monitors to " + path + ": the row of step " +
                         std::to_string(rows) + " failed (файл превышает допустимый размер); the file ends with the " +
                         "whole row of step " + std::to_string(rows - 1) +
                         " and no further rows are written; the run goes on and ends with status 2\n");
}

// --export-csv names the tables after its FILE's stem, so a folder, or a path
// with no name after its last "/", is refused with a message and nothing is
// written in it or beside it (tables named "-inflow.csv" were).
TEST(BatchDriverFaults, CsvExportIntoAFolderIsRefused) {
  TTempFolder temp;
  const std::string f = temp.Path;
  ASSERT_EQ(mkdir((f + "/tables").c_str(), 0777), 0);
  const std::pair<std::string, std::string> cases[] = {
      {f + "/tables/", "это папка, а не файл"},
      {f + "/tables", "это папка, а не файл"},
      {f + "/tables/.", "это папка, а не файл"},
      {f + "/missing/", "не указано имя файла"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    const TRun run = RunBatchExe({"--advisor", "--export-csv", path, "--advisor"});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, kAdvisorInitial);
    EXPECT_EQ(run.Err, "Не удалось записать таблицу CSV «" + path + "»: " + reason + ".\n");
  }
  EXPECT_EQ(FolderNames(f), std::vector<std::string>{"tables"});
  EXPECT_TRUE(FolderNames(f + "/tables").empty());
  ASSERT_EQ(RunBatchExe({"--export-csv", f + "/tables/run.csv"}).Status, 0);
  EXPECT_EQ(FolderNames(f + "/tables"), (std::vector<std::string>{"run-inflow.csv", "run-inflow.json",
                                                                  "run-streamlines.csv", "run-streamlines.json"}));
}

// A fast study whose largest measured error is above its tolerance is
// warned of on standard error once, after the step that finds it so (here a
// study file's record; a record within the tolerance says nothing); --state
// writes an error that is not a number as the string "nan", apart from null
// (not measured yet).
TEST(BatchDriverFaults, FastErrorAboveTheToleranceIsWarnedOfAndNaNIsNotNull) {
  TTempFolder temp;
  const std::string path = temp.Path + "/fast.quarnel";
  ASSERT_EQ(RunBatchExe({"--fast", "--steps", "2", "--save", path}).Status, 0);
  const TRun within = RunBatchExe({"--load", path, "--steps", "12"});
  EXPECT_EQ(within.Status, 0);
  EXPECT_EQ(within.Err, "");
  nlohmann::ordered_json study = nlohmann::ordered_json::parse(ReadBytes(path));
  study["fast_error"]["largest"] = "0.02";
  WriteBytes(path, study.dump(2));
  const TRun above = RunBatchExe({"--load", path, "--steps", "12", "--state"});
  EXPECT_EQ(above.Status, 0);
  EXPECT_EQ(above.Err,
            "quarnel-batch: warning after step 3: Быстрый режим: измеренная погрешность скорости 0.02 больше допуска "
            "1e-06; приближенным результатам доверять нельзя.\n");
  EXPECT_NE(above.Out.find("largest measured relative velocity error 0.02\n"), std::string::npos) << above.Out;

  TFlowModel model;
  model.RebuildSequence();
  TFastSettings fast;
  fast.Enabled = true;
  model.SetFastMode(fast);
  const std::pair<double, nlohmann::json> errors[] = {{-1, nullptr},
                                                      {0.25, 0.25},
                                                      {std::numeric_limits<double>::quiet_NaN(), "nan"},
                                                      {std::numeric_limits<double>::infinity(), "inf"}};
  for (const auto& [error, written] : errors) {
    SCOPED_TRACE(error);
    model.FastErrorMax = error;
    std::ostringstream line;
    WriteJsonState(line, model);
    EXPECT_EQ(nlohmann::json::parse(line.str())["state"]["fast_error"], written);
  }
}

// A study at the largest step count makes no further step: the step is
// refused with a message, the study file stays loadable and unchanged.
TEST(BatchDriverFaults, StepCountNeverWraps) {
  TTempFolder temp;
  const std::string path = temp.Path + "/s.quarnel";
  ASSERT_EQ(RunBatchExe({"--steps", "2", "--save", path}).Status, 0);
  nlohmann::ordered_json study = nlohmann::ordered_json::parse(ReadBytes(path));
  study["step_count"] = std::numeric_limits<std::int32_t>::max();
  WriteBytes(path, study.dump(2));
  const std::string bytes = ReadBytes(path);
  const TRun loaded = RunBatchExe({"--load", path, "--state"});
  ASSERT_EQ(loaded.Status, 0) << loaded.Err;
  const TRun stepped = RunBatchExe({"--load", path, "--steps", "2", "--state", "--save", path});
  EXPECT_EQ(stepped.Status, 2);
  EXPECT_EQ(stepped.Out, "");
  EXPECT_EQ(stepped.Err, MessageText(kStepCountLimitMessage) + "\n");
  EXPECT_EQ(ReadBytes(path), bytes);
  EXPECT_EQ(RunBatchExe({"--load", path, "--state"}).Out, loaded.Out);
}

// Profile endpoints whose points or spacing are not finite are a malformed
// command line.
TEST(BatchDriverFaults, ProfileEndpointsMustBeFinite) {
  const char* const refused[] = {"1e4932,0,0,-1e4932,0,0,3", "0,0,0,1e5000,0,0,3", "0,-1.1e4932,0,0,1e4932,0,2",
                                 "nan,0,0,1,0,0,3", "0,0,inf,0,0,1,3"};
  for (const char* text : refused) {
    const TRun run = RunBatchExe({"--profile", text});
    EXPECT_EQ(run.Status, kBatchUsageError) << text;
    EXPECT_EQ(run.Err.rfind("quarnel-batch: --profile takes ", 0), 0u) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
  // The largest finite endpoints with a finite spacing are taken.
  const TRun far = RunBatchExe({"--profile", "1e4931,0,0,-1e4931,0,0,3"});
  EXPECT_EQ(far.Status, 0) << far.Err;
}

// Every JSON line is written value by value as it is computed, none built
// as a tree first. Under address-space limits from too small for the model to
// enough for every action, each run prints what an unlimited run prints, or
// ends with the out-of-memory message and status 2 after the whole lines of
// the actions before the one that did not fit; never with an abort. Every
// line is what nlohmann's serializer makes of the values it holds.
TEST(BatchDriverFaults, JsonOutputUnderMemoryLimits) {
  const std::vector<std::vector<std::string>> commands = {
      {"--velocity", "0.1,0,0", "--advisor", "--report", "--streamline", "0.1,0,0,2,0.001"},
      {"--velocity", "0.1,0,0", "--profile", "0,0,0,0.4,0.1,0.1,1000"},
      {"--flux", "100,4", "--cell-flux", "50,4"},
      {"--state", "--wall-leak", "24", "--wall-panels"},
      {"--steps", "20", "--state"},
      {"--convergence", "1", "--flux", "5,2"},
      {"--error-estimate", "--flux", "5,2"},
  };
  const long base = kAddressSpaceLimitsWork ? StartingAddressSpace() : 0;
  const std::string stepOutOfMemory = "Недостаточно памяти для следующего шага по времени: свободных рамок ";
  for (std::vector<std::string> args : commands) {
    args.insert(args.begin(), {"--format", "json"});
    SCOPED_TRACE(Join(args));
    const TRun unlimited = RunBatchExe(args);
    ASSERT_EQ(unlimited.Status, 0) << unlimited.Err;
    std::istringstream lines(unlimited.Out);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(nlohmann::ordered_json::parse(line).dump(), line);
    if (!kAddressSpaceLimitsWork) continue;
    // From the start-up's own room to 13 MiB above it: the worker threads'
    // stacks start to fit within that range, and take room from the actions.
    for (long k = 0; k < 14; ++k) {
      const long limit = base + k * (1L << 20);
      const TRun run = RunBatchExe(args, TStdout::Pipe, 0, {}, AddressSpaceLimit(limit));
      if (run.Status == 0) {
        EXPECT_EQ(run.Out, unlimited.Out) << "limit " << limit;
        continue;
      }
      EXPECT_EQ(run.Status, 2) << "limit " << limit << ": " << run.Err;
      // The message (a command's, or a time step's naming its free frames)
      // is the last line, after what the run had said on standard error (the
      // estimate of a convergence study).
      const std::size_t last = run.Err.rfind('\n', run.Err.size() >= 2 ? run.Err.size() - 2 : 0);
      const std::size_t said = last == std::string::npos ? 0 : last + 1;
      const std::string message = run.Err.substr(said);
      EXPECT_TRUE(message == MessageText(kOutOfMemoryMessage) + "\n" || message.rfind(stepOutOfMemory, 0) == 0)
          << "limit " << limit << ": " << message;
      EXPECT_EQ(unlimited.Err.substr(0, said), run.Err.substr(0, said)) << "limit " << limit;
      EXPECT_EQ(unlimited.Out.substr(0, run.Out.size()), run.Out) << "limit " << limit;
      EXPECT_TRUE(run.Out.empty() || run.Out.back() == '\n') << "limit " << limit << ": a line cut short";
    }
  }
}

// Below the room the driver needs to start, down to limits where the system
// cannot even load it: every run is refused by the loader (status 127), gives
// the out-of-memory message with status 2, or prints its help; none ends with
// an abort in a library's initializer before main could answer.
TEST(BatchDriverFaults, StartUnderATightLimitNeverAborts) {
  if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "address-space limits do not work with the sanitizers";
  const long base = StartingAddressSpace();
  const std::string message = MessageText(kOutOfMemoryMessage) + "\n";
  int refused = 0;
  for (long limit = base - (1536L << 10); limit <= base; limit += 16L << 10) {
    const TRun run = RunBatchExe({"--help"}, TStdout::Pipe, 0, {}, AddressSpaceLimit(limit));
    if (run.Status == 127) continue;  // the loader's own refusal
    if (run.Status == 2) {
      ++refused;
      EXPECT_EQ(run.Err, message) << "limit " << limit;
      EXPECT_EQ(run.Out, "") << "limit " << limit;
    } else {
      EXPECT_EQ(run.Status, 0) << "limit " << limit << ": " << run.Err;
    }
  }
  EXPECT_GT(refused, 0);
}

// The largest resident size of quarnel-batch run with args (its output
// discarded), in KiB, as the system counted it for the child.
long PeakResidentKiB(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<std::string> copies{QUARNEL_BATCH_EXE};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// A large result costs its values and no more in JSON: the peak memory of a
// wall leak written as JSON stays within that of the same leak as text (whose
// table is one string). Built as a tree first, it took twice as much.
TEST(BatchDriverFaults, JsonOfALargeResultTakesNoMoreMemoryThanText) {
  if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "the sanitizers' own allocations would be measured";
  const long text = PeakResidentKiB({"--wall-leak", "40"});
  const long json = PeakResidentKiB({"--format", "json", "--wall-leak", "40"});
  ASSERT_GT(text, 0);
  ASSERT_GT(json, 0);
  EXPECT_LE(json, text + text / 10) << "JSON " << json << " KiB, text " << text << " KiB";
}

// --lang: ru (or nothing) prints the bytes of today's Russian run; en prints
// every message, the velocity line, the report and the fast mode's note in
// English, with no Cyrillic letter left on either stream.
TEST(BatchDriver, LanguageOptionRussianByDefaultEnglishOnRequest) {
  const auto hasCyrillic = [](const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      const unsigned char a = text[i], b = text[i + 1];
      if ((a == 0xD0 || a == 0xD1) && b >= 0x80 && b <= 0xBF) return true;  // U+0400..U+047F
    }
    return false;
  };
  const std::vector<std::vector<std::string>> runs = {
      {"--rings", "4", "--rows", "2", "--cols", "2", "--steps", "2", "--velocity", "0.1,0,0", "--advisor", "--report",
       "--streamline", "0,0,0,0.1,0.02", "--state"},
      {"--fast", "--steps", "2", "--report", "--format", "json", "--report"},
      {"--rings", "5", "--steps", "1"},
      {"--velocity", "0.1,zero,0"},
      {"--load", "/nonexistent/study.quarnel"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(Join(args));
    const TRun plain = RunBatchExe(args);
    std::vector<std::string> ru = {"--lang", "ru"}, en = {"--lang", "en"};
    ru.insert(ru.end(), args.begin(), args.end());
    en.insert(en.end(), args.begin(), args.end());
    const TRun russian = RunBatchExe(ru), english = RunBatchExe(en);
    EXPECT_EQ(russian.Status, plain.Status);
    EXPECT_EQ(russian.Out, plain.Out);
    EXPECT_EQ(russian.Err, plain.Err);
    EXPECT_TRUE(hasCyrillic(plain.Out + plain.Err)) << "the case shows no Russian text to translate";
    EXPECT_EQ(english.Status, plain.Status);
    EXPECT_FALSE(hasCyrillic(english.Out + english.Err)) << english.Out << english.Err;
  }
  const TRun velocity = RunBatchExe(
      {"--lang", "en", "--rings", "4", "--rows", "2", "--cols", "2", "--steps", "2", "--velocity", "0.1,0,0"});
  EXPECT_EQ(velocity.Out, "Velocity: Vx = 0.8361, Vy = 0.0000, Vz = -0.0000\n");
  const TRun refused = RunBatchExe({"--lang", "en", "--rings", "5", "--steps", "1"});
  EXPECT_EQ(refused.Status, 2);
  EXPECT_EQ(refused.Err, "The number of rectangular frames must be a positive even number!\n");
  const TRun bad = RunBatchExe({"--lang", "de", "--steps", "1"});
  EXPECT_EQ(bad.Status, 64);
  EXPECT_EQ(bad.Out, "");
  EXPECT_NE(bad.Err.find("--lang takes ru or en, not 'de'"), std::string::npos) << bad.Err;
}

// --named-fields: the advisor's JSON line keeps its array and adds the three
// values under their names, each the array's value and the model's, bit for
// bit; without it the line is as before.
TEST(BatchDriver, NamedFieldsNameTheAdvisorsValues) {
  const std::vector<std::string> args = {"--rings", "6", "--rows", "3", "--cols", "4", "--format", "json", "--advisor"};
  std::vector<std::string> named = args;
  named.push_back("--named-fields");
  const TRun plain = RunBatchExe(args), withNames = RunBatchExe(named);
  ASSERT_EQ(plain.Status, 0) << plain.Err;
  ASSERT_EQ(withNames.Status, 0) << withNames.Err;
  const std::vector<TJson> lines = JsonLines(plain.Out, {"advisor"});
  ASSERT_EQ(lines.size(), 1u);
  TJson line;
  ASSERT_EQ(withNames.Out.back(), '\n');
  ASSERT_TRUE(TJsonReader(withNames.Out.substr(0, withNames.Out.size() - 1)).ReadDocument(line)) << withNames.Out;
  ASSERT_EQ(line.members.size(), 4u) << withNames.Out;
  EXPECT_EQ(line.members[0].first, "advisor");
  EXPECT_EQ(withNames.Out.substr(0, plain.Out.size() - 2), plain.Out.substr(0, plain.Out.size() - 2));

  TStepText view("0.04");
  TFlowModel model(&view);
  model.RebuildSequence();
  TParameterTexts texts;
  texts.edRectCount = "6";
  texts.edHeightRibsCount = "3";
  texts.edWidthRibsCount = "4";
  ASSERT_FALSE(model.ApplyParameters(texts).has_value());
  const std::array<Extended, 3> advice = AdvisorValues(model);
  const char* names[] = {"rib_length", "ring_spacing", "min_calc_point_rib_distance"};
  for (std::size_t i = 0; i < 3; ++i) {
    ExpectExact(line["advisor"].items[i], advice[i], "advisor " + std::to_string(i));
    ExpectExact(line[names[i]], advice[i], names[i]);
  }
}

// --collocation is placed as the parameters are: before the first action it
// is the start-up apply's, after one an Apply where it stands (the texts of
// the command line when some are given there); alone after a --load it
// rebuilds the opened study from its own texts, and a --load keeps its
// study's collocation. The intensities are the model's bit for bit.
TEST(BatchDriver, CollocationIsAppliedWhereItStands) {
  TTempFolder folder;
  const std::string path = folder.Path + "/rings8.quarnel";
  ASSERT_EQ(RunBatchExe({"--rings", "8", "--height", "0.3", "--steps", "2", "--save", path}).Status, 0);
  struct TCase {
    std::vector<std::string> Args;
    TWallCollocation Collocation;
    int Steps;
  };
  const std::vector<TCase> cases = {
      {{"--collocation", "walls", "--rings", "8", "--height", "0.3", "--steps", "1"}, TWallCollocation::EveryWall, 1},
      {{"--rings", "8", "--height", "0.3", "--steps", "1", "--collocation", "walls", "--steps", "1"},
       TWallCollocation::EveryWall,
       1},
      {{"--load", path, "--collocation", "walls"}, TWallCollocation::EveryWall, 0},
      {{"--collocation", "walls", "--load", path}, TWallCollocation::TopWall, 2},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = c.Args;
    args.insert(args.end(), {"--format", "json", "--state"});
    SCOPED_TRACE(Join(args));
    const TRun run = RunBatchExe(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::vector<TJson> lines = JsonLines(run.Out, {"state"});
    ASSERT_EQ(lines.size(), 1u);
    TParameterTexts texts;
    texts.edRectCount = "8";
    texts.edTubeHeight = "0.3";
    TModelVariants variants;
    variants.Collocation = c.Collocation;
    TFlowModel model;
    model.RebuildSequence();
    ASSERT_FALSE(model.ApplyParameters(texts, variants).has_value());
    for (int i = 0; i < c.Steps; ++i) model.TimeStep("0.04");
    const TJson& gammas = lines[0]["state"]["gammas"];
    ASSERT_EQ(gammas.items.size(), model.Gammas.size());
    for (std::size_t i = 0; i < model.Gammas.size(); ++i) ExpectExact(gammas.items[i], model.Gammas[i], "gamma");
  }
}

}  // namespace
