#include "gui/timers.h"

#include <QTimer>
#include <algorithm>
#include <vector>

#include "gui/ui_thread.h"

namespace gui {
namespace {
bool gManual = false;
qint64 gNow = 0;
quint64 gOrder = 0;
std::vector<KitTimer*> gManualTimers;

void forget(KitTimer* t) {
  gManualTimers.erase(std::remove(gManualTimers.begin(), gManualTimers.end(), t), gManualTimers.end());
}
}  // namespace

KitTimer::KitTimer(std::function<void()> onTick) : onTick_(std::move(onTick)) {}

KitTimer::~KitTimer() {
  stop();
  // A routine may end its own timer from inside the tick: the Qt timer goes once the tick is over.
  if (qtimer_) {
    QObject::disconnect(qtimer_.get(), nullptr, nullptr, nullptr);
    qtimer_.release()->deleteLater();
  }
}

void KitTimer::start(int intervalMs) {
  if (!checkUiThread("KitTimer::start")) return;
  stop();
  if (intervalMs <= 0) return;
  interval_ = intervalMs;
  if (gManual) {
    manual_ = true;
    due_ = gNow + intervalMs;
    order_ = ++gOrder;
    gManualTimers.push_back(this);
    return;
  }
  if (!qtimer_) {
    qtimer_ = std::make_unique<QTimer>();
    QObject::connect(qtimer_.get(), &QTimer::timeout, [this] {
      std::function<void()> tick = onTick_;  // the routine may destroy this timer
      callHandler("a timer", tick);
    });
  }
  qtimer_->start(intervalMs);
}

void KitTimer::stop() {
  interval_ = 0;
  if (manual_) {
    forget(this);
    manual_ = false;
  }
  if (qtimer_) qtimer_->stop();
}

void setManualClock(bool on) {
  gManual = on;
  gNow = 0;
}

bool manualClock() { return gManual; }

qint64 manualClockMs() { return gNow; }

void advanceClock(qint64 ms) {
  const qint64 target = gNow + ms;
  for (;;) {
    KitTimer* next = nullptr;
    for (KitTimer* t : gManualTimers) {
      if (t->due_ > target) continue;
      if (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->order_ < next->order_)) next = t;
    }
    if (!next) break;
    gNow = next->due_;
    next->due_ += next->interval_;
    next->order_ = ++gOrder;
    // The routine may stop or destroy this timer or others; the next round looks afresh.
    std::function<void()> tick = next->onTick_;
    callHandler("a timer", tick);
  }
  gNow = target;
}

}  // namespace gui
