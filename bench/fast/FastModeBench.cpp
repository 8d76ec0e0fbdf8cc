// The fast mode against the exact path, side by side in one process:
//
//   1. the rib kernel on one thread: the exact frame sums (x87, 80-bit) and
//      the double-precision vector kernel over the same 1000 frames;
//   2. one time step (velocities, right-hand side, solve) at several numbers
//      of free frames: exact, fast with every frame summed directly (opening
//      angle 0) and fast with the tree, each with the fast mode's measured
//      error (64 sample points against the exact velocity);
//   3. a run of many steps from the start in the fast mode;
//   4. the growth of a fast step's cost with the number of frames, on that
//      wake and on a long, thin one (a line of frames that has not rolled
//      up), where the tree's expansions can stand in for distant frames.
//
//   quarnel_fast_bench [--frames 1000,4000,16000] [--steps 2000] [--tolerance 1e-6]
//                      [--exact-max N] [--reps R] [--run-max N] [--state-dir DIR]
//   quarnel_fast_bench --state-dir DIR --one-step N --mode exact|direct|tree [--repeat K]
//   quarnel_fast_bench --state-dir DIR --kernel N | --census N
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
// as whole processes, one against the other, on a shared machine. --kernel
// times the rib kernels alone on the first 1000 frames of a saved state,
// --census counts the frames the vector kernel hands back to the exact sums
// at the points of a step from it (see Census).
#include <sys/resource.h>

#include <algorithm>
#include <array>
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

#include "model/FastField.h"
#include "model/FastMode.h"
#include "model/FieldFrames.h"
#include "model/Model.h"
#include "numerics/SimdKernel.h"
#include "runtime/WorkerPool.h"
#include "study/StudyFile.h"

using namespace quarnel;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double ThreadCpu() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A count of the command line: decimal digits only, from low to high; false
// for anything else (a sign, a letter, a value beyond the range), so a typo
// is refused instead of wrapping around or aborting the program.
bool ReadCount(const char* text, std::size_t low, std::size_t high, std::size_t& value) {
  if (!*text) return false;
  std::size_t v = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    const std::size_t digit = static_cast<std::size_t>(*c - '0');
    if (v > (high - digit) / 10) return false;
    v = v * 10 + digit;
  }
  if (v < low) return false;
  value = v;
  return true;
}

// --frames N,N,...: counts of at least 1, at least one of them.
bool ReadCountList(const char* text, std::size_t high, std::vector<std::size_t>& values) {
  std::vector<std::size_t> read;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    std::size_t v = 0;
    if (!ReadCount(item.c_str(), 1, high, v)) return false;
    read.push_back(v);
  }
  if (read.empty() || text[std::strlen(text) - 1] == ',') return false;
  values = std::move(read);
  return true;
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
    // As the fast mode calls it: the frames double cannot decide handed back.
    double v[3] = {0, 0, 0};
    std::vector<std::size_t> doubtful(n);
    t0 = ThreadCpu();
    for (int i = 0; i < 400; ++i)
      SimdFramesVelocityDecided(simd, 0, n, p, static_cast<double>(m.ActiveDiscrStep), v, doubtful.data());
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

// A long, thin wake of n free frames: the frame the first step sheds,
// repeated every 0.04 tube lengths downstream (a step's travel at the
// initial parameters) with its corners moved by up to 0.01 at random, at the
// shed intensity, then the intensity system solved again.
TFlowModel LineWake(std::size_t n) {
  TFlowModel m;
  m.ApplyParameters(TParameterTexts{});
  m.TimeStep();
  const TVortexFrame shed = m.FreeVortexFrames.back();
  std::mt19937_64 engine(n);
  std::uniform_real_distribution<double> jitter(-0.01, 0.01);
  m.FreeVortexFrames.clear();
  for (std::size_t i = 0; i < n; ++i) {
    TVortexFrame f = shed;
    const std::size_t k = f.Ribs.size();
    for (std::size_t r = 0; r < k; ++r) {
      T3dPoint& a = f.Ribs[r].a;
      a = {a.x + 0.04L * static_cast<Extended>(i) + jitter(engine), a.y + jitter(engine), a.z + jitter(engine)};
      f.Ribs[(r + k - 1) % k].b = a;
    }
    m.FreeVortexFrames.push_back(f);
  }
  m.UpdateMatrix();
  m.SolveGammas();
  return m;
}

// How a cost grows from one frame count to the next: the exponent e of
// cost ~ n^e (2 for summing all pairs, near 1 for n log n).
double Growth(double n1, double t1, double n2, double t2) { return std::log(t2 / t1) / std::log(n2 / n1); }

// The growth of the direct and tree steps from each row (frames, direct,
// tree) to the next, and what n log n would give.
void PrintGrowth(const std::vector<std::array<double, 3>>& rows) {
  if (rows.size() < 2) return;
  std::printf("  growth of a fast step's cost, exponent e of n^e from each size to the next (2: all pairs):");
  for (std::size_t j = 1; j < rows.size(); ++j)
    std::printf(" direct %.2f, tree %.2f;", Growth(rows[j - 1][0], rows[j - 1][1], rows[j][0], rows[j][1]),
                Growth(rows[j - 1][0], rows[j - 1][2], rows[j][0], rows[j][2]));
  std::printf("  (n log n:");
  for (std::size_t j = 1; j < rows.size(); ++j) {
    const double n1 = rows[j - 1][0], n2 = rows[j][0];
    std::printf(" %.2f;", Growth(n1, n1 * std::log(n1), n2, n2 * std::log(n2)));
  }
  std::printf(")\n");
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

// --census: at every point of a step from the saved state, how many frames
// the vector kernel hands back to the exact sums and why (a corner at h to
// within the proximity band, a rib whose error could exceed kRibErrorBound,
// |r0 x r1| within the threshold band), and what the field's
// velocities cost on one thread with and without those exact sums.
int Census(const std::string& dir, std::size_t n, int steps) {
  TFlowModel m;
  TStudyExtras extras;
  if (LoadStudy(StatePath(dir, n), m, extras)) {
    std::fprintf(stderr, "no saved state of %zu free frames in %s\n", n, dir.c_str());
    return 1;
  }
  if (steps > 0) {
    TFastSettings settings;
    settings.Enabled = true;
    m.SetFastMode(settings);
    for (int k = 0; k < steps; ++k) m.TimeStep();
  }
  std::vector<T3dPoint> points;
  for (const TVortexFrame& f : m.FreeVortexFrames)
    for (const TRib& rib : f.Ribs) points.push_back(rib.b);
  TSimdFrames frames;
  for (std::size_t i = 0; i < m.VortexFrames.size() && i < m.Gammas.size(); ++i)
    frames.Add(m.VortexFrames[i], m.Gammas[i]);
  for (const TVortexFrame& f : m.FreeVortexFrames) frames.Add(f, f.Gamma);
  const double h = static_cast<double>(m.ActiveDiscrStep);
  std::size_t handed = 0, proximity = 0, cancellation = 0, threshold = 0, ribs = 0, pointsWith = 0, most = 0;
  std::vector<std::size_t> doubtful(frames.Size());
  // Ribs in the error band by sin(angle of r1 and r2) in decades
  // (bin b: 10^-(b+3) <= sin < 10^-(b+2)), the point within the rib's span
  // (r1 . r2 < 0) or beyond its ends.
  std::size_t within[10] = {}, beyond[10] = {};
  double spanSum = 0, reachSum = 0;
  double extent = 0;
  for (std::size_t i = 0; i < frames.Size(); ++i)
    for (int k = 0; k < 4; ++k)
      for (int a = 0; a < 3; ++a) extent = std::max(extent, std::fabs(frames.Corner(i, k, a)));
  for (const T3dPoint& P : points) {
    const double p[3] = {static_cast<double>(P.x), static_cast<double>(P.y), static_cast<double>(P.z)};
    double v[3] = {0, 0, 0};
    const std::size_t found = SimdFramesVelocityDecided(frames, 0, frames.Size(), p, h, v, doubtful.data());
    handed += found;
    pointsWith += found > 0;
    most = std::max(most, found);
    for (std::size_t j = 0; j < found; ++j) {
      const std::size_t i = doubtful[j];
      // The kernel's reasons again, in scalar code (see SimdKernel.h).
      double r[4][3], len[4];
      bool prox = false, canc = false, thr = false;
      const double reach = std::max(std::fabs(p[0]), std::max(std::fabs(p[1]), std::fabs(p[2])));
      for (int k = 0; k < 4; ++k) {
        for (int a = 0; a < 3; ++a) r[k][a] = p[a] - frames.Corner(i, k, a);
        len[k] = std::sqrt(r[k][0] * r[k][0] + r[k][1] * r[k][1] + r[k][2] * r[k][2]);
        prox |= std::fabs(len[k] - h) < kProximityUnits * kDoubleUnit * (reach + 2 * h);
      }
      for (int k = 0; k < 4; ++k) {
        const int e = (k + 1) & 3;
        const double* r1 = r[k];
        const double* r2 = r[e];
        const double c[3] = {r1[1] * r2[2] - r1[2] * r2[1], r1[2] * r2[0] - r1[0] * r2[2],
                             r1[0] * r2[1] - r1[1] * r2[0]};
        const double cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        const double prod = len[k] * len[e], sum = len[k] + len[e], sl = sum * len[k];
        const double a = sum * (21 * len[k] + 6 * (reach + sum));
        const double dot = r1[0] * r2[0] + r1[1] * r2[1] + r1[2] * r2[2];
        const bool ca = cc * kRoundingScale < a * a || cc * kExactScale < 24 * sl * sl + 36 * prod * prod ||
                        (dot < 0 && cc * kSpanScale < prod * prod);
        const bool th = cc < kThresholdBand * kThresholdBand;
        canc |= ca;
        thr |= th;
        ribs += ca || th;
        if (ca && !th) {
          const double sinAngle = std::sqrt(cc) / prod;
          const int bin = std::min(9, std::max(0, static_cast<int>(-std::log10(sinAngle + 1e-300)) - 2));
          ++(dot < 0 ? within : beyond)[bin];
          spanSum += std::sqrt((r1[0] - r2[0]) * (r1[0] - r2[0]) + (r1[1] - r2[1]) * (r1[1] - r2[1]) +
                               (r1[2] - r2[2]) * (r1[2] - r2[2]));
          reachSum += len[k];
        }
      }
      proximity += prox;
      cancellation += canc;
      threshold += thr;
    }
  }
  const double np = static_cast<double>(points.size());
  std::printf("%zu points, %zu frames (bound and free), coordinates up to %.1f\n", points.size(), frames.Size(),
              extent);
  std::printf("frames handed back: %.3f per point (%zu in all, at most %zu at a point, %zu points with any)\n",
              static_cast<double>(handed) / np, handed, most, pointsWith);
  std::printf("  by reason: proximity band %zu, rib error band %zu, threshold band %zu; ribs in a band %zu\n",
              proximity, cancellation, threshold, ribs);
  std::printf(
      "  error-band ribs by sin(angle of r1 and r2) decade from 1e-2 down, within the span / beyond its ends:\n   ");
  for (int b = 0; b < 10; ++b) std::printf(" %zu/%zu", within[b], beyond[b]);
  std::printf("\n  their mean length %.3g, mean distance from the point to their start %.3g\n",
              spanSum / static_cast<double>(std::max<std::size_t>(ribs, 1)),
              reachSum / static_cast<double>(std::max<std::size_t>(ribs, 1)));
  // The fast velocities (as a step has them) against the exact ones.
  {
    TFastSettings settings;
    settings.Enabled = true;
    const TFastField fast(&m.VortexFrames, &m.Gammas, m.FreeVortexFrames, FastOpeningAngle(settings),
                          FastClusterError(settings, static_cast<double>(m.InflowSpeed)), settings.Tolerance);
    TFieldFrames exact;
    for (std::size_t i = 0; i < m.VortexFrames.size(); ++i) exact.Add(m.VortexFrames[i], m.Gammas[i]);
    for (const TVortexFrame& f : m.FreeVortexFrames) exact.Add(f, f.Gamma);
    double worst = 0, fastest = 0, fastestExact = 0;
    std::size_t worstAt = 0, fastestAt = 0;
    for (std::size_t j = 0; j < points.size(); ++j) {
      const T3dVector a = fast.VelocityAt(points[j], m.ActiveDiscrStep);
      const T3dVector b = exact.VelocityAt(points[j], m.ActiveDiscrStep);
      const double d = LargestRelativeDifference({a}, {b});
      if (!(d <= worst)) worst = d, worstAt = j;
      const double speed = static_cast<double>(VectorLength(a));
      if (!(speed <= fastest)) fastest = speed, fastestAt = j, fastestExact = static_cast<double>(VectorLength(b));
    }
    std::printf(
        "fast (tree %s) against exact at every point: largest relative difference %.3g (point %zu), "
        "fastest point %zu: %.4g (exact %.4g)\n",
        fast.UsesTree() ? "used" : "not used", worst, worstAt, fastestAt, fastest, fastestExact);
  }
  // One step on from the state, fast and exact: how far the frames then reach.
  for (const bool fastStep : {true, false}) {
    TFlowModel next = m;
    TFastSettings settings;
    settings.Enabled = fastStep;
    next.SetFastMode(settings);
    next.TimeStep();
    double far = 0;
    for (const TVortexFrame& f : next.FreeVortexFrames)
      for (const TRib& rib : f.Ribs)
        far = std::max({far, static_cast<double>(std::fabs(rib.a.x)), static_cast<double>(std::fabs(rib.a.y)),
                        static_cast<double>(std::fabs(rib.a.z))});
    std::printf("one %s step on: coordinates up to %.4g\n", fastStep ? "fast" : "exact", far);
  }
  // The costs on this thread.
  const TFastField field(&m.VortexFrames, &m.Gammas, m.FreeVortexFrames, 0, 0);
  double t0 = ThreadCpu();
  double sink = 0;
  for (const T3dPoint& P : points) sink += static_cast<double>(field.VelocityAt(P, m.ActiveDiscrStep).x);
  const double withExact = ThreadCpu() - t0;
  t0 = ThreadCpu();
  for (const T3dPoint& P : points) {
    const double p[3] = {static_cast<double>(P.x), static_cast<double>(P.y), static_cast<double>(P.z)};
    double v[3] = {0, 0, 0};
    SimdFramesVelocity(frames, 0, frames.Size(), p, h, v);
    sink += v[0];
  }
  const double kernelOnly = ThreadCpu() - t0;
  std::printf("one thread: the field's velocities %.3f s, the vector kernel alone %.3f s (%.2f ns per rib)%s\n",
              withExact, kernelOnly, kernelOnly / np / static_cast<double>(4 * frames.Size()) * 1e9,
              sink == 12345 ? " " : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {1000, 4000, 16000};
  std::size_t runSteps = 2000, exactMax = 4000;
  double tolerance = 1e-6;
  int reps = 3, repeat = 1;
  std::size_t runMax = 4000, oneStep = 0;
  std::size_t census = 0, kernel = 0;
  std::string stateDir, mode;
  // The largest count any option takes: far beyond what a run can hold, and
  // small enough that no product of counts in the benchmark wraps.
  constexpr std::size_t kMaxCount = 100000000;
  // The usage, after the reason a command line is refused (exit status 2);
  // --help prints it alone.
  const auto refuse = [&](const std::string& reason) {
    if (!reason.empty()) std::fprintf(stderr, "%s: %s\n", argv[0], reason.c_str());
    std::fprintf(reason.empty() ? stdout : stderr,
                 "usage: %s [--frames N,N,...] [--steps N] [--tolerance T] [--exact-max N] [--reps R] "
                 "[--run-max N] [--state-dir DIR]\n       %s --state-dir DIR --one-step N --mode exact|direct|tree "
                 "[--repeat K]\n       %s --state-dir DIR --kernel N | --census N [--repeat K]\n",
                 argv[0], argv[0], argv[0]);
    return reason.empty() ? 0 : 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") return refuse("");
    if (i + 1 >= argc) return refuse("unknown option or no value: " + option);
    const char* value = argv[++i];
    const auto count = [&](std::size_t low, std::size_t& target) { return ReadCount(value, low, kMaxCount, target); };
    std::size_t n = 0;
    bool ok = true;
    if (option == "--frames") {
      ok = ReadCountList(value, kMaxCount, sizes);
    } else if (option == "--steps") {
      ok = count(0, runSteps);
    } else if (option == "--tolerance") {
      char* end = nullptr;
      tolerance = std::strtod(value, &end);
      ok = end != value && *end == '\0' && ValidFastTolerance(tolerance);
    } else if (option == "--exact-max") {
      ok = count(0, exactMax);
    } else if (option == "--reps" || option == "--repeat") {
      ok = ReadCount(value, option == "--reps" ? 1 : 0, 1000000, n);
      (option == "--reps" ? reps : repeat) = static_cast<int>(n);
    } else if (option == "--run-max") {
      ok = count(1, runMax);
    } else if (option == "--state-dir") {
      stateDir = value;
      ok = !stateDir.empty();
    } else if (option == "--one-step") {
      ok = count(1, oneStep);
    } else if (option == "--mode") {
      mode = value;
      ok = mode == "exact" || mode == "direct" || mode == "tree";
    } else if (option == "--kernel") {
      ok = count(1, kernel);
    } else if (option == "--census") {
      ok = count(1, census);
    } else {
      return refuse("unknown option " + option);
    }
    if (!ok) return refuse(option + " does not take '" + value + "'");
  }
  if ((oneStep || kernel || census) && stateDir.empty())
    return refuse("--one-step, --kernel and --census need --state-dir");
  if (oneStep && mode.empty()) return refuse("--one-step needs --mode");
  if (census) return Census(stateDir, census, repeat > 1 ? repeat : 0);
  if (kernel) {
    TFlowModel m;
    TStudyExtras extras;
    if (LoadStudy(StatePath(stateDir, kernel), m, extras)) {
      std::fprintf(stderr, "no saved state of %zu free frames in %s\n", kernel, stateDir.c_str());
      return 1;
    }
    KernelPerRib(m, reps * 3);
    return 0;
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
      // Saved as an exact study: its intensities solved again exactly, so
      // that opening the file finds them the system's own.
      TFlowModel s = m;
      s.SetFastMode(TFastSettings{});
      s.UpdateMatrix();
      s.SolveGammas();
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
  double exactCoefficient = 0;                    // seconds per (frame count)^2, from the largest exact step timed
  std::vector<std::array<double, 3>> growthRows;  // frames, direct, tree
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
    growthRows.push_back({static_cast<double>(state.FreeVortexFrames.size()), direct, tree});
    const char* goal = "";
    if (n == 4000) goal = exact / tree >= 30 && treeError < 1e-6 ? "met" : "NOT met";
    std::printf("  %8zu %11.1f%s %12.1f %8.1fx %12.2g %12.1f %9.1fx %9.2g %9s\n", state.FreeVortexFrames.size(),
                exact * 1e3, estimated ? "*" : " ", direct * 1e3, exact / direct, directError, tree * 1e3, exact / tree,
                treeError, goal);
  }
  std::printf("  (* estimated from the largest exact step timed, growing as the square of the frame count)\n");
  PrintGrowth(growthRows);

  // 4. The same step on a long, thin wake.
  std::printf(
      "\nA long, thin wake (the first shed frame repeated every 0.04 downstream): one fast step (mean of %d), "
      "error at 64 points\n",
      kFastSteps);
  std::printf("  %8s %10s %12s %12s %9s %10s\n", "frames", "length", "direct ms", "tree ms", "speed-up", "tree err");
  std::vector<std::array<double, 3>> lineRows;
  for (std::size_t n : sizes) {
    const TFlowModel line = LineWake(n);
    const double direct = StepSeconds(line, Settings(true, tolerance, 0), reps, kFastSteps);
    const double tree = StepSeconds(line, Settings(true, tolerance, -1), reps, kFastSteps);
    const double treeError = ErrorAt(line, Settings(true, tolerance, -1));
    std::printf("  %8zu %10.0f %12.1f %12.1f %8.1fx %10.2g\n", n, 0.04 * static_cast<double>(n), direct * 1e3,
                tree * 1e3, direct / tree, treeError);
    lineRows.push_back({static_cast<double>(n), direct, tree});
  }
  PrintGrowth(lineRows);
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("  peak memory of this process: %.0f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
  return 0;
}
