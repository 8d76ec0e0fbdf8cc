#!/usr/bin/env bash
# A signal that reaches only one process of an MPI run: every process stops
# after the same step (they agree on it), rank 0 saves the checkpoint and the
# run ends with 130, and the checkpoint holds the state of a plain run of
# that many steps, byte for byte. Then SIGTERM to mpirun itself.
# Usage: MpiInterrupt.sh MPIEXEC MPI_BATCH BATCH
set -u
mpiexec=$1 mpi_batch=$2 batch=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_rmaps_base_oversubscribe=1 OMPI_MCA_btl=self,vader,tcp
checkpoint=$dir/run.quarnel

# Fails unless the checkpoint holds the state of a plain run of $1 steps.
expect_checkpoint_of_plain_run() {
  "$batch" --format json --load "$checkpoint" --state >"$dir/loaded" || exit 1
  "$batch" --format json --steps "$1" --state >"$dir/plain" || exit 1
  cmp "$dir/loaded" "$dir/plain" || { echo "$2the checkpoint differs from a plain run of $1 steps"; exit 1; }
}

"$mpiexec" -np 2 --oversubscribe --allow-run-as-root --bind-to none "$mpi_batch" \
  --checkpoint "$checkpoint" --every 5 --steps 3000 --format json --state >"$dir/out" 2>"$dir/err" &
mpirun=$!
for _ in $(seq 600); do [ -f "$checkpoint" ] && break; sleep 0.1; done
rank1=
for p in $(pgrep -P "$mpirun"); do
  tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx 'OMPI_COMM_WORLD_RANK=1' && rank1=$p
done
if [ -z "$rank1" ]; then
  echo "rank 1 not found among the children of mpirun"; kill "$mpirun"; exit 1
fi
kill -INT "$rank1"
wait "$mpirun"
status=$?
cat "$dir/err"
[ "$status" -eq 130 ] || { echo "exit status $status, expected 130"; exit 1; }
step=$(sed -n 's/^quarnel-batch: interrupted after step \([0-9]*\).*/\1/p' "$dir/err")
[ -n "$step" ] || { echo "no 'interrupted after step' line"; exit 1; }
[ ! -s "$dir/out" ] || { echo "the interrupted run printed its state"; exit 1; }
expect_checkpoint_of_plain_run "$step" ""
echo "both processes stopped after step $step; the checkpoint is the plain run's state"

# SIGTERM to mpirun: Open MPI 4.1 does not pass it on as it passes SIGUSR1
# and SIGUSR2 (ess_base_forward_signals refuses it); mpirun sends SIGTERM to
# every process itself, SIGKILL after odls_base_sigkill_timeout seconds, and
# ends with its own status 1 whatever the processes return. Given the time,
# the processes stop after the same step and rank 0 saves the checkpoint,
# which holds that many steps of a plain run.
rm -f "$checkpoint"
"$mpiexec" --mca odls_base_sigkill_timeout 30 -np 2 --oversubscribe --allow-run-as-root --bind-to none \
  "$mpi_batch" --checkpoint "$checkpoint" --every 5 --steps 3000 --format json --state >"$dir/out" 2>"$dir/err" &
mpirun=$!
for _ in $(seq 600); do [ -f "$checkpoint" ] && break; sleep 0.1; done
kill -TERM "$mpirun"
wait "$mpirun"
status=$?
cat "$dir/err"
[ "$status" -ne 0 ] || { echo "SIGTERM to mpirun: exit status 0"; exit 1; }
step=$(sed -n 's/^quarnel-batch: terminated after step \([0-9]*\).*/\1/p' "$dir/err")
[ -n "$step" ] || { echo "SIGTERM to mpirun: no 'terminated after step' line"; exit 1; }
expect_checkpoint_of_plain_run "$step" "SIGTERM to mpirun: "
echo "SIGTERM to mpirun: status $status, both processes stopped after step $step with the checkpoint saved"
