#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <thread>

#include "gui/kit.h"
#include "kit_helpers.h"

using namespace gui;

namespace {

class WindowTest : public KitTest {
 protected:
  Window& load(LoadOptions options = {}) {
    options.visible = options.visible.value_or(true);
    Window* w = Window::load("KitSampleWindow", options);
    EXPECT_NE(w, nullptr);
    return *w;
  }
  // Focus goes only to controls of the active window.
  void makeActive(Window& w) {
    w.activate();
    QApplication::setActiveWindow(w.widget());
    QApplication::processEvents();
  }
};

TEST_F(WindowTest, ControlsStandAtTheirPlacesWithTheirCaptions) {
  Window& w = load();
  EXPECT_EQ(w.title(), "控件示例");
  EXPECT_EQ(w.width(), 640);
  EXPECT_EQ(w.height(), 480);
  EXPECT_EQ(w.left(), 40);
  EXPECT_EQ(w.top(), 30);

  struct Place {
    const char* name;
    int x, y, width, height;
    const char* caption;
  };
  // Positions are in the parent: the frame's children relative to 外形框EX1, list pages to the page.
  const Place places[] = {
      {"外形框EX1", 8, 40, 300, 120, ""},        {"标签_标题", 8, 8, 200, 24, "请输入账号"},
      {"编辑框EX1", 8, 36, 280, 28, ""},         {"标签EX4", 16, 40, 160, 20, "请输入猪八戒账号/手机"},
      {"按钮_登录", 320, 40, 96, 32, "登  录"},  {"选择框_记住密码", 320, 80, 160, 26, "记住密码"},
      {"访客_表格", 0, 0, 624, 270, ""},         {"分组框EX1", 320, 140, 300, 56, "分组"},
      {"窗口EX1", 0, 0, 640, 30, ""},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    Control& c = w.control(p.name);
    EXPECT_EQ(c.left(), p.x);
    EXPECT_EQ(c.top(), p.y);
    EXPECT_EQ(c.width(), p.width);
    EXPECT_EQ(c.height(), p.height);
    EXPECT_EQ(c.text(), p.caption);
  }
  EXPECT_EQ(w.label("标签_标题").widget()->parentWidget(), w.frame("外形框EX1").widget());
  EXPECT_EQ(w.iconList("聊天_列表").widget()->parentWidget(), w.pages("选择夹EX1").childHost(2));
  EXPECT_EQ(w.combo("组合框_音效选择").itemText(2), "声音2");
  EXPECT_TRUE(w.checkBox("单选框EX1").checked());
  EXPECT_EQ(w.toolbar("工具条_聊天").buttonText(2), "显示设置");
  EXPECT_EQ(w.fileDialog("通用对话框1").filter(), "*.TXT|*.TXT");

  // The kit's control list keeps the definition order; edit boxes carry kind code 103.
  std::vector<std::string> edits;
  for (Control* c : w.controls())
    if (c->kindCode() == kKindEditBox) edits.push_back(c->name());
  EXPECT_EQ(edits, (std::vector<std::string>{"编辑框EX1", "编辑框EX2", "编辑框EX3"}));
}

TEST_F(WindowTest, ClassSetupRunsBeforeCreatedAndTimersStartAfter) {
  std::vector<std::string> order;
  registerWindowClass("KitSampleWindow", [&](Window& w) {
    order.push_back("setup");
    w.onCreated = [&] {
      order.push_back(w.timer("时钟_窗口收缩").interval() == 0 ? "created, timer still" : "created, timer running");
    };
  });
  Window& w = load();
  registerWindowClass("KitSampleWindow", nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"setup", "created, timer still"}));
  EXPECT_EQ(w.timer("时钟_窗口收缩").interval(), 100);
}

TEST_F(WindowTest, MayCloseDecidesAndDestroyedRunsOnce) {
  Window& w = load();
  const WindowHandle h = w.handle();
  bool allow = false;
  int destroyed = 0;
  w.onMayClose = [&] { return allow; };
  w.onDestroyed = [&] { ++destroyed; };
  w.requestClose();
  EXPECT_TRUE(windowExists(h));
  allow = true;
  w.titleBar("窗口EX1").pressButton(1);  // button 1 is "close"
  EXPECT_FALSE(windowExists(h));
  EXPECT_EQ(findWindowById("KitSampleWindow"), nullptr);
  EXPECT_EQ(destroyed, 1);
}

TEST_F(WindowTest, TitleBarButtonsReportTheirNumbers) {
  Window& w = load();
  std::vector<int> pressed;
  w.titleBar("窗口EX1").onButton = [&](int n) { pressed.push_back(n); };
  TitleBar& bar = w.titleBar("窗口EX1");
  clickAt(bar.widget(), bar.buttonRect(3).center());
  clickAt(bar.widget(), QPoint(100, 10));  // the caption area is no button
  EXPECT_EQ(pressed, std::vector<int>{3});
  EXPECT_EQ(bar.buttonRect(1).right(), bar.width() - 1);
}

TEST_F(WindowTest, TabReachesKeyHandlersInsteadOfMovingFocus) {
  Window& w = load();
  std::vector<int> released, pressed;
  w.onKeyUp = [&](int vk) { released.push_back(vk); };
  w.onKeyDown = [&](int vk) { pressed.push_back(vk); };
  makeActive(w);
  w.edit("编辑框EX1").focus();
  QWidget* edit = w.edit("编辑框EX1").widget();
  sendKey(edit, Qt::Key_Tab, true);
  sendKey(edit, Qt::Key_Tab, false);
  EXPECT_EQ(pressed, std::vector<int>{9});
  EXPECT_EQ(released, std::vector<int>{9});
  EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(WindowTest, ClicksAndFocusReachControlHandlers) {
  Window& w = load();
  makeActive(w);
  int labelClicks = 0, buttonClicks = 0;
  std::vector<bool> focus;
  w.label("标签EX4").onClick = [&] { ++labelClicks; };
  w.button("按钮_登录").onClick = [&] { ++buttonClicks; };
  w.edit("编辑框EX2").onFocus = [&](bool gained) { focus.push_back(gained); };
  clickAt(w.label("标签EX4").widget(), QPoint(5, 5));
  clickAt(w.button("按钮_登录").widget(), QPoint(5, 5));
  w.edit("编辑框EX2").focus();
  w.edit("编辑框EX3").focus();
  EXPECT_EQ(labelClicks, 1);
  EXPECT_EQ(buttonClicks, 1);
  EXPECT_EQ(focus, (std::vector<bool>{true, false}));

  std::vector<int> toolbar;
  w.toolbar("工具条_聊天").onButtonClick = [&](int n) { toolbar.push_back(n); };
  w.toolbar("工具条_聊天").setButtonSelected(2);
  EXPECT_EQ(w.toolbar("工具条_聊天").selectedButton(), 2);
}

TEST_F(WindowTest, OwnedWindowsGoWithTheirOwner) {
  Window& owner = load();
  Window* owned = Window::load("KitSampleWindow", LoadOptions::ownedBy(&owner).withVisible(false));
  ASSERT_NE(owned, nullptr);
  const WindowHandle h = owned->handle();
  EXPECT_FALSE(owned->visible());
  owner.destroy();
  EXPECT_FALSE(windowExists(h));
}

// The style draws controls coloured alike from the same cached pictures, whichever window they
// are in: a control coloured otherwise still shows its own colours, one coloured alike again looks
// the same.
TEST_F(WindowTest, ColouredControlsShowTheirOwnColoursWhateverWasDrawnBefore) {
  for (const char* name : {"按钮_登录", "组合框_音效选择"}) {
    SCOPED_TRACE(name);
    auto look = [&](Rgb back, Rgb text) {
      Window& w = load();
      Control& c = w.control(name);
      c.setBackColor(back);
      c.setTextColor(text);
      const QImage image = c.grab();
      w.destroy();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return image;
    };
    const QImage red = look(0x0000FF, 0xFFFFFF);
    const QImage blue = look(0xFF0000, 0xFFFFFF);
    const QImage redAgain = look(0x0000FF, 0xFFFFFF);
    const QImage redWithBlackText = look(0x0000FF, 0x000000);
    EXPECT_EQ(redAgain, red);
    EXPECT_NE(blue, red);
    EXPECT_NE(redWithBlackText, red);
    const QColor redFace = red.pixelColor(4, red.height() / 2);
    const QColor blueFace = blue.pixelColor(4, blue.height() / 2);
    EXPECT_GT(redFace.red(), redFace.blue() + 64) << redFace.name().toStdString();
    EXPECT_GT(blueFace.blue(), blueFace.red() + 64) << blueFace.name().toStdString();
  }
}

TEST_F(WindowTest, ModalLoadReturnsWhenTheWindowIsGone) {
  bool created = false;
  registerWindowClass("KitSampleWindow", [&](Window& w) {
    w.onCreated = [&] {
      created = true;
      postToUi([h = w.handle()] {
        if (Window* m = findWindow(h)) m->requestClose();
      });
    };
  });
  Window* result = Window::load("KitSampleWindow", LoadOptions::modalOver(nullptr));
  registerWindowClass("KitSampleWindow", nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(findWindowById("KitSampleWindow"), nullptr);
}

// A click handler that waits in a modal window while something else destroys its own window (a
// worker's result handed to the GUI thread, say) still reaches that window when the wait returns:
// it is destroyed, not freed, until the handler has returned.
TEST_F(WindowTest, AWindowDestroyedWhileItsHandlerWaitsInAModalLoopIsFreedAfterTheHandler) {
  Window& first = load();
  const WindowHandle firstHandle = first.handle();
  QPointer<QWidget> firstWidget = first.widget();
  bool widgetAfterTheWait = false, destroyedAfterTheWait = false;
  first.button("按钮_登录").onClick = [&first, &widgetAfterTheWait, &destroyedAfterTheWait, firstWidget] {
    registerWindowClass("KitSampleWindow", [](Window& modal) {
      modal.onCreated = [&modal] {
        const WindowHandle modalHandle = modal.handle();
        postToUi([modalHandle] {
          for (Window* w : allWindows())
            if (w->handle() != modalHandle) w->destroy();
          // The modal window stays a while: its loop goes on after the other window went.
          QTimer::singleShot(50, [modalHandle] { postToUi([modalHandle] {
            if (Window* m = findWindow(modalHandle)) m->destroy();
          }); });
        });
      };
    });
    Window::load("KitSampleWindow", LoadOptions::modalOver(nullptr));
    registerWindowClass("KitSampleWindow", nullptr);
    widgetAfterTheWait = !firstWidget.isNull();
    if (widgetAfterTheWait) destroyedAfterTheWait = first.destroyed();
  };
  clickAt(first.button("按钮_登录").widget(), QPoint(5, 5));
  EXPECT_TRUE(widgetAfterTheWait);
  EXPECT_TRUE(destroyedAfterTheWait);
  EXPECT_FALSE(windowExists(firstHandle));
  // Freed once the handler has returned.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(firstWidget.isNull());
}

// Closing a window tears its widgets down after its controls have let go of them: the focus
// leaving an edit box, a combo box or a grid, and the page frame losing its pages on the way,
// reach no freed control and run no handler of the closed window.
TEST_F(WindowTest, ClosingWhileAControlHasTheFocusRunsNoHandlerOfTheClosedWindow) {
  for (const char* name : {"编辑框EX1", "组合框_音效选择", "访客_表格"}) {
    SCOPED_TRACE(name);
    Window& w = load();
    makeActive(w);
    QWidget* top = w.widget();
    bool tearingDown = false;
    int lateCalls = 0;
    for (Control* c : w.controls())
      c->onFocus = [&](bool) { lateCalls += tearingDown; };
    w.pages("选择夹EX1").onPageChanged = [&](int) { lateCalls += tearingDown; };
    w.control(name).focus();
    ASSERT_TRUE(w.control(name).hasFocus());
    w.requestClose();
    // The window system's activation may come in after the window was hidden: the control has
    // the focus again when the widgets go.
    QApplication::setActiveWindow(top);
    tearingDown = true;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(findWindowById("KitSampleWindow"), nullptr);
    EXPECT_EQ(lateCalls, 0);
  }
}

TEST_F(WindowTest, UnknownWindowLoadsNothing) { EXPECT_EQ(Window::load("NoSuchWindow"), nullptr); }

TEST_F(WindowTest, MenusComeFromTheDefinition) {
  Window& w = load();
  fakes.dialogs.answers.push_back(3);
  EXPECT_EQ(w.popupMenu("示例菜单"), 3);
  ASSERT_EQ(fakes.dialogs.calls.size(), 1u);
  EXPECT_EQ(fakes.dialogs.calls[0].buttons, (std::vector<std::string>{"显示", "-", "设置", "-", "退出"}));
}

TEST_F(WindowTest, OpacityTitleAndCentre) {
  Window& w = load();
  w.setOpacity(0);
  EXPECT_EQ(w.opacity(), 0);
  w.setOpacity(300);
  EXPECT_EQ(w.opacity(), 255);
  w.setTitle("与（张三）的对话");
  EXPECT_EQ(w.title(), "与（张三）的对话");
  w.centre();
  EXPECT_EQ(w.left(), (screenWidth() - 640) / 2);
  EXPECT_EQ(w.top(), (screenHeight() - 480) / 2);
}

// ----- timers ---------------------------------------------------------------------------------

TEST_F(WindowTest, WindowTimersFollowTheManualClock) {
  setManualClock(true);
  Window& w = load();
  const WindowHandle h = w.handle();
  int ticks = 0, otherTicks = 0;
  EXPECT_EQ(setWindowTimer(h, 7, 1000, [&] { ++ticks; }), 7);
  advanceClock(2500);
  EXPECT_EQ(ticks, 2);
  // The same id replaces the timer.
  EXPECT_EQ(setWindowTimer(h, 7, 100, [&] { ++otherTicks; }), 7);
  advanceClock(300);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(otherTicks, 3);
  EXPECT_EQ(killWindowTimer(h, 7), 1);
  EXPECT_EQ(killWindowTimer(h, 7), 0);
  advanceClock(1000);
  EXPECT_EQ(otherTicks, 3);
}

TEST_F(WindowTest, TimerOnADestroyedWindowReturnsZeroAndNeverRuns) {
  setManualClock(true);
  Window& w = load();
  const WindowHandle h = w.handle();
  int ticks = 0;
  setWindowTimer(h, 1, 100, [&] { ++ticks; });
  w.destroy();
  EXPECT_EQ(setWindowTimer(h, 2, 100, [&] { ++ticks; }), 0);
  EXPECT_EQ(killWindowTimer(h, 1), 0);
  advanceClock(1000);
  EXPECT_EQ(ticks, 0);
}

TEST_F(WindowTest, DefinitionTimerTicksAndStopsAtZero) {
  setManualClock(true);
  Window& w = load();
  int ticks = 0;
  w.timer("时钟_窗口收缩").onTick = [&] { ++ticks; };
  advanceClock(350);
  EXPECT_EQ(ticks, 3);
  w.timer("时钟_窗口收缩").setInterval(0);
  advanceClock(1000);
  EXPECT_EQ(ticks, 3);
}

TEST_F(WindowTest, TimerRoutineMayDestroyItsWindow) {
  setManualClock(true);
  Window& w = load();
  const WindowHandle h = w.handle();
  int ticks = 0;
  setWindowTimer(h, 1, 100, [&, h] {
    ++ticks;
    if (Window* x = findWindow(h)) x->destroy();
  });
  advanceClock(500);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(windowExists(h));
}

// A toolbar narrower than its buttons' natural widths keeps every caption whole inside it.
TEST_F(WindowTest, NarrowToolbarKeepsEveryCaptionWhole) {
  Window& w = load();
  Toolbar& bar = w.toolbar("工具条_聊天");
  QList<QAbstractButton*> buttons = bar.widget()->findChildren<QAbstractButton*>();
  ASSERT_EQ(buttons.size(), 3);
  int natural = 0, text = 0;
  for (QAbstractButton* b : buttons) {
    natural += b->sizeHint().width();
    text += b->fontMetrics().horizontalAdvance(b->text()) + 4;
  }
  const int width = (natural + text) / 2;
  ASSERT_LT(width, natural);
  bar.setRect(bar.left(), bar.top(), width, bar.height());
  bar.widget()->layout()->activate();
  for (QAbstractButton* b : buttons) {
    SCOPED_TRACE(b->text().toStdString());
    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
    EXPECT_LE(b->geometry().right(), width - 1);
  }
}

TEST_F(WindowTest, WindowTimersFromAWorkerAreReportedAndSetNothing) {
  setManualClock(true);
  Window& w = load();
  int ticks = 0;
  ViolationRecorder recorder;
  int result = -1;
  std::thread worker([&, h = w.handle()] { result = setWindowTimer(h, 3, 100, [&] { ++ticks; }); });
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(recorder.where(), std::vector<std::string>{"setWindowTimer"});
  advanceClock(500);
  EXPECT_EQ(ticks, 0);
}

// setText gives one changed event, in a one-line box and in a multi-line one alike; typing
// into a multi-line box gives its own.
TEST_F(WindowTest, SetTextFiresOneChangedEvent) {
  Window& w = load();
  ControlDef def;
  def.name = "编辑框_内容";
  def.kind = "EditboxEx";
  def.props.insert(QStringLiteral("multiLine"), true);
  EditBox multi(w, def, w.widget());
  EditBox& single = w.edit("编辑框EX1");
  for (EditBox* box : {&single, &multi}) {
    SCOPED_TRACE(box->multiLine());
    int changes = 0;
    box->onTextChanged = [&] { ++changes; };
    box->setText("第一行\r\n第二行");
    EXPECT_EQ(changes, 1);
    if (box->multiLine()) {
      EXPECT_EQ(box->text(), "第一行\n第二行");
    }
    box->onTextChanged = nullptr;
  }
  int typed = 0;
  multi.onTextChanged = [&] { ++typed; };
  multi.focus();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(multi.widget(), &key);
  EXPECT_EQ(typed, 1);
  delete multi.widget();  // the box made here goes before its control object
}

}  // namespace

namespace {

// A CR LF in a label's text is one line break on screen (a toast's "\r\n\r\n" is one blank line,
// not two), and the text reads back as it was given.
TEST_F(WindowTest, LabelShowsCrLfAsOneLineBreak) {
  Window& w = load();
  Label& label = w.label("标签_标题");
  label.setText("甲\r\n\r\n乙");
  EXPECT_EQ(label.text(), "甲\r\n\r\n乙");
  const auto* shown = qobject_cast<const QLabel*>(label.widget());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), QStringLiteral(u"甲\n\n乙"));
}

}  // namespace
