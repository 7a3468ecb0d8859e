#pragma once
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QString>
#include <cstdlib>
#include <filesystem>

#include "desktop_display.h"
#include "marketplace/saved_login.h"
#include "shell_fixture_helpers.h"
#include "util/ini.h"
#include "util/settings.h"

// What the desktop tests read off the X display, and their fixture.

// A window as xwininfo measures it.
struct XWindow {
  bool viewable = false;
  QRect geometry;  // absolute, without a frame
};

inline XWindow xwindow(unsigned long id) {
  const QString info = QString::fromUtf8(runProgram({"xwininfo", "-id", std::to_string(id)}));
  auto number = [&](const char* label) {
    const QRegularExpressionMatch m =
        QRegularExpression(QString::fromUtf8(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -100000;
  };
  XWindow w;
  w.viewable = info.contains(QStringLiteral("Map State: IsViewable"));
  w.geometry = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                     number("Height"));
  return w;
}

// A process's windows the X server shows, as xdotool finds them by the process id.
inline std::vector<unsigned long> visibleWindowsOf(qint64 pid) {
  const QString out = QString::fromUtf8(runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
  std::vector<unsigned long> ids;
  for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) ids.push_back(line.trimmed().toULong());
  return ids;
}

// The shown window of a process that has this size (a program's windows differ in size), or 0.
inline unsigned long shownWindowOf(qint64 pid, QSize size) {
  for (unsigned long id : visibleWindowsOf(pid))
    if (xwindow(id).geometry.size() == size) return id;
  return 0;
}

// A left click at a point of a window, as the pointer gives it.
inline void clickInWindow(unsigned long window, QPoint at) {
  runProgram({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), std::to_string(at.x()),
              std::to_string(at.y()), "click", "1"});
}

// The whole screen as it shows.
inline QImage screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// A window as the screen shows it.
inline QImage grab(unsigned long id) { return QGuiApplication::primaryScreen()->grabWindow(id).toImage(); }

// The share of pixels whose colour differs by more than a little; 1 when the sizes differ.
inline double differingShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  long differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      if (std::abs(qRed(p[col]) - qRed(q[col])) > 40 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 40 ||
          std::abs(qBlue(p[col]) - qBlue(q[col])) > 40)
        ++differing;
  }
  return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

inline bool sameLook(const QImage& a, const QImage& b) { return differingShare(a, b) < 0.01; }

// A shell test on the desktop display; skipped where no display could be started. A fixture's own
// SetUp goes on only when this one's did not skip or fail.
class DesktopShellTest : public ShellTest {
 protected:
  void SetUp() override {
    const DesktopDisplay& d = desktopDisplay();
    if (!d.displayStarted) GTEST_SKIP() << "no X display could be started for this test: " << d.problem;
    ASSERT_TRUE(d.managerStarted) << d.problem;
    ShellTest::SetUp();
  }
  bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }
};

// The real program run as a seller runs it, on the display with its window manager, in the test's
// home: its settings.ini points it at the fake marketplace. The settings and a saved login go
// after the test.
class RealProgramOnTheDisplay : public MarketplaceWindowTest {
 protected:
  void SetUp() override {
    if (!desktopDisplay().displayStarted || !desktopDisplay().managerStarted)
      GTEST_SKIP() << "no X display with a window manager: " << desktopDisplay().problem;
    MarketplaceWindowTest::SetUp();
    const std::string settings = settingsFilePath();
    std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
    for (const char* key : {"connect-to", "ca-file", "client-id", "app-secret", "redirect-uri", "update-public-key"})
      ASSERT_TRUE(writeIniValue(settings, "设置", key, getSetting(key)));
  }
  void TearDown() override {
    if (IsSkipped()) return;
    std::filesystem::remove(settingsFilePath());
    std::filesystem::remove(savedLoginPath());
    MarketplaceWindowTest::TearDown();
  }
  bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }
};
