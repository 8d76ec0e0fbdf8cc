#include "BlockDistribution.h"

#include "WorkerPool.h"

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
  ParallelFor(end - begin, [&](std::size_t i) { body(begin + i); });
  d->Gather(items, count, itemBytes);
}
