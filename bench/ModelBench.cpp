// Benchmarks of the numerics core and the model's static half.
#include <benchmark/benchmark.h>

#include "MathUtils.h"
#include "Model.h"

namespace {

void BM_RibVelocity(benchmark::State& state) {
  T3dPoint a = Point3d(-0.5L, 0.2L, 0.2L), b = Point3d(-0.5L, 0.2L, -0.2L), p = Point3d(0.1L, 0.05L, 0.03L);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(RibVelocity(a, b, p));
  }
}
BENCHMARK(BM_RibVelocity);

// BuildMatrix + SolveGammas at the initial parameters (n = 48) and at 40 ring
// frames with a 20 x 20 inflow grid (n = 440).
void BM_BuildAndSolve(benchmark::State& state) {
  TFlowModel model;
  if (state.range(0) == 440) {
    TParameterTexts texts;
    texts.edRectCount = "40";
    texts.edHeightRibsCount = "20";
    texts.edWidthRibsCount = "20";
    model.ApplyParameters(texts);
  } else {
    model.RebuildSequence();
  }
  for (auto _ : state) {
    model.BuildMatrix();
    benchmark::DoNotOptimize(model.SolveGammas());
  }
}
BENCHMARK(BM_BuildAndSolve)->Arg(48)->Arg(440)->Unit(benchmark::kMillisecond);

void BM_VelocityAt(benchmark::State& state) {
  TFlowModel model;
  model.RebuildSequence();
  for (auto _ : state) benchmark::DoNotOptimize(model.VelocityAt(Point3d(0.1L, 0.05L, 0.03L)));
}
BENCHMARK(BM_VelocityAt);

}  // namespace
