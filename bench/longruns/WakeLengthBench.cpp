// What a wake length costs in accuracy and saves in time, at the initial
// parameters (time step 0.04):
//
//   quarnel_wake_bench accuracy [STEPS...]   (default 300 1000)
//     runs the model without a wake length and with 2, 5 and 10 tube lengths,
//     and prints, after each of the given step counts, the largest relative
//     difference from the unlimited run of the inflow report's velocities
//     (the calc points) and of the velocities at a few points in and behind
//     the tube, with the free frames of each run.
//
//   quarnel_wake_bench timing STEPS WAKE_LENGTH   (WAKE_LENGTH 0: no limit)
//     times one run and prints the seconds of every hundred steps, the free
//     frames at their end and the total.
//
// Speed figures come from here, never from a test.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/Model.h"

using namespace quarnel;

namespace {

struct TRun {
  TFlowModel Model;
  explicit TRun(const char* wakeLength) {
    Model.RebuildSequence();
    if (Model.ApplyWakeLength(wakeLength)) std::exit(64);
  }
};

Extended Norm(T3dVector v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The velocities compared: the calc points first (the inflow report), then a
// few points on the axis and off it, upstream, in the tube and behind it.
std::vector<T3dVector> Velocities(const TFlowModel& m, std::size_t& calcPoints) {
  std::vector<T3dVector> v;
  for (const TCalcPoint& cp : m.CalcPoints) v.push_back(m.VelocityAt(cp.p));
  calcPoints = v.size();
  for (const T3dPoint p : {Point3d(-0.25L, 0, 0), Point3d(0.1L, 0.05L, 0.05L), Point3d(0.25L, 0.1L, -0.1L),
                           Point3d(0.45L, 0, 0), Point3d(0.75L, 0, 0)})
    v.push_back(m.VelocityAt(p));
  return v;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Accuracy(std::vector<long> marks) {
  std::sort(marks.begin(), marks.end());
  const char* lengths[] = {"0", "2", "5", "10"};
  std::vector<TRun*> runs;
  for (const char* d : lengths) runs.push_back(new TRun(d));
  std::printf("steps  wake  free   calc points  other points  seconds\n");
  long done = 0;
  std::vector<double> seconds(runs.size(), 0);
  for (const long mark : marks) {
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const auto start = std::chrono::steady_clock::now();
      for (long s = done; s < mark; ++s) runs[r]->Model.TimeStep();
      seconds[r] += Seconds(start);
    }
    done = mark;
    std::size_t calc = 0;
    const std::vector<T3dVector> reference = Velocities(runs[0]->Model, calc);
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const std::vector<T3dVector> v = Velocities(runs[r]->Model, calc);
      Extended calcMax = 0, otherMax = 0;
      for (std::size_t i = 0; i < v.size(); ++i) {
        const T3dVector d{v[i].x - reference[i].x, v[i].y - reference[i].y, v[i].z - reference[i].z};
        const Extended rel = Norm(d) / Norm(reference[i]);
        (i < calc ? calcMax : otherMax) = std::max(i < calc ? calcMax : otherMax, rel);
      }
      std::printf("%5ld  %4s  %5zu  %12.3Le  %12.3Le  %7.1f\n", mark, r ? lengths[r] : "none",
                  runs[r]->Model.FreeVortexFrames.size(), calcMax, otherMax, seconds[r]);
    }
    std::fflush(stdout);
  }
  for (TRun* r : runs) delete r;
  return 0;
}

int Timing(long steps, const char* wakeLength) {
  TRun run(wakeLength);
  const auto start = std::chrono::steady_clock::now();
  auto block = start;
  std::printf("steps  free  block s  total s\n");
  for (long s = 1; s <= steps; ++s) {
    run.Model.TimeStep();
    if (s % 100 == 0 || s == steps) {
      std::printf("%5ld  %4zu  %7.2f  %7.1f\n", s, run.Model.FreeVortexFrames.size(), Seconds(block), Seconds(start));
      std::fflush(stdout);
      block = std::chrono::steady_clock::now();
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "accuracy") {
    std::vector<long> marks;
    for (int i = 2; i < argc; ++i) marks.push_back(std::atol(argv[i]));
    if (marks.empty()) marks = {300, 1000};
    return Accuracy(marks);
  }
  if (mode == "timing" && argc == 4) return Timing(std::atol(argv[2]), argv[3]);
  std::fprintf(stderr, "usage: quarnel_wake_bench accuracy [STEPS...] | timing STEPS WAKE_LENGTH\n");
  return 64;
}
