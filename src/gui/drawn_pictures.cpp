/*
 * Draws small in-memory pictures and encodes them: transparentPicture gives a cleared canvas,
 * textBadgePicture paints a rounded badge with a caption onto one, and pngBytes turns any picture
 * into PNG bytes.
 */
#include "gui/drawn_pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QPainter>

QImage transparentPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QImage textBadgePicture(const TextBadge& badge) {
  QImage image = transparentPicture(badge.size.width(), badge.size.height());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(badge.fill);
  p.drawRoundedRect(badge.body, badge.radius, badge.radius);
  QFont f = p.font();
  f.setPixelSize(badge.pixelSize);
  f.setBold(badge.bold);
  p.setFont(f);
  p.setPen(Qt::white);
  // An empty textArea centres the caption on the whole picture, so a simple badge needs only size,
  // body and text.
  p.drawText(badge.textArea.isEmpty() ? image.rect() : badge.textArea, Qt::AlignCenter, badge.text);
  return image;
}

std::string pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}
