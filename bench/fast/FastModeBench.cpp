// The fast mode against the exact path, side by side in one process:
//
//   1. the rib kernel on one thread: the exact frame sums (x87, 80-bit) and
//      the double-precision vector kernel over the same 1000 frames;
//   2. one time step (velocities, right-hand side, solve) at several numbers
//      of free frames: exact, fast with every frame summed directly (opening
//      angle 0) and fast with the tree, each with the fast mode's measured
//      error (64 sample points against the exact velocity);
//   3. a run of many steps from the start in the fast mode.
//
//   quarnel_fast_bench [--frames 1000,4000,16000] [--steps 2000] [--tolerance 1e-6]
//                      [--exact-max N] [--reps R] [--run-max N] [--state-dir DIR]
//   quarnel_fast_bench --state-dir DIR --one-step N --mode exact|direct|tree [--repeat K]
//
// The states with N free frames are those of a fast run from the start after
// enough steps (a real wake: shed rings carried downstream), each taken once
// the run has N free frames. The run goes on to at most --run-max free frames
// (default 4000); a larger state is made of the largest one the run reached,
// its frames repeated with corners moved by up to 0.01 and intensities
// divided by the repeat count (the same cloud, denser), then solved. Times
// are the processes' wall clock on all the worker threads (QUARNEL_THREADS
// sets their number); the exact step is timed only up to --exact-max free
// frames and estimated beyond from its measured quadratic growth (the
// estimate is marked). With --state-dir the states are saved there as study
// files, and --one-step times K steps (default 1; 0: only the state read and
// solved) from the saved state of N frames in one mode: for timing the modes
// as whole processes, one against the other, on a shared machine.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FastField.h"
#include "FieldFrames.h"
#include "Model.h"
#include "SimdKernel.h"
#include "StudyFile.h"
#include "WorkerPool.h"

using namespace quarnel;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double ThreadCpu() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::vector<std::size_t> ParseList(const char* text) {
  std::vector<std::size_t> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) values.push_back(std::stoul(item));
  return values;
}

// 1. Nanoseconds per rib on this thread, the best of reps runs each.
void KernelPerRib(const TFlowModel& m, int reps) {
  TFieldFrames exact;
  TSimdFrames simd;
  std::size_t n = 0;
  for (const TVortexFrame& f : m.FreeVortexFrames) {
    if (n == 1000) break;
    exact.Add(f, f.Gamma);
    simd.Add(f, f.Gamma);
    ++n;
  }
  const T3dPoint P{-0.3L, 0.013L, -0.021L};
  const double p[3] = {-0.3, 0.013, -0.021};
  double bestExact = 1e9, bestSimd = 1e9;
  for (int r = 0; r < reps; ++r) {
    double t0 = ThreadCpu();
    T3dVector V;
    for (int i = 0; i < 20; ++i) V = exact.VelocityAt(P, m.ActiveDiscrStep);
    double t1 = ThreadCpu();
    bestExact = std::min(bestExact, (t1 - t0) / 20 / static_cast<double>(4 * n));
    double v[3] = {0, 0, 0};
    t0 = ThreadCpu();
    for (int i = 0; i < 400; ++i) SimdFramesVelocity(simd, 0, n, p, static_cast<double>(m.ActiveDiscrStep), v);
    t1 = ThreadCpu();
    bestSimd = std::min(bestSimd, (t1 - t0) / 400 / static_cast<double>(4 * n));
    if (V.x == 12345 && v[0] == 12345) std::printf(" ");
  }
  std::printf("Rib kernel, one thread, %zu frames (thread CPU time, best of %d):\n", n, reps);
  std::printf("  exact (80-bit)        %7.2f ns per rib\n", bestExact * 1e9);
  std::printf("  vector kernel (%s)   %7.2f ns per rib   speed-up %.1f x (goal >= 8 x: %s)\n\n", SimdKernelTarget(),
              bestSimd * 1e9, bestExact / bestSimd, bestExact / bestSimd >= 8 ? "met" : "NOT met");
}

TFastSettings Settings(bool enabled, double tolerance, double angle) {
  TFastSettings s;
  s.Enabled = enabled;
  s.Tolerance = tolerance;
  s.OpeningAngle = angle;
  s.MonitorSamples = 64;
  return s;
}

// Whole steps (TimeStep: velocities, right-hand side, solve) on a copy of
// start: the wall-clock time per step of `steps` steps, the best of reps; the
// copy is made outside the timing. A fast mode's steps include its monitor
// as a run has it (16 points every 10 steps, the first step measured).
double StepSeconds(const TFlowModel& start, const TFastSettings& fast, int reps, int steps = 1) {
  double best = 1e9;
  for (int r = 0; r < reps; ++r) {
    TFlowModel m = start;
    TFastSettings settings = fast;
    settings.MonitorSamples = TFastSettings{}.MonitorSamples;
    m.SetFastMode(settings);
    const double t0 = Now();
    for (int k = 0; k < steps; ++k) m.TimeStep();
    best = std::min(best, (Now() - t0) / steps);
  }
  return best;
}

// The fast steps timed in a row (a monitor's period).
constexpr int kFastSteps = 10;

double ErrorAt(const TFlowModel& start, const TFastSettings& fast) {
  TFlowModel m = start;
  m.SetFastMode(fast);
  return m.MeasureFastError();
}

// A state of n free frames made of base's: its frames repeated, corners moved
// by up to 0.01 at random (a fixed sequence), intensities divided by the
// repeat count, then the intensity system solved again.
TFlowModel Repeated(const TFlowModel& base, std::size_t n) {
  TFlowModel m = base;
  const std::size_t have = base.FreeVortexFrames.size();
  const Extended scale = static_cast<Extended>(have) / static_cast<Extended>(n);
  std::mt19937_64 engine(n);
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  m.FreeVortexFrames.clear();
  m.FreeVortexFrames.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    TVortexFrame f = base.FreeVortexFrames[i % have];
    f.Gamma = f.Gamma * scale;
    if (i >= have) {
      const std::size_t k = f.Ribs.size();
      for (std::size_t r = 0; r < k; ++r) {
        T3dPoint& a = f.Ribs[r].a;
        a = {a.x + jitter(engine), a.y + jitter(engine), a.z + jitter(engine)};
        f.Ribs[(r + k - 1) % k].b = a;
      }
    }
    m.FreeVortexFrames.push_back(f);
  }
  m.UpdateMatrix();
  m.SolveGammas();
  return m;
}

std::string StatePath(const std::string& dir, std::size_t n) { return dir + "/state-" + std::to_string(n) + ".json"; }

// --one-step: K steps from the saved state in one mode, the in-process time
// per step printed.
int OneStep(const std::string& dir, std::size_t n, const std::string& mode, int repeat, double tolerance) {
  TFlowModel m;
  TStudyExtras extras;
  if (LoadStudy(StatePath(dir, n), m, extras)) {
    std::fprintf(stderr, "no saved state of %zu free frames in %s\n", n, dir.c_str());
    return 1;
  }
  if (mode == "exact")
    m.SetFastMode(TFastSettings{});
  else if (mode == "direct" || mode == "tree")
    m.SetFastMode(Settings(true, tolerance, mode == "direct" ? 0 : -1));
  else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  const double t0 = Now();
  for (int k = 0; k < repeat; ++k) m.TimeStep();
  if (repeat > 0)
    std::printf("%s step at %zu free frames: %.1f ms (in-process, mean of %d)\n", mode.c_str(), n,
                (Now() - t0) * 1e3 / repeat, repeat);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {1000, 4000, 16000};
  std::size_t runSteps = 2000, exactMax = 4000;
  double tolerance = 1e-6;
  int reps = 3, repeat = 1;
  std::size_t runMax = 4000, oneStep = 0;
  std::string stateDir, mode;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--frames") && more)
      sizes = ParseList(argv[++i]);
    else if (!std::strcmp(argv[i], "--steps") && more)
      runSteps = std::stoul(argv[++i]);
    else if (!std::strcmp(argv[i], "--tolerance") && more)
      tolerance = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--exact-max") && more)
      exactMax = std::stoul(argv[++i]);
    else if (!std::strcmp(argv[i], "--reps") && more)
      reps = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--run-max") && more)
      runMax = std::stoul(argv[++i]);
    else if (!std::strcmp(argv[i], "--state-dir") && more)
      stateDir = argv[++i];
    else if (!std::strcmp(argv[i], "--one-step") && more)
      oneStep = std::stoul(argv[++i]);
    else if (!std::strcmp(argv[i], "--mode") && more)
      mode = argv[++i];
    else if (!std::strcmp(argv[i], "--repeat") && more)
      repeat = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr,
                   "usage: %s [--frames N,N,...] [--steps N] [--tolerance T] [--exact-max N] [--reps R] [--run-max N] "
                   "[--state-dir DIR]\n       %s --state-dir DIR --one-step N --mode exact|direct|tree [--repeat K]\n",
                   argv[0], argv[0]);
      return 2;
    }
  }
  if (oneStep) return OneStep(stateDir, oneStep, mode, std::max(repeat, 0), tolerance);
  std::sort(sizes.begin(), sizes.end());
  std::printf("Fast mode benchmark: %d worker thread(s), vector kernel %s, tolerance %g (opening angle %.3f)\n\n",
              WorkerThreadCount(), SimdKernelTarget(), tolerance, FastOpeningAngle(tolerance));

  // The fast run from the start: its time, and the states at each size.
  TFlowModel m;
  m.ApplyParameters(TParameterTexts{});
  m.SetFastMode(Settings(true, tolerance, -1));
  std::map<std::size_t, TFlowModel> states;
  std::size_t next = 0;
  const std::size_t largest = sizes.empty() ? 0 : std::min(sizes.back(), runMax);
  double runSeconds = -1;
  const double t0 = Now();
  std::size_t step = 0;
  while (step < runSteps || (next < sizes.size() && m.FreeVortexFrames.size() < largest)) {
    m.TimeStep();
    ++step;
    if (step == runSteps) {
      runSeconds = Now() - t0;
      std::printf(
          "%zu steps from the start in the fast mode: %.1f s wall clock, %zu free frames, largest measured "
          "error %.3g (goal: under 120 s on 2 cores: %s)\n\n",
          runSteps, runSeconds, m.FreeVortexFrames.size(), m.FastErrorMax, runSeconds < 120 ? "met" : "NOT met");
    }
    while (next < sizes.size() && sizes[next] <= runMax && m.FreeVortexFrames.size() >= sizes[next]) {
      TFlowModel s = m;
      s.SetFastMode(TFastSettings{});
      states.emplace(sizes[next++], std::move(s));
    }
  }
  std::printf("the run's wake: %zu free frames after %zu steps\n\n", m.FreeVortexFrames.size(), step);
  for (; next < sizes.size() && !states.empty(); ++next)
    states.emplace(sizes[next], Repeated(states.rbegin()->second, sizes[next]));
  if (!stateDir.empty())
    for (const auto& [n, state] : states)
      if (auto failed = SaveStudy(state, TStudyExtras{}, StatePath(stateDir, n)))
        std::fprintf(stderr, "could not save the state of %zu free frames\n", n);
  if (!states.empty()) KernelPerRib(states.begin()->second, reps * 3);

  std::printf(
      "One time step (wall clock, best of %d; fast: the mean of %d steps in a row), error = largest relative velocity "
      "difference at 64 points:\n",
      reps, kFastSteps);
  std::printf("  %8s %12s %12s %9s %12s %9s %10s %9s %9s\n", "frames", "exact ms", "direct ms", "speed-up",
              "direct err", "tree ms", "speed-up", "tree err", "goal");
  double exactCoefficient = 0;  // seconds per (frame count)^2, from the largest exact step timed
  for (const auto& [n, state] : states) {
    double exact;
    bool estimated = false;
    if (n <= exactMax) {
      exact = StepSeconds(state, TFastSettings{}, n > 2000 ? 1 : reps);
      const double frames = static_cast<double>(state.FreeVortexFrames.size());
      exactCoefficient = exact / (frames * frames);
    } else {
      const double frames = static_cast<double>(state.FreeVortexFrames.size());
      exact = exactCoefficient * frames * frames;
      estimated = true;
    }
    const double direct = StepSeconds(state, Settings(true, tolerance, 0), reps, kFastSteps);
    const double tree = StepSeconds(state, Settings(true, tolerance, -1), reps, kFastSteps);
    const double directError = ErrorAt(state, Settings(true, tolerance, 0));
    const double treeError = ErrorAt(state, Settings(true, tolerance, -1));
    const char* goal = "";
    if (n == 4000) goal = exact / tree >= 30 && treeError < 1e-6 ? "met" : "NOT met";
    std::printf("  %8zu %11.1f%s %12.1f %8.1fx %12.2g %12.1f %9.1fx %9.2g %9s\n", state.FreeVortexFrames.size(),
                exact * 1e3, estimated ? "*" : " ", direct * 1e3, exact / direct, directError, tree * 1e3, exact / tree,
                treeError, goal);
  }
  std::printf("  (* estimated from the largest exact step timed, growing as the square of the frame count)\n");
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("  peak memory of this process: %.0f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
  return 0;
}
