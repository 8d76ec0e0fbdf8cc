// Texts that come from the layers without Qt (the model's refusals and labels,
// the study files' errors, the inflow report's headings) shown in the
// language in use. Those layers keep writing Russian (the batch driver prints
// them as they are); the window translates them here, at its boundary.
#pragma once

#include <QString>
#include <string>

/// The text in the language in use: as it is in Russian; in English, the
/// translation of a fixed text, or of a text built from a known pattern with
/// its variable parts (numbers, names, nested messages) filled in, each of
/// them translated again when it is itself a known text. A text that matches
/// nothing known stays as it is.
QString ModelText(const std::string& russian);
QString ModelText(const QString& russian);
