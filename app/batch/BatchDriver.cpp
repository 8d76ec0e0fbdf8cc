// The batch driver's run: the start-up, then its actions in turn, each
// followed by the check for a signal that ends the run; and its main.
#include "app/batch/BatchDriver.h"

#include <signal.h>

#include <cmath>
#include <iomanip>
#include <new>
#include <ostream>

#include "app/batch/BatchOptions.h"
#include "app/batch/BatchRun.h"
#include "diagnostics/ClosedForms.h"
#include "model/NumberText.h"
#include "packaging/Version.h"
#include "runtime/Interruption.h"
#include "session/MessageCatalogue.h"

namespace quarnel {

namespace {

extern "C" void OnInterruptSignal(int signal) {
  // SIGUSR1 and SIGUSR2 (what mpirun passes on to the processes of a job)
  // ask what SIGTERM asks.
  gInterruptSignal = signal == SIGUSR1 || signal == SIGUSR2 ? SIGTERM : signal;
  gCancelDiagnostics.store(true);
}

bool InterruptRequested() { return gInterruptSignal != 0; }

// The closed-form checks as a table: each value as its shortest decimal that
// reads back to the same 80 bits, the distance in units in the last place
// and the bound it is held to. True when every check is within its bound.
bool PrintSelfTest(std::ostream& out) {
  const std::vector<TClosedFormCheck> checks = RunClosedFormChecks();
  out << "self-test: the program's 80-bit velocities (unit intensity) against closed forms\n";
  out << std::left << std::setw(50) << "case" << std::setw(26) << "program" << std::setw(26) << "closed form"
      << "ulps (bound)\n";
  bool passed = true;
  for (const TClosedFormCheck& c : checks) {
    passed = passed && c.Passed();
    out << std::left << std::setw(50) << c.Name << std::setw(26) << ShortestRoundTrip(c.Program) << std::setw(26)
        << ShortestRoundTrip(c.Exact) << FormatGeneral(c.Ulps) << " (" << FormatGeneral(c.AllowedUlps) << ")"
        << (c.Passed() ? "" : "  FAILED") << "\n";
  }
  out << (passed ? "self-test passed\n" : "self-test FAILED\n");
  return passed;
}

}  // namespace

// A command that runs out of memory (start-up included) ends the run with the
// message, after what the commands before it printed; the model's own
// operations leave the state as it was.
int RunBatch(const TBatchOptions& options, std::ostream& out, std::ostream& err) try {
  SetBatchLanguage(options.Language);
  TBatchRun run(options, out, err);
  if (const TActionEnd end = StartBatchRun(run)) return *end;
  for (const TBatchAction& action : options.Actions) {
    run.Midway = false;
    try {
      if (const TActionEnd end = RunBatchAction(run, action)) return *end;
    } catch (const EInterrupted&) {
      run.Midway = true;
    }
    if (!Flushed(out, err)) return kBatchCommandFailed;
    // A signal ends the run here, with everything finished so far printed;
    // the processes of a spread run agree on it, as after a step.
    if (const int signal = InterruptAfterStep()) return InterruptedAction(run, signal, action);
  }
  return Flushed(out, err) && !run.MonitorLost ? kBatchOk : kBatchCommandFailed;
} catch (const std::bad_alloc&) {
  return Fail(out, err, kOutOfMemoryMessage);
}

void InstallBatchSignalHandlers(bool userSignalsToo) {
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  if (userSignalsToo) {
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
  }
  SetInterruptCheck(&InterruptRequested);
  // A write beyond the file size limit (ulimit -f) fails with its error, as a
  // full disk does, instead of ending the process.
  signal(SIGXFSZ, SIG_IGN);
}

int BatchMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
              const char* program) {
  TBatchOptions options;
  std::string error;
  if (!ParseBatchArguments(args, options, error)) {
    err << "quarnel-batch: " << error << "\n" << BatchGrammar() << "Try quarnel-batch --help for the actions.\n";
    return kBatchUsageError;
  }
  if (options.Help) {
    out << BatchUsageText();
    return Flushed(out, err) ? kBatchOk : kBatchCommandFailed;
  }
  if (options.Version) {
    out << program << " " << kVersion << "\n" << kCitation;
    return Flushed(out, err) ? kBatchOk : kBatchCommandFailed;
  }
  if (options.SelfTest) {
    const bool passed = PrintSelfTest(out);
    return Flushed(out, err) && passed ? kBatchOk : kBatchCommandFailed;
  }
  if (errIsTerminal) options.Progress = true;
  return RunBatch(options, out, err);
}

}  // namespace quarnel
