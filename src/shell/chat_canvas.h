#pragma once
#include <QImage>
#include <memory>
#include <string>
#include <string_view>

#include "gui/controls.h"

class QPainter;

// A decoded picture that chat items draw. Items and pictures share it; it lives as long as anyone
// still holds it, so an item never draws a freed picture.
using ChatImage = std::shared_ptr<const QImage>;

// An off-screen drawing surface. The chat view composes each row on one before copying it to the
// screen in one step, so a row never shows half drawn.
class MemoryCanvas {
 public:
  // Makes the surface, or resizes it; the same size keeps the surface and its pixels. The new
  // pixels of a resized surface are undefined: callers fill them.
  QImage& create(int width, int height);
  void release();
  bool made() const { return !image_.isNull(); }
  QImage& image() { return image_; }
  const QImage& image() const { return image_; }
  int width() const { return width_; }
  int height() const { return height_; }

  void fillRect(const QRect& rect, gui::Rgb colour);
  void fillAll(gui::Rgb colour);
  // Copies the whole surface, or a part of it, to the target at (x, y).
  void blitTo(QPainter& target) const;
  void blitPartTo(QPainter& target, int x, int y, int width, int height, int sourceX = 0, int sourceY = 0) const;

 private:
  QImage image_;
  int width_ = 0;
  int height_ = 0;
};

// A picture decoded from bytes (PNG, JPEG, GIF, BMP) or a file. Copies share the decoded image.
class GdiPicture {
 public:
  // False for 4 bytes or fewer and for bytes that are no picture; the picture is then empty.
  bool loadFromBytes(std::string_view bytes);
  // False for an empty path or a file that is no picture. The path is GBK.
  bool loadFromFile(const std::string& path);
  void release();
  // The size; 0 for an empty picture. A decoded picture with a side of 0 is released.
  int getWidth();
  int getHeight();
  void querySize(int& width, int& height);
  // The shared image; null when empty.
  ChatImage getImageHandle() const { return image_; }

 private:
  ChatImage image_;
  int width_ = 0;
  int height_ = 0;
};
