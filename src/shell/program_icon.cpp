#include "shell/program_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "gui/drawn_pictures.h"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128};

// Snaps a length to whole pixels (at least one), so that small sizes keep crisp edges.
qreal px(qreal v) { return std::max<qreal>(1.0, std::round(v)); }

}  // namespace

QImage programIconPicture(int size) {
  QImage image = transparentPicture(size, size);
  if (size <= 0) return image;
  const qreal s = size;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);

  // The square, darker towards the bottom.
  QLinearGradient back(0, 0, 0, s);
  back.setColorAt(0, QColor(0x3A, 0x8E, 0xE6));
  back.setColorAt(1, QColor(0x1C, 0x5F, 0xB8));
  p.setBrush(back);
  const qreal corner = s * 0.2;
  p.drawRoundedRect(QRectF(0, 0, s, s), corner, corner);

  // The speech bubble with its tail at the lower left.
  const qreal left = px(s * 0.14), right = s - px(s * 0.14);
  const qreal top = px(s * 0.24), bottom = px(s * 0.68);
  const qreal round = s * 0.12;
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(left, top, right - left, bottom - top), round, round);
  QPainterPath tail;
  tail.moveTo(left + s * 0.14, bottom - 0.5);
  tail.lineTo(left + s * 0.08, s - px(s * 0.1));
  tail.lineTo(left + s * 0.36, bottom - 0.5);
  tail.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(bubble.united(tail));

  // Three dots inside the bubble, on whole pixels.
  const qreal dot = px(s * 0.11);
  const qreal gap = px(s * 0.08);
  const qreal row = std::round((top + bottom - dot) / 2);
  const qreal start = std::round((left + right - (3 * dot + 2 * gap)) / 2);
  p.setBrush(QColor(0x1C, 0x5F, 0xB8));
  for (int i = 0; i < 3; ++i) {
    const QRectF r(start + i * (dot + gap), row, dot, dot);
    if (size < 22)
      p.drawRect(r);  // at 16 px a round dot of two pixels would blur into grey
    else
      p.drawEllipse(r);
  }

  // The alert dot at the upper right, with a white ring from 22 px on.
  const qreal d = px(s * 0.38);
  const QRectF alert(s - d, 0, d, d);
  if (size >= 22) {
    p.setBrush(Qt::white);
    p.drawEllipse(alert);
  }
  const qreal ring = size >= 22 ? px(s * 0.05) : 0;
  p.setBrush(QColor(0xFF, 0x8A, 0x00));
  p.drawEllipse(alert.adjusted(ring, ring, -ring, -ring));
  return image;
}

QIcon programIcon() {
  QIcon icon;
  for (int size : kSizes) icon.addPixmap(QPixmap::fromImage(programIconPicture(size)));
  return icon;
}

void useProgramIconForWindows() { QGuiApplication::setWindowIcon(programIcon()); }
