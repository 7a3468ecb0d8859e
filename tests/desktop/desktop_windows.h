#pragma once
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QString>

#include "desktop_display.h"
#include "shell_fixture_helpers.h"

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

// The whole screen as it shows.
inline QImage screen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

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
