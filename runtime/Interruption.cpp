/*
 * Holds one process-wide callback and turns its yes into an exception at each poll.
 */
#include "runtime/Interruption.h"

#include <atomic>

namespace quarnel {

namespace {

std::atomic<TInterruptCheck> gCheck{nullptr};

}  // namespace

void SetInterruptCheck(TInterruptCheck check) { gCheck.store(check); }

void ThrowIfInterrupted() {
  // Loaded once, so the pointer tested for null is the one called.
  const TInterruptCheck check = gCheck.load(std::memory_order_relaxed);
  if (check && check()) throw EInterrupted();
}

}  // namespace quarnel
