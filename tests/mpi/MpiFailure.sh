#!/usr/bin/env bash
# A failure on one process only ends every process within seconds, with the
# failing process's message on standard error and a non-zero status: outside
# a distributed block (an apply refused for memory on rank 1 alone, a
# checkpoint that only rank 0 writes) and inside one (rank 1's block of a
# step fails). A run that hung would be cut by `timeout` and fail here.
# Usage: MpiFailure.sh MPIEXEC MPI_BATCH
set -u
mpiexec=$1 mpi_batch=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_rmaps_base_oversubscribe=1 OMPI_MCA_btl=self,vader,tcp
mpirun=("$mpiexec" -np 2 --oversubscribe --allow-run-as-root --bind-to none)
# Runs rank 1 under an address-space limit of 60 MiB, the others as they are.
cat >"$dir/limit-rank1" <<'WRAP'
#!/bin/sh
if [ "$OMPI_COMM_WORLD_RANK" = 1 ]; then exec prlimit --as=62914560 "$@"; fi
exec "$@"
WRAP
chmod +x "$dir/limit-rank1"
failed=0
# name | launcher before the driver | environment | arguments | expected in stderr
run_case() {
  local name=$1 launcher=$2 env=$3 expected=$4
  shift 4
  local start end status
  start=$(date +%s)
  env $env timeout 60 "${mpirun[@]}" -x QUARNEL_MPI_FAIL_BLOCK_RANK $launcher "$mpi_batch" "$@" \
    >"$dir/out" 2>"$dir/err"
  status=$?
  end=$(date +%s)
  if [ "$status" -eq 124 ]; then
    echo "FAIL $name: still running after 60 s"; failed=1; return
  fi
  if [ "$status" -eq 0 ]; then
    echo "FAIL $name: exit status 0"; cat "$dir/err"; failed=1; return
  fi
  if ! grep -qF -- "$expected" "$dir/err"; then
    echo "FAIL $name: no '$expected' on standard error (status $status):"; cat "$dir/err"; failed=1; return
  fi
  if grep -q '"state"\|^steps:' "$dir/out"; then
    echo "FAIL $name: the state was printed"; failed=1; return
  fi
  echo "ok $name: status $status after $((end - start)) s"
}
export QUARNEL_MPI_FAIL_BLOCK_RANK=-1
run_case "apply refused on rank 1 alone" "$dir/limit-rank1" "" \
  "quarnel-batch-mpi: rank 1 of 2: " \
  --rows 30 --cols 30 --steps 3 --state
run_case "checkpoint of rank 0 cannot be written" "" "" \
  "Не удалось сохранить исследование «c.quarnel»" \
  --steps 3 --checkpoint "$dir/missing/c.quarnel" --state
run_case "block of rank 1 fails in a step" "" "QUARNEL_MPI_FAIL_BLOCK_RANK=1" \
  "Недостаточно памяти для следующего шага по времени" \
  --steps 3 --state
# SIGUSR1 to mpirun, which passes it on to every process (SIGTERM makes
# mpirun end the job itself, with status 1): the processes stop after the
# same step, rank 0 saves the checkpoint, and the job ends with 143.
"${mpirun[@]}" "$mpi_batch" --steps 3000 --checkpoint "$dir/run.quarnel" --every 5 --state \
  >"$dir/out" 2>"$dir/err" &
job=$!
for _ in $(seq 600); do [ -f "$dir/run.quarnel" ] && break; sleep 0.1; done
kill -USR1 "$job"
wait "$job"
status=$?
if [ "$status" -ne 143 ] || ! grep -q "^quarnel-batch: terminated after step" "$dir/err"; then
  echo "FAIL SIGUSR1 to mpirun: status $status"; cat "$dir/err"; failed=1
else
  echo "ok SIGUSR1 to mpirun: status 143, $(grep -o 'after step [0-9]*' "$dir/err")"
fi
exit $failed
