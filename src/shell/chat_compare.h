#pragma once
#include <vector>

#include "util/text.h"

// The chat poll's test of whether the marketplace's chat list changed since the list last shown.
// Unchanged means: the fresh list is not empty and every fresh entry has a snapshot entry whose
// nickname contains its nickname and whose time contains its time (case-sensitive substrings).
// Vanished entries and a new order do not count as a change; an empty fresh list does.
template <class Entry>
bool chatListUnchanged(const std::vector<Entry>& fresh, const std::vector<Entry>& snapshot) {
  if (fresh.empty()) return false;
  for (const Entry& e : fresh) {
    bool found = false;
    for (const Entry& s : snapshot) {
      if (containsText(s.nickname, e.nickname) && containsText(s.time, e.time)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}
