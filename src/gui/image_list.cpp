#include "gui/image_list.h"

#include "gui/picture_decode.h"

ImageList gImageList;

int ImageList::add(std::string_view bytes) { return addImage(gui::decodePicture(bytes)); }

int ImageList::addImage(const QImage& image) {
  if (image.isNull()) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  images_.push_back(image);
  return static_cast<int>(images_.size());
}

QImage ImageList::image(int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 1 || index > static_cast<int>(images_.size())) return {};
  return images_[static_cast<size_t>(index - 1)];
}

int ImageList::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(images_.size());
}

void ImageList::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  images_.clear();
}
