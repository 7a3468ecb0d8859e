#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

// Worker threads. A worker runs on its own thread and is never joined by whoever started it; a
// process-wide registry knows every running worker so that the program can ask them all to stop
// and wait for them, with a time bound, before it releases its globals at exit.

// Starts `work` on a new worker. Returns the worker's id (never 0), or 0 when no thread could be made.
std::uint64_t startThread(std::function<void()> work);

// The routine-and-argument form: the argument is handed on unchanged (nothing it points to is
// copied, so it must outlive the worker).
template <class Arg>
std::uint64_t startThread(void (*routine)(Arg), Arg arg) {
  return startThread(std::function<void()>([routine, arg] { routine(arg); }));
}

// Asks every worker to stop: long operations (transfers, scans) poll workersStopRequested().
void requestWorkersStop();
bool workersStopRequested();
// Lowers the stop flag again (for a new run of the workers in the same process).
void clearWorkersStopRequest();

// Number of workers whose routine has not returned yet.
int runningWorkerCount();

// Waits until no worker runs, at most `bound`; true when all have ended.
bool waitForWorkers(std::chrono::milliseconds bound);

// Writes one line about an exception that reached a boundary (`where`) to stderr.
void reportEscapedError(const char* where, const char* what) noexcept;

// The boundary of a routine that a worker, the event loop or a timer runs: an exception that the
// routine throws is reported on stderr and goes no further, so it can neither end a worker's
// thread nor the program. False when the routine threw.
template <class F>
bool runReportingErrors(const char* where, F&& routine) noexcept {
  try {
    std::forward<F>(routine)();
    return true;
  } catch (const std::exception& e) {
    reportEscapedError(where, e.what());
  } catch (...) {
    reportEscapedError(where, nullptr);
  }
  return false;
}
