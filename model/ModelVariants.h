// Opt-in variants of the model, chosen per study. Every field's default is
// the model as the program defines it; a study whose variants are all at
// their defaults computes, saves and prints exactly what it always has, and
// a study file without variants opens with the defaults.
//
// A variant is a labelled choice: VariantLabels names every one that is not
// at its default, so that each output (text state, JSON, VTK field data, CSV
// sidecars, reports, the window's title) can say which model made it.
#pragma once

#include <string>
#include <vector>

#include "numerics/MathUtils.h"

namespace quarnel {

/// A vortex core on the free frames' ribs: none (the line vortex), or a
/// smoothing of radius Factor * h.
enum class TCoreKind { None, RosenheadMoore, Vatistas, LambOseen };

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

/// How much circulation the outlet ring frame sheds each step: all of its
/// intensity (the model's rule), or the sheet strength carried past the rim
/// in the step (Convect).
enum class TSheddingRule { Whole, Convect };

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

/// One "name=value" label per variant not at its default, in a fixed order
/// (core, shedding, collocation, substeps); empty for the default model.
std::vector<std::string> VariantLabels(const TModelVariants& variants);

/// The labels joined by ", " ("" for the default model).
std::string VariantsText(const TModelVariants& variants);

}  // namespace quarnel
