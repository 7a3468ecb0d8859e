/*
 * Decodes a packed control list into records and steps a 1-based Tab index through the records of
 * one kind, wrapping round.
 */
#include "shell/tab_cycle.h"

namespace {
std::uint32_t readLe32(std::string_view b, std::size_t at) {
  // Each byte is cast to unsigned char first so that bytes of 0x80 or above are not sign-extended;
  // the bytes 67 00 00 00 give 103.
  return std::uint32_t(static_cast<unsigned char>(b[at])) |
         std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 8 |
         std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 16 |
         std::uint32_t(static_cast<unsigned char>(b[at + 3])) << 24;
}
}  // namespace

std::vector<TabControlRecord> loadTabControls(std::string_view bytes) {
  std::vector<TabControlRecord> out;
  // Any remainder is dropped: 40 bytes give two records, and the last 8 bytes are ignored.
  const std::size_t count = bytes.size() / 16;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = 16 * k;
    out.push_back({readLe32(bytes, at), readLe32(bytes, at + 4), readLe32(bytes, at + 8),
                   readLe32(bytes, at + 12)});
  }
  return out;
}

int focusNextTabControl(const std::vector<TabControlRecord>& controls, int& tabIndex,
                        std::uint32_t kind) {
  const int count = static_cast<int>(controls.size());
  if (count == 0) return 0;
  // At most one full round (plus the step that wraps): a list without a control of this kind
  // must not spin for ever.
  int index = tabIndex;
  // With 3 records and tabIndex 3, index goes to 4, wraps to 0, and then tests record 1
  // (controls[0]); index 0 never names a record.
  for (int tries = 0; tries <= count + 1; ++tries) {
    ++index;
    if (index > count) {
      index = 0;
      continue;
    }
    if (index >= 1 && controls[index - 1].kind == kind) {
      tabIndex = index;
      return index;
    }
  }
  return 0;
}
