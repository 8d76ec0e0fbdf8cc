// The batch driver's command line, beside what BatchDriver.h declares for
// everyone: the grammar line a usage error repeats.
#pragma once

#include <string>

namespace quarnel {

/// The two lines of the grammar (usage: quarnel-batch ...), each ending in a
/// newline; the first lines of the help text.
std::string BatchGrammar();

}  // namespace quarnel
