// quarnel-batch-mpi: the batch driver run by every process of an MPI job.
// Every process holds the whole model and runs the same commands; the
// velocities and right-hand sides of each step are computed in blocks, one
// per process, and gathered, so every process continues from the same bits
// as a single process would. Only rank 0 prints.
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "BatchDriver.h"
#include "MpiDistribution.h"

int main(int argc, char** argv) {
  int provided = 0;
  if (MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
    std::fprintf(stderr, "quarnel-batch-mpi: MPI could not be started\n");
    return 3;
  }
  {
      TMpiDistribution distribution(MPI_COMM_WORLD);
    InstallBatchSignalHandlers();
    SetBlockDistribution(&distribution);
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = 0;
    if (distribution.Part() == 0) {
      status = BatchMain(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
      std::cout.flush();
    } else {
      std::ostringstream out, err;  // the same run, printed nowhere
      status = BatchMain(args, out, err, false);
    }
    // QUARNEL_MPI_STATS: what rank 0 received in the gathers, for measuring.
    if (std::getenv("QUARNEL_MPI_STATS") && distribution.Part() == 0)
      std::fprintf(stderr, "quarnel-batch-mpi: %d ranks; rank 0 received %llu bytes in gathers\n",
                   distribution.Parts(), distribution.BytesReceived());
    SetBlockDistribution(nullptr);
    MPI_Finalize();
    return status;
  }
}
