// What a file written by the program says of the study it came from: its
// settings, the units, the program's version, the step and the model time.
// The CSV sidecars, the .pvd indexes and the batch driver's description
// hold it; the .vtp and .vti files hold the same as field data.
#pragma once

#include <string>

#include "model/Model.h"

namespace quarnel {

/// The units convention every description states.
inline constexpr const char* kUnitsConvention =
    "the window names lengths in m, velocities in m/s and time in s; the model has no scale of its own, so any "
    "consistent units serve: lengths in the unit of the tube's sizes, velocities in the unit of the inflow speed, "
    "time = length / speed";

/// The description as one JSON object (indented by two spaces, starting at
/// the given depth): "program", "version", "units" ({"length": "m",
/// "velocity": "m/s", "time": "s", "convention": kUnitsConvention}),
/// "step_count", "model_time" (the exact 80-bit text), "model_time_label"
/// (LabelNumberText), "settings" (every row of StudySettingRows() under its
/// key, as the study file writes it; the time step the text timeStep),
/// "model_variants" (only when a variant is chosen: each by its key with its
/// text, VariantPairs) and, in the
/// fast mode, "fast_error" ({"last", "largest"}; -1 before the first
/// measurement).
std::string StudyDescriptionJson(const TFlowModel& model, const std::string& timeStep, int depth = 0);

/// The same object on one line, as the batch driver's JSON lines hold it.
std::string StudyDescriptionLine(const TFlowModel& model, const std::string& timeStep);

/// The same with the description given (StudyDescriptionJson's text).
std::string DescribedSidecar(const std::string& tableObject, const std::string& studyDescription);

/// A sidecar's text: the JSON object tableObject (what the table's numbers
/// belong to, a text from the table's own writer) with "study" added at its
/// end, then a new line.
std::string DescribedSidecar(const std::string& tableObject, const TFlowModel& model, const std::string& timeStep);

}  // namespace quarnel
