/*
 * Draws the list windows' pictures with QPainter onto transparent images: check boxes, a badge
 * button and the loading ring.
 */
#include "tools/list_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "gui/drawn_pictures.h"

namespace {

// Draws a 17x17 rounded square centred in 32x32. When ticked it is filled blue with a white tick;
// when unticked it is a grey outline on white.
QImage box(bool ticked) {
  QImage image = transparentPicture(32, 32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ticked ? QColor(0x27, 0x8e, 0xe0) : QColor(0xaa, 0xaa, 0xaa), 1.5));
  p.setBrush(ticked ? QColor(0x27, 0x8e, 0xe0) : QColor(Qt::white));
  p.drawRoundedRect(QRectF(7.5, 7.5, 17, 17), 2.5, 2.5);
  if (ticked) {
    QPainterPath tick;
    tick.moveTo(11, 16);
    tick.lineTo(14.5, 19.5);
    tick.lineTo(21, 12.5);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  }
  return image;
}

}  // namespace

QImage checkedBoxPicture() { return box(true); }
QImage uncheckedBoxPicture() { return box(false); }

QImage detailsButtonPicture() {
  return textBadgePicture({.size = {90, 23},
                           .body = {0.5, 0.5, 89, 22},
                           .radius = 3,
                           .fill = QColor(0xff, 0x80, 0x00),
                           .text = QStringLiteral(u"获取服务详情"),
                           .pixelSize = 12});
}

QImage busyPicture(int size) {
  QImage image = transparentPicture(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Example for size 124: the ring radius is 44.64 and the dot radius 8.68. The dot radius never
  // drops below 1.5, and alpha rises from 60 to 228 over eight dots set 45 degrees apart.
  const double c = size / 2.0;
  const double r = size * 0.36;
  const double dot = std::max(1.5, size * 0.07);
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    p.setBrush(QColor(0x27, 0x8e, 0xe0, 60 + i * 24));
    p.drawEllipse(QPointF(c + r * std::cos(a), c + r * std::sin(a)), dot, dot);
  }
  return image;
}
