#include "tools/service_cache.h"

#include "util/files.h"
#include "util/text.h"

SharedText gServiceCacheFolder;
SharedText gServiceImageFolder;
SharedText gServiceCacheText;
Shared<std::vector<ServiceCacheEntry>> gServiceCache;

namespace {

// A field with the line's separators would split into other fields or lines when read back.
bool fitsOneField(std::string_view field) { return field.find_first_of("|\r\n") == std::string_view::npos; }

void setFolders() {
  const std::string folder = dataFolder() + "/服务";
  gServiceCacheFolder.set(folder);
  gServiceImageFolder.set(folder + "/img");
}

}  // namespace

std::string serviceCacheFilePath() {
  std::string folder = gServiceCacheFolder.get();
  if (folder.empty()) {
    setFolders();
    folder = gServiceCacheFolder.get();
  }
  return folder + "/服务.tnm";
}

std::string serviceCacheText(const std::vector<ServiceCacheEntry>& entries) {
  std::string text;
  for (const ServiceCacheEntry& e : entries) {
    text += e.serviceId;
    text += '|';
    text += e.second;
    text += '|';
    text += e.lastEditTime;
    text += "\r\n";
  }
  return text;
}

std::vector<ServiceCacheEntry> parseServiceCacheText(std::string_view text) {
  std::vector<ServiceCacheEntry> entries;
  for (const std::string& line : splitText(text, "\r\n")) {
    std::vector<std::string> fields = splitText(line, "|");
    if (fields.size() < 3) continue;
    entries.push_back({std::move(fields[0]), std::move(fields[1]), std::move(fields[2])});
  }
  return entries;
}

void loadOrSaveServiceCache(bool save) {
  setFolders();
  ensureDirectory(gServiceCacheFolder.get());
  ensureDirectory(gServiceImageFolder.get());
  const std::string path = serviceCacheFilePath();
  auto lock = lockPath(path);
  if (save) {
    // A cache file that could not be read gave an empty list: its entries must not be lost.
    writeWholeFileOverReadable(path, serviceCacheText(gServiceCache.get()));
    return;
  }
  const std::string text = readWholeFile(path);
  gServiceCacheText.set(text);
  // The list becomes the file's entries: a second opening in one run must not add them twice.
  gServiceCache.set(parseServiceCacheText(text));
}

int checkServiceCache(const std::string& serviceId, const std::string& lastEditTime) {
  return gServiceCache.update([&](std::vector<ServiceCacheEntry>& entries) {
    for (ServiceCacheEntry& e : entries) {
      if (e.serviceId != serviceId) continue;
      if (e.lastEditTime == lastEditTime) return 1;
      e.lastEditTime = lastEditTime;
      return 2;
    }
    if (!serviceId.empty() && fitsOneField(serviceId) && fitsOneField(lastEditTime))
      entries.push_back({serviceId, std::string(), lastEditTime});
    return 0;
  });
}

void resetServiceCacheGlobals() {
  gServiceCacheFolder.reset();
  gServiceImageFolder.reset();
  gServiceCacheText.reset();
  gServiceCache.reset();
}
