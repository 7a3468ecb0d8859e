/*
 * Builds the chat window and loads one conversation at a time. openChatFromList blanks the header
 * and the view, bumps gChatLoadGeneration and starts a worker thread. loadConversation fetches the
 * peer's picture and credit report, posts them to applyHeader, then reads the message history and
 * posts it to applyHistory. Each apply step is dropped unless its generation is still the current
 * one. Sending only adds the typed text to the view. The window's pictures and emoticon faces are
 * drawn in code.
 */
#include "shell/chat_window.h"

#include <QPainter>
#include <atomic>
#include <utility>
#include <vector>

#include "gui/gbk_text.h"
#include "gui/icon_list.h"
#include "gui/platform.h"
#include "gui/title_bar.h"
#include "gui/ui_thread.h"
#include "gui/window.h"
#include "marketplace/chat_readers.h"
#include "marketplace/shop_readers.h"
#include "marketplace/user_profile.h"
#include "shell/chat_skins.h"
#include "shell/main_panel.h"
#include "util/datetime.h"
#include "util/threads.h"

// A QPointer becomes null when the view is deleted, which is why callers check gChatView before
// using it.
QPointer<ChatView> gChatView;
SharedText gChatPeerHomeUrl;

namespace {

// Each opening gets a number; what a worker brings for an older opening is dropped (GUI thread).
int gChatLoadGeneration = 0;

// Picture box n shows entry n - 1; codes are what a click appends to the edit box.
constexpr const char* kEmoticonCodes[27] = {
    "[生气]",   "[吃饭]",   "[疑问(微笑)]", "[疑问(微笑)]", "[大哭]",   "[拳击]", "[投降]",
    "[俯卧撑]", "[疑问(不解)]", "[发财]", "[瞌睡]",   "[打酱油]", "[憨笑]", "[吃西瓜]",
    "[汗]",     "[惊恐]",   "[中标]",   "[越狱]",   "[摇头]",   "[念经]", "[害羞]",
    "[睡觉]",   "[勤奋]",   "[真棒]",   "[偷笑]",   "[听音乐]", "[晕]"};

constexpr const char* kRulesTitle = "猪八戒网IM消息系统使用规则（试行）";

std::string rulesText() {
  // The title is indented by 12 spaces, and lines are separated with \r\n for the information
  // dialog.
  std::string t = std::string(12, ' ') + kRulesTitle + "\r\n\r\n";
  t += "第一条 为维护猪八戒网IM消息系统的正常秩序，保障用户的合法权益，制定本规则。\r\n";
  t += "第二条 以下行为属于一般违规：发布违反国家法律法规的内容；群发广告信息；发送垃圾信息；"
       "引导用户脱离猪八戒网进行交易；其他利用消息系统从事违法违规活动的行为。\r\n";
  t += "第三条 以下行为属于严重违规：发布反动、色情、赌博、暴力等违法信息；冒充平台工作人员；"
       "发布欺诈信息骗取钱财；传播病毒或恶意链接；泄露他人隐私；恶意骚扰其他用户；"
       "多次一般违规且拒不改正。\r\n";
  t += "第四条 对违规用户，平台视情节轻重给予警告、限制消息功能、冻结账户直至永久封号等处罚。\r\n";
  t += "第五条 消息记录保存3个月，过期自动删除。\r\n";
  t += "第六条 为保障交易安全，猪八戒网有权对消息内容进行审查。\r\n\r\n";
  t += "（本规则摘自猪八戒网官方公告）";
  return t;
}

QImage closePicture() {
  // The two 2-pixel white lines run from (21,17) to (35,31) and from (21,31) to (35,17), crossing
  // at (28,24), the centre of the 56 x 48 picture.
  QImage image(56, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(QPointF(21, 17), QPointF(35, 31));
  p.drawLine(QPointF(21, 31), QPointF(35, 17));
  return image;
}

// A round face with the first character of its code.
QImage emoticonPicture(int n) {
  // n runs from 1 to 27 as the picture boxes are named. mid(1, 1) skips the code's opening
  // bracket.
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xD9, 0x9A, 0x1E), 1));
  p.setBrush(QColor(0xFF, 0xD4, 0x4F));
  p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
  const QString code = gui::toQString(kEmoticonCodes[n - 1]);
  QFont f = p.font();
  f.setPixelSize(14);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x7A, 0x4A, 0x00));
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, code.mid(1, 1));
  return image;
}

void openPeerHome() {
  if (gui::UrlOpener* opener = gui::platform().urls) opener->open(gChatPeerHomeUrl.get());
}

// The own face is read from the main panel's picture box; the result is empty when the panel or
// the box is missing.
std::string ownPictureBytes() {
  if (gui::Window* panel = gui::findWindowById(kMainPanelId))
    if (gui::Picture* own = panel->find<gui::Picture>("图片框_头像")) return own->pictureBytes();
  return {};
}

struct PeerHeader {
  std::string pictureBytes;
  std::string abilityLevel, credit, region, realNameStatus, registeredAt, shopLink;
};

struct HistoryRow {
  std::string time, nickname, text;
  bool own = false;
};

struct History {
  ChatImage ownFace, peerFace;
  std::vector<HistoryRow> rows;
  std::string failure;  // why the history did not come; empty when it did
};

// The header is dropped when the chat window is gone or another opening started after this one.
void applyHeader(int generation, const PeerHeader& h) {
  gui::Window* w = gui::findWindowById(kChatWindowId);
  if (!w || generation != gChatLoadGeneration) return;
  w->picture("图片框_对象头像小").setPictureBytes(h.pictureBytes);
  w->titleBar("窗口EX1").setPictureBytes(h.pictureBytes);
  w->label("标签_能力值").setText(h.abilityLevel);
  w->label("标签_诚信度").setText("诚信度：" + h.credit);
  w->label("标签_所在地区").setText(h.region);
  w->label("标签_实名认证").setText(h.realNameStatus);
  w->label("标签_注册时间").setText(h.registeredAt);
  gChatPeerHomeUrl.set(h.shopLink);
}

void applyHistory(int generation, const History& history) {
  // Stale histories are ignored just like stale headers, so a slow worker cannot overwrite a newer
  // peer's conversation.
  if (generation != gChatLoadGeneration || !gChatView) return;
  ChatView& view = *gChatView;
  view.clear();
  // The notice picture is the one the view decoded with its resources, shared by every opening.
  const ChatImage notice = gChatPictures[2].getImageHandle();
  // The card has an empty link, so clicking its bubble calls the content routine rather than
  // opening anything.
  view.addNoticeCard("官方提示", notice, "主动聊天功能已经取消运营", notice,
                     "接官方OPEN工作人员介入，配合官方OPEN开放市场的发展！暂时取消主动回复消息功能，回复请通过网页IM操作"
                     "\r\n未来是否继续恢复开放回复聊天功能有待我们与平台OPEN协商沟通",
                     "", false, 0);
  view.addTextLine("IM聊天功能提醒", 0);
  for (const HistoryRow& row : history.rows) {
    // Each history row is preceded by a centred time line. Own rows force skin 1 on the own side;
    // the peer's rows take skin 0 from their side.
    view.addTextLine(row.time, 0);
    if (row.own)
      view.addTextMessage(row.nickname, history.ownFace, row.text, 1, true, true, 0);
    else
      view.addTextMessage(row.nickname, history.peerFace, row.text, 0, false, false, 0);
  }
  // The failure text comes last, after whatever rows did arrive.
  if (!history.failure.empty()) view.addTextLine(history.failure, 0);
  view.scrollToBottom();
}

// The worker of one opening: the peer's picture and credit figures first, then the history.
void loadConversation(int generation, std::string uid, std::string pictureUrl, std::string ownBytes) {
  // This runs on a worker thread; everything it finds reaches the window only through postToUi.
  // The header is posted before the history is read, so it shows while messages are still loading.
  PeerHeader header;
  header.pictureBytes = fetchPicture(pictureUrl);
  CreditReport report;
  readCreditReport(uid, report);
  header.abilityLevel = report.abilityLevel;
  header.credit = report.credit;
  header.region = report.region;
  header.realNameStatus = report.realNameStatus;
  header.registeredAt = report.registeredAt;
  header.shopLink = report.shopLink;
  postToUi([generation, header] { applyHeader(generation, header); });

  std::vector<ChatMessage> messages;
  ReadStatus status = ReadStatus::ok;
  readChatMessages(uid, messages, &status);
  History history;
  history.failure = readStatusText(status, "聊天记录");
  history.ownFace = chatPicture(ownBytes);
  history.peerFace = chatPicture(header.pictureBytes);
  // With no known own user id, every message counts as the peer's.
  const std::string ownId = gUserProfile.get().userId;
  for (ChatMessage& m : messages)
    history.rows.push_back({std::move(m.time), std::move(m.senderNickname), std::move(m.text),
                            !ownId.empty() && m.senderUid == ownId});
  postToUi([generation, history = std::move(history)] { applyHistory(generation, history); });
}

// The text is only shown locally, under a fresh time line with the own face; empty text or a
// missing view leaves the box untouched.
void send(gui::Window& w) {
  gui::EditBox& box = w.edit("编辑框_发送聊天");
  const std::string text = box.text();
  if (text.empty() || !gChatView) return;
  gChatView->addTextLine(formatDateTime(std::nullopt, 1, 0), 0);
  gChatView->addTextMessage("权限不足！", chatPicture(ownPictureBytes()), text, 1, true, true, 0);
  gChatView->scrollToBottom();
  box.setText("");
}

void setUpChatWindow(gui::Window& w) {
  w.onCreated = [&w] {
    gui::Control& host = w.control("图片框1");
    // Deleting a null pointer does nothing, and deleting an earlier view nulls the QPointer before
    // the new one replaces it.
    delete gChatView.data();
    gChatView = new ChatView(host.widget(), 0, 0, host.width(), host.height(), 0, 1);
    // Reading the item is all a click does; a card's link is opened by the view itself.
    gChatView->setFaceClickHandler([](int row) { (void)gChatView->getItemCaption(row); });
    gChatView->setNicknameClickHandler([](int row) { (void)gChatView->getItemCaption(row); });
    gChatView->setContentClickHandler([](int row) {
      (void)gChatView->getItemCaption(row);
      (void)gChatView->getItemText(row);
    });
    w.picture("图片框_关闭").setPictureImage(closePicture());
    for (int n = 1; n <= 27; ++n)
      w.picture("图片框_表情" + std::to_string(n)).setPictureImage(emoticonPicture(n));
  };
  // Closing only hides the window, so openChatFromList finds and reuses the same window and view.
  w.onMayClose = [&w] {
    w.hide();
    return false;
  };
  w.picture("图片框_关闭").onClick = [&w] { w.hide(); };
  w.button("按钮_关闭").onClick = [&w] { w.hide(); };
  w.button("按钮_发送").onClick = [&w] { send(w); };
  // The button toggles the emoticon panel; picking an emoticon hides it again.
  w.control("超级按钮EX2").onClick = [&w] {
    gui::Frame& panel = w.frame("外形框_表情夹");
    panel.setVisible(!panel.visible());
  };
  for (int n = 1; n <= 27; ++n) {
    w.picture("图片框_表情" + std::to_string(n)).onClick = [&w, n] {
      // The code text is appended; the edit box shows the code, not the face picture.
      w.edit("编辑框_发送聊天").appendText(kEmoticonCodes[n - 1]);
      w.frame("外形框_表情夹").setVisible(false);
    };
  }
  w.picture("图片框_对象头像小").onClick = openPeerHome;
  w.label("标签_昵称顶").onClick = openPeerHome;
  w.label("标签_消息系统使用规则").onClick = [&w] {
    if (gui::Dialogs* d = gui::platform().dialogs) d->information(&w, kRulesTitle, rulesText());
  };
}

}  // namespace

ChatImage chatPicture(std::string_view bytes) {
  GdiPicture picture;
  // Bytes that do not decode give a null image.
  if (!picture.loadFromBytes(bytes)) return nullptr;
  return picture.getImageHandle();
}

std::string bigAvatarUrl(std::string url) {
  static const std::string small = "!small", big = "!big";
  // Each search resumes after the inserted text, so the replacement is never scanned again. For
  // example, "a!small.png" has the match at 1, becomes "a!big.png", and the next search starts at
  // 5.
  for (size_t at = url.find(small); at != std::string::npos; at = url.find(small, at + big.size()))
    url.replace(at, small.size(), big);
  return url;
}

// Numbers outside 1 to 27 give an empty string.
std::string emoticonCode(int n) { return n >= 1 && n <= 27 ? kEmoticonCodes[n - 1] : std::string(); }

void registerChatWindow() { gui::registerWindowClass(kChatWindowId, setUpChatWindow); }

void openChatFromList(gui::Window& panel, int item) {
  // Item 0 and numbers above the item count are ignored. Column 5 holds the unread badge, and
  // columns 2, 7 and 8 hold the nickname, picture URL and uid.
  if (item == 0) return;
  gui::IconList& list = panel.iconList("聊天_列表");
  if (item < 0 || item > list.itemCount()) return;
  list.setElementPicture(item, 5, 0);  // the badge goes

  gui::Window* w = gui::findWindowById(kChatWindowId);
  // A window loaded here starts hidden and is shown only once it exists.
  if (!w) w = gui::Window::load(kChatWindowId, gui::LoadOptions::hidden());
  if (!w) return;
  w->show();
  w->activate();

  const std::string nickname = list.elementText(item, 2);
  const std::string pictureUrl = bigAvatarUrl(list.elementText(item, 7));
  const std::string uid = list.elementText(item, 8);
  w->setTitle(nickname);
  w->label("标签_昵称顶").setText("与（" + nickname + "）的对话");
  // Until the worker's answers come, nothing of the previous peer stays on show.
  w->picture("图片框_对象头像小").clearPicture();
  w->titleBar("窗口EX1").setPictureBytes({});
  for (const char* name : {"标签_能力值", "标签_所在地区", "标签_实名认证", "标签_注册时间"}) w->label(name).setText("");
  w->label("标签_诚信度").setText("诚信度：");
  gChatPeerHomeUrl.set({});
  if (gChatView) gChatView->clear();

  // The bump makes every post still pending from an earlier opening stale.
  const int generation = ++gChatLoadGeneration;
  // The own picture is read here on the GUI thread and handed to the worker as a copy of its
  // bytes.
  startThread([generation, uid, pictureUrl, own = ownPictureBytes()] {
    loadConversation(generation, uid, pictureUrl, own);
  });
}

// Drops the peer URL and the shared chat view resources.
void resetChatWindowGlobals() {
  gChatPeerHomeUrl.reset();
  resetChatViewResources();
}
