/*
 * Builds and draws the chat view's shared resources: bubble skins, default pictures and the GUI
 * font. prepareChatViewResources runs once until resetChatViewResources. It paints the skins and
 * pictures with QPainter, encodes them as PNG and decodes them back through the same path as
 * loaded pictures. A skin is an 80×40 picture: its middle is the bubble body, stretched by
 * nine-slice drawing to any bubble size, and its outer columns are the tails drawn beside the
 * bubble. gBubbleSkin serves centred text lines; gBubbleSkins serves message bubbles by index.
 */
#include "shell/chat_skins.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <optional>

#include "gui/picture_decode.h"

BubbleSkin gBubbleSkin;
std::vector<BubbleSkin> gBubbleSkins;
int gBubbleSkinCount = 0;
std::array<GdiPicture, 3> gChatPictures;
ChatImage gDefaultFaceImage;
ChatImage gDefaultCardImage;
QFont gGuiFont;
int gTextTopOffset = 0;

namespace {

// Set by prepareChatViewResources, so a second call keeps what was made; resetChatViewResources
// clears it.
bool gPrepared = false;

std::string pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A failed save leaves the bytes empty, which the loaders reject as 4 bytes or fewer.
  image.save(&buffer, "PNG");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QImage transparentImage(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// The four skins share one geometry: body in columns 10 to 69, tails in columns 0 to 7 and 72 to
// 79 within rows 13 to 26, columns 8, 9, 70 and 71 left transparent.
QImage skinPicture(QColor fill, std::optional<QColor> outline) {
  QImage image = transparentImage(80, 40);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(fill);
  if (outline) {
    p.setPen(QPen(*outline, 1));
    // Half-pixel offsets put the 1-pixel outline on pixel centres, so the stroke covers columns 10
    // to 69 like the unoutlined fill.
    p.drawRoundedRect(QRectF(10.5, 0.5, 59, 39), 5, 5);
  } else {
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(10, 0, 60, 40), 6, 6);
  }
  // Tails: filled up to their inner edge so that, laid one pixel over the body, they hide its
  // outline where they join it.
  const QPointF left[] = {{8, 14}, {0.5, 20}, {8, 26}};
  const QPointF right[] = {{72, 14}, {79.5, 20}, {72, 26}};
  p.setPen(Qt::NoPen);
  p.drawPolygon(left, 3);
  p.drawPolygon(right, 3);
  if (outline) {
    p.setPen(QPen(*outline, 1));
    p.drawPolyline(left, 3);
    p.drawPolyline(right, 3);
  }
  p.end();
  // Keep the gap columns clear whatever the antialiasing spilled.
  for (int y = 0; y < 40; ++y)
    for (int x : {8, 9, 70, 71}) image.setPixel(x, y, 0);
  return image;
}

}  // namespace

std::string chatSkinPng(int n) {
  switch (n) {
    case 0:
      return pngBytes(skinPicture(QColor(0xC1, 0xC1, 0xC1), std::nullopt));
    case 1:
      return pngBytes(skinPicture(QColor(0xF3, 0xF3, 0xF3), QColor(0x7F, 0x7E, 0x7E)));
    case 2:
      return pngBytes(skinPicture(QColor(0xB6, 0xDA, 0x53), std::nullopt));
    case 3:
      return pngBytes(skinPicture(QColor(0xF3, 0xF3, 0xF3), QColor(0x8C, 0xB8, 0x2E)));
    default:
      // Any other number gives empty bytes, which loadBubbleSkin rejects.
      return {};
  }
}

std::string defaultFacePng() {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(QColor(0xE4, 0xE4, 0xE4));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xA6, 0xA6, 0xA6));
  p.drawEllipse(QPointF(20, 15), 8, 8.5);
  p.drawEllipse(QRectF(6, 26, 28, 24));
  p.end();
  return pngBytes(image);
}

std::string defaultCardPng() {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(20, 20);
  p.rotate(-45);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0x3A, 0x7B, 0xC8), 3.5));
  p.drawRoundedRect(QRectF(-15, -5.5, 17, 11), 5.5, 5.5);
  p.drawRoundedRect(QRectF(-2, -5.5, 17, 11), 5.5, 5.5);
  p.end();
  return pngBytes(image);
}

std::string noticePicturePng() {
  QImage image(285, 285, QImage::Format_RGB32);
  image.fill(QColor(0x2F, 0x8F, 0xE0));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(142.5, 142.5), 100, 100);
  p.setBrush(QColor(0x2F, 0x8F, 0xE0));
  p.drawRoundedRect(QRectF(128, 70, 29, 100), 12, 12);
  p.drawEllipse(QPointF(142.5, 200), 16, 16);
  p.end();
  return pngBytes(image);
}

bool loadBubbleSkin(std::string_view bytes, gui::Rgb textColour, BubbleSkin& skin) {
  // A rejected or undecodable input returns before the skin is touched, so it keeps its previous
  // picture.
  if (bytes.size() <= 4) return false;
  QImage image = gui::decodePicture(bytes);
  if (image.isNull()) return false;
  skin.image = std::make_shared<const QImage>(std::move(image));
  skin.width = skin.image->width();
  skin.height = skin.image->height();
  // The body drops 10 columns on each side for the tails; the stretchable centre is the 20×20
  // square starting 10 pixels into the body. For an 80×40 skin: bodyRect (10, 0, 60, 40),
  // centreRect {20, 10, 40, 30}.
  skin.bodyRect = QRect(10, 0, skin.width - 20, skin.height);
  skin.centreRect.left = skin.bodyRect.x() + 10;
  skin.centreRect.top = skin.bodyRect.y() + 10;
  skin.centreRect.right = skin.centreRect.left + 20;
  skin.centreRect.bottom = skin.centreRect.top + 20;
  skin.textColour = textColour;
  return true;
}

void releaseBubbleSkin(BubbleSkin& skin) {
  skin.image.reset();
  skin.width = 0;
  skin.height = 0;
}

int addBubbleSkin(std::string_view bytes, gui::Rgb textColour) {
  BubbleSkin fresh;
  if (!loadBubbleSkin(bytes, textColour, fresh)) return -1;
  gBubbleSkins.push_back(std::move(fresh));
  // The count follows the vector's size; bubbleSkinAt checks indices against it.
  gBubbleSkinCount = static_cast<int>(gBubbleSkins.size());
  return gBubbleSkinCount - 1;
}

const BubbleSkin* bubbleSkinAt(int index) {
  if (gBubbleSkins.empty()) return nullptr;
  // An index out of range falls back to the first skin, so any skinIndex draws once a skin exists.
  if (index < 0 || index >= gBubbleSkinCount) index = 0;
  return &gBubbleSkins[static_cast<size_t>(index)];
}

void prepareChatViewResources() {
  if (gPrepared) return;
  gPrepared = true;
  gGuiFont = QApplication::font();
  gGuiFont.setPixelSize(12);
  // The text-line skin has white text and is kept apart from the list, so message skin index 0 is
  // chatSkinPng(1).
  loadBubbleSkin(chatSkinPng(0), 0xFFFFFF, gBubbleSkin);
  for (int n = 1; n <= 3; ++n) addBubbleSkin(chatSkinPng(n), 0);
  gChatPictures[0].loadFromBytes(defaultFacePng());
  gChatPictures[1].loadFromBytes(defaultCardPng());
  gChatPictures[2].loadFromBytes(noticePicturePng());
  gDefaultFaceImage = gChatPictures[0].getImageHandle();
  gDefaultCardImage = gChatPictures[1].getImageHandle();
  // The offset centres one text line in a 40-pixel bubble: a sample 16 pixels high gives (40 − 16)
  // / 2 = 12.
  const QRect sample = QFontMetrics(gGuiFont).boundingRect(QRect(0, 0, 500, 100), Qt::TextWordWrap,
                                                           QStringLiteral(u"彗星"));
  gTextTopOffset = (40 - sample.height()) / 2;
}

void resetChatViewResources() {
  releaseBubbleSkin(gBubbleSkin);
  gBubbleSkins.clear();
  gBubbleSkinCount = 0;
  for (GdiPicture& p : gChatPictures) p.release();
  gDefaultFaceImage.reset();
  gDefaultCardImage.reset();
  gTextTopOffset = 0;
  gPrepared = false;
}

// Splits the body into a 3×3 grid at the centre's edges. Corners keep their size, and the middle
// column and row stretch to fill w×h. For body (10, 0, 60, 40) and centre {20, 10, 40, 30}, the
// source columns start at 10, 20 and 40 with widths 10, 20 and 30. Drawn 100×50, the target
// columns start at x, x+10 and x+70 (middle 60 wide), and the rows at y, y+10 and y+40 (middle 30
// high).
std::array<SlicePiece, 9> nineSlicePieces(const QRect& body, int x, int y, int w, int h, const ChatRect& centre) {
  const int bx = body.x(), by = body.y(), bw = body.width(), bh = body.height();
  const int srcLeft = centre.left - bx, srcRight = bx + bw - centre.right, srcMid = bw - srcLeft - srcRight;
  const int srcCol[3] = {bx, bx + srcLeft, bx + bw - srcRight};
  const int srcColW[3] = {srcLeft, srcMid, srcRight};
  const int dstMid = w - srcLeft - srcRight;
  const int dstCol[3] = {x, x + srcLeft, x + w - srcRight};
  const int dstColW[3] = {srcLeft, dstMid, srcRight};
  const int srcTop = centre.top - by, srcBottom = by + bh - centre.bottom, srcRowMid = bh - srcTop - srcBottom;
  const int srcRow[3] = {by, centre.top, centre.bottom};
  const int srcRowH[3] = {srcTop, srcRowMid, srcBottom};
  const int dstRowMid = h - srcTop - srcBottom;
  const int dstRow[3] = {y, y + srcTop, y + srcTop + dstRowMid};
  const int dstRowH[3] = {srcTop, dstRowMid, srcBottom};
  std::array<SlicePiece, 9> pieces;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      pieces[static_cast<size_t>(r * 3 + c)] = {QRect(srcCol[c], srcRow[r], srcColW[c], srcRowH[r]),
                                                QRect(dstCol[c], dstRow[r], dstColW[c], dstRowH[r])};
  return pieces;
}

void drawNineSlice(QPainter& painter, const QImage& image, const QRect& body, int x, int y, int w, int h,
                   const ChatRect& centre) {
  for (const SlicePiece& piece : nineSlicePieces(body, x, y, w, h, centre))
    if (piece.dest.width() > 0 && piece.dest.height() > 0) painter.drawImage(piece.dest, image, piece.source);
}

int drawSkinBody(QPainter& painter, const BubbleSkin& skin, const ChatRect& dest) {
  if (!skin.image) return 0;
  const int w = dest.width(), h = dest.height();
  // A bubble the exact size of the body is copied in one piece. The return value counts the pieces
  // asked for: 1 here, otherwise 9 even when some were skipped as empty.
  if (w == skin.bodyRect.width() && h == skin.bodyRect.height()) {
    painter.drawImage(QRect(dest.left, dest.top, w, h), *skin.image, skin.bodyRect);
    return 1;
  }
  drawNineSlice(painter, *skin.image, skin.bodyRect, dest.left, dest.top, w, h, skin.centreRect);
  return 9;
}

void drawBubbleTail(QPainter& painter, const BubbleSkin& skin, const ChatRect& bubble, bool ownSide) {
  if (!skin.image) return;
  // The tail is the skin's outer 8 columns at full skin height, placed from the bubble's top. On
  // the own side it starts one pixel inside the right edge; otherwise its last column lands on the
  // left edge, so it covers the body's outline where they join.
  if (ownSide)
    painter.drawImage(QRect(bubble.right - 1, bubble.top, 8, skin.height), *skin.image,
                      QRect(skin.width - 8, 0, 8, skin.height));
  else
    painter.drawImage(QRect(bubble.left - 7, bubble.top, 8, skin.height), *skin.image, QRect(0, 0, 8, skin.height));
}
