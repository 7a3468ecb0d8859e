#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

// The Tab order of the login window: the window's controls in the kit's order, each with its kind
// code. Tab moves to the next control of one kind (the edit boxes), wrapping round.

// The kit's kind code of an edit box.
constexpr std::uint32_t kEditBoxKind = 103;

struct TabControlRecord {
  std::uint32_t handle = 0;
  std::uint32_t spare1 = 0;
  std::uint32_t kind = 0;
  std::uint32_t spare2 = 0;
};

// Splits a control list (16 bytes per record, four little-endian 32-bit values) into records; a
// trailing part shorter than 16 bytes is ignored.
std::vector<TabControlRecord> loadTabControls(std::string_view bytes);

// Advances `tabIndex` (1-based, 0 = none yet) to the next record of `kind`, wrapping round, and
// returns it; 0 (and `tabIndex` unchanged) when no record has that kind.
int focusNextTabControl(const std::vector<TabControlRecord>& controls, int& tabIndex,
                        std::uint32_t kind);
