// Messages in test assertions: a message equals a text when it reads so in
// Russian (the catalogue's rendering), and prints as that text.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "messages/Message.h"
#include "session/MessageCatalogue.h"

namespace quarnel {

inline bool operator==(const TMessage& message, const std::string& text) { return MessageText(message) == text; }
inline bool operator==(const TMessage& message, const char* text) { return MessageText(message) == text; }
inline void PrintTo(const TMessage& message, std::ostream* out) { *out << MessageText(message); }
inline std::ostream& operator<<(std::ostream& out, const TMessage& message) { return out << MessageText(message); }

/// The Russian text of a message that may be absent ("" then).
inline std::string TextOf(const std::optional<TMessage>& message) {
  return message ? MessageText(*message) : std::string();
}

}  // namespace quarnel
