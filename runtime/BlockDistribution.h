// Spreading the independent evaluations of a time step over several
// processes, each holding the whole model state. The model calls
// DistributedFor where it would call ParallelFor for work whose results are
// plain values (the corner velocities of a step, the right-hand sides of the
// intensity system): each process computes one contiguous block of the items
// with its own worker threads, and the blocks are then gathered so that every
// process holds every item, bit for bit as computed. Without a distribution
// (the default) this process computes them all, exactly as ParallelFor.
//
// The model knows nothing of the transport: a driver that runs several
// processes (the MPI batch driver) installs its implementation.
#pragma once

#include <cstddef>
#include <functional>

namespace quarnel {

class TBlockDistribution {
 public:
  virtual ~TBlockDistribution() = default;
  /// The number of processes and this process's place among them.
  virtual int Parts() const = 0;
  virtual int Part() const = 0;
  /// On entry every process has written the items of its own block of `data`
  /// (`count` items of `itemBytes` bytes, blocks as BlockBegin gives them);
  /// on return every process holds all of them. Ends the run on failure.
  virtual void Gather(void* data, std::size_t count, std::size_t itemBytes) = 0;
  /// The smallest of the values the processes pass, so a decision taken on
  /// it (a step refused for memory) is the same on every process.
  virtual long double Min(long double value) = 0;
};

/// The distribution in force; null: this process computes everything. Not
/// owned; set before the model runs.
void SetBlockDistribution(TBlockDistribution* distribution);
TBlockDistribution* BlockDistribution();

/// The first item of part `part`'s block of `count` items over `parts`
/// parts: count * part / parts, so blocks are contiguous, in part order, and
/// differ in size by at most one item.
std::size_t BlockBegin(std::size_t count, int part, int parts);

/// Runs body(i) for every i of this process's block (spread over the worker
/// threads), body writing item i of `items`; then gathers the items, so every
/// process holds all `count` of them. When the body throws on any process,
/// every process throws (that exception where it was thrown, std::bad_alloc
/// elsewhere) and nothing is gathered.
void DistributedFor(std::size_t count, void* items, std::size_t itemBytes,
                    const std::function<void(std::size_t)>& body);

template <class T>
void DistributedFor(std::size_t count, T* items, const std::function<void(std::size_t)>& body) {
  DistributedFor(count, static_cast<void*>(items), sizeof(T), body);
}

}  // namespace quarnel
