# Runs the plain batch driver and the MPI driver on RANKS processes with the
# same arguments (ARGS, separated by ";" given as "|") and requires the same
# standard output byte for byte and the same exit status. With THREADS, each
# process uses that many worker threads. With KILL_RANK, that rank dies
# before its first exchange: the run must end with a non-zero status and a
# message instead of hanging (the test's timeout catches a hang).
string(REPLACE "|" ";" args "${ARGS}")
set(ENV{OMPI_ALLOW_RUN_AS_ROOT} 1)
set(ENV{OMPI_ALLOW_RUN_AS_ROOT_CONFIRM} 1)
# One machine, more processes than cores: no binding, no high-speed network
# probing.
set(ENV{OMPI_MCA_rmaps_base_oversubscribe} 1)
set(ENV{OMPI_MCA_btl} "self,vader,tcp")
set(mpirun ${MPIEXEC} -np ${RANKS} --oversubscribe --allow-run-as-root --bind-to none)
if(THREADS)
  set(ENV{QUARNEL_THREADS} ${THREADS})
  list(APPEND mpirun -x QUARNEL_THREADS)
endif()
if(KILL_RANK)
  set(ENV{QUARNEL_MPI_KILL_RANK} ${KILL_RANK})
  list(APPEND mpirun -x QUARNEL_MPI_KILL_RANK)
  execute_process(COMMAND ${mpirun} ${MPI_BATCH} ${args}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
  if(status EQUAL 0)
    message(FATAL_ERROR "the run with rank ${KILL_RANK} killed ended with status 0:\n${out}\n${err}")
  endif()
  if(NOT err MATCHES "rank ${KILL_RANK}|process|signal|terminated")
    message(FATAL_ERROR "no message naming the failure (status ${status}):\n${err}")
  endif()
  message(STATUS "ended with status ${status}:\n${err}")
  return()
endif()
execute_process(COMMAND ${BATCH} ${args} RESULT_VARIABLE plainStatus OUTPUT_VARIABLE plain ERROR_VARIABLE plainErr)
execute_process(COMMAND ${mpirun} ${MPI_BATCH} ${args}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
if(NOT status STREQUAL plainStatus)
  message(FATAL_ERROR "exit status ${status} on ${RANKS} ranks, ${plainStatus} plain:\n${err}")
endif()
if(plain STREQUAL "")
  message(FATAL_ERROR "the plain run printed nothing:\n${plainErr}")
endif()
if(NOT out STREQUAL plain)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/mpi_${RANKS}.out "${out}")
  message(FATAL_ERROR "the output on ${RANKS} ranks differs from the plain run's (kept in mpi_${RANKS}.out)")
endif()
message(STATUS "${RANKS} ranks: the plain run's output, byte for byte")
