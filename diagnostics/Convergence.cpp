/*
 * Judges whether computed values settle as a model is refined, and prepares the refined models'
 * parameters and the values to judge. LevelTexts turns a ladder and a level into parameter texts,
 * and DiagnosticValues turns a model into named values with flags kept in step by index.
 * AnalyseConvergence takes one value's levels, ordered coarse to fine, and derives order,
 * extrapolation, GCI and verdict. AttachLevelFlags then adds the proximity flags to those results,
 * matching by position, so each level must list its values in the same order. ConvergenceCsv
 * writes the outcome, taking its last column from VerdictNote, which needs both the verdict and
 * the attached flags.
 */
#include "diagnostics/Convergence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "model/NumberText.h"

namespace quarnel {

namespace {

/// The order of three consecutive levels (coarse, middle, fine), or empty
/// when the changes alternate in sign or stop.
std::optional<Extended> TripleOrder(Extended coarse, Extended middle, Extended fine) {
  // Levels 1.5, 1.1, 1.0 give changes 0.4 and 0.1, a ratio of 4 and so order 2: the logarithm is
  // to base 2 because each level is taken to halve the spacing.
  const Extended fineChange = middle - fine, coarseChange = coarse - middle;
  // The test for zero comes first because the ratio divides by the fine change. A coarse change of
  // 0 gives a ratio of 0 and is refused too, so the logarithm sees positive ratios only.
  if (fineChange == 0 || coarseChange / fineChange <= 0) return std::nullopt;
  return std::log(coarseChange / fineChange) / std::log(Extended(2));
}

}  // namespace

std::string VerdictText(TConvergenceVerdict verdict) {
  switch (verdict) {
    case TConvergenceVerdict::TooFewLevels: return "too few levels to judge";
    case TConvergenceVerdict::RoundingLevel: return "at rounding level";
    case TConvergenceVerdict::Alternating: return "no order: changes alternate";
    case TConvergenceVerdict::Asymptotic: return "asymptotic";
    case TConvergenceVerdict::NotAsymptotic: return "not asymptotic";
  }
  // The switch has no default, so compilers can warn when an enumerator is added without a text;
  // this return serves values outside the enumeration.
  return "";
}

// The levels must run from coarse to fine, the last being the finest. The exits are ordered from
// least to most information: too few levels, exact agreement, rounding level, no order, then the
// full analysis. Fields not reached before an exit keep their defaults. A scale of 0 means that no
// natural size is known.
TConvergenceValue AnalyseConvergence(std::string name, std::vector<Extended> levels, Extended scale) {
  TConvergenceValue v;
  v.Name = std::move(name);
  v.Levels = std::move(levels);
  const std::size_t n = v.Levels.size();
  if (n < 3) {
    v.Note = "fewer than three levels: no order";
    v.NoteKind = TConvergenceNote::TooFewLevels;
    return v;
  }
  const Extended f1 = v.Levels[n - 1], f2 = v.Levels[n - 2], f3 = v.Levels[n - 3];
  const Extended e21 = f2 - f1, e32 = f3 - f2;
  // Tested on the last three levels only, so earlier ones may still differ. Without this exit the
  // finest triple would yield no order and the value would be called alternating.
  if (e21 == 0 && e32 == 0) {
    v.Extrapolated = f1;
    v.Gci = 0;
    v.Note = "the last three levels agree exactly";
    v.NoteKind = TConvergenceNote::LevelsAgree;
    v.Verdict = TConvergenceVerdict::RoundingLevel;
    return v;
  }
  // Changes as small as the arithmetic's own rounding say nothing of the
  // discretization: no order is taken from them.
  Extended size = scale, largestChange = 0;
  for (std::size_t k = 0; k < n; ++k) {
    // Without a given scale the largest level magnitude sets the size. A given scale matters for
    // values that cancel to nearly zero, whose own magnitude would make the rounding threshold far
    // too small.
    if (scale == 0) size = std::max(size, std::fabs(v.Levels[k]));
    if (k > 0) largestChange = std::max(largestChange, std::fabs(v.Levels[k] - v.Levels[k - 1]));
  }
  if (largestChange <= kRoundingMultiple * std::numeric_limits<Extended>::epsilon() * size) {
    // One empty order per triple keeps the number of orders the same as for values that are
    // analysed in full.
    v.Orders.assign(n - 2, std::nullopt);
    v.Note = "the changes between levels are at rounding level: no order";
    v.NoteKind = TConvergenceNote::RoundingLevel;
    v.Verdict = TConvergenceVerdict::RoundingLevel;
    return v;
  }
  // Entry k comes from levels k to k + 2, so n levels give n - 2 orders and the last one belongs
  // to the finest three levels.
  for (std::size_t k = 0; k + 2 < n; ++k)
    v.Orders.push_back(TripleOrder(v.Levels[k], v.Levels[k + 1], v.Levels[k + 2]));
  // Only the finest triple decides here; a missing order among coarser levels is dealt with at the
  // ratio check below.
  if (!v.Orders.back()) {
    v.Note = "the changes between levels alternate in sign or stop: not in the asymptotic range; no order";
    v.NoteKind = TConvergenceNote::NoOrder;
    v.Verdict = TConvergenceVerdict::Alternating;
    return v;
  }
  const Extended p = *v.Orders.back();
  v.ObservedOrder = p;
  // An order of 0 or below is no convergence: 2^p - 1 would be 0 or
  // negative, and so would the extrapolation's step and the GCI.
  if (p > 0) {
    // With levels 1.5, 1.1, 1.0 the order is 2 and the denominator 3: the extrapolated value is
    // 1.0 - 0.1 / 3, about 0.967, and the GCI is the safety factor times 0.1 / 3.
    const Extended denominator = std::pow(Extended(2), p) - 1;
    v.Extrapolated = f1 + (f1 - f2) / denominator;
    if (f1 != 0) v.Gci = kGciSafetyFactor * std::fabs(e21 / f1) / denominator;
  }
  const bool inRange = p >= 0.5L && p <= 4;
  // An order of 0 or below also lands here, and then neither an extrapolation nor a GCI has been
  // set.
  if (!inRange) {
    v.Note = "observed order outside 0.5 to 4: not in the asymptotic range; extrapolation and GCI unreliable";
    v.NoteKind = TConvergenceNote::OrderOutOfRange;
  } else if (f1 == 0) {
    v.Note = "finest value zero: no relative GCI";
    v.NoteKind = TConvergenceNote::FinestZero;
  }
  // The ratio check needs two overlapping triples and so four levels. With three, the order and
  // the extrapolation stand but the verdict is withheld.
  if (n < 4) {
    v.Verdict = TConvergenceVerdict::TooFewLevels;
    return v;
  }
  // Roache's check: the finest pair's change against the next pair's,
  // scaled by the order the coarser three levels give (an order of its own,
  // so that the check is not the finest order checked against itself).
  v.Verdict = TConvergenceVerdict::NotAsymptotic;
  // The order before the last comes from levels n - 4 to n - 2 and leaves out the finest one.
  const std::optional<Extended> coarser = v.Orders[v.Orders.size() - 2];
  if (!coarser) return v;
  // Both changes relative to their finer value, or both absolute where a value is zero.
  const bool relative = f1 != 0 && f2 != 0;
  // Both changes must be measured the same way, or their ratio would mix a relative with an
  // absolute quantity.
  const Extended relative32 = relative ? std::fabs(e32 / f2) : std::fabs(e32);
  const Extended relative21 = relative ? std::fabs(e21 / f1) : std::fabs(e21);
  // The divisor is not zero: the finest triple gave an order, so e21 is nonzero. Levels 3.1, 1.5,
  // 1.1, 1.0 give a coarser order of 2, relative changes of 0.364 and 0.1, and a ratio of 0.364 /
  // (4 * 0.1), about 0.91.
  v.AsymptoticRatio = relative32 / (std::pow(Extended(2), *coarser) * relative21);
  if (inRange && std::fabs(*v.AsymptoticRatio - 1) <= kAsymptoticTolerance) v.Verdict = TConvergenceVerdict::Asymptotic;
  return v;
}

std::string LadderName(TLadder ladder) {
  switch (ladder) {
    case TLadder::Diagonal: return "diagonal";
    case TLadder::Rings: return "rings";
    case TLadder::Grid: return "grid";
    case TLadder::Step: return "h";
    case TLadder::StepFaster: return "h-faster";
  }
  return "";
}

// Looks the name up through LadderName, so the two cannot drift apart. The match is exact,
// including case, and a ladder is found only if kLadders lists it.
std::optional<TLadder> LadderOfName(const std::string& name) {
  for (const TLadder ladder : kLadders)
    if (name == LadderName(ladder)) return ladder;
  return std::nullopt;
}

std::string LadderText(TLadder ladder) {
  switch (ladder) {
    case TLadder::Diagonal: return "rings, rows and cols doubled and h halved together";
    case TLadder::Rings: return "the ring frames alone doubled";
    case TLadder::Grid: return "the inflow grid alone refined (rows and cols doubled)";
    case TLadder::Step: return "h alone halved";
    case TLadder::StepFaster: return "rings, rows and cols doubled and h quartered";
  }
  return "";
}

// Level 0 keeps the model's own counts and step, positive levels refine and negative ones coarsen.
// Starting from the applied texts leaves parameters that the ladder does not touch as they were.
// When the result is empty, reason says which count failed.
std::optional<TParameterTexts> LevelTexts(const TFlowModel& model, int level, std::string& reason, TLadder ladder) {
  TParameterTexts texts = model.AppliedTexts;
  auto scaled = [&](Integer count, const char* what) -> std::optional<Integer> {
    long double c = count;
    if (level >= 0) {
      c = std::ldexp(c, level);
    } else {
      // Coarsening must divide exactly, or the levels would not be related by powers of two. A
      // count of 12 at level -2 gives 3; at level -3 it is refused, as 12 is not a multiple of 8.
      if (count % (Integer(1) << -level) != 0) {
        reason = std::string("the ") + what + " count " + std::to_string(count) + " cannot be halved";
        return std::nullopt;
      }
      c = count >> -level;
    }
    // Tested while still in floating point, so that the cast below gets a value in range.
    if (c > 1e9L) {
      reason = std::string("the ") + what + " count would be too large";
      return std::nullopt;
    }
    return static_cast<Integer>(c);
  };
  const bool rings = ladder == TLadder::Diagonal || ladder == TLadder::Rings || ladder == TLadder::StepFaster;
  const bool grid = ladder == TLadder::Diagonal || ladder == TLadder::Grid || ladder == TLadder::StepFaster;
  if (rings) {
    const std::optional<Integer> count = scaled(model.RectCount, "ring frame");
    if (!count) return std::nullopt;
    // The ring count must stay even: 6 at level -1 would give 3 and is refused.
    if (*count % 2 != 0) {
      reason = "the ring frame count " + std::to_string(*count) + " would be odd";
      return std::nullopt;
    }
    texts.edRectCount = std::to_string(*count);
  }
  if (grid) {
    const std::optional<Integer> rows = scaled(model.HeightRibsCount, "row");
    if (!rows) return std::nullopt;
    const std::optional<Integer> cols = scaled(model.WidthRibsCount, "column");
    if (!cols) return std::nullopt;
    texts.edHeightRibsCount = std::to_string(*rows);
    texts.edWidthRibsCount = std::to_string(*cols);
  }
  // A power of two scales exactly, and the shortest text reads back to it.
  if (ladder != TLadder::Rings && ladder != TLadder::Grid) {
    // The faster ladder moves the exponent by two per level: level 1 divides h by 4, level -1
    // multiplies it by 4.
    const int exponent = ladder == TLadder::StepFaster ? 2 * level : level;
    texts.edH = ShortestRoundTrip(std::ldexp(model.DiscrStep, -exponent));
  }
  return texts;
}

// The size to compare a diagnostic's changes with: a speed for profiles, a speed times the tube's
// cross-section for the other kinds. With no inflow it is 0, which AnalyseConvergence reads as no
// scale given.
Extended DiagnosticScale(const TFlowModel& model, TDiagnosticKind kind) {
  const Extended speed = std::fabs(model.InflowSpeed);
  return kind == TDiagnosticKind::Profile ? speed : speed * model.TubeHeight * model.TubeWidth;
}

// Counts in double, so that large requests do not overflow an integer product. Wall panels depend
// on the ring count and not on the request's count.
double DiagnosticPoints(const TDiagnosticRequest& request, Integer rings) {
  const double order = request.Order;
  switch (request.Kind) {
    case TDiagnosticKind::Profile: return request.Count;
    case TDiagnosticKind::Flux: return request.Count * order * order;
    case TDiagnosticKind::CellFlux: return request.Count * order * order * order;
    case TDiagnosticKind::WallPanels: return kWallCount * double(rings) * kWallPanelOrder * kWallPanelOrder;
    case TDiagnosticKind::WallLeak:
      // An Across of 0 or less falls back to Count, giving a square grid on each wall: a Count of
      // 10 makes 100 points per wall.
      return kWallCount * double(request.Count) * (request.Across > 0 ? request.Across : request.Count);
  }
  return 0;
}

std::string DiagnosticName(TDiagnosticKind kind) {
  switch (kind) {
    case TDiagnosticKind::Profile: return "profile";
    case TDiagnosticKind::Flux: return "flux";
    case TDiagnosticKind::CellFlux: return "cell_flux";
    case TDiagnosticKind::WallPanels: return "wall_panels";
    case TDiagnosticKind::WallLeak: return "wall_leak";
  }
  return "";
}

bool DiagnosticValues(const TFlowModel& model, const TDiagnosticRequest& request,
                      std::vector<std::pair<std::string, Extended>>& values, const TDiagnosticsControl& control,
                      std::vector<long>* skipped) {
  TNamedFlags flags;
  if (!DiagnosticValues(model, request, values, flags, control)) return false;
  // Filled only after success, one entry per value in the same order; on failure the caller's
  // vector keeps its old content.
  if (skipped) {
    skipped->clear();
    for (const TValueFlags& f : flags) skipped->push_back(f.SkippedFrames);
  }
  return true;
}

// The levels must run from coarse to fine, as for AnalyseConvergence, because the last two entries
// are compared as the finest and the one before it.
void AttachLevelFlags(std::vector<TConvergenceValue>& values, const std::vector<TNamedFlags>& levels) {
  for (std::size_t v = 0; v < values.size(); ++v) {
    TConvergenceValue& value = values[v];
    value.LevelFlags.clear();
    for (const TNamedFlags& level : levels)
      if (v < level.size()) value.LevelFlags.push_back(level[v]);
    const std::size_t n = value.LevelFlags.size();
    value.ProximityDoesNotRefine = false;
    if (n < 2) continue;
    const Extended finest = value.LevelFlags[n - 1].SkippedShare, before = value.LevelFlags[n - 2].SkippedShare;
    // A share that is no number (a speed of 0 with frames left out) counts as large.
    value.ProximityDoesNotRefine = !(finest <= kSkippedShareThreshold) && !(finest <= kShareFallRatio * before);
  }
}

std::string ProximityNoteText() { return "proximity rule does not refine"; }

std::string VerdictNote(const TConvergenceValue& value) {
  std::string note;
  const std::size_t n = value.Orders.size();
  // After AnalyseConvergence, no note means that the finest order was in range, so a verdict of
  // not asymptotic can only come from the ratio or from a missing coarser order. The two messages
  // below cover these cases.
  if (value.Verdict == TConvergenceVerdict::NotAsymptotic && value.NoteKind == TConvergenceNote::None && n >= 2) {
    char text[200];
    if (value.AsymptoticRatio && value.Orders[n - 2] && value.Orders[n - 1])
      std::snprintf(text, sizeof text,
                    "orders %.3g then %.3g (Roache's ratio %.3g not within %.2g of 1): the coarser levels are not "
                    "yet asymptotic",
                    double(*value.Orders[n - 2]), double(*value.Orders[n - 1]), double(*value.AsymptoticRatio),
                    double(kAsymptoticTolerance));
    else
      std::snprintf(text, sizeof text, "the coarser levels give no order to check the finest order by");
    note = text;
  }
  // Joined with a semicolon, since a comma would start a new CSV column.
  if (value.ProximityDoesNotRefine) note += (note.empty() ? "" : "; ") + ProximityNoteText();
  return note;
}

// Adds one flag entry for each value, in the same order, which AttachLevelFlags relies on. Each
// case computes before it appends, so a false return leaves both vectors empty.
bool DiagnosticValues(const TFlowModel& model, const TDiagnosticRequest& request,
                      std::vector<std::pair<std::string, Extended>>& values, TNamedFlags& flags,
                      const TDiagnosticsControl& control) {
  values.clear();
  flags.clear();
  auto flagsOf = [](const TProximity& p, bool onFrame = false) {
    return TValueFlags{onFrame, p.SkippedFrames, p.SkippedShare};
  };
  switch (request.Kind) {
    case TDiagnosticKind::Profile: {
      TProfile profile;
      if (!ComputeProfile(model, request.From, request.To, request.Count, profile, control)) return false;
      for (std::size_t k = 0; k < profile.Points.size(); ++k) {
        const std::string p = "p" + std::to_string(k) + ".";
        values.emplace_back(p + "vx", profile.Points[k].V.x);
        values.emplace_back(p + "vy", profile.Points[k].V.y);
        values.emplace_back(p + "vz", profile.Points[k].V.z);
        // The three components come from one point and share its proximity, so the same flags are
        // entered three times to stay in step with the values.
        flags.insert(flags.end(), 3, flagsOf(profile.Points[k].Proximity));
      }
      return true;
    }
    case TDiagnosticKind::Flux: {
      TFlux flux;
      if (!ComputeFlux(model, request.Count, request.Order, flux, control)) return false;
      for (const TFluxSection& s : flux.Sections) {
        values.emplace_back("x=" + LabelNumberText(s.X), s.Flux);
        flags.push_back(flagsOf(s.Proximity, s.OnFrame));
      }
      return true;
    }
    case TDiagnosticKind::CellFlux: {
      TCellFlux flux;
      if (!ComputeCellFlux(model, request.Count, request.Order, flux, control)) return false;
      for (const TCellFluxSection& s : flux.Sections) {
        values.emplace_back("x=" + LabelNumberText(s.X), s.Flux);
        flags.push_back(flagsOf(s.Proximity));
      }
      return true;
    }
    case TDiagnosticKind::WallPanels: {
      TWallPanels panels;
      if (!ComputeWallPanels(model, panels, control)) return false;
      // Edges given in the request keep the cells the same from level to level; the model's own
      // cells would change with its grid or rings.
      const std::vector<Extended> edges = request.Edges.empty() ? CellEdges(model) : request.Edges;
      // A finer level's rings come from running sums of their own spacing and
      // miss the coarser rings by a rounding either way: each panel counts
      // in the cell that holds its middle.
      for (int w = 0; w < kWallCount; ++w) {
        for (std::size_t c = 0; c + 1 < edges.size(); ++c) {
          Extended flow = 0, skipped = 0;
          TValueFlags f;
          for (const TWallPanel& p : panels.Panels) {
            const Extended middle = (p.From + p.To) / 2;
            // Cells are half-open, so a middle on a shared edge counts once: with edges 0, 1, 2 a
            // panel from 0.5 to 1.5 has its middle at 1 and goes to the second cell.
            if (static_cast<int>(p.Wall) == w && middle >= edges[c] && middle < edges[c + 1]) {
              flow = flow + p.Flow;
              skipped = skipped + p.SkippedFlow;
              f.SkippedFrames += p.Proximity.SkippedFrames;
            }
          }
          TProximity share;
          // The share is taken from the cell's summed skipped flow, not by adding up panel shares,
          // so contributions of opposite sign cancel as they do in the flow itself.
          SetSkippedShare(share, skipped, model.InflowSpeed * model.TubeHeight * model.TubeWidth);
          f.SkippedShare = share.SkippedShare;
          flags.push_back(f);
          std::string name = WallName(static_cast<TWall>(w));
          std::erase(name, ' ');
          values.emplace_back(name + "@" + LabelNumberText(edges[c]) + ".." + LabelNumberText(edges[c + 1]), flow);
        }
      }
      return true;
    }
    case TDiagnosticKind::WallLeak: {
      TWallLeak leak;
      if (!ComputeWallLeak(model, request.Count, leak, control, request.Across)) return false;
      for (const TWallPoint& p : leak.Points) {
        std::string name = WallName(p.Wall);
        std::erase(name, ' ');
        values.emplace_back(name + "[" + std::to_string(p.I) + "," + std::to_string(p.J) + "]", p.Vn);
        flags.push_back(flagsOf(p.Proximity));
      }
      return true;
    }
  }
  return false;
}

// Each value must hold levelCount levels, as the header's level columns are counted from that
// argument and the rows from the values. The ladder column appears only for ladders other than the
// diagonal one, in header and rows alike.
std::string ConvergenceCsv(std::size_t levelCount, const std::vector<TConvergenceValue>& values, TLadder ladder) {
  const bool named = ladder != TLadder::Diagonal;
  auto optional = [](const std::optional<Extended>& value) { return value ? ShortestRoundTrip(*value) : ""; };
  std::string s = "value";
  for (std::size_t k = 0; k < levelCount; ++k) s += ",level_" + std::to_string(k);
  s += ",observed_order,extrapolated,gci,note,orders,asymptotic_ratio,verdict";
  s += named ? ",ladder" : "";
  s += ",on_frame,skipped_frames,skipped_share,verdict_note\n";
  for (const TConvergenceValue& v : values) {
    s += v.Name;
    for (const Extended level : v.Levels) s += "," + ShortestRoundTrip(level);
    s += "," + optional(v.ObservedOrder) + "," + optional(v.Extrapolated) + "," + optional(v.Gci) + "," + v.Note + ",";
    // The orders share one cell, separated by semicolons, so the number of columns does not depend
    // on how many there are. A missing order leaves an empty place between separators and keeps
    // the others in position.
    for (std::size_t k = 0; k < v.Orders.size(); ++k) s += (k ? ";" : "") + optional(v.Orders[k]);
    s += "," + optional(v.AsymptoticRatio) + "," + VerdictText(v.Verdict);
    if (named) s += "," + LadderName(ladder);
    std::string onFrame, skipped, share;
    for (std::size_t k = 0; k < v.LevelFlags.size(); ++k) {
      const char* separator = k ? ";" : "";
      // The conversion to std::string is needed because two character pointers cannot be added.
      onFrame += separator + std::string(v.LevelFlags[k].OnFrame ? "1" : "0");
      skipped += separator + std::to_string(v.LevelFlags[k].SkippedFrames);
      share += separator + ShortestRoundTrip(v.LevelFlags[k].SkippedShare);
    }
    s += "," + onFrame + "," + skipped + "," + share + "," + VerdictNote(v) + "\n";
  }
  return s;
}

}  // namespace quarnel
