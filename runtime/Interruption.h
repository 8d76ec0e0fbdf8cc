// A request from outside to stop a long command of the model between two of
// its points (a signal to the batch driver). The front end that can be asked
// installs its check; the model asks it between the points of a streamline
// and of the inflow report and throws EInterrupted, before it has changed
// anything or told its view, when it says yes.
#pragma once

#include <stdexcept>

namespace quarnel {

/// A command stopped by an interruption request; nothing has changed.
class EInterrupted : public std::runtime_error {
 public:
  EInterrupted() : std::runtime_error("interrupted") {}
};

/// The check in force (null: never interrupted). Not owned; a plain function
/// so that it may be read from a signal-safe flag.
using TInterruptCheck = bool (*)();
void SetInterruptCheck(TInterruptCheck check);

/// Throws EInterrupted when the installed check asks for a stop.
void ThrowIfInterrupted();

}  // namespace quarnel
