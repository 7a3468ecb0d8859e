#include <gtest/gtest.h>

#include <QScrollBar>

#include "gui/icon_list.h"
#include "gui/window.h"
#include "shell/chat_window.h"
#include "shell/main_panel.h"
#include "shell_fixture_helpers.h"
#include "support/shots.h"

// The chat window as a seller sees it, in <build>/shots: a conversation from the demo chat list with
// a sent text, a picture message and a card, its top with the notice card, and the emoticon panel open.
namespace {

using ChatPictures = ShellTest;

TEST_F(ChatPictures, ChatWindow) {
  signIn();
  gui::Window* panel = gui::Window::load(kMainPanelId);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    return panel->iconList("聊天_列表").itemCount() > 0 && !panel->label("标签_昵称").text().empty();
  }));
  panel->iconList("聊天_列表").fireElementClick(1, 2);
  gui::Window* w = gui::findWindowById(kChatWindowId);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    return gChatView && gChatView->getItemCount() == 8 && w->picture("图片框_对象头像小").hasPicture();
  }));
  w->edit("编辑框_发送聊天").setText("好的，我今天下午看一下初稿，有修改意见再联系您。");
  w->button("按钮_发送").fireClick();
  gChatView->addPictureMessage("青竹设计", nullptr, chatPicture(noticePicturePng()));
  gChatView->addNoticeCard("店铺链接", nullptr, "青竹设计工作室", nullptr, "", "http://shop.zbj.com/20461234", true);
  gChatView->scrollToBottom();
  gui::waitProcessingEvents(100);

  EXPECT_TRUE(saveShot(w->widget(), "shell-ChatWindow"));
  // The top of the conversation: the notice card with its cut second paragraph.
  gChatView->verticalScrollBar()->setValue(0);
  gui::waitProcessingEvents(50);
  EXPECT_TRUE(saveShot(w->widget(), "shell-ChatWindow-top"));
  w->control("超级按钮EX2").fireClick();
  gChatView->verticalScrollBar()->setValue(0);
  gui::waitProcessingEvents(50);
  EXPECT_TRUE(saveShot(w->widget(), "shell-ChatWindow-top-emoticons"));
}

}  // namespace
