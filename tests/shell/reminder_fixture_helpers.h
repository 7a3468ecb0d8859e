#pragma once
#include <string>
#include <vector>

#include "shell_fixture_helpers.h"

// A shell test with fresh reminder files: the data folders set up and emptied, the reminder
// settings at their start state, the tool windows registered and the manual clock on.
class ReminderTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// One task row of a category page (UTF-8 texts).
struct PageTask {
  std::string title;
  std::string content;
  std::string reward;     // as the page shows it, e.g. "&yen;&nbsp;800"
  std::string remaining;  // empty: the row has no highlighted value
  std::string link;
};

// A task category page as the task site serves it (UTF-8), cut at the markers the monitor reads.
std::string categoryPage(const std::vector<PageTask>& tasks);

// Writes a file of the reminder folder (GBK bytes as given).
void writeReminderFile(const std::string& name, const std::string& bytes);
