/*
 * Checks two picture helpers: a text badge paints its rounded body in the fill colour, leaves the
 * rest transparent and keeps its white caption inside the given text area, or centred when no area
 * is given; and a picture's PNG bytes decode back to the same pixels, with an empty picture giving
 * no bytes. Placement is judged by single pixels and by counting near-white pixels in rectangles.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "gui/drawn_pictures.h"

namespace {

// A pixel counts as caption only when it is fully opaque and every channel is above 240.
// Antialiased edges blended with the fill fall below that and are not counted, and the fill (11,
// 115, 201) never qualifies.
bool isWhite(QRgb pixel) { return qAlpha(pixel) == 255 && qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240; }

// QRect's right() and bottom() are left+width-1 and top+height-1, and the loops include them. So
// {20, 10, 20, 20} scans x 20..39 and y 10..29.
int whitePixels(const QImage& image, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += isWhite(image.pixel(x, y)) ? 1 : 0;
  return n;
}

TEST(DrawnPictures, TextBadgeFillsItsBodyAndKeepsTheCaptionInsideItsArea) {
  const QColor fill(11, 115, 201);
  // A caption far wider than its area: whatever does not fit is cut at the area's edges.
  const QImage badge = textBadgePicture({.size = {60, 40},
                                         .body = {5, 10, 50, 20},
                                         .radius = 4,
                                         .fill = fill,
                                         .text = QStringLiteral("WWWWWWWWWWWWWWWW"),
                                         .pixelSize = 16,
                                         .bold = true,
                                         .textArea = {20, 10, 20, 20}});
  ASSERT_EQ(badge.size(), QSize(60, 40));
  EXPECT_EQ(qAlpha(badge.pixel(1, 1)), 0);    // outside the body
  EXPECT_EQ(qAlpha(badge.pixel(30, 35)), 0);
  // Pixel (8, 20) lies inside the body (x 5..54, y 10..29) but left of the text area starting at x
  // 20. At mid-height it is clear of the radius-4 corners, so only the exact fill can be there.
  EXPECT_EQ(badge.pixelColor(8, 20).rgba(), fill.rgba());  // body, left of the caption's area
  EXPECT_GT(whitePixels(badge, {20, 10, 20, 20}), 0);
  // The strips x 0..19 and x 40..59 flank the text area. No white in them means the sixteen-W
  // caption, far wider than 20 pixels, was clipped to the area.
  EXPECT_EQ(whitePixels(badge, {0, 0, 20, 40}), 0);
  EXPECT_EQ(whitePixels(badge, {40, 0, 20, 40}), 0);

  // Without an area the caption is centred on the whole picture.
  const QImage plain = textBadgePicture({.size = {60, 20},
                                         .body = {0, 0, 60, 20},
                                         .radius = 3,
                                         .fill = fill,
                                         .text = QStringLiteral("WW"),
                                         .pixelSize = 14,
                                         .bold = true});
  EXPECT_GT(whitePixels(plain, {20, 0, 20, 20}), 0);
  // The centred two-letter caption puts white in x 20..39 and none in the outer columns x 0..11
  // and x 48..59.
  EXPECT_EQ(whitePixels(plain, {0, 0, 12, 20}) + whitePixels(plain, {48, 0, 12, 20}), 0);
}

TEST(DrawnPictures, PngBytesDecodeToTheSamePicture) {
  QImage image = transparentPicture(7, 5);
  ASSERT_EQ(qAlpha(image.pixel(3, 2)), 0);
  image.setPixel(3, 2, qRgba(200, 10, 30, 255));
  const std::string png = pngBytes(image);
  // A PNG file starts with byte 0x89 followed by the letters PNG, so the first four bytes show the
  // output is PNG.
  ASSERT_EQ(png.substr(0, 4), "\x89PNG");
  const QImage back = QImage::fromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()));
  ASSERT_EQ(back.size(), image.size());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(back.pixel(x, y), image.pixel(x, y)) << x << "," << y;

  // A null QImage yields an empty string rather than a header with no pixels.
  EXPECT_EQ(pngBytes(QImage()), "");
}

}  // namespace
