/*
 * Draws the main panel's small pictures with QPainter and adds each to gImageList on its first
 * request. Each index function keeps its own static once_flag and index, so callers that arrive
 * together still add the picture only once, and every later call returns the stored index. The
 * search and clear pictures are not added to the list; each is encoded to PNG bytes once and kept
 * in a function static.
 */
#include "shell/panel_pictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <mutex>

#include "gui/drawn_pictures.h"
#include "gui/image_list.h"

namespace {

// The rounded rectangle is inset by half a pixel so that its antialiased edge stays inside the w x
// h image; the bold white text is centred over the whole image.
QImage badge(int w, int h, QColor back, const QString& text, int pointSize) {
  QImage image = transparentPicture(w, h);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(back);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
  QFont f = p.font();
  f.setPointSize(pointSize);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text);
  return image;
}

QImage eye() {
  QImage image = transparentPicture(20, 20);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath lid;
  lid.moveTo(1, 10);
  lid.quadTo(10, 1, 19, 10);
  lid.quadTo(10, 19, 1, 10);
  p.setPen(QPen(QColor(0x33, 0x66, 0xcc), 1.5));
  p.setBrush(Qt::white);
  p.drawPath(lid);
  p.setBrush(QColor(0x33, 0x66, 0xcc));
  p.drawEllipse(QPointF(10, 10), 3.5, 3.5);
  return image;
}

// With clear set it draws a cross; otherwise it draws a ring with a handle running to the lower
// right.
QImage magnifier(bool clear) {
  QImage image = transparentPicture(64, 64);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x88, 0x88, 0x88), 6, Qt::SolidLine, Qt::RoundCap));
  if (clear) {
    p.drawLine(18, 18, 46, 46);
    p.drawLine(46, 18, 18, 46);
  } else {
    p.drawEllipse(QPointF(27, 27), 15, 15);
    p.drawLine(38, 38, 54, 54);
  }
  return image;
}

// call_once runs the add only for the first caller; the others wait until index is set, so none of
// them returns the initial zero.
int once(std::once_flag& flag, int& index, QImage (*make)()) {
  std::call_once(flag, [&] { index = gImageList.addImage(make()); });
  return index;
}

}  // namespace

int newMessageBadgeIndex() {
  static std::once_flag flag;
  static int index = 0;
  return once(flag, index, [] { return badge(20, 20, QColor(0x1e, 0x6f, 0xe8), QStringLiteral("1"), 8); });
}

int taskIconIndex() {
  static std::once_flag flag;
  static int index = 0;
  return once(flag, index, [] { return badge(16, 16, QColor(0xff, 0x8a, 0x00), QStringLiteral("任"), 7); });
}

int bidBadgeIndex() {
  static std::once_flag flag;
  static int index = 0;
  return once(flag, index, [] { return badge(58, 24, QColor(0xe5, 0x39, 0x35), QStringLiteral("投标"), 9); });
}

int whoTakesPartIndex() {
  static std::once_flag flag;
  static int index = 0;
  return once(flag, index, [] { return badge(58, 24, QColor(0x2e, 0x7d, 0x32), QStringLiteral("看谁参与"), 8); });
}

int eyeIconIndex() {
  static std::once_flag flag;
  static int index = 0;
  return once(flag, index, eye);
}

const std::string& searchIconPng() {
  static const std::string bytes = pngBytes(magnifier(false));
  return bytes;
}

const std::string& clearIconPng() {
  static const std::string bytes = pngBytes(magnifier(true));
  return bytes;
}
