/*
 * Shows toasts one at a time from a queue, using one hidden window and one static state. showToast
 * adds a request to the queue; if the state is Idle, startNext takes the request at the front,
 * styles the window and starts the window timer. Each tick moves the state forward through the
 * phases FadeIn, Hold and FadeOut, and finish hides the window and starts the next queued request.
 * If the window disappears, the state goes back to Idle and the queue is emptied.
 */
#include "shell/toast.h"

#include <QWidget>
#include <algorithm>
#include <deque>
#include <utility>

#include "gui/ui_thread.h"
#include "gui/window.h"

namespace {

struct ToastRequest {
  std::string text;
  int borderStyle = 0;
  gui::Rgb backColor = 0;
  gui::Rgb textColor = 0;
  std::string fontName;
  int fontSize = 0;
  int width = 0;
  int height = 0;
};

constexpr int kTimerId = 1;
constexpr int kSteps = 20;
constexpr int kStepMs = 20;
// Twenty steps of 13 bring alpha to 260 at the end of the fade-in, capped to 255 on screen, and
// twenty steps down bring it back to exactly 0.
constexpr int kAlphaStep = 13;
constexpr int kHoldMs = 1000;

enum class Phase { Idle, FadeIn, Hold, FadeOut };

struct ToastState {
  // Idle with requests still waiting happens only for a moment, inside finish, before startNext
  // runs.
  Phase phase = Phase::Idle;
  int step = 0;
  int alpha = 0;
  gui::WindowHandle window = 0;  // the toast window the running animation belongs to
  std::deque<ToastRequest> waiting;
  ToastObserver observer;
};

ToastState& state() {
  static ToastState s;
  return s;
}

gui::Window* toastWindow() {
  gui::Window* w = gui::findWindowById(kToastWindowId);
  if (!w) {
    gui::LoadOptions options;
    options.visible = false;
    // The window is created hidden; startNext shows it at opacity 0.
    w = gui::Window::load(kToastWindowId, options);
    // A notice must not take the keyboard: after a wrong captcha the seller types on in the
    // captcha box while the toast shows.
    if (w) {
      w->widget()->setAttribute(Qt::WA_ShowWithoutActivating);
      w->widget()->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    }
  }
  return w;
}

void startNext();

void finish(gui::Window* w) {
  ToastState& s = state();
  if (w) {
    w->killTimer(kTimerId);
    w->hide();
  }
  s.phase = Phase::Idle;
  // Starting the next request straight away chains the queue without waiting for another showToast
  // call.
  if (!s.waiting.empty()) startNext();
}

void tick() {
  ToastState& s = state();
  gui::Window* w = gui::findWindowById(kToastWindowId);
  // The window is gone, so no timer is left to drive the rest: the queue is dropped.
  if (!w) {
    s.phase = Phase::Idle;
    s.waiting.clear();
    return;
  }
  switch (s.phase) {
    case Phase::FadeIn:
      // Moving down one pixel in each of the 20 steps undoes the 20-pixel lift from startNext, so
      // the toast settles at the screen's centre.
      w->move(w->left(), w->top() + 1);
      s.alpha += kAlphaStep;
      w->setOpacity(std::min(s.alpha, 255));
      if (++s.step == kSteps) {
        s.phase = Phase::Hold;
        // The same timer id is re-armed with a one-second interval, so the Hold phase is a single
        // tick.
        w->setTimer(kTimerId, kHoldMs, tick);
      }
      break;
    case Phase::Hold:
      s.phase = Phase::FadeOut;
      s.step = 0;
      w->setTimer(kTimerId, kStepMs, tick);
      break;
    case Phase::FadeOut:
      s.alpha -= kAlphaStep;
      w->setOpacity(std::clamp(s.alpha, 0, 255));
      if (++s.step == kSteps) finish(w);
      break;
    case Phase::Idle:
      // A tick that arrives while Idle only stops the timer.
      w->killTimer(kTimerId);
      break;
  }
}

void startNext() {
  ToastState& s = state();
  gui::Window* w = toastWindow();
  if (!w || s.waiting.empty()) return;
  const ToastRequest r = std::move(s.waiting.front());
  s.waiting.pop_front();
  // The observer sees the text before the window changes.
  if (s.observer) s.observer(r.text);

  w->setOpacity(0);
  w->show();
  auto& frame = w->frame("外形框1");
  auto& label = w->label("标签1");
  // The mapping is 0 to a solid line (1), 6 to no line (0), and any other value unchanged;
  // unchanged settings carry over to later toasts.
  frame.setLineStyle(r.borderStyle == 0 ? 1 : r.borderStyle == 6 ? 0 : r.borderStyle);
  if (r.width != 0 && r.height != 0) {
    w->resize(r.width, r.height);
    frame.setRect(0, 0, r.width, r.height);
    label.setRect(2, 2, r.width - 4, r.height - 4);
  }
  if (r.backColor != 0) {
    frame.setLineColor(r.backColor);
    label.setBackColor(r.backColor);
  }
  if (r.textColor != 0) label.setTextColor(r.textColor);
  if (!r.fontName.empty()) label.setFont(r.fontName, r.fontSize);
  label.setText(r.text);
  w->centre();
  w->move(w->left(), w->top() - 20);

  s.phase = Phase::FadeIn;
  s.window = w->handle();
  s.step = 0;
  s.alpha = 0;
  w->setTimer(kTimerId, kStepMs, tick);
}

}  // namespace

void loadToastWindow() { toastWindow(); }

void showToast(const std::string& text, int borderStyle, gui::Rgb backColor, gui::Rgb textColor,
               const std::string& fontName, int fontSize, int width, int height) {
  // A call made off the GUI thread is dropped without a toast.
  if (!gui::checkUiThread("showToast")) return;
  ToastState& s = state();
  // A toast window destroyed mid-toast (program end) leaves no timer behind to finish it.
  if (s.phase != Phase::Idle && !gui::windowExists(s.window)) {
    s.phase = Phase::Idle;
    s.waiting.clear();
  }
  s.waiting.push_back({text, borderStyle, backColor, textColor, fontName, fontSize, width, height});
  // While a toast runs, the request waits; finish picks it up in turn.
  if (s.phase == Phase::Idle) startNext();
}

bool toastBusy() {
  const ToastState& s = state();
  return s.phase != Phase::Idle || !s.waiting.empty();
}

// std::exchange installs the new observer and returns the old one, so a test can restore it
// afterwards.
ToastObserver setToastObserver(ToastObserver observer) { return std::exchange(state().observer, std::move(observer)); }
