/*
 * Keeps decoded pictures in a mutex-guarded vector addressed from 1 and reuses released slots from
 * a stack of free indexes. PictureGroup records each index with its image's cache key, so clearing
 * a group frees only the slots that still hold its own pictures.
 */
#include "gui/image_list.h"

#include "gui/picture_decode.h"

ImageList gImageList;

int ImageList::add(std::string_view bytes) { return addImage(gui::decodePicture(bytes)); }

int ImageList::addImage(const QImage& image) {
  if (image.isNull()) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
  // The most recently freed slot is refilled before the vector grows, so the index is always the
  // slot position plus one.
  if (!free_.empty()) {
    const int index = free_.back();
    free_.pop_back();
    images_[static_cast<size_t>(index - 1)] = image;
    return index;
  }
  images_.push_back(image);
  return static_cast<int>(images_.size());
}

void ImageList::release(int index, qint64 key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 1 || index > static_cast<int>(images_.size())) return;
  QImage& slot = images_[static_cast<size_t>(index - 1)];
  // A null slot is already free. A different key means a reset let another picture take the index,
  // so that picture stays and the free list gets no duplicate.
  if (slot.isNull() || slot.cacheKey() != key) return;
  slot = QImage();
  free_.push_back(index);
  --count_;
}

QImage ImageList::image(int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 1 || index > static_cast<int>(images_.size())) return {};
  return images_[static_cast<size_t>(index - 1)];
}

int ImageList::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

void ImageList::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  images_.clear();
  free_.clear();
  count_ = 0;
}

PictureGroup& PictureGroup::operator=(PictureGroup&& other) noexcept {
  if (this != &other) {
    clear();
    list_ = other.list_;
    // The source ends up empty, so its destructor releases nothing.
    held_ = std::exchange(other.held_, {});
  }
  return *this;
}

int PictureGroup::add(std::string_view bytes) {
  const QImage image = gui::decodePicture(bytes);
  const int index = list_->addImage(image);
  if (index != 0) held_.emplace_back(index, image.cacheKey());
  return index;
}

void PictureGroup::clear() {
  for (const auto& [index, key] : held_) list_->release(index, key);
  held_.clear();
}
