/*
 * Tests of picture decoding and the image list. decodePicture gets bytes encoded by Qt itself as
 * well as hand-built, cut or padded inputs; a null image is the failure result, for bad bytes and
 * for pictures over the side or byte limits. ImageList hands out indexes from one with zero for
 * failure, reuses released indexes, and a PictureGroup releases what it added when it is dropped.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "gui/image_list.h"
#include "gui/picture_decode.h"

using namespace gui;

namespace {

// Encodes into an in-memory buffer; quality -1 leaves Qt's default.
std::string encode(const QImage& image, const char* format, int quality = -1) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

QImage sample(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, 80, 255));
  return image;
}

TEST(PictureDecode, PngJpegAndBmpDecodeToTheirSizeAndColours) {
  const QImage original = sample(40, 30);
  for (const char* format : {"PNG", "JPG", "BMP"}) {
    SCOPED_TRACE(format);
    const QImage decoded = decodePicture(encode(original, format, 95));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(40, 30));
    const QColor c = decoded.pixelColor(30, 20);
    const QColor want = original.pixelColor(30, 20);
    // A tolerance of 40 per channel allows for JPEG's lossy encoding.
    EXPECT_NEAR(c.red(), want.red(), 40);
    EXPECT_NEAR(c.green(), want.green(), 40);
  }
}

TEST(PictureDecode, GifDecodesItsFirstFrame) {
  // A 1x1 red GIF: header, screen with a two-colour table, one image block.
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                        35);
  EXPECT_TRUE(isGif(gif));
  const QImage decoded = decodePicture(gif);
  ASSERT_FALSE(decoded.isNull());
  EXPECT_EQ(decoded.size(), QSize(1, 1));
  EXPECT_EQ(QColor(decoded.pixel(0, 0)).red(), 255);
}

TEST(PictureDecode, PngKeepsTransparency) {
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  image.setPixel(1, 1, qRgba(255, 0, 0, 255));
  const QImage decoded = decodePicture(encode(image, "PNG"));
  ASSERT_FALSE(decoded.isNull());
  // Alpha 0 on the untouched pixel shows transparency survives decoding.
  EXPECT_EQ(qAlpha(decoded.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(decoded.pixel(1, 1)), 255);
}

TEST(PictureDecode, BadBytesGiveNoPicture) {
  const std::string png = encode(sample(16, 16), "PNG");
  const std::string jpeg = encode(sample(16, 16), "JPG");
  // Empty, plain text, HTML, a half PNG, a JPEG cut after 40 bytes, and two valid-looking starts
  // followed by filler: each must give a null image rather than a partial one.
  const std::string cases[] = {
      "",
      "not a picture at all",
      "<html><body>404</body></html>",
      png.substr(0, png.size() / 2),    // cut short
      jpeg.substr(0, 40),                // header only
      std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'),
      std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, '\x55'),
  };
  // Prints the size on failure, since the bytes themselves may not print.
  for (const std::string& bytes : cases) EXPECT_TRUE(decodePicture(bytes).isNull()) << bytes.size();
}

TEST(PictureDecode, OversizedPicturesAreRefused) {
  // One pixel over the side limit is refused, and so is a valid PNG padded past the byte limit;
  // exactly the side limit still decodes, so that bound is inclusive.
  const std::string wide = encode(QImage(kMaxPictureSide + 1, 2, QImage::Format_RGB32), "PNG");
  EXPECT_TRUE(decodePicture(wide).isNull());
  std::string huge = encode(sample(8, 8), "PNG");
  huge.resize(kMaxPictureBytes + 1, '\0');
  EXPECT_TRUE(decodePicture(huge).isNull());
  EXPECT_FALSE(decodePicture(encode(QImage(kMaxPictureSide, 2, QImage::Format_RGB32), "PNG")).isNull());
}

// A small progressive JPEG whose frame header claims a huge size is refused from its header,
// before any buffer of that size is asked for.
TEST(PictureDecode, JpegClaimingAHugeSizeIsRefused) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPG");
  writer.setProgressiveScanWrite(true);
  ASSERT_TRUE(writer.write(sample(16, 16)));
  std::string bytes(data.constData(), static_cast<size_t>(data.size()));
  const size_t frame = bytes.find("\xFF\xC2");
  ASSERT_NE(frame, std::string::npos);
  // Decoding works before the patch, so the later failure comes from the size alone.
  ASSERT_FALSE(decodePicture(bytes).isNull());
  for (size_t i : {frame + 5, frame + 7}) {  // height, then width: 60000 each
    // The value is written high byte first, as the frame header stores it.
    bytes[i] = static_cast<char>(60000 >> 8);
    bytes[i + 1] = static_cast<char>(60000 & 0xFF);
  }
  EXPECT_TRUE(decodePicture(bytes).isNull());
}

TEST(ImageListTest, IndexesStartAtOneAndBadPicturesAddNothing) {
  ImageList list;
  // A bad picture returns 0 and takes no index.
  EXPECT_EQ(list.add("garbage"), 0);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.add(encode(sample(5, 5), "PNG")), 1);
  EXPECT_EQ(list.add(encode(sample(6, 6), "JPG")), 2);
  EXPECT_EQ(list.image(2).size(), QSize(6, 6));
  // Index 0 and indexes past the count give null images.
  EXPECT_TRUE(list.image(0).isNull());
  EXPECT_TRUE(list.image(3).isNull());
  list.reset();
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(list.image(1).isNull());
}

// Lists that refill for days hand their pictures back: a released index is given to the next
// picture, so the list holds no more than what is in use.
TEST(ImageListTest, ReleasedIndexesAreReusedAndAStaleReleaseDoesNothing) {
  ImageList list;
  const QImage a = sample(5, 5), b = sample(6, 6), c = sample(7, 7);
  const int ia = list.addImage(a), ib = list.addImage(b);
  // release takes the picture's cache key with its index, so a release meant for an old picture
  // cannot drop whatever now holds that index.
  list.release(ia, a.cacheKey());
  EXPECT_TRUE(list.image(ia).isNull());
  EXPECT_EQ(list.count(), 1);
  // The freed index is handed out again before any new one.
  EXPECT_EQ(list.addImage(c), ia);
  EXPECT_EQ(list.image(ia).size(), QSize(7, 7));
  // The index now holds another picture: releasing the old one again must not drop it.
  list.release(ia, a.cacheKey());
  // Index 0 and an index never handed out are ignored.
  list.release(0, 0);
  list.release(99, b.cacheKey());
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.image(ib).size(), QSize(6, 6));
}

TEST(ImageListTest, AGroupReleasesItsPicturesWhenDropped) {
  ImageList list;
  const std::string png = encode(sample(5, 5), "PNG");
  int first = 0;
  {
    PictureGroup group(list);
    first = group.add(png);
    EXPECT_GT(first, 0);
    EXPECT_EQ(group.add("garbage"), 0);
    // The same bytes added twice get two indexes.
    EXPECT_GT(group.add(png), first);
    EXPECT_EQ(list.count(), 2);
    // After the move only one group holds the indexes; count stays 2 and the scope's end releases
    // them once.
    PictureGroup moved = std::move(group);
    EXPECT_EQ(list.count(), 2);
  }
  EXPECT_EQ(list.count(), 0);
  // Later groups take the freed indexes instead of new ones.
  for (int i = 0; i < 100; ++i) {
    PictureGroup group(list);
    // Each group frees its index at the end of its iteration, so indexes never climb past the
    // first two.
    EXPECT_LE(group.add(png), first + 1);
  }
  EXPECT_EQ(list.count(), 0);
}

}  // namespace
