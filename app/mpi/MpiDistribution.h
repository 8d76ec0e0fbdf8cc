// The block distribution of the model over the processes of an MPI run:
// blocks gathered with MPI_Allgatherv, decisions agreed with MPI_Allreduce.
// Errors are returned, not fatal, so a failure is reported with its rank and
// the reason before the whole run is ended (MPI_Abort): no process is left
// waiting in a collective for a partner that is gone.
#pragma once

#include <mpi.h>

#include <vector>

#include "runtime/BlockDistribution.h"

namespace quarnel {

class TMpiDistribution : public TBlockDistribution {
 public:
  explicit TMpiDistribution(MPI_Comm comm);
  int Parts() const override { return size_; }
  int Part() const override { return rank_; }
  void Gather(void* data, std::size_t count, std::size_t itemBytes) override;
  long double Min(long double value) override;
  /// True on every process when any of them passes true.
  bool Any(bool value);
  /// Bytes this process has received in gathers so far.
  unsigned long long BytesReceived() const { return received_; }

  /// Reports the failed call with this rank and ends the run.
  [[noreturn]] void Fail(const char* call, int code) const;

 private:
  MPI_Comm comm_;
  int rank_ = 0, size_ = 1;
  std::vector<int> counts_, displs_;
  unsigned long long received_ = 0;
};

}  // namespace quarnel
