/*
 * Keeps the report handler and one reported flag per companion under a mutex, and posts each
 * companion's first problem to the handler on the UI thread. Also builds the environment for
 * programs this one starts.
 */
#include "gui/companions.h"

#include <mutex>

#include "gui/ui_thread.h"
#include "util/display_locale.h"

namespace gui {
namespace {

std::mutex gMutex;
CompanionReport gReport;
bool gReported[2] = {false, false};

}  // namespace

CompanionReport setCompanionReport(CompanionReport report) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::swap(gReport, report);
  return report;
}

void reportCompanionProblem(Companion which, CompanionProblem problem) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    bool& reported = gReported[which == Companion::browserHelper ? 0 : 1];
    if (reported) return;
    reported = true;
  }
  postToUi([which, problem] {
    CompanionReport report;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      // The handler is copied under the lock and called outside it, so a handler that calls
      // setCompanionReport cannot deadlock on gMutex.
      report = gReport;
    }
    if (report) report(which, problem);
  });
}

void resetCompanionReports() {
  std::lock_guard<std::mutex> lock(gMutex);
  gReported[0] = gReported[1] = false;
}

QProcessEnvironment startedProgramEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const LocaleVariable& v : userLocaleVariables()) {
    const QString name = QString::fromStdString(v.name);
    // A variable with a value is set as the user gave it; one without a value is removed from the
    // environment.
    if (v.value)
      environment.insert(name, QString::fromLocal8Bit(*v.value));
    else
      environment.remove(name);
  }
  return environment;
}

}  // namespace gui
