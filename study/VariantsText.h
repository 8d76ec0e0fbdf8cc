// The texts that name a study's model variants wherever its results go: the
// window's title, the inflow report and the batch driver's output (the CSV
// tables' sidecars name them through StudyDescription.h). All are empty (or
// none) for a study whose variants are all at their defaults, so its
// outputs stay as they were.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages/Message.h"
#include "model/ModelVariants.h"

namespace quarnel {

/// "Варианты модели: core=rosenhead-moore,0.5", the line before the inflow
/// report; none for the default model.
std::optional<TMessage> VariantsNoteMessage(const TModelVariants& variants);

/// The window title's mark " [варианты модели: core=rosenhead-moore,0.5]";
/// none for the default model.
std::optional<TMessage> VariantsTitleMarkMessage(const TModelVariants& variants);

/// The labels as (name, value) pairs, for a JSON object.
std::vector<std::pair<std::string, std::string>> VariantPairs(const TModelVariants& variants);

}  // namespace quarnel
