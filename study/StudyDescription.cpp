/*
 * Builds one JSON object that describes a study and gives it out in three forms: indented, on one
 * line, or as the "study" member of a table's sidecar. Description collects the values from the
 * model and the time step's text, and the public functions differ only in how they lay out or
 * embed its result. Nothing is kept between calls.
 */
#include "study/StudyDescription.h"

#include <nlohmann/json.hpp>

#include "model/NumberText.h"
#include "packaging/Version.h"
#include "study/StudySettings.h"
#include "study/VariantsText.h"

namespace quarnel {

namespace {

using OrderedJson = nlohmann::ordered_json;

// With the replace handler, bytes that are not UTF-8 become U+FFFD; the default handler would
// throw on them.
std::string Dump(const OrderedJson& o) { return o.dump(2, ' ', false, OrderedJson::error_handler_t::replace); }

// The ordered type keeps keys in the order they are assigned, so moving a line here moves the
// field in the output.
OrderedJson Description(const TFlowModel& model, const std::string& timeStep) {
  OrderedJson o = OrderedJson::object();
  o["program"] = "Quarnel";
  o["version"] = kVersion;
  o["units"] = {{"length", "m"}, {"velocity", "m/s"}, {"time", "s"}, {"convention", kUnitsConvention}};
  o["step_count"] = model.StepCount;
  // Kept as a string, since a JSON number read as a double would lose the low bits of an 80-bit
  // value.
  o["model_time"] = ShortestRoundTrip(model.ModelTime);
  o["model_time_label"] = LabelNumberText(model.ModelTime);
  const TStudySettings settings = SettingsOf(model, timeStep);
  OrderedJson s = OrderedJson::object();
  for (const TSettingRow& row : StudySettingRows()) {
    // As the study file: a variant at its default is not written.
    if (!RowWritten(row, settings)) continue;
    // The row gives text for every kind, so a flag is compared with "true" to become a JSON
    // boolean, and a count is parsed to become a number.
    const std::string text = row.Write(settings);
    // Flags and counts as the study file holds them: true/false, a number.
    if (row.Kind == TSettingKind::Flag)
      s[row.Key] = text == "true";
    else if (row.Kind == TSettingKind::Count)
      s[row.Key] = OrderedJson::parse(text, nullptr, false);
    else
      s[row.Key] = text;
  }
  o["settings"] = s;
  // Each variant by its study-file key, as the JSON state names them.
  if (!model.Variants.IsDefault()) {
    OrderedJson variants = OrderedJson::object();
    for (const auto& [key, text] : VariantPairs(model.Variants)) variants[key] = text;
    o["model_variants"] = variants;
  }
  if (model.Fast.Enabled)
    o["fast_error"] = {{"last", ShortestDoubleRoundTrip(model.FastErrorLast)},
                       {"largest", ShortestDoubleRoundTrip(model.FastErrorMax)}};
  return o;
}

}  // namespace

std::string StudyDescriptionJson(const TFlowModel& model, const std::string& timeStep, int depth) {
  std::string text = Dump(Description(model, timeStep));
  if (depth <= 0) return text;
  // Every line after the first moves in by the depth's indentation.
  const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
  std::string out;
  // Line breaks inside values are dumped as escapes, so each one met here belongs to the layout.
  // At depth 1 a key indented by 2 spaces ends up at 4, while the opening brace stays where the
  // caller puts it.
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

std::string StudyDescriptionLine(const TFlowModel& model, const std::string& timeStep) {
  return Description(model, timeStep).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string DescribedSidecar(const std::string& tableObject, const std::string& studyDescription) {
  OrderedJson o = OrderedJson::parse(tableObject, nullptr, false);
  // Text that does not parse gives a discarded value instead of an exception; it is no object
  // either, so the sidecar then holds "study" alone.
  if (!o.is_object()) o = OrderedJson::object();
  o["study"] = OrderedJson::parse(studyDescription, nullptr, false);
  return Dump(o) + "\n";
}

std::string DescribedSidecar(const std::string& tableObject, const TFlowModel& model, const std::string& timeStep) {
  OrderedJson o = OrderedJson::parse(tableObject, nullptr, false);
  if (!o.is_object()) o = OrderedJson::object();
  // Takes the description directly from the model, with no text to parse back.
  o["study"] = Description(model, timeStep);
  return Dump(o) + "\n";
}

}  // namespace quarnel
