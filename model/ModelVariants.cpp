#include "model/ModelVariants.h"

#include "numerics/FrameKernel.h"

namespace quarnel {

bool TVortexCore::operator==(const TVortexCore& other) const {
  return Kind == other.Kind && SameBits(Factor, other.Factor) && OnBoundRibs == other.OnBoundRibs;
}

bool TModelVariants::operator==(const TModelVariants& other) const {
  return Core == other.Core && Shedding == other.Shedding && Collocation == other.Collocation &&
         Substeps == other.Substeps;
}

bool TModelVariants::IsDefault() const { return *this == TModelVariants{}; }

std::vector<std::string> VariantLabels(const TModelVariants& variants) {
  std::vector<std::string> labels;
  // Each variant adds its label here when it is not at its default.
  (void)variants;
  return labels;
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
