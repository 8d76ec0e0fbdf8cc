/*
 * Keeps one message language for the whole process and converts between languages and the names
 * 'ru' and 'en'.
 */
#include "python/PyLanguage.h"

#include <pybind11/pybind11.h>

namespace quarnel::python {

namespace py = pybind11;

namespace {
// English, as Python's own messages and its neighbours' are; 'ru' gives the
// program's own language.
TMessageLanguage gLanguage = TMessageLanguage::English;
}  // namespace

TMessageLanguage ModuleLanguage() { return gLanguage; }

void SetModuleLanguage(TMessageLanguage language) { gLanguage = language; }

// The match is exact and case-sensitive, so "EN" raises the ValueError too.
TMessageLanguage LanguageOf(const std::string& name) {
  if (name == "ru") return TMessageLanguage::Russian;
  if (name == "en") return TMessageLanguage::English;
  throw py::value_error("language must be 'ru' or 'en', not '" + name + "'");
}

std::string LanguageName(TMessageLanguage language) { return language == TMessageLanguage::English ? "en" : "ru"; }

std::optional<TMessageLanguage> OptionalLanguageOf(py::handle value) {
  if (value.is_none()) return std::nullopt;
  if (!py::isinstance<py::str>(value)) throw py::type_error("language must be 'ru', 'en' or None");
  // With backslashreplace a str holding a lone surrogate still encodes, so it reaches LanguageOf
  // and gets its ValueError, not a UnicodeEncodeError.
  return LanguageOf(py::str(value).attr("encode")("utf-8", "backslashreplace").cast<std::string>());
}

}  // namespace quarnel::python
