/*
 * Wraps nested messages as arguments and compares messages by value, recursing through the
 * nesting, so equal messages built separately match.
 */
#include "messages/Message.h"

namespace quarnel {

TMessageArg message_detail::Arg(TMessage nested) {
  return {std::string(), std::make_shared<const TMessage>(std::move(nested))};
}

bool TMessage::operator==(const TMessage& other) const {
  if (Id != other.Id || Args.size() != other.Args.size()) return false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const TMessageArg& a = Args[i];
    const TMessageArg& b = other.Args[i];
    // Both or neither must be nested, so the next line can dereference both.
    if (a.Data != b.Data || !a.Nested != !b.Nested) return false;
    if (a.Nested && !(*a.Nested == *b.Nested)) return false;
  }
  return true;
}

}  // namespace quarnel
