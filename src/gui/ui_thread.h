#pragma once
#include <functional>
#include <optional>
#include <type_traits>

#include "util/threads.h"

// Widgets belong to the GUI thread. Workers hand their results over with postToUi; the kit's
// setters and getters check the thread and report a violation instead of touching a widget.

// Runs the routine on the GUI thread, later (queued). Safe from any thread. Dropped when no
// application object exists. An exception it throws is reported on stderr and goes no further.
void postToUi(std::function<void()> routine);

namespace gui {

// Marks a handler of the program running on the GUI thread (an event handler, a timer, a routine
// handed to the GUI thread). Handlers nest: one that opens a modal window or a message box waits
// in a loop of its own, where others run. What a handler may still hold (its window) is freed
// only once the outermost has returned.
class HandlerScope {
 public:
  HandlerScope();
  ~HandlerScope();
  HandlerScope(const HandlerScope&) = delete;
  HandlerScope& operator=(const HandlerScope&) = delete;
};

// How many handlers run now, nested ones included (0: none; the GUI thread is in its loop).
int runningHandlers();

// Runs on the GUI thread each time the outermost handler has returned.
void setOutermostHandlerReturned(std::function<void()> routine);

// Calls a handler of the program from the kit (events, timers): an exception it throws is
// reported on stderr and stops here, so it never unwinds through Qt's event delivery.
template <class F, class... A>
void callHandler(const char* what, const F& handler, const A&... args) {
  if (!handler) return;
  HandlerScope scope;
  runReportingErrors(what, [&] { handler(args...); });
}

bool isUiThread();

// Reports a kit call made off the GUI thread. Returns true when the caller may go on (GUI thread).
bool checkUiThread(const char* where);

// What happens on a violation: by default a line goes to stderr and the call does nothing.
// Tests install a handler that fails the test; returns the previous handler.
using UiThreadViolationHandler = std::function<void(const char* where)>;
UiThreadViolationHandler setUiThreadViolationHandler(UiThreadViolationHandler handler);

// Runs the routine on the GUI thread and waits for its result (directly when already there).
// For workers that must read a control. An exception of the routine is thrown again to the caller.
void runOnUiBlocking(std::function<void()> routine);

template <class F>
auto callOnUi(F&& f) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<R>) {
    runOnUiBlocking([&] { f(); });
  } else {
    std::optional<R> result;
    runOnUiBlocking([&] { result.emplace(f()); });
    return std::move(*result);
  }
}

}  // namespace gui
