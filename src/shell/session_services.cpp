#include "shell/session_services.h"

#include <atomic>
#include <iterator>
#include <utility>

#include "gui/icon_list.h"
#include "gui/image_list.h"
#include "gui/ui_thread.h"
#include "gui/window.h"
#include "marketplace/panel_readers.h"
#include "marketplace/user_profile.h"
#include "marketplace/web_client.h"
#include "shell/chat_refresh.h"
#include "shell/main_panel.h"
#include "shell/panel_pictures.h"
#include "shell/reminder_settings.h"
#include "shell/sounds.h"
#include "shell/tray.h"
#include "util/threads.h"

const SessionTimerIds gTimerIds{};

namespace {

ChatPollGate gChatGate;

gui::Window* panel() { return gui::findWindowById(kMainPanelId); }

void fillHeader(gui::Window& p, const UserProfile& profile) {
  p.picture("图片框_头像").setPictureBytes(profile.avatarPicture);
  if (profile.levelName.empty()) p.picture("图片框_等级").setVisible(false);
  p.label("标签_昵称").setText(profile.nickname);
  p.label("标签_昵称1").setText("ID(" + profile.userId + ")");
  p.label("标签_能力值").setText(profile.levelName);
}

// Whether the marketplace's end of this login was said (once per login, that is per panel).
bool gLoginEndedSaid = false;

void stopChatPoll(gui::Window& p) { killWindowTimer(p.handle(), gTimerIds.chatPollTimerId); }

// The marketplace no longer takes this login. Said once, in a balloon (a toast without a tray),
// and in the line of each tab the ended web session fed; the chat poll stops, as every poll would
// only be refused. At the login window (a saved login that no longer holds) nothing is said: it
// asks for a new login anyway.
void showLoginEnded(LoginPart part) {
  gui::Window* p = panel();
  if (!p) return;
  if (part == LoginPart::webSession) {
    stopChatPoll(*p);
    for (const PanelTab& tab : kWebSessionTabs) showTabLine(*p, tab, ReadStatus::sessionEnded);
  }
  if (std::exchange(gLoginEndedSaid, true)) return;
  showTrayBalloon(kNewMessageBalloonTitle, std::string("\r\n\r\n") + readStatusText(ReadStatus::sessionEnded));
}

void applyChatRefresh(unsigned ticket, const ChatRefresh& refresh) {
  gui::Window* p = panel();
  if (!p || !gChatGate.acceptResult(ticket)) {
    if (refresh.changed) gChatListPictures.dropped();
    return;
  }
  showTabLine(*p, kChatTab, refresh.status);
  if (refresh.status == ReadStatus::sessionEnded) stopChatPoll(*p);
  if (!refresh.changed) return;  // the chats shown stay
  gui::IconList& list = p->iconList("聊天_列表");
  list.clearItems();
  const int badge = newMessageBadgeIndex();
  for (const ChatRow& row : refresh.rows) {
    const int item = list.addItem();
    list.setElementPicture(item, 1, row.avatarImage);
    list.setElementText(item, 2, row.nickname);
    list.setElementText(item, 3, row.message);
    list.setElementText(item, 4, row.time);
    // The badge's picture shows its "1"; a text beside it would draw a second one over it.
    if (row.badge) list.setElementPicture(item, 5, badge);
    list.setElementText(item, 6, row.link);
    list.setElementText(item, 7, row.avatarUrl);
    list.setElementText(item, 8, row.uid);
  }
  list.redraw();
  gChatListPictures.shown(refresh.pictureLoad);
  if (refresh.anythingNew) {
    showTrayBalloon(kNewMessageBalloonTitle, kNewMessageBalloonText);
    playNamedSound("声音1");
  }
}

// Runs one chat read on a worker unless one runs already.
void startChatWork(bool compare) {
  const unsigned ticket = gChatGate.tryBegin();
  if (ticket == 0) return;
  const std::uint64_t worker = startThread([ticket, compare] {
    ChatRefresh result = compare ? pollChatListWork() : refreshChatListWork();
    postToUi([ticket, r = std::move(result)] { applyChatRefresh(ticket, r); });
    gChatGate.end();
  });
  if (worker == 0) gChatGate.end();
}

}  // namespace

void startChatPoll() { startChatWork(true); }
void startChatRefresh() { startChatWork(false); }
bool chatWorkBusy() { return gChatGate.busy(); }

void startWatchedTaskListFill() {
  gui::Window* p = panel();
  if (!p) return;
  p->picture("滚动框_任务").setVisible(true);
  gui::IconList& list = p->iconList("任务_列表");
  const int generation = list.beginLoad();
  const std::vector<std::string> urls = gReminderSettings.get().watchedUrls;
  const gui::WindowHandle handle = p->handle();
  startThread([handle, generation, urls] {
    // Every watched page, or none: a page that did not come leaves the tasks shown before.
    std::vector<TaskListItem> all;
    ReadStatus status = ReadStatus::ok;
    for (const std::string& url : urls) {
      if (workersStopRequested()) return;
      std::vector<TaskListItem> items;
      status = readTaskList(url, items);
      if (status != ReadStatus::ok) break;
      all.insert(all.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    postToUi([handle, generation, status, all = std::move(all)] {
      gui::Window* w = gui::findWindow(handle);
      if (!w) return;
      gui::IconList& l = w->iconList("任务_列表");
      if (!l.isCurrentLoad(generation)) return;
      w->picture("滚动框_任务").setVisible(false);
      showTabLine(*w, kTaskTab, status);
      if (status != ReadStatus::ok) return;
      l.clearItems();
      const int icon = taskIconIndex(), bid = bidBadgeIndex(), who = whoTakesPartIndex();
      for (const TaskListItem& t : all) {
        const int item = l.addItem();
        l.setElementPicture(item, 1, icon);
        l.setElementText(item, 2, t.title);
        l.setElementText(item, 3, t.description);
        l.setElementText(item, 4, t.reward);
        l.setElementText(item, 5, "剩标：" + t.remaining);
        l.setElementPicture(item, 6, bid);
        l.setElementText(item, 7, t.link);
        l.setElementPicture(item, 8, who);
      }
      l.redraw();
    });
  });
}

void startSessionServices(gui::Window& p) {
  const gui::WindowHandle handle = p.handle();
  gLoginEndedSaid = false;
  setLoginEndedObserver([](LoginPart part) { postToUi([part] { showLoginEnded(part); }); });
  // The profile and the task pages need no web session; the chats and the duty state do.
  const bool webSession = !gNoWebSession.get();
  startThread([handle, webSession] {
    const ReadStatus profileStatus = gWebClient.loadUserProfile();
    const UserProfile profile = gUserProfile.get();
    postToUi([handle, profile, webSession] {
      gui::Window* w = gui::findWindow(handle);
      if (!w) return;
      fillHeader(*w, profile);
      if (webSession) {
        setWindowTimer(handle, gTimerIds.chatPollTimerId, kChatPollIntervalMs, startChatPoll);
        startChatRefresh();
      }
      startWatchedTaskListFill();
    });
    if (!webSession) return;
    // The box shows 已上班 from the start: going on duty that did not happen takes it back, as a
    // switch of the seller's does. Without the profile there is no user id to switch: its failure
    // is the cause.
    const MarketplaceAnswer duty =
        profileStatus == ReadStatus::ok ? goOnDuty() : MarketplaceAnswer{profileStatus, {}};
    postToUi([handle, duty] {
      if (gui::Window* w = gui::findWindow(handle)) showDutySwitchResult(*w, true, duty, false);
    });
  });
}
