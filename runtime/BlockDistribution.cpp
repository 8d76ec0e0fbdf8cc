#include "runtime/BlockDistribution.h"

#include <exception>
#include <new>

#include "runtime/WorkerPool.h"

namespace quarnel {

namespace {

TBlockDistribution* gDistribution = nullptr;

}  // namespace

void SetBlockDistribution(TBlockDistribution* distribution) { gDistribution = distribution; }

TBlockDistribution* BlockDistribution() { return gDistribution; }

std::size_t BlockBegin(std::size_t count, int part, int parts) {
  // In long double so count * part cannot overflow; exact for any count a
  // step can hold (below 2^64 / parts).
  return static_cast<std::size_t>(static_cast<long double>(count) * part / parts);
}

void DistributedFor(std::size_t count, void* items, std::size_t itemBytes,
                    const std::function<void(std::size_t)>& body) {
  TBlockDistribution* d = gDistribution;
  if (!d || d->Parts() <= 1) {
    ParallelFor(count, body);
    return;
  }
  const std::size_t begin = BlockBegin(count, d->Part(), d->Parts());
  const std::size_t end = BlockBegin(count, d->Part() + 1, d->Parts());
  std::exception_ptr failure;
  try {
    ParallelFor(end - begin, [&](std::size_t i) { body(begin + i); });
  } catch (...) {
    failure = std::current_exception();
  }
  // Every process learns whether any block failed before the gather: a block
  // that could not be computed here (an allocation refused on this machine)
  // then ends the step on every process alike, the state as it was, instead
  // of leaving the others waiting in the gather.
  if (d->Min(failure ? 0.0L : 1.0L) == 0.0L) {
    if (failure) std::rethrow_exception(failure);
    throw std::bad_alloc();
  }
  d->Gather(items, count, itemBytes);
}

}  // namespace quarnel
