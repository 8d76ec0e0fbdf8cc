// The batch driver: one flow model driven from a command line. Parameter
// texts go to ApplyParameters exactly as the window's edit boxes hand them;
// the actions (time steps, point velocity, streamline, inflow report,
// step advisor, model state, flow diagnostics) run in the order given, through the same model
// commands the window calls, and print their results as text or JSON.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/Convergence.h"
#include "model/Model.h"
#include "session/MessageCatalogue.h"

namespace quarnel {

/// Exit statuses: success, a failed command (its message on standard error)
/// or output that could not be written, and a malformed command line (the
/// usage text on standard error).
inline constexpr int kBatchOk = 0;
inline constexpr int kBatchCommandFailed = 2;
inline constexpr int kBatchUsageError = 64;
/// A run ended by SIGINT or SIGTERM after the step in progress: 128 + signal.
inline constexpr int kBatchInterrupted = 130;
inline constexpr int kBatchTerminated = 143;

/// The largest count --steps and --every take; a larger one is a malformed
/// command line.
inline constexpr long kMaxBatchSteps = 10000000;

enum class TBatchFormat { Text, Json };

/// Apply and TimeStep come from parameter options and --dt given after an
/// action: the former applies the texts again as the window's Apply does, the
/// latter sets the time-step text of the steps that follow.
/// Save, Load, ExportVtp and ExportCsv take a file path in Texts[0].
enum class TBatchActionKind {
  Steps,
  Velocity,
  Streamline,
  Report,
  Advisor,
  State,
  Diagnostic,  ///< --profile, --flux, --cell-flux, --wall-leak, --wall-panels: its Request
  Apply,
  TimeStep,
  Save,
  Load,
  ExportVtp,
  ExportCsv,
  WakeLength,
  ExportVti,
  Describe
};

struct TBatchAction {
  TBatchActionKind Kind = TBatchActionKind::State;
  long Count = 0;                  ///< time steps of --steps
  std::vector<std::string> Texts;  ///< 3 texts of --velocity, 5 of --streamline, 1 of --dt
  /// The diagnostic of a Diagnostic action, read and checked as every front end reads it.
  TDiagnosticRequest Request;
  TParameterTexts Parameters;                                ///< all eight texts in force, for Apply
  TWallCollocation Collocation = TWallCollocation::TopWall;  ///< --collocation in force, for Apply
  /// Whether the Apply's texts were given where it stands; an Apply of
  /// --collocation alone rebuilds the study from its own texts.
  bool TextsGiven = false;
  /// The grid of --export-vti: the --grid before it, else the last one given.
  int GridCounts[3] = {0, 0, 0};
  bool GridBoxGiven = false;
  Extended GridBox[6] = {0, 0, 0, 0, 0, 0};
};

struct TBatchOptions {
  TParameterTexts Parameters;  ///< before the first action; the window's initial texts unless given
  /// --collocation before the first action: it belongs to the discretization
  /// and is applied with the texts (after an action, as an Apply).
  TWallCollocation Collocation = TWallCollocation::TopWall;
  std::string TimeStep = kInitialTimeStep;  ///< before the first action; the window's initial time-step text
  std::string WakeLengthText;               ///< --wake-length; empty: no limit
  TBatchFormat Format = TBatchFormat::Text;
  /// --lang: the language of the messages and the report (Russian, the
  /// program's own, unless en is given).
  TMessageLanguage Language = TMessageLanguage::Russian;
  /// --named-fields: JSON lines also name the values they give unnamed (the
  /// advisor's three), beside the unnamed form.
  bool NamedFields = false;
  /// --spacing-rule: --advisor also gives the ring-spacing rule (a line of
  /// text; in JSON named fields after the others).
  bool SpacingRule = false;
  std::string VtpSeriesFolder;  ///< --vtp-series; empty: no series
  long Every = 1;               ///< --every: a series file and a checkpoint every K steps
  std::vector<TBatchAction> Actions;
  bool Help = false;
  /// --version: the version and how to cite the program, nothing else.
  bool Version = false;
  /// --self-test: the closed-form checks of the build, nothing else.
  bool SelfTest = false;
  /// One line of progress on standard error, updated in place, during the
  /// time steps (--progress, or standard error being a terminal).
  bool Progress = false;
  /// --checkpoint FILE: the study saved there (atomically) after every step
  /// whose count is a multiple of Every (--every), and when the run is
  /// interrupted.
  std::string CheckpointPath;
  /// --convergence K: every diagnostic action prints, instead of its table,
  /// its values at K + 1 refinement levels with their analysis; -1: none.
  int ConvergenceLevels = -1;
  /// --ladder: what the levels of --convergence refine (the diagonal ladder:
  /// all together); LadderGiven: the option was given.
  TLadder Ladder = TLadder::Diagonal;
  bool LadderGiven = false;
  /// --error-estimate: every diagnostic action prints after its table the
  /// same values on the half-resolution discretization and the difference.
  bool ErrorEstimate = false;
  /// --error-estimate=2 or =3: the levels of the estimate (the table then
  /// prints the estimate instead of the diagnostic's own); 0 for the option
  /// without a count.
  int ErrorEstimateLevels = 0;
  /// --monitor FILE: one CSV row for the state before the first time step and
  /// after every step; --monitor-flux X,...: the sections it integrates.
  std::string MonitorPath;
  std::vector<Extended> MonitorSections;
  /// --monitor-divergence: the shadow run's time step is this many units in
  /// the last place off the study's; 0: no shadow run.
  int DivergenceUlps = 0;
  /// --monitor-passes: the corner passes' columns of the monitors.
  bool MonitorPasses = false;
  /// --ensemble M[,K]: M realisations (0: none, a plain run), their time
  /// steps 0, +K, -K, +2K, ... units in the last place off the study's; the
  /// monitors then hold each column's figures over them.
  int Ensemble = 0;
  int EnsembleUlps = 1;
  /// --ensemble-save PATTERN: every realisation's study saved after each
  /// --steps, to PATTERN with "{k}" replaced by its number; empty: none.
  std::string EnsembleSavePattern;
  /// --grid NX,NY,NZ[,X0,X1,Y0,Y1,Z0,Z1] (the last one given): the grid of
  /// the .vti files of --vtp-series; no box: the tube and its wake.
  int GridCounts[3] = {0, 0, 0};
  bool GridBoxGiven = false;
  Extended GridBox[6] = {0, 0, 0, 0, 0, 0};
  /// --fast[=TOL]: the fast mode with that tolerance, from the start and
  /// after every --load; unset: the mode the study has (exact at start-up).
  std::optional<TFastSettings> Fast;
  /// --fast-samples N|all: the points each measurement of the fast mode's
  /// error evaluates exactly (0: all of the step's); -1: the mode's own.
  int FastSamples = -1;
  /// The model variants' options (--core, ...): each a settings row's key
  /// and its text, read in the order given over the study's variants, from
  /// the start and after every --load.
  std::vector<std::pair<std::string, std::string>> VariantTexts;
};

/// Makes SIGINT and SIGTERM end a run after the step in progress, with the
/// checkpoint written, instead of at once. For the executable's main. With
/// userSignalsToo, SIGUSR1 and SIGUSR2 do what SIGTERM does (the MPI driver:
/// mpirun ends the whole job itself on SIGTERM, with status 1, but passes
/// these two on to every process).
void InstallBatchSignalHandlers(bool userSignalsToo = false);

/// Parses the arguments that follow the program name. On a malformed command
/// line returns false with a one-line reason in error.
bool ParseBatchArguments(const std::vector<std::string>& args, TBatchOptions& options, std::string& error);

/// The grammar of the command line, several lines ending in a newline.
std::string BatchUsageText();

/// Builds the model as the window does at start-up, applies the parameter
/// texts once and runs the actions. Results go to out, flushed after every
/// action; the message of the first failing command goes to err after
/// everything printed before it. Output that cannot be written ends the run
/// with a message on err. Returns the exit status.
int RunBatch(const TBatchOptions& options, std::ostream& out, std::ostream& err);

/// ParseBatchArguments, then the help text, the version (as program's), the
/// usage error or RunBatch.
/// errIsTerminal turns the progress line on as --progress does.
int BatchMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal = false,
              const char* program = "quarnel-batch");

/// Splits a text on every comma; "" gives one empty text, "a," gives two.
std::vector<std::string> SplitOnCommas(std::string_view text);

}  // namespace quarnel
