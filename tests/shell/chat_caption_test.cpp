#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "gui/title_bar.h"
#include "gui/window.h"
#include "shell/chat_window.h"
#include "shell_fixture_helpers.h"

// The chat window is frameless: its title bar moves it, and so does the caption label that covers
// most of the bar. A click on the caption (no movement) is still a click.
namespace {

// Presses the left button at `from` in the widget, moves by `by` in four steps and lets go.
void drag(QWidget* target, QPoint from, QPoint by) {
  const QPoint global = target->mapToGlobal(from);
  auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(from + offset), QPointF(global + offset), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  };
  send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
  for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, by * step / 4, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, by, Qt::NoButton);
}

using ChatCaptionTest = ShellTest;

TEST_F(ChatCaptionTest, DraggingTheCaptionOrTheBarMovesTheWindowAndAClickStaysAClick) {
  gui::Window* w = gui::Window::load(kChatWindowId, gui::LoadOptions().withVisible(true));
  ASSERT_NE(w, nullptr);
  w->move(100, 100);
  gui::Label& caption = w->label("标签_昵称顶");
  caption.setText("与（青竹设计）的对话");
  int clicks = 0;
  caption.onClick = [&] { ++clicks; };

  drag(caption.widget(), QPoint(60, 12), QPoint(120, 80));
  EXPECT_EQ(w->left(), 220);
  EXPECT_EQ(w->top(), 180);
  EXPECT_EQ(clicks, 0);

  drag(w->titleBar("窗口EX1").widget(), QPoint(40, 20), QPoint(-70, -30));  // left of the caption
  EXPECT_EQ(w->left(), 150);
  EXPECT_EQ(w->top(), 150);

  drag(caption.widget(), QPoint(60, 12), QPoint(0, 0));  // pressed and let go in place
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(w->left(), 150);
  EXPECT_EQ(w->top(), 150);
}

}  // namespace
