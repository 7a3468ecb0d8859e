#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "gui/ui_thread.h"
#include "support/sandbox.h"
#include "util/display_locale.h"

int main(int argc, char** argv) {
  enterTestSandbox();
  useChineseDisplayLocale();  // Qt's sizes and dates as the program shows them
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  // A widget touched from a worker fails the test that did it, instead of aborting the program.
  gui::setUiThreadViolationHandler(
      [](const char* where) { ADD_FAILURE() << "a kit call off the GUI thread: " << where; });
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(sandboxHome(), ec);
  return rc;
}
