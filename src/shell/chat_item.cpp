/*
 * Lays out and draws the rows of the chat view. layoutChatItem turns an item's kind, texts and
 * picture into rectangles for one row width, measuring text through a ChatTextMeasure.
 * drawChatItem composes the row on a MemoryCanvas (skin pieces, face, caption, text and pictures)
 * and copies it to the target. Layout and drawing read the shown* strings, so convertTexts has to
 * run after the texts are set. Wrapped text is drawn as whole lines only, the last one ending in
 * an ellipsis when text is left over.
 */
#include "shell/chat_item.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "gui/gbk_text.h"

namespace {

constexpr gui::Rgb kWhite = 0xFFFFFF;
constexpr gui::Rgb kGrey = 0x808080;

// Line breaks of a message become the layout's own line separators.
QString withLineSeparators(QString text) {
  // \r\n is replaced first; if the single-character passes ran first, it would become two
  // separators and an empty line.
  text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  text.replace(QLatin1Char('\r'), QChar::LineSeparator);
  return text;
}

// Lays out wrapped text at a width; the caller draws or measures the lines.
void wrapLines(QTextLayout& layout, int width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Widths of 0 or below are laid out at 1 pixel, so a box from a very narrow row still yields
    // lines to measure and draw.
    line.setLineWidth(std::max(width, 1));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
}

QString withoutLineEnd(QString line) {
  while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator)) line.chop(1);
  return line;
}

// A line after which the text goes on unseen: it ends with "…", shortened a whole character
// (grapheme) at a time until it fits.
QString cutLine(QString line, int width) {
  const QFontMetrics fm(gGuiFont);
  const QString ellipsis(QChar(0x2026));
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
  // Starting at the end, each toPreviousBoundary step drops one whole grapheme, never half a
  // surrogate pair or combining sequence.
  graphemes.toEnd();
  while (!line.isEmpty() && fm.horizontalAdvance(line + ellipsis) > width) {
    const qsizetype previous = graphemes.toPreviousBoundary();
    line.truncate(previous < 0 ? 0 : previous);
  }
  // When even one grapheme plus the ellipsis is too wide, the line empties and the result is the
  // ellipsis alone.
  return line + ellipsis;
}

struct ShownLine {
  QString text;
  QPointF baseline;  // relative to the box
};

// The lines of a wrapped text that a box shows: whole lines only, as a line cut through the middle
// reads as a drawing fault, but at least the first; when the text goes on past them, the last one
// says so.
std::vector<ShownLine> shownLines(const QString& text, int width, int height) {
  QTextLayout layout(text, gGuiFont);
  wrapLines(layout, width);
  std::vector<ShownLine> lines;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    // The first line is kept whatever the height. A later line is dropped when its bottom passes
    // the box by more than half a pixel. For example, with 15-pixel lines a 40-pixel box shows two
    // lines, since the third ends at 45.
    if (i > 0 && line.y() + line.height() > height + 0.5) {
      // The text goes on past the box, so the last kept line gets the ellipsis, cut to the width.
      lines.back().text = cutLine(lines.back().text, width);
      break;
    }
    // The baseline is the line's top plus its ascent, so drawing at the box origin plus the
    // baseline puts the glyphs where the layout placed them.
    lines.push_back({withoutLineEnd(text.mid(line.textStart(), line.textLength())),
                     QPointF(line.x(), line.y() + line.ascent())});
  }
  return lines;
}

void drawWrappedText(QPainter& p, const ChatRect& rect, const QString& text, gui::Rgb colour) {
  p.save();
  // The clip keeps the first line, which is shown even when taller than the box, inside textRect;
  // save and restore undo clip, pen and font.
  p.setClipRect(rect.toQRect());
  p.setPen(gui::colorOf(colour));
  p.setFont(gGuiFont);
  for (const ShownLine& line : shownLines(text, rect.width(), rect.height()))
    p.drawText(QPointF(rect.left, rect.top) + line.baseline, line.text);
  p.restore();
}

void drawSingleLine(QPainter& p, const ChatRect& rect, const QString& text, gui::Rgb colour, Qt::Alignment align) {
  if (rect.width() <= 0) return;
  p.setFont(gGuiFont);
  p.setPen(gui::colorOf(colour));
  const QFontMetrics fm(gGuiFont);
  const QString shown =
      fm.horizontalAdvance(text) <= rect.width() ? text : fm.elidedText(text, Qt::ElideRight, rect.width());
  p.drawText(rect.toQRect(), static_cast<int>(align | Qt::TextSingleLine), shown);
}

void drawWhole(QPainter& p, const ChatImage& image, const ChatRect& rect) {
  // Null or empty images and empty rectangles draw nothing; otherwise the image is scaled to fill
  // the rectangle.
  if (image && !image->isNull() && rect.width() > 0 && rect.height() > 0) p.drawImage(rect.toQRect(), *image);
}

}  // namespace

void ChatViewItem::convertTexts() {
  // Only the message text gets line separators; caption and subtitle are drawn on a single line.
  shownText = withLineSeparators(gui::toQString(text));
  shownCaption = gui::toQString(caption);
  shownSubtitle = gui::toQString(subtitle);
}

QSize FontTextMeasure::singleLine(const QString& text) const {
  const QFontMetrics fm(gGuiFont);
  return QSize(fm.horizontalAdvance(text), fm.height());
}

QSize FontTextMeasure::wrapped(const QString& text, int maxWidth) const {
  // Empty text measures 0×0; the minimum bubble size in layoutChatItem still gives the item a
  // body.
  if (text.isEmpty()) return QSize(0, 0);
  QTextLayout layout(text, gGuiFont);
  wrapLines(layout, maxWidth);
  qreal width = 0;
  for (int i = 0; i < layout.lineCount(); ++i) width = std::max(width, layout.lineAt(i).naturalTextWidth());
  // The width is the widest line's natural width rounded up, but never more than the wrap width:
  // 120.3 becomes 121, or 100 when maxWidth is 100.
  const int w = std::min(static_cast<int>(std::ceil(width)), std::max(maxWidth, 0));
  return QSize(w, static_cast<int>(std::ceil(layout.boundingRect().height())));
}

QStringList wrappedLinesShown(const QString& text, int width, int height) {
  QStringList out;
  for (const ShownLine& line : shownLines(text, width, height)) out << line.text;
  return out;
}

const ChatTextMeasure& fontTextMeasure() {
  static const FontTextMeasure measure;
  return measure;
}

// Scales by width first, then that result by height, with 64-bit products so large sizes don't
// overflow. For example, 400×300 into 200×150 gives 200×150. 100×400 into 200×150 skips the width
// step and gives 37×150. Sizes already inside the box, and zero sides, come back unchanged.
QSize fitSize(int w, int h, int maxW, int maxH) {
  int w1 = w, h1 = h;
  if (w > maxW && w > 0) {
    w1 = maxW;
    h1 = static_cast<int>(static_cast<long long>(h) * maxW / w);
  }
  if (h1 > maxH && h1 > 0) return QSize(static_cast<int>(static_cast<long long>(w1) * maxH / h1), maxH);
  return QSize(w1, h1);
}

void layoutChatItem(ChatViewItem& item, int W, const ChatTextMeasure& measure) {
  const int offset = measure.textTopOffset();
  item.layoutWidth = W;
  item.height = 40;
  if (item.kind == kChatTextLine) {
    // A centred line's bubble is the text plus 10 pixels each way. It is at least 100×30 and at
    // most the row minus both offsets and 10; that maximum wins when it is below 100. With W =
    // 300, offset 10 and text 50×15: w = 60 → 100, h = 25 → 30, left = 100, bubble {100, 5, 200,
    // 35}, row height 40.
    const int max = W - 2 * offset - 10;
    const QSize m = measure.singleLine(item.shownText);
    int w = m.width() + 10;
    int h = m.height() + 10;
    if (w < 100) w = 100;
    if (w > max) w = max;
    if (h < 30) h = 30;
    const int left = (W - w) / 2;
    item.bubbleRect = {left, 5, left + w, 5 + h};
    item.textRect = {left + 5, 5, left + w - 5, 5 + h};
    item.height = item.bubbleRect.bottom + 5;
    return;
  }

  int cw = 0, ch = 0;
  // A caption is laid out only when there is one and styleValue is non-zero. Its width is clamped
  // to 100..W-20, the upper bound winning on narrow rows, and its height is at least 20.
  if (!item.caption.empty() && item.styleValue != 0) {
    const QSize m = measure.singleLine(item.shownCaption);
    cw = std::min(std::max(m.width(), 100), W - 20);
    ch = std::max(m.height(), 20);
  }
  // The content's room: with W = 300 and offset 10 it is 300 − 90 − 20 − 20 = 170.
  const int maxText = W - 90 - 2 * offset - 20;
  int contentW = 0, contentH = 0, inset = 0;
  if (item.kind == kChatPictureMessage) {
    // Pictures fit a box at most 200 wide in a 4:3 shape, e.g. 170×127 when maxText is 170. A
    // missing or null picture leaves the content 0×0, so only the minimum bubble shows.
    const int boxW = std::min(maxText, 200);
    const int boxH = boxW * 3 / 4;
    if (item.picture && !item.picture->isNull()) {
      const QSize fitted = fitSize(item.picture->width(), item.picture->height(), boxW, boxH);
      contentW = fitted.width();
      contentH = fitted.height();
      // A picture scaled below 10 pixels on either side is shown as a 10×10 square.
      if (contentW < 10 || contentH < 10) contentW = contentH = 10;
    }
    inset = 3;
  } else if (item.kind == kChatNoticeCard) {
    contentW = maxText;
    contentH = 60;
    inset = 5;
  } else {
    // Other kinds are wrapped text padded by the text offset. The content height is capped at
    // 1000, and shownLines cuts the drawn text to that box.
    const QSize m = measure.wrapped(item.shownText, maxText);
    contentW = m.width();
    contentH = std::min(m.height(), 1000);
    inset = offset;
  }

  // The 40×40 face sits at the row's right edge on the own side and at the left edge otherwise.
  // Bubble and caption keep a 12-pixel gap to it, which the 8-pixel tail drawn beside the bubble
  // fits into.
  item.faceRect = item.ownSide ? ChatRect{W - 45, 5, W - 5, 45} : ChatRect{5, 5, 45, 45};
  int top = 5;
  if (cw == 0 && ch == 0) {
    item.captionRect = {};
  } else {
    const int x = item.ownSide ? item.faceRect.left - 7 - cw - 5 : item.faceRect.right + 12;
    item.captionRect = {x, 5, x + cw, 5 + ch};
    // With a caption, the bubble starts right under it instead of at 5.
    top = item.captionRect.bottom;
  }
  // Bubbles are at least 60×40, the body size of the built-in skins, so the smallest bubble is
  // drawn from the body in one piece.
  const int bw = std::max(contentW + 2 * inset, 60);
  const int bh = std::max(contentH + 2 * inset, 40);
  const int left = item.ownSide ? item.faceRect.left - 7 - bw - 5 : item.faceRect.right + 12;
  item.bubbleRect = {left, top, left + bw, top + bh};
  if (item.kind == kChatPictureMessage) {
    item.pictureRect = {left + inset, top + inset, left + inset + contentW, top + inset + contentH};
  } else if (item.kind == kChatNoticeCard) {
    // A card stacks a 20-pixel subtitle strip, a 40×40 picture under it and the text to the
    // picture's right; together they fill the fixed 60-pixel content height.
    item.subtitleRect = {left + 5, top + 5, item.bubbleRect.right - 5, top + 5 + 20};
    item.pictureRect = {item.subtitleRect.left, item.subtitleRect.bottom, item.subtitleRect.left + 40,
                        item.subtitleRect.bottom + 40};
    item.textRect = {item.pictureRect.right + 5, item.pictureRect.top, item.bubbleRect.right - 5,
                     item.pictureRect.bottom};
  } else {
    item.textRect = {left + inset, top + inset, left + inset + contentW, top + inset + contentH};
  }
  item.height = item.bubbleRect.bottom + 5;
}

void drawTextLineItem(QPainter& p, const ChatViewItem& item) {
  drawSkinBody(p, gBubbleSkin, item.bubbleRect);
  drawSingleLine(p, item.textRect, item.shownText, gBubbleSkin.textColour, Qt::AlignCenter);
}

void drawBubbleBody(QPainter& p, const ChatViewItem& item) {
  const BubbleSkin* skin = bubbleSkinAt(item.skinIndex);
  if (!skin) return;
  drawSkinBody(p, *skin, item.bubbleRect);
  drawBubbleTail(p, *skin, item.bubbleRect, item.ownSide);
}

void drawBubbleItem(QPainter& p, const ChatViewItem& item) {
  // Items without a face of their own use the shared default face, which is null before
  // prepareChatViewResources; drawWhole then draws nothing.
  drawWhole(p, item.facePicture ? item.facePicture : gDefaultFaceImage, item.faceRect);
  drawBubbleBody(p, item);
  if (!item.caption.empty() && item.captionRect.width() > 0)
    drawSingleLine(p, item.captionRect, item.shownCaption, kGrey,
                   Qt::AlignTop | (item.ownSide ? Qt::AlignRight : Qt::AlignLeft));
  switch (item.kind) {
    case kChatTextMessage:
      if (!item.text.empty() && item.textRect.width() > 0) {
        const BubbleSkin* skin = bubbleSkinAt(item.skinIndex);
        // With no skin loaded the text colour falls back to 0.
        drawWrappedText(p, item.textRect, item.shownText, skin ? skin->textColour : 0);
      }
      break;
    case kChatPictureMessage:
      drawWhole(p, item.picture, item.pictureRect);
      break;
    case kChatNoticeCard:
      drawWhole(p, item.picture ? item.picture : gDefaultCardImage, item.pictureRect);
      if (!item.subtitle.empty() && item.subtitleRect.width() > 0)
        drawSingleLine(p, item.subtitleRect, item.shownSubtitle, 0, Qt::AlignLeft | Qt::AlignTop);
      if (!item.text.empty() && item.textRect.width() > 0) drawWrappedText(p, item.textRect, item.shownText, kGrey);
      break;
    default:
      break;
  }
}

void drawChatItem(QPainter& target, int x, int y, const ChatViewItem& item, MemoryCanvas& canvas) {
  const int w = item.layoutWidth, h = item.height;
  // An item not yet laid out (layoutWidth 0) or of zero height draws nothing.
  if (w <= 0 || h <= 0) return;
  canvas.create(w, h);
  // The canvas is reused from row to row, and create keeps the pixels of an equal size, so the
  // white fill clears what the previous row left.
  canvas.fillAll(kWhite);
  {
    QPainter p(&canvas.image());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (item.kind == kChatTextLine)
      drawTextLineItem(p, item);
    else
      drawBubbleItem(p, item);
  }
  // The painter was closed at the end of the block above, so all drawing is in the image before it
  // is copied out.
  canvas.blitPartTo(target, x, y, w, h);
}
