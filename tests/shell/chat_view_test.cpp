/*
 * Tests the chat view in layers. First comes layoutChatItem geometry, with a fixed-size measure so
 * rectangles can be checked to the pixel. Then come the drawing of captions, lines and bubble
 * skins, checked against pixels, and the cut-text helper wrappedLinesShown. After those are
 * MemoryCanvas and GdiPicture. Last is a live ChatView inside a host widget, which covers adding
 * rows, hit tests, clicks, the cursor, scrolling, new layouts and refusing calls off the UI
 * thread. Tests that use the real font or skins call prepareChatViewResources first. ChatRect
 * holds left, top, right and bottom, so {57, 25, 233, 65} is 176 wide.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "gui/fake_platform.h"
#include "gui/gbk_text.h"
#include "gui/ui_thread.h"
#include "shell/chat_canvas.h"
#include "shell/chat_item.h"
#include "shell/chat_skins.h"
#include "shell/chat_view.h"
#include "util/files.h"

namespace {

// Measures with fixed sizes, so that the geometry can be checked to the pixel.
class FixedMeasure : public ChatTextMeasure {
 public:
  // Sizes are looked up by exact text. Unknown texts measure 0 by 13 as a single line and 0 by 0
  // when wrapped, so only the texts a test registers take up width.
  std::map<QString, QSize> lines;
  std::map<QString, QSize> blocks;
  QSize singleLine(const QString& text) const override {
    auto it = lines.find(text);
    return it == lines.end() ? QSize(0, 13) : it->second;
  }
  QSize wrapped(const QString& text, int) const override {
    auto it = blocks.find(text);
    return it == blocks.end() ? QSize(0, 0) : it->second;
  }
  // The layouts below pad text by twice this value, 26, inside each bubble, and inset it by 13
  // from the bubble's left and top.
  int textTopOffset() const override { return 13; }
};

// Builds a text message with the given caption, text, side and style value, and converts its texts
// before it is laid out.
ChatViewItem textItem(const std::string& caption, const std::string& text, bool own, int style = 1) {
  ChatViewItem item;
  item.kind = kChatTextMessage;
  item.caption = caption;
  item.text = text;
  item.ownSide = own;
  item.styleValue = style;
  item.convertTexts();
  return item;
}

// Only the image's width and height matter to the layout cases that use it.
ChatImage imageOf(int w, int h) { return std::make_shared<const QImage>(w, h, QImage::Format_RGB32); }

// Worked case at width 400, other side, style 1. The face is 40 by 40 at (5,5). The caption starts
// at 57 and is 100 wide, though the name measures 30. The bubble below the caption is 150+26 wide
// and 13+26 = 39 high, raised to 40. The text is inset 13, and the row is 65+5 = 70 high. The own
// side mirrors this: the face sits at 400-45 = 355 and the bubble ends at 343. Style 0 drops the
// caption and lifts the bubble to 5, so the row is 50 high.
TEST(ChatItemLayout, TextMessagesOnEitherSideWithAndWithoutCaption) {
  FixedMeasure m;
  m.lines[QStringLiteral("nick")] = QSize(30, 13);
  m.blocks[QStringLiteral("hello")] = QSize(150, 13);
  struct Case {
    bool own;
    int style;
    ChatRect face, caption, bubble, text;
    int height;
  } cases[] = {
      {false, 1, {5, 5, 45, 45}, {57, 5, 157, 25}, {57, 25, 233, 65}, {70, 38, 220, 51}, 70},
      {true, 1, {355, 5, 395, 45}, {243, 5, 343, 25}, {167, 25, 343, 65}, {180, 38, 330, 51}, 70},
      {false, 0, {5, 5, 45, 45}, {0, 0, 0, 0}, {57, 5, 233, 45}, {70, 18, 220, 31}, 50},
  };
  for (const Case& c : cases) {
    ChatViewItem item = textItem("nick", "hello", c.own, c.style);
    layoutChatItem(item, 400, m);
    SCOPED_TRACE(testing::Message() << "own " << c.own << " style " << c.style);
    EXPECT_EQ(item.faceRect, c.face);
    EXPECT_EQ(item.captionRect, c.caption);
    EXPECT_EQ(item.bubbleRect, c.bubble);
    EXPECT_EQ(item.textRect, c.text);
    EXPECT_EQ(item.height, c.height);
    EXPECT_EQ(item.layoutWidth, 400);
  }
}

// An empty text still gets the 60 by 40 minimum bubble. A 1300-high block is cut to 1000 high, and
// the 26 of padding is added back for the bubble.
TEST(ChatItemLayout, BubbleMinimumAndTallTextCap) {
  FixedMeasure m;
  m.blocks[QStringLiteral("tall")] = QSize(200, 1300);
  ChatViewItem empty = textItem("", "", false);
  layoutChatItem(empty, 400, m);
  EXPECT_EQ(empty.bubbleRect.width(), 60);
  EXPECT_EQ(empty.bubbleRect.height(), 40);

  ChatViewItem tall = textItem("", "tall", false);
  layoutChatItem(tall, 400, m);
  EXPECT_EQ(tall.textRect.height(), 1000);
  EXPECT_EQ(tall.bubbleRect.height(), 1000 + 26);
}

// A 40-wide line gets a 100-wide bubble centred in 400 (150 to 250), with its text inset by 5 on
// each side. A 900-wide line is cut to 400-26-10 = 364.
TEST(ChatItemLayout, TextLinesAreCentredAndCut) {
  FixedMeasure m;
  m.lines[QStringLiteral("short")] = QSize(40, 13);
  m.lines[QStringLiteral("long")] = QSize(900, 13);
  ChatViewItem line;
  line.kind = kChatTextLine;
  line.text = "short";
  line.convertTexts();
  layoutChatItem(line, 400, m);
  EXPECT_EQ(line.bubbleRect, (ChatRect{150, 5, 250, 35}));
  EXPECT_EQ(line.textRect, (ChatRect{155, 5, 245, 35}));
  EXPECT_EQ(line.height, 40);

  line.text = "long";
  line.convertTexts();
  layoutChatItem(line, 400, m);
  EXPECT_EQ(line.bubbleRect.width(), 400 - 26 - 10);
}

// Worked cases: 400x300 halves to 200x150; 150x600 becomes 150 high and 37 wide (150*150/600 =
// 37.5, truncated); 100x50 stays as it is; 5x100 comes out 10 by 10. Each bubble is its content
// plus 6, but never below 60 by 40, and that minimum also applies when there is no picture.
TEST(ChatItemLayout, PictureMessagesAndNoticeCards) {
  FixedMeasure m;
  struct Case {
    int w, h, contentW, contentH;
  } cases[] = {{400, 300, 200, 150}, {5, 100, 10, 10}, {100, 50, 100, 50}, {150, 600, 37, 150}};
  for (const Case& c : cases) {
    ChatViewItem item;
    item.kind = kChatPictureMessage;
    item.picture = imageOf(c.w, c.h);
    layoutChatItem(item, 400, m);
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(item.pictureRect.width(), c.contentW);
    EXPECT_EQ(item.pictureRect.height(), c.contentH);
    EXPECT_EQ(item.bubbleRect.width(), std::max(c.contentW + 6, 60));
    EXPECT_EQ(item.bubbleRect.height(), std::max(c.contentH + 6, 40));
  }
  ChatViewItem none;
  none.kind = kChatPictureMessage;
  layoutChatItem(none, 400, m);
  EXPECT_EQ(none.bubbleRect.width(), 60);

  ChatViewItem card;
  card.kind = kChatNoticeCard;
  layoutChatItem(card, 400, m);
  // At width 400 the card's text takes 400-90-26-20 = 264 and its bubble 274. The card's 40 by 40
  // picture sits 5 inside the bubble's left edge at 57, and the text starts 5 to the picture's
  // right, at 107.
  const int maxText = 400 - 90 - 26 - 20;
  EXPECT_EQ(card.bubbleRect.width(), maxText + 10);
  EXPECT_EQ(card.bubbleRect.height(), 70);
  EXPECT_EQ(card.subtitleRect, (ChatRect{62, 10, card.bubbleRect.right - 5, 30}));
  EXPECT_EQ(card.pictureRect, (ChatRect{62, 30, 102, 70}));
  EXPECT_EQ(card.textRect, (ChatRect{107, 30, card.bubbleRect.right - 5, 70}));
}

// With the real font, a 300-character word followed by Chinese text must wrap within maxText, fill
// more than half of it, and run beyond three of the bubble's inner heights (40 -
// 2*gTextTopOffset).
TEST(ChatItemLayout, WrappingWithTheViewFont) {
  prepareChatViewResources();
  ChatViewItem item = textItem("nick", std::string(300, 'a') + " " + "结尾的几个字", false);
  layoutChatItem(item, 400);
  const int maxText = 400 - 90 - 2 * gTextTopOffset - 20;
  EXPECT_LE(item.textRect.width(), maxText);
  EXPECT_GT(item.textRect.width(), maxText / 2);
  // Several lines, wrapped inside the long word too.
  EXPECT_GT(item.textRect.height(), 3 * (40 - 2 * gTextTopOffset));
}

// Checks the three loaded skins and gBubbleSkin, the nine-slice split of a 100 by 30 body around
// centreRect, and how many pieces drawSkinBody draws for two sizes.
TEST(BubbleSkins, SlicesAndSingleDraw) {
  prepareChatViewResources();
  ASSERT_EQ(gBubbleSkinCount, 3);
  EXPECT_EQ(gBubbleSkin.textColour, 0xFFFFFFu);
  for (const BubbleSkin& s : gBubbleSkins) EXPECT_EQ(s.textColour, 0u);
  EXPECT_EQ(gBubbleSkin.centreRect, (ChatRect{20, 10, 40, 30}));

  // The middle piece takes the centre rect (20,10, 20 by 20) as its source and stretches it to the
  // 60 by 10 that the corners leave. The bottom-right piece is 30 by 10 in both source and
  // destination.
  const auto pieces = nineSlicePieces(gBubbleSkin.bodyRect, 0, 0, 100, 30, gBubbleSkin.centreRect);
  EXPECT_EQ(pieces[0].dest, QRect(0, 0, 10, 10));
  EXPECT_EQ(pieces[4].dest, QRect(10, 10, 60, 10));
  EXPECT_EQ(pieces[8].dest, QRect(70, 20, 30, 10));
  EXPECT_EQ(pieces[4].source, QRect(20, 10, 20, 20));
  EXPECT_EQ(pieces[8].source, QRect(40, 30, 30, 10));

  QImage target(200, 100, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  QPainter p(&target);
  // The return value is the number of pieces drawn: one for the 60 by 40 target and nine for the
  // 100 by 30 one.
  EXPECT_EQ(drawSkinBody(p, gBubbleSkins[1], ChatRect{10, 10, 70, 50}), 1);
  EXPECT_EQ(drawSkinBody(p, gBubbleSkins[1], ChatRect{10, 10, 110, 40}), 9);
  p.end();
  // Skin 2 is the solid green of own messages.
  EXPECT_EQ(target.pixelColor(40, 30).rgb() & 0xFFFFFF, 0xB6DA53u);

  const int before = gBubbleSkinCount;
  // Truncated PNG bytes are refused with -1, and both the skin count and the skin list keep their
  // size.
  EXPECT_EQ(addBubbleSkin("\x89PNG", 0), -1);
  EXPECT_EQ(gBubbleSkinCount, before);
  EXPECT_EQ(gBubbleSkins.size(), static_cast<size_t>(before));
}

// Rows of a rectangle of the image that hold a pixel darker than `below` (red channel): first and last, -1 when none.
std::pair<int, int> inkRows(const QImage& image, const QRect& rect, int below = 0xF0) {
  // The inner loop breaks at the first dark pixel in a row, since only whether a row has ink
  // matters.
  int first = -1, last = -1;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixelColor(x, y).red() < below) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

// Lowest red value in the rectangle, or 255 if every pixel there is white. Reading red alone
// suffices for the grey and black text measured here.
int darkest(const QImage& image, const QRect& rect) {
  int value = 255;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) value = std::min(value, image.pixelColor(x, y).red());
  return value;
}

// The caption's place is taller than one line, so the test checks that the caption is drawn at the
// top of that place. It compares ink rows with the same text drawn in grey into a one-line box at
// the caption's top.
TEST(ChatItemDrawing, CaptionGreyAtTheTopOfItsPlaceTextBlackLinesWhite) {
  prepareChatViewResources();
  const QFontMetrics fm(gGuiFont);
  ChatViewItem item = textItem("gjpqy", "hello", false);
  layoutChatItem(item, 400);
  ASSERT_GT(item.captionRect.height(), fm.height() + 2) << "the caption's place is taller than one line";
  QImage row(400, item.height, QImage::Format_ARGB32_Premultiplied);
  row.fill(Qt::white);
  MemoryCanvas canvas;
  {
    QPainter p(&row);
    drawChatItem(p, 0, 0, item, canvas);
  }
  // The same caption in a box of exactly one line, at the caption's top.
  QImage reference(400, item.height, QImage::Format_ARGB32_Premultiplied);
  reference.fill(Qt::white);
  {
    QPainter p(&reference);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(gGuiFont);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawText(QRect(item.captionRect.left, item.captionRect.top, item.captionRect.width(), fm.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item.shownCaption);
  }
  const QRect caption = item.captionRect.toQRect();
  EXPECT_EQ(inkRows(row, caption), inkRows(reference, caption));
  // The caption's darkest pixel must be close to the 0x80 grey pen, allowing 0x18 for
  // anti-aliasing. Message text must go darker than 0x40.
  EXPECT_NEAR(darkest(row, caption), 0x80, 0x18);
  EXPECT_LT(darkest(row, item.textRect.toQRect()), 0x40);

  ChatViewItem line;
  line.kind = kChatTextLine;
  line.text = "10:05";
  line.convertTexts();
  layoutChatItem(line, 400);
  QImage lineRow(400, line.height, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&lineRow);
    drawChatItem(p, 0, 0, line, canvas);
  }
  // Insetting by 10 and 5 keeps the corner sample on the line's grey background rather than on its
  // text.
  const QRect inner = line.textRect.toQRect().adjusted(10, 5, -10, -5);
  int brightest = 0;
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x) brightest = std::max(brightest, lineRow.pixelColor(x, y).red());
  EXPECT_EQ(lineRow.pixelColor(inner.left(), inner.top()).rgb() & 0xFFFFFF, 0xC1C1C1u);
  EXPECT_GT(brightest, 0xF0) << "white text on the grey line";
}

// A text cut by its box says so: its last shown line ends with "…", cut at a whole character, and
// every shown line fits the box.
TEST(ChatItemDrawing, CutTextEndsWithAnEllipsis) {
  prepareChatViewResources();
  const QFontMetrics fm(gGuiFont);
  const QString ellipsis(QChar(0x2026));
  // The chat window's notice card, whose second paragraph does not fit under the first.
  ChatViewItem card;
  card.kind = kChatNoticeCard;
  card.text =
      "接官方OPEN工作人员介入，配合官方OPEN开放市场的发展！暂时取消主动回复消息功能，回复请通过网页IM操作"
      "\r\n未来是否继续恢复开放回复聊天功能有待我们与平台OPEN协商沟通";
  card.convertTexts();
  layoutChatItem(card, 600);
  const QString wide(61, QChar(u'字'));
  // 32 characters, each a surrogate pair, repeated four times, so that a cut could fall between
  // the two halves of one character.
  const QString astral = QString::fromUtf8(u8"𠀀𠀁𠀂𠀃𠀄𠀅𠀆𠀇𠀈𠀉𠀊𠀋𠀌𠀍𠀎𠀏𠀐𠀑𠀒𠀓𠀔𠀕𠀖𠀗𠀘𠀙𠀚𠀛𠀜𠀝𠀞𠀟").repeated(4);
  // Heights as the layout measures them (a line holding Chinese is taller than the font's own).
  auto high = [](const QString& text, int width) { return fontTextMeasure().wrapped(text, width).height(); };
  // One wrapped line's height as layout measures it. The "fits" and "one line high" cases use it
  // directly, and the "one long word" and astral cases allow two lines.
  const int line = high(QStringLiteral("字"), 150);
  const QString twoParagraphs = QStringLiteral("第一段") + QChar(QChar::LineSeparator) + QStringLiteral("第二段");
  struct Case {
    const char* name;
    QString text;
    int width, height;
    bool cut;
  } cases[] = {
      {"notice card", card.shownText, card.textRect.width(), card.textRect.height(), true},
      {"fits", QStringLiteral("短的提示"), 200, line, false},
      {"two paragraphs that fit", twoParagraphs, 200, high(twoParagraphs, 200), false},
      {"one long word", QString(200, QChar(u'a')), 150, 2 * line, true},
      {"one line high", wide, 150, line, true},
      {"characters outside the basic plane", astral, 150, 2 * line, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case must give at least one line, even when the text is cut.
    const QStringList lines = wrappedLinesShown(c.text, c.width, c.height);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back().endsWith(ellipsis), c.cut) << lines.back().toStdString();
    QString seen;
    for (const QString& l : lines) {
      EXPECT_LE(fm.horizontalAdvance(l), c.width) << l.toStdString();
      seen += l;
    }
    // Drop the ellipsis before comparing against the original text.
    if (c.cut) seen.chop(1);
    EXPECT_FALSE(!seen.isEmpty() && seen.back().isHighSurrogate()) << "a character cut in half";
    // What shows is the text's beginning, nothing left out on the way.
    QString whole = c.text;
    // The shown lines carry no line separator, so separators are removed from the original before
    // the prefix check.
    whole.remove(QChar(QChar::LineSeparator));
    EXPECT_TRUE(whole.startsWith(seen)) << seen.toStdString();
  }
  // At its laid-out size the notice card shows exactly two lines: its second paragraph is cut.
  EXPECT_EQ(wrappedLinesShown(card.shownText, card.textRect.width(), card.textRect.height()).size(), 2);
}

// create reuses the same pixel buffer for an unchanged size. fillAll(0x0000FF) reads back as red,
// so the value is taken in BGR order. A new size gives a premultiplied ARGB surface of that width,
// and release clears made() until the next create.
TEST(MemoryCanvas, KeepsItsSurfaceForTheSameSize) {
  MemoryCanvas canvas;
  canvas.release();  // nothing made yet: nothing happens
  QImage& first = canvas.create(20, 10);
  canvas.fillAll(0x0000FF);
  const uchar* bits = first.constBits();
  canvas.create(20, 10);
  EXPECT_EQ(canvas.image().constBits(), bits);
  EXPECT_EQ(canvas.image().pixelColor(5, 5), QColor(255, 0, 0));
  canvas.create(30, 12);
  EXPECT_EQ(canvas.width(), 30);
  EXPECT_EQ(canvas.image().format(), QImage::Format_ARGB32_Premultiplied);
  canvas.release();
  EXPECT_FALSE(canvas.made());
  canvas.create(4, 4);
  EXPECT_TRUE(canvas.made());
}

// The picture starts empty. After two loads it reports the second picture's 30 by 12. A failed
// load clears the current image and height, but ChatImage is a shared pointer, so a handle taken
// before still holds its image.
TEST(GdiPicture, LoadsMeasuresAndEmpties) {
  GdiPicture picture;
  EXPECT_EQ(picture.getWidth(), 0);
  ASSERT_TRUE(picture.loadFromBytes(defaultCardPng()));
  QImage wide(30, 12, QImage::Format_RGB32);
  wide.fill(Qt::red);
  ASSERT_TRUE(picture.loadFromBytes([&] {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    return bytes.toStdString();
  }()));
  int w = 0, h = 0;
  picture.querySize(w, h);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 12);
  const ChatImage kept = picture.getImageHandle();
  EXPECT_FALSE(picture.loadFromBytes("abcd"));
  EXPECT_EQ(picture.getImageHandle(), nullptr);
  EXPECT_EQ(picture.getHeight(), 0);
  // A handle given out before stays drawable.
  EXPECT_EQ(kept->width(), 30);

  // From a file: a regular file only, so a FIFO in its place returns at once with no picture.
  ASSERT_TRUE(ensureDirectory(dataFolder()));
  const std::string path = dataFolder() + "/card.png";
  ASSERT_TRUE(writeWholeFile(path, defaultCardPng()));
  EXPECT_TRUE(picture.loadFromFile(path));
  EXPECT_GT(picture.getWidth(), 0);
  const std::string fifo = dataFolder() + "/card-fifo.png";
  // Opening a FIFO for reading would block until a writer appears. loadFromFile must refuse it as
  // not a regular file, return false and leave the width at 0.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(picture.loadFromFile(fifo));
  EXPECT_EQ(picture.getWidth(), 0);
  std::remove(fifo.c_str());
}

// Each test gets a 420 by 300 host with the view filling it, plus a fake platform that records
// opened addresses. The vectors record the rows each click handler receives.
class ChatViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<QWidget>();
    host->resize(420, 300);
    view = new ChatView(host.get(), 0, 0, 420, 300, 0, 1);
    host->show();
    view->setFaceClickHandler([this](int row) { faces.push_back(row); });
    view->setNicknameClickHandler([this](int row) { nicknames.push_back(row); });
    view->setContentClickHandler([this](int row) { contents.push_back(row); });
  }
  // Sends a press and a release at one point, then processes events so that anything the click
  // posts is delivered before the checks.
  void click(QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    QApplication::processEvents();
  }
  // Returns the viewport's cursor after a move with no button held, showing what the view sets
  // over each part.
  Qt::CursorShape hover(QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    return view->viewport()->cursor().shape();
  }
  // Centre of an item's part, in viewport coordinates.
  QPoint centreOf(int row, const ChatRect& r) {
    // Parts are laid out relative to their row, so the row's top-left is added to the part's
    // centre.
    return view->itemRect(row).topLeft() + r.toQRect().center();
  }

  gui::ScopedFakePlatform platform;
  std::unique_ptr<QWidget> host;
  ChatView* view = nullptr;
  std::vector<int> faces, nicknames, contents;
};

// Rows are numbered in order from 0. Own messages take skin 1 and others skin 0; the message added
// with 7 and true also takes skin 0. The notice card takes skin 2, returns its link as its text
// and 5 as its user value. Out-of-range rows give an empty caption, or a default item of kind 0.
// Deleting row 0 moves the rest up, and clear leaves nothing for a hit test to find.
TEST_F(ChatViewTest, AddOperationsChooseSkinsAndTexts) {
  EXPECT_EQ(view->addTextMessage("a", nullptr, "x", 0, false, true), 0);
  EXPECT_EQ(view->addTextMessage("b", nullptr, "x", 0, false, false), 1);
  EXPECT_EQ(view->addTextMessage("c", nullptr, "x", 7, true, false), 2);
  EXPECT_EQ(view->addNoticeCard("t", nullptr, "s", nullptr, "", "http://shop.zbj.com/1", true, 5), 3);
  EXPECT_EQ(view->addTextLine("10:05"), 4);
  EXPECT_EQ(view->getItem(0).skinIndex, 1);
  EXPECT_EQ(view->getItem(1).skinIndex, 0);
  EXPECT_EQ(view->getItem(2).skinIndex, 0);
  EXPECT_EQ(view->getItem(3).skinIndex, 2);
  EXPECT_EQ(view->getItemText(3), "http://shop.zbj.com/1");
  EXPECT_EQ(view->getItemUserValue(3), 5);
  EXPECT_EQ(view->getItemCaption(4), "");
  EXPECT_EQ(view->getItemCaption(99), "");
  EXPECT_EQ(view->getItem(-1).kind, 0);
  view->deleteItem(0);
  EXPECT_EQ(view->getItemCount(), 4);
  EXPECT_EQ(view->getItemCaption(0), "b");
  view->clear();
  EXPECT_EQ(view->getItemCount(), 0);
  EXPECT_EQ(view->hitTest(QPoint(50, 20)).row, -1);
}

// Three messages, the middle one on the own side, followed by a card. Clicks on face, caption and
// bubble reach the face, nickname and content handlers with their row.
TEST_F(ChatViewTest, ClicksReachTheirRoutinesOrOpenTheLink) {
  for (int i = 0; i < 3; ++i) view->addTextMessage("nick", nullptr, "hello", 0, false, i == 1);
  view->addNoticeCard("官方提示", nullptr, "sub", nullptr, "", "http://shop.zbj.com/20461234");
  const ChatViewItem second = view->getItem(2);

  EXPECT_EQ(view->hitTest(centreOf(2, second.faceRect)).part, kChatPartFace);
  click(centreOf(2, second.faceRect));
  click(centreOf(1, view->getItem(1).captionRect));
  click(centreOf(0, view->getItem(0).bubbleRect));
  EXPECT_EQ(faces, std::vector<int>{2});
  EXPECT_EQ(nicknames, std::vector<int>{1});
  EXPECT_EQ(contents, std::vector<int>{0});

  // In the row but outside face, caption and bubble: nothing.
  const QPoint empty = view->itemRect(2).topLeft() + QPoint(view->rowWidth() - 3, second.height - 2);
  EXPECT_EQ(view->hitTest(empty).part, kChatPartNone);
  click(empty);
  EXPECT_EQ(faces.size() + nicknames.size() + contents.size(), 3u);

  const ChatViewItem card = view->getItem(3);
  // Only a card's bubble shows the pointing hand. Clicking it opens the card's link through the
  // platform and does not call the content handler.
  EXPECT_EQ(hover(centreOf(3, card.bubbleRect)), Qt::PointingHandCursor);
  EXPECT_EQ(hover(centreOf(3, card.faceRect)), Qt::ArrowCursor);
  EXPECT_EQ(hover(centreOf(0, view->getItem(0).bubbleRect)), Qt::ArrowCursor);
  click(centreOf(3, card.bubbleRect));
  EXPECT_EQ(platform.urls.opened, std::vector<std::string>{"http://shop.zbj.com/20461234"});
  EXPECT_EQ(contents, std::vector<int>{0});
}

TEST_F(ChatViewTest, ScrollsAndHitsRowsBelowTheFold) {
  // 80 rows, a line and a message for each i. Each message's user value is i, so row 79 holds 39.
  for (int i = 0; i < 40; ++i) {
    view->addTextLine("10:0" + std::to_string(i % 10));
    view->addTextMessage("nick", nullptr, "message " + std::to_string(i), 0, false, i % 2 == 1, i);
  }
  QScrollBar* bar = view->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_GT(bar->maximum(), 0);
  view->scrollToBottom();
  EXPECT_EQ(bar->value(), bar->maximum());
  const QRect last = view->itemRect(79);
  // After scrollToBottom the last row's bottom meets the viewport's bottom, and a hit at the top
  // of the viewport lands on a row after 0.
  EXPECT_EQ(last.bottom() + 1, view->viewport()->height());
  const ChatHit hit = view->hitTest(centreOf(79, view->getItem(79).bubbleRect));
  EXPECT_EQ(hit.row, 79);
  EXPECT_EQ(hit.part, kChatPartBubble);
  EXPECT_EQ(view->getItemUserValue(hit.row), 39);
  EXPECT_GT(view->hitTest(QPoint(10, 0)).row, 0);
  // Drawing the scrolled view puts the own bubble's green in the last row.
  const QImage shot = view->viewport()->grab().toImage();
  // 10 pixels above the bubble's centre falls inside its 13-pixel padding, above the one-line
  // text, so the sample reads the bubble's fill.
  const QPoint inBubble = centreOf(79, view->getItem(79).bubbleRect) + QPoint(0, -10);
  EXPECT_EQ(shot.pixelColor(inBubble).rgb() & 0xFFFFFF, 0xB6DA53u);
}

TEST_F(ChatViewTest, StyleValueAndWidthChangesLayOutAgain) {
  view->addTextMessage("nick", nullptr, "hello", 0, false, true);
  view->addTextLine("10:05");
  EXPECT_GT(view->getItem(0).captionRect.width(), 0);
  // setStyleValue(0) lays out existing rows again without captions, which moves the bubble up to
  // 5.
  view->setStyleValue(0);
  EXPECT_EQ(view->getItem(0).captionRect.width(), 0);
  EXPECT_EQ(view->getItem(0).bubbleRect.top, 5);

  const int before = view->getItem(0).faceRect.left;
  // After both resizes and the event loop, rows are laid out again at the new rowWidth, and the
  // own face stays 45 from the right edge.
  host->resize(320, 300);
  view->resize(320, 300);
  QApplication::processEvents();
  const ChatViewItem moved = view->getItem(0);
  EXPECT_EQ(moved.layoutWidth, view->rowWidth());
  EXPECT_EQ(moved.faceRect.left, view->rowWidth() - 45);
  EXPECT_LT(moved.faceRect.left, before);
}

TEST_F(ChatViewTest, ItemOperationsFromAWorkerAreRefused) {
  std::vector<std::string> faults;
  // The previous handler is saved so that it can be put back after the join.
  auto previous = gui::setUiThreadViolationHandler([&](const char* where) { faults.push_back(where); });
  int row = 0;
  std::thread worker([&] { row = view->addTextLine("late"); });
  worker.join();
  gui::setUiThreadViolationHandler(previous);
  // A call from another thread returns -1, adds no row, and reports its name to the UI-thread
  // handler.
  EXPECT_EQ(row, -1);
  EXPECT_EQ(view->getItemCount(), 0);
  EXPECT_EQ(faults, std::vector<std::string>{"ChatView::addTextLine"});
}

}  // namespace
