// The name of a message identifier as it is spelled in MessageIds.h
// ("BadTimeStep"): how a message is named where it leaves the program, for
// a caller to tell one refusal from another whatever the language.
#pragma once

#include "messages/MessageIds.h"

namespace quarnel {

/// The identifier's name; "" for a value outside the enumeration.
const char* MessageIdName(TMessageId id);

}  // namespace quarnel
