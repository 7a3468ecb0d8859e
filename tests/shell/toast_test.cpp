#include <gtest/gtest.h>

#include "gui/fake_platform.h"
#include "gui/timers.h"
#include "gui/window.h"
#include "shell/shell.h"
#include "shell/toast.h"
#include "support/memory_figures.h"

namespace {

class ToastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerShellWindows();
    gui::setManualClock(true);
    loadToastWindow();
    w = gui::findWindowById(kToastWindowId);
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    gui::advanceClock(10000);  // let every queued toast end
    gui::setManualClock(false);
  }
  gui::Window* w = nullptr;
};

TEST_F(ToastTest, SlidesInHoldsAndFadesOut) {
  showToast("登录成功");
  EXPECT_TRUE(w->visible());
  EXPECT_EQ(w->opacity(), 0);
  EXPECT_EQ(w->label("标签1").text(), "登录成功");
  const int startTop = w->top();
  gui::advanceClock(20 * 20);
  EXPECT_EQ(w->opacity(), 255);
  EXPECT_EQ(w->top(), startTop + 20);
  gui::advanceClock(1000);
  EXPECT_EQ(w->opacity(), 255);  // still held
  gui::advanceClock(20 * 20);
  EXPECT_EQ(w->opacity(), 0);
  EXPECT_FALSE(w->visible());
  EXPECT_FALSE(toastBusy());
}

TEST_F(ToastTest, SecondToastWaitsAndSizeStays) {
  showToast("PC登入失败！，错误原因：code引用值为空！", 0, 0, 0, {}, 0, 700, 150);
  showToast("用户密码错误！");
  EXPECT_EQ(w->width(), 700);
  EXPECT_EQ(w->label("标签1").text(), "PC登入失败！，错误原因：code引用值为空！");
  gui::advanceClock(1800);
  // The second starts again from transparent, keeping the 700x150 size.
  EXPECT_TRUE(w->visible());
  EXPECT_EQ(w->label("标签1").text(), "用户密码错误！");
  EXPECT_EQ(w->opacity(), 0);
  EXPECT_EQ(w->width(), 700);
  EXPECT_EQ(w->height(), 150);
  EXPECT_EQ(w->label("标签1").width(), 696);
  gui::advanceClock(1800);
  EXPECT_FALSE(toastBusy());
}

TEST_F(ToastTest, BorderStyleMapping) {
  showToast("x", 6);
  EXPECT_EQ(w->frame("外形框1").lineStyle(), 0);
  gui::advanceClock(1800);
  showToast("y");
  EXPECT_EQ(w->frame("外形框1").lineStyle(), 1);
}

// Without a tray every new-message notice is a toast, all day long: a toast leaves nothing behind
// once it has faded out.
TEST_F(ToastTest, NothingOfAToastStaysOnceItEnded) {
  const std::string text(8192, 'x');
  const auto show = [&](int count) {
    for (int i = 0; i < count; ++i) {
      showToast(text + std::to_string(i));
      gui::advanceClock(1800);
      gui::processEvents();  // the manual clock runs no window events; the program's loop does
    }
  };
  show(20);
  ASSERT_FALSE(toastBusy());
  const long before = static_cast<long>(liveHeapBytes());
  show(500);
  ASSERT_FALSE(toastBusy());
  const long grown = static_cast<long>(liveHeapBytes()) - before;
  // Keeping each text would add 4 MB.
  EXPECT_LT(grown, 1 << 20) << "the heap grew by " << grown << " bytes over 500 toasts";
}

}  // namespace
