/*
 * Turns outside bytes into an ARGB32-premultiplied QImage, choosing a decoder by the leading
 * signature: libpng, libjpeg, or Qt's reader for GIF, BMP and icons. Each path checks the byte
 * count and both sides against the limits before buffers of the picture's size are made, and any
 * failure gives a null image.
 */
#include "gui/picture_decode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace gui {
namespace {

bool startsWith(std::string_view bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && bytes.compare(0, magic.size(), magic) == 0;
}

// Zero or more than kMaxPictureSide on either side fails, so 4096x4096 passes and 4097x1 does not.
bool sideOk(long w, long h) { return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide; }

QImage decodePng(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  if (!sideOk(image.width, image.height)) {
    png_image_free(&image);
    return {};
  }
  // Asks libpng for RGBA bytes that match Format_RGBA8888, written at the QImage's own row stride.
  image.format = PNG_FORMAT_RGBA;
  QImage out(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
  if (out.isNull()) {
    png_image_free(&image);
    return {};
  }
  if (!png_image_finish_read(&image, nullptr, out.bits(), static_cast<png_int_32>(out.bytesPerLine()),
                             nullptr)) {
    png_image_free(&image);
    return {};
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg's default error exit ends the process. Jumping back to decodeJpeg's setjmp makes a
// corrupt file give a null image instead.
void jpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(err->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}

QImage decodeJpeg(std::string_view bytes) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  // Everything the jump can skip lives outside this frame's automatic objects with destructors.
  QImage* result = new QImage();
  // A later longjmp lands here with a nonzero value. No destructor runs on that path, so info is
  // destroyed and the heap result is deleted by hand.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    delete result;
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Refused before decompression starts: a progressive picture's buffers are as large as it is.
  if (!sideOk(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    delete result;
    return {};
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // Checked again because the output size can differ from the header's, and the rows hold exactly
  // three components.
  if (!sideOk(info.output_width, info.output_height) || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    delete result;
    return {};
  }
  *result = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB888);
  // Each call fills the image's matching row, and libjpeg advances output_scanline.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = result->scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  QImage out = result->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  delete result;
  return out;
}

QImage decodeWithQt(std::string_view bytes) {
  // fromRawData wraps the bytes without copying, and they outlive the reader within this call.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // Rejects by the header's size before decoding. An unknown size is checked after the read
  // instead.
  if (size.isValid() && !sideOk(size.width(), size.height())) return {};
  QImage image = reader.read();
  if (image.isNull() || !sideOk(image.width(), image.height())) return {};
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

bool isGif(std::string_view bytes) { return startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"); }

QImage decodePicture(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxPictureBytes) return {};
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return decodePng(bytes);
  if (startsWith(bytes, "\xFF\xD8\xFF")) return decodeJpeg(bytes);
  if (isGif(bytes) || startsWith(bytes, "BM")) return decodeWithQt(bytes);
  // Icons and other formats the program embeds itself.
  if (startsWith(bytes, std::string_view("\0\0\1\0", 4))) return decodeWithQt(bytes);
  return {};
}

}  // namespace gui
