#pragma once
#include <QImage>
#include <string_view>

namespace gui {

// Pictures larger than these are refused (shown as no picture): downloaded bytes are outside input.
constexpr size_t kMaxPictureBytes = 8u * 1024u * 1024u;
constexpr int kMaxPictureSide = 4096;

// Decodes PNG (libpng), JPEG (libjpeg) and GIF, BMP or ICO (Qt) bytes into an image. Anything that is
// not a picture, too large or broken gives a null image. Safe on any thread.
QImage decodePicture(std::string_view bytes);

// True when the bytes start like an animated-capable GIF.
bool isGif(std::string_view bytes);

}  // namespace gui
