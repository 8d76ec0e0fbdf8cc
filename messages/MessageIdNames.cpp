#include "messages/MessageIdNames.h"

#include <cstddef>
#include <iterator>

namespace quarnel {

namespace {

// Every identifier's name in the order of TMessageId, made at build time
// from MessageIds.h.
constexpr const char* kNames[] = {
#include "messages/MessageIdNames.inc"
};

}  // namespace

const char* MessageIdName(TMessageId id) {
  const std::size_t index = static_cast<std::size_t>(id);
  return index < std::size(kNames) ? kNames[index] : "";
}

}  // namespace quarnel
