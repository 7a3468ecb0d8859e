#pragma once
#include <functional>
#include <optional>
#include <type_traits>

// Widgets belong to the GUI thread. Workers hand their results over with postToUi; the kit's
// setters and getters check the thread and report a violation instead of touching a widget.

// Runs the routine on the GUI thread, later (queued). Safe from any thread. Dropped when no
// application object exists.
void postToUi(std::function<void()> routine);

namespace gui {

bool isUiThread();

// Reports a kit call made off the GUI thread. Returns true when the caller may go on (GUI thread).
bool checkUiThread(const char* where);

// What happens on a violation: by default the message goes to stderr and the process aborts,
// like a failed assertion. Tests install a recorder; returns the previous handler.
using UiThreadViolationHandler = std::function<void(const char* where)>;
UiThreadViolationHandler setUiThreadViolationHandler(UiThreadViolationHandler handler);

// Runs the routine on the GUI thread and waits for its result (directly when already there).
// For workers that must read a control.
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
