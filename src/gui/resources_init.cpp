/*
 * Registers the compiled-in resources exactly once, however many callers or threads ask.
 */
#include "gui/resources_init.h"

#include <QtCore/qglobal.h>
#include <mutex>

// Kept outside the namespace, as Qt's resource macro cannot be used inside one.
static void initKitResources() { Q_INIT_RESOURCE(resources); }

namespace gui {

void ensureResources() {
  static std::once_flag once;
  std::call_once(once, initKitResources);
}

}  // namespace gui
