// The flow model's hot paths, each measured twice in one process: the
// reference algorithm (every velocity summed directly, the whole matrix
// assembled and the whole augmented matrix eliminated at every solve, one
// thread) and the program's own path, on the same states. A summary at the
// end gives the speed-up of every pair and the cost of the rib kernel.
//
//   quarnel_bench [--benchmark_filter=REGEX] [google benchmark flags]
//
// QUARNEL_THREADS sets the program's thread count (default: all cores).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/ScatteredFreeFrames.h"
#include "model/FieldFrames.h"
#include "model/Model.h"
#include "numerics/FrameKernel.h"
#include "numerics/MathUtils.h"
#include "runtime/WorkerPool.h"
#include "tests/reference/ReferenceModel.h"
#include "tests/support/FourRibFrame.h"

using namespace quarnel;

namespace {

constexpr Extended kDt = 0.04L;

TParameterTexts GridTexts(std::size_t n) {
  TParameterTexts t;
  if (n == 440) {  // 40 ring frames and a 20 x 20 inflow grid
    t.edRectCount = "40";
    t.edHeightRibsCount = "20";
    t.edWidthRibsCount = "20";
  }
  return t;
}

// The model after the rebuild sequence at n = 48 (initial parameters) or 440.
TFlowModel Rebuilt(std::size_t n) {
  TFlowModel m;
  m.ApplyParameters(GridTexts(n));
  return m;
}

// 48 rings with `count` free frames scattered downstream (ScatteredFreeFrames.h).
TFlowModel WithFreeFrames(std::size_t count) {
  TFlowModel m = Rebuilt(48);
  AddScatteredFreeFrames(m, count);
  return m;
}

const TFlowModel& FreeFrameState(std::size_t count) {
  static std::map<std::size_t, TFlowModel> states;
  auto it = states.find(count);
  if (it == states.end()) it = states.emplace(count, WithFreeFrames(count)).first;
  return it->second;
}

// --- A whole time step: DoTimeStep, UpdateMatrix, SolveGammas ---------------
void StepReference(benchmark::State& state, std::size_t frames) {
  const TFlowModel& start = FreeFrameState(frames);
  for (auto _ : state) {
    state.PauseTiming();
    TFlowModel m = start;
    state.ResumeTiming();
    reference::TimeStep(m, kDt);
    benchmark::DoNotOptimize(m.Gammas.data());
  }
}

void StepOptimised(benchmark::State& state, std::size_t frames) {
  const TFlowModel& start = FreeFrameState(frames);
  for (auto _ : state) {
    state.PauseTiming();
    TFlowModel m = start;
    state.ResumeTiming();
    m.DoTimeStepWith(kDt);
    m.UpdateMatrix();
    m.SolveGammas();
    benchmark::DoNotOptimize(m.Gammas.data());
  }
}

// --- BuildMatrix + SolveGammas on a freshly discretized model --------------
TFlowModel Discretized(std::size_t n) {
  TFlowModel m;
  m.ApplyParameters(GridTexts(n));
  TFlowModel fresh;  // the same parameters, nothing assembled or kept yet
  fresh.RectCount = m.RectCount;
  fresh.HeightRibsCount = m.HeightRibsCount;
  fresh.WidthRibsCount = m.WidthRibsCount;
  fresh.ResetModel();
  return fresh;
}

void BuildSolveReference(benchmark::State& state, std::size_t n) {
  const TFlowModel start = Discretized(n);
  for (auto _ : state) {
    state.PauseTiming();
    TFlowModel m = start;
    state.ResumeTiming();
    reference::BuildMatrix(m);
    benchmark::DoNotOptimize(reference::SolveGammas(m));
  }
}

void BuildSolveOptimised(benchmark::State& state, std::size_t n) {
  const TFlowModel start = Discretized(n);
  for (auto _ : state) {
    state.PauseTiming();
    TFlowModel m = start;
    state.ResumeTiming();
    m.BuildMatrix();
    benchmark::DoNotOptimize(m.SolveGammas());
  }
}

// --- SolveGammas after a time step ------------------------------------------
struct TAssembled {
  TFlowModel model;
  TFloatMatr matrix;  // InfluenceMatr as UpdateMatrix left it
};

TAssembled AfterStep(std::size_t n) {
  TAssembled a{Rebuilt(n), {}};
  a.model.DoTimeStepWith(kDt);
  a.model.UpdateMatrix();
  a.matrix = a.model.InfluenceMatr;
  a.model.SolveGammas();  // the program eliminates the kept columns once, here
  return a;
}

void SolveReference(benchmark::State& state, std::size_t n) {
  TAssembled a = AfterStep(n);
  for (auto _ : state) {
    state.PauseTiming();
    a.model.InfluenceMatr = a.matrix;
    state.ResumeTiming();
    benchmark::DoNotOptimize(reference::SolveGammas(a.model));
  }
}

void SolveOptimised(benchmark::State& state, std::size_t n) {
  TAssembled a = AfterStep(n);
  for (auto _ : state) {
    state.PauseTiming();
    a.model.InfluenceMatr = a.matrix;
    state.ResumeTiming();
    benchmark::DoNotOptimize(a.model.SolveGammas());
  }
}

// --- One VelocityAt sweep: a 10 x 10 x 10 grid through the tube -------------
std::vector<T3dPoint> SweepPoints() {
  std::vector<T3dPoint> points;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      for (int k = 0; k < 10; ++k) points.push_back({-0.45L + 0.1L * i, -0.18L + 0.04L * j, -0.18L + 0.04L * k});
  return points;
}

void SweepReference(benchmark::State& state, std::size_t frames) {
  const TFlowModel& m = FreeFrameState(frames);
  const std::vector<T3dPoint> points = SweepPoints();
  for (auto _ : state)
    for (const T3dPoint& p : points) benchmark::DoNotOptimize(reference::VelocityAt(m, p));
}

void SweepOptimised(benchmark::State& state, std::size_t frames) {
  const TFlowModel& m = FreeFrameState(frames);
  const std::vector<T3dPoint> points = SweepPoints();
  // Every front end's velocities of many points: the frames prepared once,
  // the points over the threads.
  for (auto _ : state) benchmark::DoNotOptimize(m.VelocitiesAt(points).data());
}

// --- The rib kernel, one thread: every rib of the 1000-frame state at a point
const T3dPoint kKernelPoint{-0.3L, 0.013L, -0.021L};

// One rib velocity per rib of the state, with the given kernel.
template <typename Kernel>
void KernelEveryRib(benchmark::State& state, Kernel kernel) {
  const TFlowModel& m = FreeFrameState(1000);
  std::size_t ribs = 0;
  for (auto _ : state) {
    ribs = 0;
    for (const TVortexFrame& f : m.FreeVortexFrames)
      for (const TRib& r : f.Ribs) {
        benchmark::DoNotOptimize(kernel(r.a, r.b, kKernelPoint));
        ++ribs;
      }
  }
  state.counters["ribs"] = static_cast<double>(ribs);
}

void KernelPlain(benchmark::State& state) { KernelEveryRib(state, &RibVelocity); }

void KernelFast(benchmark::State& state) { KernelEveryRib(state, &RibVelocityByRef); }

// The kernel as a time step uses it: prepared closed frames, four ribs each,
// with the proximity scan and the scaled sum (TFieldFrames::VelocityAt, which
// hands runs of such frames to the x87 run kernel).
void KernelFrames(benchmark::State& state) {
  const TFlowModel& m = FreeFrameState(1000);
  TFieldFrames frames;
  for (const TVortexFrame& f : m.FreeVortexFrames) frames.Add(f, f.Gamma);
  for (auto _ : state) benchmark::DoNotOptimize(frames.VelocityAt(kKernelPoint, m.ActiveDiscrStep));
  state.counters["ribs"] = static_cast<double>(4 * frames.Size());
}

// The same frames with a Rosenhead-Moore core of 0.5 h on their ribs: each
// summed rib by rib by CoredRibVelocity (the run kernel serves uncored
// frames only), the cost a cored study's free frames add.
void KernelCoredFrames(benchmark::State& state) {
  const TFlowModel& m = FreeFrameState(1000);
  TFieldFrames frames;
  const TRibCore core = RibCoreOf(TCoreKind::RosenheadMoore, 0.5L * m.ActiveDiscrStep);
  for (const TVortexFrame& f : m.FreeVortexFrames) frames.Add(f, f.Gamma, core);
  for (auto _ : state) benchmark::DoNotOptimize(frames.VelocityAt(kKernelPoint, m.ActiveDiscrStep));
  state.counters["ribs"] = static_cast<double>(4 * frames.Size());
}

// The same frames on the C++ prepared-frame path alone (what every frame
// takes with the assembly kernel switched off): the kernel's own gain is the
// ratio of this to RibKernel/frames.
void KernelPreparedCpp(benchmark::State& state) {
  const TFlowModel& m = FreeFrameState(1000);
  std::vector<TQuadFrame> quads;
  for (const TVortexFrame& f : m.FreeVortexFrames) {
    TQuadFrame q;
    if (PrepareQuadFrame(f, q) && PrepareQuadRun(q, f.Gamma)) quads.push_back(q);
  }
  TKernelPoint kp;
  if (!PrepareKernelPoint(kKernelPoint, m.ActiveDiscrStep, kp)) {
    state.SkipWithError("the kernel point does not split");
    return;
  }
  for (auto _ : state) {
    Extended v[3] = {0, 0, 0};
    RunVelocityCpp(quads.data(), quads.size(), kp, v);
    benchmark::DoNotOptimize(v);
  }
  state.counters["ribs"] = static_cast<double>(4 * quads.size());
}

// Collects the wall-clock time per iteration of every run for the summary;
// of repeated runs, the median and the fastest.
class TSummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      Timing& t = timings_[run.run_name.function_name];
      t.samples.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
      std::vector<double> sorted = t.samples;
      std::sort(sorted.begin(), sorted.end());
      t.seconds = sorted[sorted.size() / 2];
      t.best = sorted.front();
      auto ribs = run.counters.find("ribs");
      if (ribs != run.counters.end()) t.ribs = ribs->second.value;
    }
  }

  void PrintSummary() const {
    std::printf("\nSummary (wall clock per call; %d thread(s) for the program's path)\n", WorkerThreadCount());
    struct TPair {
      const char* name;
      double target;  // the speed-up asked for, 0 for none
    };
    const TPair pairs[] = {{"Step/F:0", 0},
                           {"Step/F:200", 0},
                           {"Step/F:1000", 6},
                           {"BuildSolve/n:48", 0},
                           {"BuildSolve/n:440", 0},
                           {"SolveAfterStep/n:48", 0},
                           {"SolveAfterStep/n:440", 50},
                           {"VelocityAtSweep/F:200", 0}};
    for (const TPair& p : pairs) {
      const Timing* ref = Find(std::string(p.name) + "/reference");
      const Timing* opt = Find(std::string(p.name) + "/optimised");
      if (!ref || !opt) continue;
      const double ratio = ref->seconds / opt->seconds;
      std::printf("  %-24s reference %12.4f ms   optimised %10.4f ms   speed-up %7.1f x", p.name, ref->seconds * 1e3,
                  opt->seconds * 1e3, ratio);
      if (p.target > 0) std::printf("   (target >= %.0f x: %s)", p.target, ratio >= p.target ? "met" : "NOT MET");
      std::printf("\n");
    }
    // The machine is shared: of the repeated kernel runs, the fastest shows
    // the kernel itself, the median what a run met.
    for (const char* name : {"RibKernel/plain", "RibKernel/fast", "RibKernel/prepared-cpp", "RibKernel/frames"}) {
      const Timing* t = Find(name);
      if (!t || t->ribs <= 0) continue;
      const double ns = t->seconds * 1e9 / t->ribs, best = t->best * 1e9 / t->ribs;
      std::printf("  %-24s %6.2f ns per rib (median of %zu runs; fastest %.2f ns), one thread", name, ns,
                  t->samples.size(), best);
      if (std::string(name) == "RibKernel/frames")
        std::printf("   (target <= 20 ns: %s)", best <= 20 ? "met" : "NOT MET");
      std::printf("\n");
    }
    const Timing* cpp = Find("RibKernel/prepared-cpp");
    const Timing* run = Find("RibKernel/frames");
    if (cpp && run && cpp->ribs > 0 && run->ribs > 0)
      std::printf(
          "  run kernel %s: the C++ prepared path takes %.2f x its time per rib (medians; fastest runs %.2f x)\n",
          RunKernelInUse() ? "in use" : "NOT in use (built without it or QUARNEL_NO_ASM_KERNEL set)",
          (cpp->seconds / cpp->ribs) / (run->seconds / run->ribs), (cpp->best / cpp->ribs) / (run->best / run->ribs));
  }

 private:
  struct Timing {
    std::vector<double> samples;
    double seconds = 0;  ///< the median of the samples
    double best = 0;
    double ribs = 0;
  };
  const Timing* Find(const std::string& name) const {
    auto it = timings_.find(name);
    return it == timings_.end() ? nullptr : &it->second;
  }
  std::map<std::string, Timing> timings_;
};

void Register() {
  using benchmark::RegisterBenchmark;
  for (std::size_t f : {0u, 200u, 1000u}) {
    const std::string name = "Step/F:" + std::to_string(f);
    auto* ref = RegisterBenchmark((name + "/reference").c_str(), StepReference, f);
    auto* opt = RegisterBenchmark((name + "/optimised").c_str(), StepOptimised, f);
    for (auto* b : {ref, opt}) b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (f == 1000) {
      ref->Iterations(2);  // over a second each
      opt->Iterations(5);
    } else {
      for (auto* b : {ref, opt}) b->MinTime(0.5);
    }
  }
  for (std::size_t n : {48u, 440u}) {
    const std::string build = "BuildSolve/n:" + std::to_string(n);
    const std::string solve = "SolveAfterStep/n:" + std::to_string(n);
    for (auto* b : {RegisterBenchmark((build + "/reference").c_str(), BuildSolveReference, n),
                    RegisterBenchmark((build + "/optimised").c_str(), BuildSolveOptimised, n),
                    RegisterBenchmark((solve + "/reference").c_str(), SolveReference, n),
                    RegisterBenchmark((solve + "/optimised").c_str(), SolveOptimised, n)})
      b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
  }
  for (auto* b : {RegisterBenchmark("VelocityAtSweep/F:200/reference", SweepReference, 200),
                  RegisterBenchmark("VelocityAtSweep/F:200/optimised", SweepOptimised, 200)})
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
  for (auto* b : {RegisterBenchmark("RibKernel/plain", KernelPlain), RegisterBenchmark("RibKernel/fast", KernelFast),
                  RegisterBenchmark("RibKernel/prepared-cpp", KernelPreparedCpp),
                  RegisterBenchmark("RibKernel/frames", KernelFrames),
                  RegisterBenchmark("RibKernel/cored-frames", KernelCoredFrames)})
    b->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.2)->Repetitions(7)->ReportAggregatesOnly(false);
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TSummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
