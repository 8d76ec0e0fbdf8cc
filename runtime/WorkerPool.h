// A small persistent pool of worker threads for the model's independent
// evaluations (the velocities of one time step, the rows of the influence
// matrix). Each piece of work writes its own result slot and is computed in
// its own fixed order, so results never depend on the number of threads.
//
// The workers only compute: they never touch the view. The thread that calls
// ParallelFor takes part in the work and returns when all of it is done.
#pragma once

#include <cstddef>
#include <functional>

namespace quarnel {

/// Runs body(i) for every i in [0, count) and returns when all calls have
/// returned. The calls are spread over the worker threads and the calling
/// thread; with one thread, or while another ParallelFor is running (from a
/// body or another thread), they run in index order on the calling thread.
/// When a call throws, no further calls are started, and the first exception
/// is rethrown on the calling thread once every call under way has returned.
/// Worker threads that cannot be started leave the work to fewer threads.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body);
/// ParallelFor on at most maxThreads threads, the calling thread included
/// (at least one; the workers beyond them are not woken): for work too small
/// to repay the wake-up of every worker.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body, int maxThreads);

/// A function the calling thread of ParallelFor runs about every `period`
/// milliseconds while it waits, instead of taking part in the work (the
/// workers then take all of it). The window uses it to keep repainting during
/// a long step; it must not change the model. Empty: no hook. Only calls of
/// ParallelFor on the thread that set the hook run it.
void SetParallelWaitHook(std::function<void()> hook, int periodMilliseconds = 50);

/// Has this thread's thread-local storage, the program's and the C++
/// runtime's (which the throwing of any exception, std::bad_alloc among them,
/// uses), allocated now. In a shared module (the Python module) the system
/// allocates it at its first use, and where memory has run out by then it
/// ends the whole process ("cannot allocate memory for thread-local data");
/// called when a thread starts, that first use comes before the thread's
/// work can take the memory. Cheap once done; the workers call it as they
/// start.
void PrepareThreadLocals();

/// The most threads ParallelFor takes (QUARNEL_THREADS, the front ends'
/// settings).
inline constexpr int kMaxThreads = 1024;

/// The number of threads ParallelFor uses, the calling thread included. It
/// starts as QUARNEL_THREADS (read once, when first needed) or, without it,
/// the number of cores.
int WorkerThreadCount();
/// Sets the number of threads from now on (from 1 to kMaxThreads); the pool grows or
/// shrinks at the next ParallelFor.
void SetWorkerThreadCount(int threads);

}  // namespace quarnel
