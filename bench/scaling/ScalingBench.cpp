// Strong scaling of the model's parallel paths: each workload timed on 1, 2,
// 4, 8 and all the cores' threads (QUARNEL_THREADS has no say here: the
// counts are set in turn), with the speed-up over one thread and the
// efficiency (speed-up / threads), and a check that every count gives the
// one-thread result bit for bit.
//
//   quarnel_scaling_bench [--threads 1,2,4,8,15] [--reps R] [--only NAME]
//                         [--step-frames N] [--frames N] [--line-frames N]
//
// The workloads, on states of the initial parameters with N free frames
// placed by a fixed pseudo-random sequence in the downstream half of the
// tube (closed rectangles across it, slightly skewed, with intensities like
// those the outlet ring sheds), then solved:
//
//   step         an exact time step (velocities, right-hand sides, solve) at
//                --step-frames (default 2000);
//   fast-step    a fast step (tolerance 1e-6, its monitor as a run has it) at
//                --frames (default 4000), and its field's set-up alone (the
//                part of the step on one thread);
//   sweep        the velocities at a 10 x 10 x 10 grid through the tube
//                (VelocitiesAt) at --frames;
//   diagnostics  a velocity profile of 400 points along the tube's axis and
//                a flux of 9 sections of order 4 at --frames;
//   streamline   a streamline of 1000 steps at --line-frames (default 200),
//                and one of 100 steps at --frames;
//   apply        an apply of 40 rings and a 20 x 20 inflow grid (the
//                assembly and elimination of 440 unknowns).
//
// Each figure is the median of R runs (default 5) after one run not counted.
// The machine's load average is printed first: on a shared machine the
// figures at many threads hold only for the load they were taken under.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ScatteredFreeFrames.h"
#include "diagnostics/FlowDiagnostics.h"
#include "model/FastField.h"
#include "model/Model.h"
#include "numerics/FrameKernel.h"
#include "runtime/WorkerPool.h"
#include "tests/support/FourRibFrame.h"

using namespace quarnel;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The initial parameters with `count` free frames scattered downstream
// (ScatteredFreeFrames.h).
TFlowModel WithFreeFrames(std::size_t count) {
  TFlowModel m;
  m.RebuildSequence();
  AddScatteredFreeFrames(m, count);
  return m;
}

std::vector<T3dPoint> SweepPoints() {
  std::vector<T3dPoint> points;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      for (int k = 0; k < 10; ++k) points.push_back({-0.45L + 0.1L * i, -0.18L + 0.04L * j, -0.18L + 0.04L * k});
  return points;
}

/// A workload: `prepare` runs outside the timing before each run, `run`
/// is timed and returns the result's values for the bit comparison.
struct TWorkload {
  std::string name, what;
  std::function<void()> prepare;
  std::function<std::vector<Extended>()> run;
  bool serial = false;  ///< a part that runs on one thread, shown for its share: no speed-up expected
};

std::vector<Extended> Flatten(const std::vector<T3dVector>& v) {
  std::vector<Extended> out;
  for (const T3dVector& x : v) out.insert(out.end(), {x.x, x.y, x.z});
  return out;
}

std::vector<int> ParseCounts(const char* text) {
  std::vector<int> counts;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long n = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end || n < 1 || n > kMaxThreads) return {};
    counts.push_back(static_cast<int>(n));
  }
  return counts;
}

int Usage() {
  std::fprintf(stderr,
               "usage: quarnel_scaling_bench [--threads 1,2,4,8,N] [--reps R] [--only NAME] [--step-frames N]\n"
               "                             [--frames N] [--line-frames N]\n");
  return 2;
}

bool ReadCount(const char* text, std::size_t& n, std::size_t most) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end || v < 0 || static_cast<unsigned long long>(v) > most) return false;
  n = static_cast<std::size_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  std::vector<int> counts;
  for (int n : {1, 2, 4, 8})
    if (n < cores) counts.push_back(n);
  counts.push_back(cores);
  std::size_t reps = 5, stepFrames = 2000, frames = 4000, lineFrames = 200;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* v = argv[++i];
    if (a == "--threads") {
      counts = ParseCounts(v);
      if (counts.empty()) return Usage();
    } else if (a == "--reps") {
      if (!ReadCount(v, reps, 1000) || reps == 0) return Usage();
    } else if (a == "--only") {
      only = v;
    } else if (a == "--step-frames") {
      if (!ReadCount(v, stepFrames, 100000)) return Usage();
    } else if (a == "--frames") {
      if (!ReadCount(v, frames, 100000)) return Usage();
    } else if (a == "--line-frames") {
      if (!ReadCount(v, lineFrames, 100000)) return Usage();
    } else {
      return Usage();
    }
  }
  std::string load = "?";
  if (std::ifstream f("/proc/loadavg"); f) std::getline(f, load);
  std::printf("Strong scaling on %d cores (load average %s); median of %zu runs each\n", cores, load.c_str(), reps);

  auto wanted = [&](const char* name) { return only.empty() || only == name; };
  std::vector<TWorkload> workloads;
  // The states are built on all threads, once.
  SetWorkerThreadCount(cores);
  TFlowModel stepState, bigState, lineState;
  if (wanted("step")) stepState = WithFreeFrames(stepFrames);
  if (wanted("fast-step") || wanted("sweep") || wanted("diagnostics") || wanted("streamline"))
    bigState = WithFreeFrames(frames);
  if (wanted("streamline")) lineState = WithFreeFrames(lineFrames);
  TFlowModel work;
  const std::vector<T3dPoint> sweep = SweepPoints();

  auto fastSettings = [] {
    TFastSettings s;
    s.Enabled = true;
    s.Tolerance = 1e-6;
    return s;
  };
  workloads.push_back({"step", "exact step, " + std::to_string(stepFrames) + " free frames", [&] { work = stepState; },
                       [&] {
                         work.TimeStep(0.04L);
                         return work.Gammas;
                       }});
  workloads.push_back({"fast-step", "fast step, " + std::to_string(frames) + " free frames",
                       [&] {
                         work = bigState;
                         work.SetFastMode(fastSettings());
                         work.TimeStep(0.04L);  // the mode's first step, with its measurement, untimed
                       },
                       [&] {
                         work.TimeStep(0.04L);
                         return std::vector<Extended>();  // the fast mode's bits are not the exact ones
                       }});
  // The fast step's part that runs on one thread: its field's set-up (the
  // frames split into doubles, the tree built over the free frames).
  workloads.push_back({"fast-step", "fast step's field set-up alone, " + std::to_string(frames) + " free frames", [] {},
                       [&] {
                         const TFastSettings s = fastSettings();
                         const TFastField field(
                             &bigState.VortexFrames, &bigState.Gammas, bigState.FreeVortexFrames, FastOpeningAngle(s),
                             FastClusterError(s, static_cast<double>(bigState.InflowSpeed)), s.Tolerance);
                         return std::vector<Extended>();
                       },
                       true});
  workloads.push_back({"sweep", "velocity sweep, 1000 points, " + std::to_string(frames) + " free frames", [] {},
                       [&] { return Flatten(bigState.VelocitiesAt(sweep)); }});
  workloads.push_back(
      {"diagnostics", "profile (400 points) + flux (9 x 16), " + std::to_string(frames) + " free frames", [] {},
       [&] {
         TProfile profile;
         TFlux flux;
         const Extended half = bigState.TubeLength / 2;
         ComputeProfile(bigState, Point3d(-half, 0.01L, 0.02L), Point3d(half, 0.01L, 0.02L), 400, profile);
         ComputeFlux(bigState, 9, 4, flux);
         std::vector<Extended> out;
         for (const auto& p : profile.Points) out.insert(out.end(), {p.V.x, p.V.y, p.V.z});
         for (const auto& s : flux.Sections) out.push_back(s.Flux);
         return out;
       }});
  auto line = [](TFlowModel& m, int steps) {
    const TFlowLine l = m.BuildFlowLine(Point3d(0.02L, 0.05L, -0.03L), 0.001L * steps, 0.001L);
    std::vector<Extended> out;
    for (const T3dPoint& p : l.Points) out.insert(out.end(), {p.x, p.y, p.z});
    return out;
  };
  workloads.push_back({"streamline", "streamline, 1000 steps, " + std::to_string(lineFrames) + " free frames",
                       [&] { work = lineState; }, [&] { return line(work, 1000); }});
  workloads.push_back({"streamline", "streamline, 100 steps, " + std::to_string(frames) + " free frames",
                       [&] { work = bigState; }, [&] { return line(work, 100); }});
  TParameterTexts big;
  big.edRectCount = "40";
  big.edHeightRibsCount = "20";
  big.edWidthRibsCount = "20";
  workloads.push_back({"apply", "apply, 440 unknowns", [&] { work = TFlowModel(); },
                       [&] {
                         work.ApplyParameters(big);
                         return work.Gammas;
                       }});

  bool allSame = true, allAbove = true;
  for (const TWorkload& w : workloads) {
    if (!wanted(w.name.c_str())) continue;
    std::printf("\n%s\n  %7s %12s %9s %10s\n", w.what.c_str(), "threads", "ms", "speed-up", "efficiency");
    double one = 0;
    std::vector<Extended> first;
    bool same = true;
    for (std::size_t c = 0; c < counts.size(); ++c) {
      SetWorkerThreadCount(counts[c]);
      std::vector<double> times;
      for (std::size_t r = 0; r <= reps; ++r) {
        w.prepare();
        const double t0 = Now();
        const std::vector<Extended> result = w.run();
        const double t = Now() - t0;
        if (r > 0) times.push_back(t);
        if (c == 0 && r == 0) first = result;
        same = same && result.size() == first.size() && SameBits(result.data(), first.data(), first.size());
      }
      std::sort(times.begin(), times.end());
      const double median = times[times.size() / 2];
      if (c == 0) one = median;
      const double speedup = one / median;
      if (speedup < 1 && !w.serial) allAbove = false;
      std::printf("  %7d %12.3f %8.2fx %9.0f%%\n", counts[c], median * 1e3, speedup, 100 * speedup / counts[c]);
    }
    if (!first.empty()) std::printf("  bits: %s\n", same ? "the same on every count" : "DIFFER between counts");
    allSame = allSame && same;
  }
  std::printf("\n%s; %s\n", allSame ? "every count gave the one-thread bits" : "SOME COUNT GAVE OTHER BITS",
              allAbove ? "no speed-up below 1x" : "SOME SPEED-UP BELOW 1x");
  return allSame ? 0 : 1;
}
