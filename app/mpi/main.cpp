// quarnel-batch-mpi: the batch driver run by every process of an MPI job.
// Every process holds the whole model and runs the same commands; the
// velocities and right-hand sides of each step are computed in blocks, one
// per process, and gathered, so every process continues from the same bits
// as a single process would. Only rank 0 prints.
#include <mpi.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/batch/BatchDriver.h"
#include "app/batch/ProcessStart.h"
#include "app/mpi/MpiDistribution.h"

namespace quarnel {

namespace {

// How long a process whose run failed waits for the others to end theirs
// before it takes its failure for its own alone and ends the job.
constexpr std::chrono::seconds kAloneAfter(3);

// Every process ends its run here. The processes meet in a barrier on a
// communicator of their own (so it can never be matched with a collective
// of the run): when all arrive, the status of the job is the worst of them
// and a process that failed where rank 0 did not prints its message. A
// process that failed and meets nobody within kAloneAfter failed alone: the
// others wait in a collective for it, or go on with work that cannot be
// finished; it prints its message with its rank and ends the job
// (MPI_Abort), so no process is left spinning.
int EndRun(MPI_Comm endComm, int rank, int size, int status, const std::string& quietErr) {
  MPI_Request request;
  MPI_Ibarrier(endComm, &request);
  const auto start = std::chrono::steady_clock::now();
  for (int done = 0;;) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) break;
    if (status != 0 && std::chrono::steady_clock::now() - start > kAloneAfter) {
      if (rank != 0) std::fprintf(stderr, "quarnel-batch-mpi: rank %d of %d: %s", rank, size, quietErr.c_str());
      std::fprintf(stderr,
                   "quarnel-batch-mpi: rank %d of %d failed alone (exit status %d); the other processes are "
                   "ended\n",
                   rank, size, status);
      std::fflush(stderr);
      MPI_Abort(MPI_COMM_WORLD, status);
      std::_Exit(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int rank0Status = status, worst = status;
  MPI_Bcast(&rank0Status, 1, MPI_INT, 0, endComm);
  MPI_Allreduce(&status, &worst, 1, MPI_INT, MPI_MAX, endComm);
  if (rank != 0 && status != 0 && status != rank0Status) {
    std::fprintf(stderr, "quarnel-batch-mpi: rank %d of %d: %s", rank, size, quietErr.c_str());
    std::fflush(stderr);
  }
  return worst;
}

}  // namespace

}  // namespace quarnel

using namespace quarnel;

int main(int argc, char** argv) {
  if (!PrepareBatchProcess()) return kBatchCommandFailed;
  int provided = 0;
  if (MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
    std::fprintf(stderr, "quarnel-batch-mpi: MPI could not be started\n");
    return 3;
  }
  {
    TMpiDistribution distribution(MPI_COMM_WORLD);
    MPI_Comm endComm;
    MPI_Comm_dup(MPI_COMM_WORLD, &endComm);
    InstallBatchSignalHandlers(true);
    SetBlockDistribution(&distribution);
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = 0;
    std::ostringstream out, err;  // the run of the other ranks, printed nowhere
    try {
      if (distribution.Part() == 0) {
        status = BatchMain(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1, "quarnel-batch-mpi");
        std::cout.flush();
      } else {
        status = BatchMain(args, out, err, false, "quarnel-batch-mpi");
      }
    } catch (const std::bad_alloc&) {
      // Out of memory before a command ran (the arguments, the options):
      // the message, and the run ends on every rank as a failed command.
      std::cout.flush();
      if (distribution.Part() == 0) WriteOutOfMemory();
      status = kBatchCommandFailed;
    }
    status = EndRun(endComm, distribution.Part(), distribution.Parts(), status, err.str());
    // QUARNEL_MPI_STATS: what rank 0 received in the gathers, for measuring.
    if (std::getenv("QUARNEL_MPI_STATS") && distribution.Part() == 0)
      std::fprintf(stderr, "quarnel-batch-mpi: %d ranks; rank 0 received %llu bytes in gathers\n", distribution.Parts(),
                   distribution.BytesReceived());
    SetBlockDistribution(nullptr);
    MPI_Comm_free(&endComm);
    MPI_Finalize();
    return status;
  }
}
