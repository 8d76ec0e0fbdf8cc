// The message catalogue: the texts of every message identifier in Russian
// (the program's own language: the batch driver's output and the Russian
// window) and in English (the Python module's messages on request; the
// window's English comes from its Qt translation, which holds the same texts).
#pragma once

#include <string>

#include "messages/Message.h"

namespace quarnel {

enum class TMessageLanguage { Russian, English };

/// The template of an identifier, "%1".."%9" standing for its arguments.
const char* MessageTemplate(TMessageId id, TMessageLanguage language = TMessageLanguage::Russian);

/// Fills a template's "%1".."%9" in one pass: an argument that itself holds
/// "%2" stays as it is. A placeholder without its argument stays too.
std::string FillTemplate(const std::string& pattern, const std::vector<std::string>& args);

/// The message in the language: data arguments inserted as they are,
/// nested messages rendered in the same language.
std::string MessageText(const TMessage& message, TMessageLanguage language = TMessageLanguage::Russian);

/// The number of identifiers, for checks that walk the catalogue.
inline constexpr int kMessageIdCount = static_cast<int>(TMessageId::BadSheddingRule) + 1;

}  // namespace quarnel
