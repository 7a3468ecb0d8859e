#pragma once
#include <QImage>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

// The image group from which list and grid controls take their pictures by index. Workers add
// decoded pictures; the GUI thread draws them. Index 0 means no picture; indexes start at 1.
// A picture stays until it is released or the list is reset; the index of a released picture is
// given to a later one, so a list that refills for days holds only the pictures in use.
class ImageList {
 public:
  // Decodes the bytes and adds the picture; 0 when they are no picture (nothing is added).
  int add(std::string_view bytes);
  // Adds an already decoded picture; 0 for a null image.
  int addImage(const QImage& image);
  // Drops the picture at the index when it still is the one whose QImage::cacheKey is `key`
  // (after a reset the index may hold another picture). No control may show the index any more.
  void release(int index, qint64 key);
  // The picture at the index, or a null image.
  QImage image(int index) const;
  // How many pictures the list holds.
  int count() const;
  // Drops every picture (program exit).
  void reset();

 private:
  mutable std::mutex mutex_;
  std::vector<QImage> images_;  // a null image marks a free index
  std::vector<int> free_;
  int count_ = 0;
};

extern ImageList gImageList;

// Pictures that belong to one set of results (a search's rows): added through the group and released
// together when the group is cleared or destroyed. Hand the group on with the results and keep it
// as long as a control shows them. One owner at a time; movable, not copyable.
class PictureGroup {
 public:
  explicit PictureGroup(ImageList& list = gImageList) : list_(&list) {}
  ~PictureGroup() { clear(); }
  PictureGroup(PictureGroup&& other) noexcept
      : list_(other.list_), held_(std::exchange(other.held_, {})) {}
  PictureGroup& operator=(PictureGroup&& other) noexcept;
  PictureGroup(const PictureGroup&) = delete;
  PictureGroup& operator=(const PictureGroup&) = delete;

  // Decodes and adds the bytes; 0 when they are no picture.
  int add(std::string_view bytes);
  void clear();

 private:
  ImageList* list_;
  std::vector<std::pair<int, qint64>> held_;  // index, cache key
};
