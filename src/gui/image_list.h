#pragma once
#include <QImage>
#include <mutex>
#include <string_view>
#include <vector>

// The image group from which list and grid controls take their pictures by index. Workers add
// decoded pictures; the GUI thread draws them. Index 0 means no picture; indexes start at 1
// and stay valid until reset.
class ImageList {
 public:
  // Decodes the bytes and adds the picture; 0 when they are no picture (nothing is added).
  int add(std::string_view bytes);
  // Adds an already decoded picture; 0 for a null image.
  int addImage(const QImage& image);
  // The picture at the index, or a null image.
  QImage image(int index) const;
  int count() const;
  // Drops every picture (program exit).
  void reset();

 private:
  mutable std::mutex mutex_;
  std::vector<QImage> images_;
};

extern ImageList gImageList;
