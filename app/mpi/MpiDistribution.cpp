#include "app/mpi/MpiDistribution.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace quarnel {

TMpiDistribution::TMpiDistribution(MPI_Comm comm) : comm_(comm) {
  MPI_Comm_set_errhandler(comm_, MPI_ERRORS_RETURN);
  MPI_Comm_rank(comm_, &rank_);
  MPI_Comm_size(comm_, &size_);
  counts_.resize(static_cast<std::size_t>(size_));
  displs_.resize(static_cast<std::size_t>(size_));
}

void TMpiDistribution::Fail(const char* call, int code) const {
  char text[MPI_MAX_ERROR_STRING] = "";
  int length = 0;
  MPI_Error_string(code, text, &length);
  std::fprintf(stderr, "quarnel-batch-mpi: rank %d of %d: %s failed: %s; the run is ended\n", rank_, size_, call, text);
  std::fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, 3);
  std::_Exit(3);
}

void TMpiDistribution::Gather(void* data, std::size_t count, std::size_t itemBytes) {
  // A test of the failure path: this rank dies before its first gather, as a
  // process killed by the system would.
  if (const char* fail = std::getenv("QUARNEL_MPI_KILL_RANK"); fail && std::atoi(fail) == rank_) std::raise(SIGKILL);
  for (int p = 0; p < size_; ++p) {
    const std::size_t begin = BlockBegin(count, p, size_), end = BlockBegin(count, p + 1, size_);
    const unsigned long long bytes = static_cast<unsigned long long>(end - begin) * itemBytes;
    const unsigned long long offset = static_cast<unsigned long long>(begin) * itemBytes;
    if (bytes > INT_MAX || offset > INT_MAX) Fail("MPI_Allgatherv (a block over 2 GiB)", MPI_ERR_COUNT);
    counts_[static_cast<std::size_t>(p)] = static_cast<int>(bytes);
    displs_[static_cast<std::size_t>(p)] = static_cast<int>(offset);
    if (p != rank_) received_ += bytes;
  }
  const int code =
      MPI_Allgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, data, counts_.data(), displs_.data(), MPI_BYTE, comm_);
  if (code != MPI_SUCCESS) Fail("MPI_Allgatherv", code);
}

long double TMpiDistribution::Min(long double value) {
  // A test of a failure inside a block on one rank only: the first time the
  // processes agree whether a block failed (the value 1, "done"), this rank
  // says its block failed, as a rank whose allocation was refused would.
  static bool blockFailed = false;
  if (const char* fail = std::getenv("QUARNEL_MPI_FAIL_BLOCK_RANK");
      fail && std::atoi(fail) == rank_ && value == 1.0L && !blockFailed) {
    blockFailed = true;
    value = 0.0L;
  }
  long double least = value;
  const int code = MPI_Allreduce(&value, &least, 1, MPI_LONG_DOUBLE, MPI_MIN, comm_);
  if (code != MPI_SUCCESS) Fail("MPI_Allreduce", code);
  return least;
}

bool TMpiDistribution::Any(bool value) {
  int mine = value ? 1 : 0, any = 0;
  const int code = MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_MAX, comm_);
  if (code != MPI_SUCCESS) Fail("MPI_Allreduce", code);
  return any != 0;
}

}  // namespace quarnel
