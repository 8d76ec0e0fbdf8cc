// The JSON text of a string and of an 80-bit value, as every JSON the
// program writes holds them: the study file, the batch driver's lines.
#pragma once

#include <string>

#include "model/NumberText.h"

namespace quarnel {

/// A text as a JSON string, as nlohmann's compact serializer writes it:
/// quoted, '"', '\\' and the control characters escaped (\b \f \n \r \t, the
/// rest as \u00xx), other bytes as they are, except that bytes which are not
/// UTF-8 are replaced by U+FFFD.
std::string JsonQuoted(const std::string& text);

/// An Extended as a JSON string holding the shortest text that reads back to
/// its exact 80 bits (JSON numbers are read as doubles by most readers).
std::string JsonExtended(Extended value);

}  // namespace quarnel
