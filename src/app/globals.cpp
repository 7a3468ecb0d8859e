#include "app/globals.h"

#include <atomic>

#include "gui/image_list.h"
#include "marketplace/marketplace_globals.h"
#include "shell/app_paths.h"
#include "shell/chat_refresh.h"
#include "shell/chat_window.h"
#include "shell/reminder_settings.h"
#include "tools/list_windows.h"
#include "tools/task_hall.h"
#include "tools/updater.h"

namespace {

std::atomic<int> gReleaseCount{0};

// The watch list holds this many entries until a watch-list file is loaded.
constexpr size_t kWatchedUrlSlots = 1000;

// Puts every global in its state before anyone logged in. The order is the program's fixed
// order of globals: marketplace client, chat view and its pictures, images, paths, reminder
// settings, chat snapshot, the list windows' paging state and service cache,
// the task hall's filter and the updater's download.
void resetAll() {
  resetMarketplaceGlobals();
  resetChatWindowGlobals();
  gImageList.reset();
  gPaths.reset();
  ReminderSettings settings;
  settings.watchedUrls.assign(kWatchedUrlSlots, std::string());
  gReminderSettings.set(std::move(settings));
  gChatSnapshot.reset();
  resetListWindowsGlobals();
  resetTaskHallGlobals();
  resetUpdateGlobals();
}

}  // namespace

void initGlobals() {
  gReleaseCount = 0;
  resetAll();
}

void releaseGlobals() {
  // The workers have been stopped before this runs, so nothing still reads what is emptied here.
  ++gReleaseCount;
  resetAll();
  gReminderSettings.reset();
}

int releaseGlobalsCount() { return gReleaseCount; }
