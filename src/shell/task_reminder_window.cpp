/*
 * Runs the pop-up that announces a monitored task. On creation it loads the watch list, the item
 * layout and the reminder settings, and starts the clock that fires a scan on each tick.
 * showAnnouncedTask, called on the GUI thread with a scan's result, fills the single list item,
 * plays the sound and shows the window in a spot that leaves the panel free. Clicks on the item's
 * two links either open the competitor lookup or open the task page, using the link kept in the
 * hidden element 8.
 */
#include "shell/task_reminder_window.h"

#include <QRect>
#include <QWidget>

#include "gui/icon_list.h"
#include "gui/platform.h"
#include "gui/title_bar.h"
#include "gui/window.h"
#include "shell/main_panel.h"
#include "shell/panel_pictures.h"
#include "shell/reminder_settings.h"
#include "shell/reminder_settings_window.h"
#include "shell/sounds.h"
#include "tools/competitor_lookup.h"

namespace {

constexpr const char* kList = "图标列表框EX_任务";
constexpr const char* kClock = "时钟1";

void layoutTaskItem(gui::IconList& list) {
  // The elements are numbered 1 to 8 in the order they are added: picture, title, content, reward,
  // remaining bids, the two links, and a value that holds the task link.
  list.clearElements();
  list.addElement(gui::ElementLayout::picture({2, 2, 16, 16}));
  list.addElement(gui::ElementLayout::text({20, 7, 230, 20}).withFont("微软雅黑", 10, 1));
  list.addElement(gui::ElementLayout::text({4, 25, 260, 90}, 0x333333).withMultiLine());
  list.addElement(gui::ElementLayout::text({4, 130, 70, 25}, 0x0000FF).withFormat(4));
  list.addElement(gui::ElementLayout::text({75, 126, 66, 25}, 0xFF0000).withFormat(1));
  list.addElement(gui::ElementLayout::link({140, 126, 55, 25}, 0x0000FF).withFormat(1));
  list.addElement(gui::ElementLayout::link({200, 126, 65, 25}, 0x0000FF).withFormat(1));
  list.addElement(gui::ElementLayout::value(0xFF0000));
  list.setItemSize(0, 160);
  list.redraw();
}

// The bottom right of the screen, unless the panel is there: then beside it, so the pop-up never
// hides the panel's controls (its bottom bar lies in that corner).
void placeClearOfPanel(gui::Window& w) {
  // With a 1920×1080 screen and a 270×200 pop-up, the corner spot is x 1650, y 850; the 30 pixels
  // leave room above the screen's bottom edge.
  QRect place(gui::screenWidth() - w.width(), gui::screenHeight() - w.height() - 30, w.width(), w.height());
  const gui::Window* panel = gui::findWindowById(kMainPanelId);
  if (panel && panel->visible()) {
    const QRect taken = panel->widget()->frameGeometry();
    if (place.intersects(taken)) {
      // If there is room left of the panel, the pop-up ends one pixel before the panel; otherwise
      // it goes right of the panel when it fits there; if neither fits it stays in the corner.
      if (taken.left() >= place.width())
        place.moveRight(taken.left() - 1);
      else if (taken.right() + place.width() < gui::screenWidth())
        place.moveLeft(taken.right() + 1);
    }
  }
  w.move(place.left(), place.top());
}

void setUpTaskReminderWindow(gui::Window& w) {
  w.onCreated = [&w] {
    w.move(gui::screenWidth() - w.width(), gui::screenHeight() - w.height() - 30);
    // The competitor lookup window is loaded hidden ahead of time, so that a click on element 6
    // finds it.
    if (!gui::findWindowById(kCompetitorLookupWindowId))
      gui::Window::load(kCompetitorLookupWindowId, gui::LoadOptions::hidden());
    loadWatchList();
    layoutTaskItem(w.iconList(kList));
    // The settings must be loaded before the clock's interval is read from gReminderSettings.
    loadReminderSettings();
    gui::Timer& clock = w.timer(kClock);
    clock.onTick = [] { startTaskMonitorTick(); };
    clock.setInterval(gReminderSettings.get().checkPeriodMs);
  };
  // Returning false refuses the close, so the window and its monitor clock stay alive while
  // hidden.
  w.onMayClose = [&w] {
    w.hide();
    return false;
  };
  w.titleBar("窗口EX1").onButton = [&w](int button) {
    if (button == 1) openReminderSettingsWindow(&w);
  };
  w.iconList(kList).onElementClick = [&w](int item, int element) {
    // Clicks on item 0 are ignored.
    if (item == 0) return;
    const std::string link = w.iconList(kList).elementText(item, 8);
    if (element == 6) {
      showCompetitorLookupWindow();
      lookUpCompetitors(link);
    } else if (element == 7) {
      if (gui::UrlOpener* opener = gui::platform().urls) opener->open(link);
    }
  };
}

}  // namespace

void registerTaskReminderWindow() { gui::registerWindowClass(kTaskReminderWindowId, setUpTaskReminderWindow); }

void showAnnouncedTask(const std::optional<MonitoredTask>& task, bool soundOn, const std::string& soundName) {
  gui::Window* w = gui::findWindowById(kTaskReminderWindowId);
  if (!w) return;
  gui::IconList& list = w->iconList(kList);
  // The list is cleared before each task, so it holds at most one item: the latest announcement.
  if (task) {
    list.clearItems();
    const int item = list.addItem();
    list.setElementPicture(item, 1, taskIconIndex());
    list.setElementText(item, 2, task->title);
    list.setElementText(item, 3, task->content);
    list.setElementText(item, 4, task->reward);
    list.setElementText(item, 5, "剩标：" + task->remainingBids);
    list.setElementText(item, 6, " 查参与");
    list.setElementText(item, 7, " 立即投标");
    list.setElementText(item, 8, task->link);
  }
  list.redraw();
  // An empty scan only redraws; the window keeps whatever it showed before and does not come
  // forward.
  if (!task) return;
  if (soundOn) playNamedSound(soundName);
  // The window is moved into place before it is shown, so it never appears over the panel.
  placeClearOfPanel(*w);
  w->show();
}

// If the window is not loaded, nothing happens; the new period applies once onCreated runs.
void restartTaskMonitorClock() {
  if (gui::Window* w = gui::findWindowById(kTaskReminderWindowId))
    w->timer(kClock).setInterval(gReminderSettings.get().checkPeriodMs);
}
