/*
 * Implements the off-screen row surface and the shared decoded picture. MemoryCanvas keeps a
 * QImage and its logical size, which may be 0 while the image behind it is at least 1×1. Its
 * drawing calls do nothing until create has made it. GdiPicture decodes bytes or a file into one
 * shared QImage. It reads the size only on the first query and keeps it in width_ and height_.
 */
#include "shell/chat_canvas.h"

#include <QPainter>

#include "gui/gbk_text.h"
#include "gui/picture_decode.h"
#include "util/files.h"

QImage& MemoryCanvas::create(int width, int height) {
  // Negative sizes clamp to 0, so create(-5, 3) gives a logical 0×3 surface backed by a 1×3 image.
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (made() && width == width_ && height == height_) return image_;
  // A resize keeps the surface's current pixel format; only the first creation picks premultiplied
  // ARGB32.
  const QImage::Format format = made() ? image_.format() : QImage::Format_ARGB32_Premultiplied;
  width_ = width;
  height_ = height;
  // A 0-pixel surface still counts as made, as a device context without pixels would.
  image_ = QImage(width > 0 ? width : 1, height > 0 ? height : 1, format);
  return image_;
}

void MemoryCanvas::release() {
  image_ = QImage();
  width_ = 0;
  height_ = 0;
}

void MemoryCanvas::fillRect(const QRect& rect, gui::Rgb colour) {
  if (!made()) return;
  QPainter p(&image_);
  p.fillRect(rect, gui::colorOf(colour));
}

void MemoryCanvas::fillAll(gui::Rgb colour) {
  if (made()) image_.fill(gui::colorOf(colour));
}

void MemoryCanvas::blitTo(QPainter& target) const { blitPartTo(target, 0, 0, width_, height_); }

void MemoryCanvas::blitPartTo(QPainter& target, int x, int y, int width, int height, int sourceX,
                              int sourceY) const {
  // Nothing is drawn for an unmade surface or an empty part. blitTo copies the logical size, so a
  // surface created at 0 copies nothing.
  if (!made() || width <= 0 || height <= 0) return;
  target.drawImage(QPoint(x, y), image_, QRect(sourceX, sourceY, width, height));
}

bool GdiPicture::loadFromBytes(std::string_view bytes) {
  release();
  if (bytes.size() <= 4) return false;
  QImage image = gui::decodePicture(bytes);
  if (image.isNull()) return false;
  image_ = std::make_shared<const QImage>(std::move(image));
  return true;
}

bool GdiPicture::loadFromFile(const std::string& path) {
  release();
  if (path.empty()) return false;
  return loadFromBytes(readFileContent(path, gui::kMaxPictureBytes).bytes);
}

void GdiPicture::release() {
  image_.reset();
  width_ = 0;
  height_ = 0;
}

void GdiPicture::querySize(int& width, int& height) {
  // width_ 0 marks the size as not yet read, so the first query after a load copies it from the
  // image.
  if (image_ && width_ == 0) {
    width_ = image_->width();
    height_ = image_->height();
    if (width_ == 0 || height_ == 0) release();
  }
  width = width_;
  height = height_;
}

int GdiPicture::getWidth() {
  int w = 0, h = 0;
  querySize(w, h);
  return w;
}

int GdiPicture::getHeight() {
  int w = 0, h = 0;
  querySize(w, h);
  return h;
}
