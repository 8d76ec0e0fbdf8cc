#include "runtime/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quarnel {

namespace {

int ThreadsFromEnvironment() {
  if (const char* text = std::getenv("QUARNEL_THREADS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value >= 1 && value <= kMaxThreads) return static_cast<int>(value);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

/// Takes this thread's thread-local storage if a block far larger than it
/// can be had now; false, with nothing of it taken, where not.
bool ThreadLocalsFit() {
  constexpr std::size_t kProbeBytes = 64 * 1024;
  void* probe = std::malloc(kProbeBytes);
  // The asm keeps the probe: an allocation freed unused may be left out.
  asm volatile("" : : "r"(probe) : "memory");
  if (!probe) return false;
  std::free(probe);
  PrepareThreadLocals();
  return true;
}

class TWorkerPool {
  // A worker's own wake-up: its flag (guarded by mutex_) and its condition.
  struct TSlot {
    std::condition_variable wake;
    bool go = false;
  };

 public:
  ~TWorkerPool() { Resize(0); }

  std::mutex& RunMutex() { return runMutex_; }

  // With runMutex_ held: makes the pool have extra workers besides the caller.
  // A worker that cannot be started (no memory for its stack, a thread limit)
  // leaves the pool with fewer: every piece of work is computed alike on any
  // thread, so the results are the same. The request is remembered, so a pool
  // that could not grow does not try again until a different size is asked.
  void Resize(std::size_t extra) {
    if (extra == requested_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    for (const std::unique_ptr<TSlot>& slot : slots_) slot->wake.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    slots_.clear();
    quit_ = false;
    requested_ = extra;
    // Each new worker says whether it could take its thread-local storage
    // before the next is started; one that could not has ended, and so do
    // the pool's growth.
    try {
      workers_.reserve(extra);
      slots_.reserve(extra);
      for (std::size_t i = 0; i < extra; ++i) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          start_ = TStart::Pending;
        }
        slots_.push_back(std::make_unique<TSlot>());
        TSlot* const slot = slots_.back().get();
        std::thread worker([this, slot] { WorkerMain(*slot); });
        std::unique_lock<std::mutex> lock(mutex_);
        started_.wait(lock, [this] { return start_ != TStart::Pending; });
        const bool ready = start_ == TStart::Ready;
        lock.unlock();
        if (!ready) {
          worker.join();
          slots_.pop_back();
          break;
        }
        workers_.push_back(std::move(worker));
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    // A slot whose thread could not be started has no worker.
    slots_.resize(workers_.size());
  }

  std::size_t Workers() const { return workers_.size(); }

  // With runMutex_ held. The first exception of a body, on any thread, stops
  // the handing out of work; once every thread has left the work it is
  // rethrown here, on the caller.
  // Only the first `helpers` workers take part (at most all of them), each
  // told by a flag of its own: the others are not woken, so a small piece of
  // work costs no wake-up of idle threads.
  void Run(std::size_t count, const std::function<void(std::size_t)>& body, const std::function<void()>& hook,
           int periodMilliseconds, std::size_t helpers) {
    helpers = std::min(helpers, workers_.size());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      body_ = &body;
      count_ = count;
      next_.store(0, std::memory_order_relaxed);
      failure_ = nullptr;
      busy_ = helpers;
      for (std::size_t i = 0; i < helpers; ++i) slots_[i]->go = true;
    }
    for (std::size_t i = 0; i < helpers; ++i) slots_[i]->wake.notify_one();
    if (!hook) Work(body, count);
    std::unique_lock<std::mutex> lock(mutex_);
    if (hook) {
      // The workers do all of it; the caller runs the hook while it waits.
      const auto period = std::chrono::milliseconds(periodMilliseconds);
      while (!done_.wait_for(lock, period, [this] { return busy_ == 0; })) {
        lock.unlock();
        try {
          hook();
        } catch (...) {
          Fail(count, std::current_exception());
        }
        lock.lock();
      }
    } else {
      done_.wait(lock, [this] { return busy_ == 0; });
    }
    body_ = nullptr;
    std::exception_ptr failure = std::move(failure_);
    failure_ = nullptr;
    lock.unlock();
    if (failure) std::rethrow_exception(failure);
  }

 private:
  // Keeps the first exception and hands out no further work.
  void Fail(std::size_t count, std::exception_ptr failure) {
    next_.store(count, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::move(failure);
  }

  void Work(const std::function<void(std::size_t)>& body, std::size_t count) {
    try {
      for (;;) {
        // A stop stores count into next_; the indexes handed out after it
        // are count and more, and end the loop.
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= count) return;
        body(i);
      }
    } catch (...) {
      Fail(count, std::current_exception());
    }
  }

  // A new worker: its thread-local storage first, while a probe shows the
  // memory for it is there (in a shared module the system would end the
  // process where it is not), then the work.
  void WorkerMain(TSlot& slot) {
    const bool ready = ThreadLocalsFit();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      start_ = ready ? TStart::Ready : TStart::Failed;
    }
    started_.notify_all();
    if (ready) WorkerLoop(slot);
  }

  // A worker takes part in a run when its flag is set (and clears it); the
  // flag is set under the mutex before the worker is woken, so no wake-up
  // is lost, whether the worker is asleep or still on its way back from the
  // last run.
  void WorkerLoop(TSlot& slot) {
    for (;;) {
      const std::function<void(std::size_t)>* body = nullptr;
      std::size_t count = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        slot.wake.wait(lock, [&] { return quit_ || slot.go; });
        if (quit_) return;
        slot.go = false;
        body = body_;
        count = count_;
      }
      Work(*body, count);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0) done_.notify_one();
      }
    }
  }

  std::mutex runMutex_;  // one ParallelFor at a time
  std::mutex mutex_;     // guards the fields below
  std::condition_variable done_, started_;
  std::vector<std::thread> workers_;
  std::vector<std::unique_ptr<TSlot>> slots_;                             // slots_[i] is workers_[i]'s
  enum class TStart { Pending, Ready, Failed } start_ = TStart::Pending;  // the worker last started
  const std::function<void(std::size_t)>* body_ = nullptr;
  std::size_t count_ = 0;
  std::size_t busy_ = 0;
  bool quit_ = false;
  std::exception_ptr failure_;
  std::size_t requested_ = 0;  // the extra workers last asked for
  std::atomic<std::size_t> next_{0};
};

TWorkerPool& Pool() {
  static TWorkerPool pool;
  return pool;
}

struct TWaitHook {
  std::mutex mutex;
  std::function<void()> hook;
  int periodMilliseconds = 50;
  std::thread::id owner;  ///< the thread that set the hook, the only one that runs it
};

TWaitHook& WaitHook() {
  static TWaitHook hook;
  return hook;
}

std::atomic<int>& ThreadSetting() {
  static std::atomic<int> threads{ThreadsFromEnvironment()};
  return threads;
}

}  // namespace

void PrepareThreadLocals() {
  // The C++ runtime's (its exception record, read by uncaught_exceptions)
  // and, by taking the address of one of its variables, the block of every
  // thread_local of this binary. The asm keeps both: uncaught_exceptions is
  // declared pure, and a call whose result is unused would be left out.
  const int uncaught = std::uncaught_exceptions();
  thread_local unsigned char ready = 0;
  unsigned char* const address = &ready;
  asm volatile("" : : "r"(uncaught), "r"(address) : "memory");
}

int WorkerThreadCount() { return ThreadSetting().load(); }

void SetWorkerThreadCount(int threads) { ThreadSetting().store(std::clamp(threads, 1, kMaxThreads)); }

void SetParallelWaitHook(std::function<void()> hook, int periodMilliseconds) {
  TWaitHook& h = WaitHook();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.hook = std::move(hook);
  h.owner = std::this_thread::get_id();
  h.periodMilliseconds = periodMilliseconds < 1 ? 1 : periodMilliseconds;
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body) {
  ParallelFor(count, body, kMaxThreads);
}

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& body, int maxThreads) {
  const int threads = WorkerThreadCount();
  const std::size_t cap = static_cast<std::size_t>(std::clamp(maxThreads, 1, threads));
  std::function<void()> hook;
  int period = 50;
  {
    TWaitHook& h = WaitHook();
    std::lock_guard<std::mutex> lock(h.mutex);
    // A window's hook repaints that window: it runs only where it was set,
    // never on a thread that computes in the background.
    if (h.owner == std::this_thread::get_id()) hook = h.hook;
    period = h.periodMilliseconds;
  }
  if ((cap > 1 || hook) && count > 1) {
    TWorkerPool& pool = Pool();
    std::unique_lock<std::mutex> run(pool.RunMutex(), std::try_to_lock);
    if (run.owns_lock()) {
      // With a hook the caller only waits, so every thread is a worker.
      pool.Resize(static_cast<std::size_t>(hook ? threads : threads - 1));
      if (pool.Workers() > 0) {
        // With a hook the caller only waits: every helper is a worker.
        const std::size_t helpers = std::min(count, hook ? cap : cap - 1);
        pool.Run(count, body, hook, period, helpers);
        return;
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i) body(i);
}

}  // namespace quarnel
