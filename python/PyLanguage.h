// The language of the module's messages: the module's own (set_language)
// and the names Python gives it ('ru', 'en').
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "session/MessageCatalogue.h"

namespace quarnel::python {

/// The language of every study that has none of its own (English at first).
TMessageLanguage ModuleLanguage();
void SetModuleLanguage(TMessageLanguage language);

/// 'ru' or 'en' as a language; ValueError for any other name.
TMessageLanguage LanguageOf(const std::string& name);
std::string LanguageName(TMessageLanguage language);

/// A study's language argument: None for none of its own, else 'ru' or 'en'
/// (TypeError for what is no str).
std::optional<TMessageLanguage> OptionalLanguageOf(pybind11::handle value);

}  // namespace quarnel::python
