// Helpers shared by the fuzz targets: splitting the input into texts and
// comparing model states bit for bit.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/Model.h"
#include "session/MessageCatalogue.h"

namespace quarnel {

/// Splits the fuzzer's bytes into `count` texts at newlines; missing texts are empty.
inline std::vector<std::string> SplitTexts(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::string> texts(count);
  size_t field = 0;
  for (size_t i = 0; i < size && field < count; ++i) {
    if (data[i] == '\n')
      ++field;
    else
      texts[field].push_back(static_cast<char>(data[i]));
  }
  return texts;
}

/// A property violation: report it and stop (libFuzzer keeps the input).
[[noreturn]] inline void Violation(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

inline bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

inline bool SamePointBits(const T3dPoint& a, const T3dPoint& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

inline bool SameFramesBits(const TVortexFrameArray& a, const TVortexFrameArray& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameBits(a[i].Gamma, b[i].Gamma) || a[i].Ribs.size() != b[i].Ribs.size()) return false;
    for (size_t k = 0; k < a[i].Ribs.size(); ++k)
      if (!SamePointBits(a[i].Ribs[k].a, b[i].Ribs[k].a) || !SamePointBits(a[i].Ribs[k].b, b[i].Ribs[k].b))
        return false;
  }
  return true;
}

inline bool SameArrayBits(const TFloatArray& a, const TFloatArray& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameBits(a[i], b[i])) return false;
  return true;
}

/// The whole model state, bit for bit.
inline bool SameStateBits(const TFlowModel& a, const TFlowModel& b) {
  const Extended sa[] = {
      a.TubeLength,      a.TubeHeight,      a.TubeWidth,    a.InflowSpeed, a.DiscrStep,
      a.ActiveDiscrStep, a.DiscrStepMargin, a.DiscrStepSqr, a.ModelTime,   a.MinCalcPointRibDistance};
  const Extended sb[] = {
      b.TubeLength,      b.TubeHeight,      b.TubeWidth,    b.InflowSpeed, b.DiscrStep,
      b.ActiveDiscrStep, b.DiscrStepMargin, b.DiscrStepSqr, b.ModelTime,   b.MinCalcPointRibDistance};
  for (size_t i = 0; i < sizeof sa / sizeof sa[0]; ++i)
    if (!SameBits(sa[i], sb[i])) return false;
  if (a.RectCount != b.RectCount || a.HeightRibsCount != b.HeightRibsCount || a.WidthRibsCount != b.WidthRibsCount ||
      a.StepCount != b.StepCount)
    return false;
  if (!SameArrayBits(a.Gammas, b.Gammas)) return false;
  return SameFramesBits(a.VortexFrames, b.VortexFrames) && SameFramesBits(a.FreeVortexFrames, b.FreeVortexFrames);
}

/// A model after start-up and two time steps: the state a user is in when
/// typing into the fields.
inline const TFlowModel& SteppedModel() {
  static const TFlowModel model = [] {
    TFlowModel m;
    m.RebuildSequence();
    m.DoTimeStepWith(0.04L);
    m.UpdateMatrix();
    m.SolveGammas();
    m.DoTimeStepWith(0.04L);
    m.UpdateMatrix();
    m.SolveGammas();
    return m;
  }();
  return model;
}

}  // namespace quarnel
