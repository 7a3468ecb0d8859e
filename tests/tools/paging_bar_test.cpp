/*
 * Checks the pure helpers behind the paging bar: reading a page number from typed text, stepping
 * to the previous or next page within bounds, and formatting the page and total labels.
 */
#include <gtest/gtest.h>

#include "tools/paging_bar.h"

namespace {

TEST(PagingBar, PageTextValueReadsLeadingDigits) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"3a", 3}, {"abc", 0}, {"", 0}, {"007", 7}, {"12", 12}, {" 5", 0}, {"99999999999999", 2147483647}};
  // Only leading digits count. A leading space gives 0, and a number beyond int range saturates at
  // 2147483647.
  for (const auto& c : cases) EXPECT_EQ(pageTextValue(c.text), c.value) << c.text;
}

TEST(PagingBar, PreviousAndNextStopAtTheEnds) {
  for (const char* page : {"1", "0", "abc", ""}) EXPECT_FALSE(previousPageOf(page).has_value()) << page;
  EXPECT_EQ(previousPageOf("10").value_or("-"), "9");
  EXPECT_EQ(previousPageOf("2x").value_or("-"), "1");

  // A total of 0 means no reply yet, so there is no next page.
  EXPECT_FALSE(nextPageOf("1", 0).has_value());    // no reply yet
  EXPECT_FALSE(nextPageOf("4", 4).has_value());    // last page
  EXPECT_EQ(nextPageOf("abc", 1).value_or("-"), "1");
  // The text is read as its number before stepping, so "09" of 12 goes to "10", and "abc" (0) of 1
  // goes to "1".
  EXPECT_EQ(nextPageOf("09", 12).value_or("-"), "10");
  EXPECT_FALSE(nextPageOf("99999999999", 2147483647).has_value());
}

TEST(PagingBar, LabelsKeepThePageAsTyped) {
  EXPECT_EQ(pageLabelText("007", "3"), "007/3页");
  EXPECT_EQ(pageLabelText("1", ""), "1/页");
  EXPECT_EQ(totalLabelText(""), "0");
  EXPECT_EQ(totalLabelText("125"), "125");
}

}  // namespace
