/*
 * Turns a study's variants into optional messages and name-value pairs; when the variants' text is
 * empty, neither message is made.
 */
#include "study/VariantsText.h"

#include "messages/MessageIds.h"

namespace quarnel {

std::optional<TMessage> VariantsNoteMessage(const TModelVariants& variants) {
  const std::string text = VariantsText(variants);
  if (text.empty()) return std::nullopt;
  return Message(TMessageId::ModelVariantsNote, text);
}

std::optional<TMessage> VariantsTitleMarkMessage(const TModelVariants& variants) {
  const std::string text = VariantsText(variants);
  if (text.empty()) return std::nullopt;
  return Message(TMessageId::VariantsTitleMark, text);
}

std::vector<std::pair<std::string, std::string>> VariantPairs(const TModelVariants& variants) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& label : VariantLabels(variants)) {
    const std::size_t equals = label.find('=');
    // Splits at the first '=': "core=rosenhead-moore,0.5" gives "core" and "rosenhead-moore,0.5".
    // Without one, substr up to npos keeps the whole label as the name, and the value is empty.
    pairs.emplace_back(label.substr(0, equals), equals == std::string::npos ? std::string() : label.substr(equals + 1));
  }
  return pairs;
}

}  // namespace quarnel
