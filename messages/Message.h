// Messages as data: every error or note the layers without Qt have for a
// person is an identifier with its arguments. The texts themselves live in
// the message catalogue of the session layer (Russian, the program's own
// language, and English); the window renders the same identifiers through
// Qt's translation. Arguments are either data (file names, typed texts,
// numbers already written out), inserted exactly as they are in every
// language, or messages of their own, rendered in the same language.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "messages/MessageIds.h"

namespace quarnel {

struct TMessage;

/// One argument: data (Nested null) or a nested message.
struct TMessageArg {
  std::string Data;
  std::shared_ptr<const TMessage> Nested;
};

struct TMessage {
  TMessageId Id = TMessageId::Verbatim;
  std::vector<TMessageArg> Args;

  bool operator==(const TMessage& other) const;
};

namespace message_detail {
inline TMessageArg Arg(std::string data) { return {std::move(data), nullptr}; }
inline TMessageArg Arg(const char* data) { return {std::string(data), nullptr}; }
TMessageArg Arg(TMessage nested);
template <typename T>
requires std::is_integral_v<T> TMessageArg Arg(T number) { return {std::to_string(number), nullptr}; }
}  // namespace message_detail

/// A message of the catalogue with its arguments in order (%1, %2, ...):
/// strings and integers are data, messages are nested.
template <typename... Ts>
TMessage Message(TMessageId id, Ts&&... args) {
  TMessage m;
  m.Id = id;
  m.Args.reserve(sizeof...(Ts));
  (m.Args.push_back(message_detail::Arg(std::forward<Ts>(args))), ...);
  return m;
}

/// A text that is shown as it is in every language (a system's own text).
inline TMessage VerbatimMessage(std::string text) { return Message(TMessageId::Verbatim, std::move(text)); }

}  // namespace quarnel
