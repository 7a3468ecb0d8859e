#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "util/shared.h"

// The small cache of the seller's services and their last edit times: the file 服务.tnm in the
// data folder's 服务 folder, one GBK line per service "serviceId|second field|lastEditTime" ended
// by CR LF. The second field is kept and written back as it was.

struct ServiceCacheEntry {
  std::string serviceId;
  std::string second;
  std::string lastEditTime;
};

extern SharedText gServiceCacheFolder;   // <data folder>/服务
extern SharedText gServiceImageFolder;   // <data folder>/服务/img
extern SharedText gServiceCacheText;     // the file's text as last read
extern Shared<std::vector<ServiceCacheEntry>> gServiceCache;

// The cache file's path.
std::string serviceCacheFilePath();

// Makes sure both cache folders exist, then reads the file into gServiceCache (save = false; the
// list becomes the file's entries) or writes gServiceCache over the file (save = true), unless the
// file is there but can't be read.
void loadOrSaveServiceCache(bool save);

// 0 when no entry has the id (a new entry is added then); 1 when the first entry with it has the
// same time; 2 when its time differs, after the entry took the given time. An id that could not be
// written as one cache line (it holds "|", CR or LF) is not kept and gives 0.
int checkServiceCache(const std::string& serviceId, const std::string& lastEditTime);

// The cache file's text of these entries, and the entries of a file's text (lines with fewer than
// three fields are skipped; further fields are ignored).
std::string serviceCacheText(const std::vector<ServiceCacheEntry>& entries);
std::vector<ServiceCacheEntry> parseServiceCacheText(std::string_view text);

// Back to the start state (folders unset, empty list).
void resetServiceCacheGlobals();
