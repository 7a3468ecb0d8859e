#pragma once
#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <string>

// Helpers for the small pictures the program draws itself instead of shipping them.

// A fully transparent picture to draw on (premultiplied ARGB, the form QPainter draws fastest).
QImage transparentPicture(int width, int height);

// A filled rounded rectangle on a transparent picture, with a white caption centred on it.
struct TextBadge {
  QSize size{};        // of the picture
  QRectF body{};       // the rounded rectangle
  qreal radius = 0;
  QColor fill{};
  QString text{};
  int pixelSize = 12;
  bool bold = false;
  QRect textArea{};    // where the caption is centred (and clipped); the whole picture when empty
};
QImage textBadgePicture(const TextBadge& badge);

// The picture encoded as PNG bytes; empty when it can't be encoded.
std::string pngBytes(const QImage& image);
