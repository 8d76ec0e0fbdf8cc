// Opt-in variants of the model, chosen per study. Every field's default is
// the model as the program defines it; a study whose variants are all at
// their defaults computes, saves and prints exactly what it always has, and
// a study file without variants opens with the defaults.
//
// A variant is a labelled choice: VariantLabels names every one that is not
// at its default, so that each output (text state, JSON, VTK field data, CSV
// sidecars, reports, the window's title) can say which model made it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numerics/CoredRib.h"
#include "numerics/MathUtils.h"

namespace quarnel {

/// A vortex core on the free frames' ribs: none (the line vortex), or a
/// smoothing of radius Factor * h by one of the profiles of
/// numerics/CoredRib.h (TCoreKind).
struct TVortexCore {
  TCoreKind Kind = TCoreKind::None;
  /// The core radius in units of the discretization step h.
  Extended Factor = 0.5L;
  /// Whether the bound frames' ribs are cored too, in the motion of the free
  /// corners only (the intensity system and every other velocity keep the
  /// line vortex).
  bool OnBoundRibs = false;

  bool operator==(const TVortexCore& other) const;
};

/// The core's name in every front end: "none", "rosenhead-moore",
/// "vatistas", "lamb-oseen".
const char* CoreKindName(TCoreKind kind);

/// The kind of a name CoreKindName gives; nullopt for any other text.
std::optional<TCoreKind> CoreKindOfName(std::string_view name);

/// The core as one text, "rosenhead-moore,0.5" (the factor the shortest
/// text that reads back to its bits), or "none".
std::string CoreText(const TVortexCore& core);

/// Reads "NAME" or "NAME,FACTOR" into core (its kind and factor; a name
/// alone takes the factor 0.5). False, core untouched, for an unknown name,
/// "none" with a factor, or a factor that is not a number above 0 and at
/// most 100.
bool ReadCoreText(std::string_view text, TVortexCore& core);

/// How much circulation the outlet ring frame sheds each step: all of its
/// intensity (the model's rule), the sheet strength carried past the rim in
/// the step (Convect), or the shear layer's rate ½ U_e² times dt (Kutta).
enum class TSheddingRule { Whole, Convect, Kutta };

/// The rule's name in every front end: "whole" (the model's rule),
/// "convect" or "kutta".
const char* SheddingRuleName(TSheddingRule rule);

/// The rule of a name SheddingRuleName gives; nullopt for any other text.
std::optional<TSheddingRule> SheddingRuleOfName(std::string_view name);

/// Where the no-penetration condition is enforced: at one calc point per
/// ring frame on the top wall (the model's rule), or on each of the four
/// walls of every station.
enum class TWallCollocation { TopWall, EveryWall };

struct TModelVariants {
  TVortexCore Core;
  TSheddingRule Shedding = TSheddingRule::Whole;
  TWallCollocation Collocation = TWallCollocation::TopWall;
  /// Whether a corner that would move farther than h in one step moves in
  /// sub-steps.
  bool Substeps = false;

  /// True when every variant is at its default: the model as defined.
  bool IsDefault() const;
  bool operator==(const TModelVariants& other) const;
};

/// The number of bound frames of a discretization: RectCount ring frames and
/// the inflow grid, or with collocation on every wall RectCount stations of
/// four wall panels and the inflow grid. Counted in long double so
/// that no count overflows.
long double BoundFrameCount(long double rects, long double rows, long double cols, TWallCollocation collocation);

/// One "name=value" label per variant not at its default, in a fixed order
/// (core, shedding, collocation, substeps); empty for the default model.
/// The name is the variant's study-file key and the value its text there
/// ("core=rosenhead-moore,0.5", "core_bound_ribs=true").
std::vector<std::string> VariantLabels(const TModelVariants& variants);

/// The labels joined by ", " ("" for the default model).
std::string VariantsText(const TModelVariants& variants);

}  // namespace quarnel
