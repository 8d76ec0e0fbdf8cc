/*
 * Compares a study's model variants and turns them into text and back. VariantLabels decides which
 * variants are named and takes the core's text from CoreText; VariantsText only joins its labels.
 * CoreText and ReadCoreText form a pair, as do the two shedding-rule functions, so a name changed
 * on the writing side must change on the reading side too.
 */
#include "model/ModelVariants.h"

#include <cmath>

#include "model/NumberText.h"
#include "numerics/FrameKernel.h"

namespace quarnel {

// Factor and OnBoundRibs count even when Kind is None: None with a factor of 0.7 differs from the
// default core and makes IsDefault false.
bool TVortexCore::operator==(const TVortexCore& other) const {
  return Kind == other.Kind && SameBits(Factor, other.Factor) && OnBoundRibs == other.OnBoundRibs;
}

namespace {

struct TCoreName {
  TCoreKind Kind;
  const char* Name;
};

// Both lookups below walk this table, so a new kind needs one row here to be written and read. A
// kind without a row would be written as "none".
constexpr TCoreName kCoreNames[] = {
    {TCoreKind::None, "none"},
    {TCoreKind::RosenheadMoore, "rosenhead-moore"},
    {TCoreKind::Vatistas, "vatistas"},
    {TCoreKind::LambOseen, "lamb-oseen"},
};

}  // namespace

const char* CoreKindName(TCoreKind kind) {
  for (const TCoreName& entry : kCoreNames)
    if (entry.Kind == kind) return entry.Name;
  return "none";
}

std::optional<TCoreKind> CoreKindOfName(std::string_view name) {
  for (const TCoreName& entry : kCoreNames)
    if (name == entry.Name) return entry.Kind;
  return std::nullopt;
}

std::string CoreText(const TVortexCore& core) {
  if (core.Kind == TCoreKind::None) return "none";
  return std::string(CoreKindName(core.Kind)) + "," + ShortestRoundTrip(core.Factor);
}

bool ReadCoreText(std::string_view text, TVortexCore& core) {
  const std::size_t comma = text.find(',');
  // Without a comma the length is npos, and substr takes the whole text as the name.
  const std::optional<TCoreKind> kind = CoreKindOfName(text.substr(0, comma));
  if (!kind) return false;
  Extended factor = TVortexCore{}.Factor;
  if (comma != std::string_view::npos) {
    if (*kind == TCoreKind::None) return false;
    // A core radius of zero is the line vortex itself: "none" says that. A
    // radius beyond 100 h smooths the whole tube away.
    if (!TryTextToExtended(text.substr(comma + 1), factor) || !std::isfinite(factor) || !(factor > 0) ||
        !(factor <= 100))
      return false;
  }
  // Assigned only after every check has passed. OnBoundRibs is not part of this text and keeps its
  // value.
  core.Kind = *kind;
  core.Factor = factor;
  return true;
}

const char* SheddingRuleName(TSheddingRule rule) {
  switch (rule) {
    case TSheddingRule::Convect: return "convect";
    case TSheddingRule::Kutta: return "kutta";
    case TSheddingRule::Whole: break;
  }
  return "whole";
}

std::optional<TSheddingRule> SheddingRuleOfName(std::string_view name) {
  if (name == "whole") return TSheddingRule::Whole;
  if (name == "convect") return TSheddingRule::Convect;
  if (name == "kutta") return TSheddingRule::Kutta;
  return std::nullopt;
}

bool TModelVariants::operator==(const TModelVariants& other) const {
  return Core == other.Core && Shedding == other.Shedding && Collocation == other.Collocation &&
         Substeps == other.Substeps;
}

bool TModelVariants::IsDefault() const { return *this == TModelVariants{}; }

std::vector<std::string> VariantLabels(const TModelVariants& variants) {
  std::vector<std::string> labels;
  // Each variant adds its label here when it is not at its default.
  if (variants.Core.Kind != TCoreKind::None) {
    labels.push_back("core=" + CoreText(variants.Core));
    // The flag is labelled only beside a core; set with Kind None it leaves no label.
    if (variants.Core.OnBoundRibs) labels.push_back("core_bound_ribs=true");
  }
  if (variants.Shedding != TSheddingRule::Whole)
    labels.push_back(std::string("shedding=") + SheddingRuleName(variants.Shedding));
  if (variants.Collocation == TWallCollocation::EveryWall) labels.push_back("collocation=walls");
  if (variants.Substeps) labels.push_back("substeps=true");
  return labels;
}

long double BoundFrameCount(long double rects, long double rows, long double cols, TWallCollocation collocation) {
  // For example, 10 rects and a 3 by 4 grid give 10 + 12 = 22, or 4 * 10 + 12 = 52 with every
  // wall.
  const long double wall = collocation == TWallCollocation::EveryWall ? 4.0L * rects : rects;
  return wall + rows * cols;
}

std::string VariantsText(const TModelVariants& variants) {
  std::string text;
  for (const std::string& label : VariantLabels(variants)) {
    if (!text.empty()) text += ", ";
    text += label;
  }
  return text;
}

}  // namespace quarnel
