#include "study/JsonText.h"

#include <nlohmann/json.hpp>

namespace quarnel {

std::string JsonQuoted(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The shortest text is digits, a sign, a point, an exponent, "inf" or "nan":
// nothing in it needs an escape.
std::string JsonExtended(Extended value) { return '"' + ShortestRoundTrip(value) + '"'; }

}  // namespace quarnel
