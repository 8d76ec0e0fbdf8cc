// The start of a batch process (quarnel-batch and quarnel-batch-mpi): room
// for the out-of-memory answer, and standard streams that a caller closed.
// Linked into each executable as an object file, so that its check before
// the libraries' initializers (an entry of the executable's pre-init array)
// is part of the program.
#pragma once

namespace quarnel {

/// Holds back a small reserve that a failed allocation frees before it
/// throws (so the exception and the message have room under a tight limit),
/// and opens /dev/null read-only in place of a closed standard stream, so
/// that writing to it fails and no file the run opens takes its number.
/// False, with the out-of-memory message written, when not even the reserve
/// fits.
bool PrepareBatchProcess();

/// The out-of-memory message and a newline on standard error, written
/// without allocating.
void WriteOutOfMemory();

}  // namespace quarnel
