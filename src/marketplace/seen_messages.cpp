#include "marketplace/seen_messages.h"

#include "util/datetime.h"
#include "util/files.h"

namespace {

// A line break inside a value would split its line and the state would never be found again.
std::string singleLine(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

bool hasWholeLine(std::string_view content, std::string_view line) {
  size_t pos = 0;
  while (pos < content.size()) {
    size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    std::string_view current = content.substr(pos, end - pos);
    if (!current.empty() && current.back() == '\r') current.remove_suffix(1);
    if (current == line) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace

std::string seenMessageFilePath(std::chrono::system_clock::time_point when) {
  const TimeValue day = unixSecondsToTimeValue(std::chrono::system_clock::to_time_t(when));
  return dataFolder() + "/" + formatDateTime(day, 3, 1) + ".txt";
}

bool markMessageSeen(std::string_view uid, std::string_view time, std::chrono::system_clock::time_point when) {
  const std::string line = singleLine(uid) + "|" + singleLine(time);
  const std::string path = seenMessageFilePath(when);

  // Read, test and append under the file's one lock, so two threads never both find a state new.
  const auto lock = lockPath(path);
  const FileContent file = readFileContent(path);  // unreadable counts as empty
  const std::string& content = file.bytes;
  if (hasWholeLine(content, line)) return false;
  // A day file that can't be read is not added to either: it would grow by the same lines each poll.
  if (file.state == FileState::unreadable) return true;
  ensureDirectory(dataFolder());
  // A last line left without its break gets one first, so the new line stands alone.
  if (!content.empty() && content.back() != '\n') appendLine(path, "");
  appendLine(path, line);
  return true;
}
