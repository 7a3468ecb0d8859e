#pragma once
#include <QtGlobal>
#include <functional>
#include <memory>

class QTimer;

namespace gui {

// A repeating timer of the kit. It runs on Qt's clock, or, in the manual mode for tests, only
// when the test advances the clock; the mode is taken when the timer starts.
class KitTimer {
 public:
  explicit KitTimer(std::function<void()> onTick);
  ~KitTimer();
  KitTimer(const KitTimer&) = delete;
  KitTimer& operator=(const KitTimer&) = delete;

  void start(int intervalMs);  // 0 or less stops
  void stop();
  int interval() const { return interval_; }
  bool active() const { return interval_ > 0; }

 private:
  friend void advanceClock(qint64 ms);
  std::function<void()> onTick_;
  int interval_ = 0;
  std::unique_ptr<QTimer> qtimer_;
  bool manual_ = false;
  qint64 due_ = 0;
  quint64 order_ = 0;
};

// Manual clock: timers started while it is on fire only from advanceClock, in time order.
void setManualClock(bool on);
bool manualClock();
// Moves the manual clock on by ms, firing every timer that falls due on the way (a timer that
// falls due several times fires several times).
void advanceClock(qint64 ms);
// Milliseconds on the manual clock (0 at the start of the manual mode).
qint64 manualClockMs();

}  // namespace gui
