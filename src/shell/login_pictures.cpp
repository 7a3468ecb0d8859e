/*
 * Paints the login window's two decoration pictures with QPainter onto transparent images. The
 * side picture mocks the panel with chat, task and alert rows and a notice card on top. The band
 * has two waves and three feature columns. Shared helpers draw shadowed cards, pill badges, grey
 * text bars and coloured discs. Each disc carries a white glyph laid out on a 24-unit grid scaled
 * to its square.
 */
#include "shell/login_pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "gui/drawn_pictures.h"

namespace {

const QColor kBlue(0x27, 0x75, 0xE6);
const QColor kOrange(0xFF, 0x8A, 0x00);
const QColor kGreen(0x2E, 0x9D, 0x5B);
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kInk(0x33, 0x33, 0x33);
const QColor kGreyText(0x77, 0x7E, 0x88);
const QColor kBar(0xDD, 0xE3, 0xEA);

// Starts from the painter's current font, so only size and weight change; a pixel size fixes the
// text height in image pixels.
void setPixelFont(QPainter& p, int pixels, bool bold = false) {
  QFont f = p.font();
  f.setPixelSize(pixels);
  f.setBold(bold);
  p.setFont(f);
}

// White glyphs drawn into a square `r`: a speech bubble, a task sheet with ticks, a bell.
void chatGlyph(QPainter& p, const QRectF& r) {
  // u is one 24th of the square, so every coordinate below is on a 24-by-24 grid; a 30-pixel
  // square gives u = 1.25.
  const qreal u = r.width() / 24.0;
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(r.left() + 3 * u, r.top() + 4 * u, 18 * u, 12 * u), 3 * u, 3 * u);
  QPainterPath tail;
  tail.moveTo(r.left() + 7 * u, r.top() + 15 * u);
  tail.lineTo(r.left() + 6 * u, r.top() + 20 * u);
  tail.lineTo(r.left() + 12 * u, r.top() + 15 * u);
  tail.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // The tail is united with the bubble so both are filled as one white shape.
  p.drawPath(bubble.united(tail));
  p.setBrush(QColor(255, 255, 255, 0));
  // The two text lines are black at alpha 60, so they show as a soft grey on the white bubble.
  p.setPen(QPen(QColor(0, 0, 0, 60), 1.6 * u, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(r.left() + 7 * u, r.top() + 8.5 * u), QPointF(r.left() + 17 * u, r.top() + 8.5 * u));
  p.drawLine(QPointF(r.left() + 7 * u, r.top() + 12 * u), QPointF(r.left() + 13 * u, r.top() + 12 * u));
}

void taskGlyph(QPainter& p, const QRectF& r, const QColor& back) {
  const qreal u = r.width() / 24.0;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(r.left() + 5 * u, r.top() + 3 * u, 14 * u, 18 * u), 2 * u, 2 * u);
  // Ticks and rules are stroked in the disc's own colour, so they look cut out of the white sheet.
  p.setPen(QPen(back, 1.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (int i = 0; i < 3; ++i) {
    // Rows are 4.5 units apart starting at 8: y at 8, 12.5 and 17 units.
    const qreal y = r.top() + (8 + 4.5 * i) * u;
    // Each tick goes down 1.2 units to its elbow, then up 1.2 units above its start.
    p.drawPolyline(QPolygonF({QPointF(r.left() + 7.5 * u, y), QPointF(r.left() + 8.7 * u, y + 1.2 * u),
                              QPointF(r.left() + 10.5 * u, y - 1.2 * u)}));
    p.drawLine(QPointF(r.left() + 12 * u, y), QPointF(r.left() + 16.5 * u, y));
  }
}

void bellGlyph(QPainter& p, const QRectF& r) {
  const qreal u = r.width() / 24.0;
  const qreal x = r.left(), y = r.top();
  QPainterPath bell;
  // The outline runs from the top centre down the left side to the flared rim at 17.5 units, then
  // back up the right side, mirrored about x = 12.
  bell.moveTo(x + 12 * u, y + 4 * u);
  bell.cubicTo(x + 7 * u, y + 4 * u, x + 6.5 * u, y + 9 * u, x + 6.5 * u, y + 12 * u);
  bell.lineTo(x + 6.5 * u, y + 15 * u);
  bell.lineTo(x + 4.5 * u, y + 17.5 * u);
  bell.lineTo(x + 19.5 * u, y + 17.5 * u);
  bell.lineTo(x + 17.5 * u, y + 15 * u);
  bell.lineTo(x + 17.5 * u, y + 12 * u);
  bell.cubicTo(x + 17.5 * u, y + 9 * u, x + 17 * u, y + 4 * u, x + 12 * u, y + 4 * u);
  bell.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(bell);
  // The clapper sits under the rim, centred at 19.5 units with radius 2.
  p.drawEllipse(QPointF(x + 12 * u, y + 19.5 * u), 2 * u, 2 * u);
}

enum class Glyph { chat, task, bell };

// A coloured disc with a glyph on it.
void iconDisc(QPainter& p, const QPointF& centre, qreal radius, const QColor& colour, Glyph glyph) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(centre, radius, radius);
  // The glyph square is 1.25 times the radius. For radius 15 it is 18.75 pixels, and its corners
  // lie about 13.3 from the centre, inside the disc.
  const qreal side = radius * 1.25;
  const QRectF square(centre.x() - side / 2, centre.y() - side / 2, side, side);
  switch (glyph) {
    case Glyph::chat:
      chatGlyph(p, square);
      break;
    case Glyph::task:
      taskGlyph(p, square, colour);
      break;
    case Glyph::bell:
      bellGlyph(p, square);
      break;
  }
}

// A rounded grey bar standing for a line of text.
void textBar(QPainter& p, qreal x, qreal y, qreal width, qreal height, const QColor& colour = kBar) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  // A corner radius of half the height gives fully round ends.
  p.drawRoundedRect(QRectF(x, y, width, height), height / 2, height / 2);
}

void pill(QPainter& p, const QRectF& r, const QColor& colour, const QString& text, int pixels) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  setPixelFont(p, pixels, true);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, text);
}

// A white card with a soft shadow.
void card(QPainter& p, const QRectF& r, qreal radius) {
  p.setPen(Qt::NoPen);
  // The shadow is three rounded rects shifted 2 pixels down and grown by i on the sides and bottom
  // (i-1 on top). The largest and faintest is drawn first, so the translucent layers stack and
  // darken toward the card.
  for (int i = 3; i >= 1; --i) {
    p.setBrush(QColor(0x27, 0x4B, 0x80, 10 * i));
    p.drawRoundedRect(r.translated(0, 2).adjusted(-i, -i + 1, i, i), radius + i, radius + i);
  }
  // The white card covers the shadow's inside, leaving only the soft rim.
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, radius, radius);
}

}  // namespace

QImage loginSidePicture() {
  QImage image = transparentPicture(304, 320);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient sky(0, 0, 0, 320);
  sky.setColorAt(0, QColor(0xE4, 0xEE, 0xFC));
  sky.setColorAt(1, QColor(0xF6, 0xF9, 0xFE));
  // The gradient fills the whole image, so no pixel stays transparent.
  p.fillRect(image.rect(), sky);

  setPixelFont(p, 20, true);
  p.setPen(kBlue);
  p.drawText(QRect(20, 14, 264, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Deskwick 卖家助手"));
  setPixelFont(p, 12);
  p.setPen(kGreyText);
  p.drawText(QRect(20, 42, 264, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("聊天、任务、提醒，不开浏览器也不错过"));

  // The panel: a title band and three rows.
  const QRectF panel(20, 74, 220, 212);
  card(p, panel, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(panel.left(), panel.top(), panel.width(), 30), 8, 8);
  // The rounded rect rounds all four band corners; this plain rect over its lower half squares the
  // bottom ones again against the rows.
  p.drawRect(QRectF(panel.left(), panel.top() + 15, panel.width(), 15));
  setPixelFont(p, 11, true);
  p.setPen(Qt::white);
  p.drawText(QRectF(panel.left() + 12, panel.top(), 120, 30), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("DESKWICK"));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // Three dots at 14, 24 and 34 pixels from the panel's right edge, centred in the 30-pixel band.
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(panel.right() - 14 - 10 * i, panel.top() + 15), 2, 2);

  // Rows start 8 pixels under the band and are 58 apart: chat at y 112, task at 170, alert at 228,
  // ending at the panel's bottom, 286.
  const qreal rowTop = panel.top() + 38;
  const qreal rowHeight = 58;
  // Chat: a customer's avatar, name and message, and the new-message badge.
  p.setBrush(kOrange);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(panel.left() + 26, rowTop + 22), 15, 15);
  setPixelFont(p, 12, true);
  p.setPen(kInk);
  p.drawText(QRectF(panel.left() + 48, rowTop + 6, 110, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("青竹设计"));
  textBar(p, panel.left() + 48, rowTop + 28, 118, 7);
  // An 18-by-18 pill has corner radius 9, so it is a circle.
  pill(p, QRectF(panel.right() - 30, rowTop + 8, 18, 18), kRed, QStringLiteral("1"), 11);
  // Task: the task mark, its title and description, and the bid badge.
  const qreal taskTop = rowTop + rowHeight;
  // Separators above and below the task row, from 10 pixels inside each panel edge.
  p.setPen(QPen(QColor(0xEC, 0xEF, 0xF3), 1));
  p.drawLine(QPointF(panel.left() + 10, taskTop), QPointF(panel.right() - 10, taskTop));
  p.drawLine(QPointF(panel.left() + 10, taskTop + rowHeight), QPointF(panel.right() - 10, taskTop + rowHeight));
  p.setPen(Qt::NoPen);
  p.setBrush(kOrange);
  p.drawRoundedRect(QRectF(panel.left() + 12, taskTop + 8, 28, 28), 5, 5);
  setPixelFont(p, 15, true);
  p.setPen(Qt::white);
  p.drawText(QRectF(panel.left() + 12, taskTop + 8, 28, 28), Qt::AlignCenter, QStringLiteral("任"));
  setPixelFont(p, 12, true);
  p.setPen(kInk);
  p.drawText(QRectF(panel.left() + 48, taskTop + 6, 110, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("LOGO设计"));
  textBar(p, panel.left() + 48, taskTop + 28, 96, 7);
  setPixelFont(p, 11, true);
  p.setPen(kRed);
  p.drawText(QRectF(panel.left() + 48, taskTop + 38, 60, 14), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("￥800"));
  pill(p, QRectF(panel.right() - 50, taskTop + 17, 40, 20), kRed, QStringLiteral("投标"), 11);
  // Alert: a bell and the duty line.
  const qreal alertTop = taskTop + rowHeight;
  iconDisc(p, QPointF(panel.left() + 26, alertTop + 24), 15, kGreen, Glyph::bell);
  setPixelFont(p, 12, true);
  p.setPen(kInk);
  p.drawText(QRectF(panel.left() + 48, alertTop + 8, 120, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("新任务提醒"));
  textBar(p, panel.left() + 48, alertTop + 30, 128, 7);

  // A new-message notice sliding in over the panel's corner.
  const QRectF notice(150, 232, 140, 66);
  // The notice spans x 150 to 290 and y 232 to 298. It is drawn after the panel, so it lies over
  // the panel's bottom-right corner at (240, 286).
  card(p, notice, 8);
  iconDisc(p, QPointF(notice.left() + 22, notice.top() + 22), 12, kBlue, Glyph::chat);
  setPixelFont(p, 11, true);
  p.setPen(kInk);
  p.drawText(QRectF(notice.left() + 40, notice.top() + 12, 96, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("新消息"));
  setPixelFont(p, 11);
  p.setPen(kGreyText);
  p.drawText(QRectF(notice.left() + 12, notice.top() + 38, 124, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("请问logo设计多少钱？"));
  return image;
}

QImage loginBandPicture() {
  QImage image = transparentPicture(752, 152);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // An opaque background, then the waves over it.
  p.fillRect(image.rect(), QColor(0xF3, 0xF5, 0xF8));
  // Two soft waves along the bottom.
  for (int i = 0; i < 2; ++i) {
    QPainterPath wave;
    // The second wave sits 14 pixels lower (base 112, then 126) and is painted after the first in
    // a deeper shade.
    const qreal base = 112 + 14 * i;
    wave.moveTo(0, base);
    // The curve ends 18 pixels above its base at the right edge. The path is then closed along the
    // image's bottom, so the area under the curve fills.
    wave.cubicTo(190, base - 34, 380, base + 30, 752, base - 18);
    wave.lineTo(752, 152);
    wave.lineTo(0, 152);
    wave.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(i == 0 ? QColor(0xE3, 0xED, 0xFB) : QColor(0xD3, 0xE3, 0xF9));
    p.drawPath(wave);
  }
  struct Feature {
    QColor colour;
    Glyph glyph;
    QString title, text;
  };
  const Feature features[] = {
      {kBlue, Glyph::chat, QStringLiteral("聊天消息"), QStringLiteral("客户来信即时弹出并响铃")},
      {kOrange, Glyph::task, QStringLiteral("任务推送"), QStringLiteral("关注的分类一有新任务就告诉你")},
      {kGreen, Glyph::bell, QStringLiteral("托盘提醒"), QStringLiteral("安静待在托盘，有事才提醒")},
  };
  for (int i = 0; i < 3; ++i) {
    const Feature& f = features[i];
    // Columns are 240 pixels apart from x 36: 36, 276 and 516. The last column's text ends at 516
    // + 58 + 176 = 750, inside the 752-pixel width.
    const qreal left = 36 + 240 * i;
    // A radius-24 disc centred 24 pixels in touches the column's left edge.
    iconDisc(p, QPointF(left + 24, 58), 24, f.colour, f.glyph);
    setPixelFont(p, 15, true);
    p.setPen(kInk);
    p.drawText(QRectF(left + 58, 36, 170, 22), Qt::AlignLeft | Qt::AlignVCenter, f.title);
    setPixelFont(p, 12);
    p.setPen(kGreyText);
    p.drawText(QRectF(left + 58, 60, 176, 20), Qt::AlignLeft | Qt::AlignVCenter, f.text);
  }
  return image;
}
