/*
 * Keeps one process-wide count of detached worker threads under a mutex. startThread raises the
 * count before the thread exists, and each worker lowers it once its routine returns.
 * waitForWorkers sleeps on the condition variable until the count reaches zero or the bound
 * passes. Stop requests travel on a separate atomic flag, read without the lock.
 */
#include "util/threads.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct WorkerRegistry {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
  std::uint64_t lastId = 0;
  std::atomic<bool> stopRequested{false};
};

// Never destroyed: a worker may still finish while the process runs its exit handlers.
WorkerRegistry& registry() {
  static WorkerRegistry* r = new WorkerRegistry;
  return *r;
}

void workerEnded() {
  WorkerRegistry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    --r.running;
  }
  // Notified after the lock is released, so a woken waiter can take the mutex at once.
  r.ended.notify_all();
}

}  // namespace

std::uint64_t startThread(std::function<void()> work) {
  if (!work) return 0;
  WorkerRegistry& r = registry();
  std::uint64_t id;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // Counted before the thread exists, so a wait right after this call cannot miss the worker;
    // ids start at 1, leaving 0 for failure.
    ++r.running;
    id = ++r.lastId;
  }
  try {
    std::thread([work = std::move(work)] {
      struct EndGuard {
        ~EndGuard() { workerEnded(); }
      } guard;
      runReportingErrors("a worker", work);
    }).detach();
  } catch (const std::system_error&) {
    // The count raised above is lowered again when no thread could be made.
    workerEnded();
    return 0;
  }
  return id;
}

void requestWorkersStop() { registry().stopRequested = true; }

bool workersStopRequested() { return registry().stopRequested.load(); }

void clearWorkersStopRequest() { registry().stopRequested = false; }

int runningWorkerCount() {
  WorkerRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.running;
}

bool waitForWorkers(std::chrono::milliseconds bound) {
  WorkerRegistry& r = registry();
  std::unique_lock<std::mutex> lock(r.mutex);
  // The predicate is checked before sleeping and after each wake, so a count already at zero
  // returns true at once.
  return r.ended.wait_for(lock, bound, [&r] { return r.running == 0; });
}

void reportEscapedError(const char* where, const char* what) noexcept {
  std::fprintf(stderr, "deskwick: %s ended with an error: %s\n", where, what ? what : "(not a standard exception)");
}
