#pragma once
#include <QSize>
#include <QStringList>
#include <QString>
#include <string>

#include "shell/chat_canvas.h"
#include "shell/chat_skins.h"

class QPainter;

enum ChatItemKind {
  kChatTextMessage = 0,
  kChatTextLine = 1,  // centred: times and notices
  kChatPictureMessage = 2,
  kChatNoticeCard = 3,
};

// One row of the chat view. Geometry is in row coordinates ((0, 0) the row's top-left corner) and
// holds for one row width, `layoutWidth`; 0 there asks for a new layout.
struct ChatViewItem {
  int kind = kChatTextMessage;
  int layoutWidth = 0;
  int height = 0;
  ChatImage facePicture;  // null: the default face
  ChatRect faceRect;
  ChatImage picture;      // a picture message's picture; on a card null means the default card picture
  ChatRect pictureRect;
  int skinIndex = 0;
  ChatRect bubbleRect;
  std::string text;  // GBK, like caption, subtitle and link
  ChatRect textRect;
  std::string caption;
  ChatRect captionRect;
  std::string subtitle;
  ChatRect subtitleRect;
  std::string link;
  int styleValue = 0;  // 0 hides the caption
  bool ownSide = false;
  int userValue = 0;

  // The texts as Qt strings, made once when the item is filled.
  QString shownText;
  QString shownCaption;
  QString shownSubtitle;
  void convertTexts();
};

// How texts are measured for the layout. The view uses its font; tests give fixed sizes.
class ChatTextMeasure {
 public:
  virtual ~ChatTextMeasure() = default;
  // One line, not cut: its natural width and the line height.
  virtual QSize singleLine(const QString& text) const = 0;
  // Wrapped at maxWidth (between words, or inside a word longer than the line).
  virtual QSize wrapped(const QString& text, int maxWidth) const = 0;
  // The top offset of one line in a 40-pixel bubble.
  virtual int textTopOffset() const = 0;
};

// Measures with gGuiFont.
class FontTextMeasure : public ChatTextMeasure {
 public:
  QSize singleLine(const QString& text) const override;
  QSize wrapped(const QString& text, int maxWidth) const override;
  int textTopOffset() const override { return gTextTopOffset; }
};
const ChatTextMeasure& fontTextMeasure();

// Computes the item's geometry for a row `width` pixels wide.
void layoutChatItem(ChatViewItem& item, int width, const ChatTextMeasure& measure = fontTextMeasure());

// The lines of a wrapped text that a box of this size shows, as drawn: whole lines, the last one
// ending with "…" when the text goes on past the box.
QStringList wrappedLinesShown(const QString& text, int width, int height);

// Scales a size down into a box, keeping its aspect ratio.
QSize fitSize(int width, int height, int maxWidth, int maxHeight);

// Draws a laid-out item into a row of its size at (x, y) of the target, composed on `canvas` first.
void drawChatItem(QPainter& target, int x, int y, const ChatViewItem& item, MemoryCanvas& canvas);
// The drawing steps, on a painter whose origin is the row's top-left corner.
void drawTextLineItem(QPainter& painter, const ChatViewItem& item);
void drawBubbleItem(QPainter& painter, const ChatViewItem& item);
void drawBubbleBody(QPainter& painter, const ChatViewItem& item);
