/*
 * Checks the tab-order helpers. loadTabControls turns a byte string into whole 16-byte records of
 * four 32-bit fields, and focusNextTabControl steps an index to the next record of a given kind,
 * wrapping past the end and returning 0 when no record matches.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/tab_cycle.h"

namespace {

// Packs the four values low byte first into 16 bytes, so 0x11223344 becomes the bytes 0x44, 0x33,
// 0x22, 0x11.
std::string record(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  std::string out;
  for (std::uint32_t v : {a, b, c, d})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

TEST(TabCycle, LoadTabControlsReadsLittleEndianRecords) {
  // Two whole records are followed by four stray bytes; the test expects the partial tail to be
  // dropped, and a five-byte input to give no records.
  std::string bytes = record(0x11223344, 7, kEditBoxKind, 9) + record(5, 0, 200, 0) + "tail";
  auto recs = loadTabControls(bytes);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].handle, 0x11223344u);
  EXPECT_EQ(recs[0].spare1, 7u);
  EXPECT_EQ(recs[0].kind, kEditBoxKind);
  EXPECT_EQ(recs[0].spare2, 9u);
  EXPECT_EQ(recs[1].kind, 200u);
  EXPECT_TRUE(loadTabControls("short").empty());
}

TEST(TabCycle, CyclesThroughEditBoxesAndWraps) {
  // Label, edit, button, edit, edit, picture: Tab reaches records 2, 4, 5, then 2 again.
  std::vector<TabControlRecord> controls{{1, 0, 1, 0},  {2, 0, kEditBoxKind, 0},
                                         {3, 0, 5, 0},  {4, 0, kEditBoxKind, 0},
                                         {5, 0, kEditBoxKind, 0}, {6, 0, 8, 0}};
  int index = 0;
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) seen.push_back(focusNextTabControl(controls, index, kEditBoxKind));
  EXPECT_EQ(seen, (std::vector<int>{2, 4, 5, 2, 4}));
  // After five steps the index rests on the record that was focused last.
  EXPECT_EQ(index, 4);
}

TEST(TabCycle, NoControlOfTheKindEndsWithoutFocus) {
  std::vector<TabControlRecord> controls{{1, 0, 1, 0}, {2, 0, 2, 0}};
  int index = 1;
  // With no record of the kind, the call returns 0 and leaves the index at 1; an empty list also
  // gives 0.
  EXPECT_EQ(focusNextTabControl(controls, index, kEditBoxKind), 0);
  EXPECT_EQ(index, 1);
  std::vector<TabControlRecord> none;
  EXPECT_EQ(focusNextTabControl(none, index, kEditBoxKind), 0);
}

}  // namespace
