#pragma once
#include <optional>
#include <string>
#include <vector>

// Numbers, dates and messages in Chinese whatever the user's locale. Qt reads its system locale
// from the environment when the application object is made (its file dialog shows sizes and dates
// in it), and libc follows the same variables: both get zh_CN.UTF-8 for LC_NUMERIC, LC_TIME and
// LC_MESSAGES (libc only where that locale is installed), while how characters are read
// (LC_CTYPE) and every other category stay as the user set them. Call first in main, before any
// thread and before the application object exists.
void useChineseDisplayLocale();

// A variable of the environment as the user gave it; no value: unset.
struct LocaleVariable {
  std::string name;
  std::optional<std::string> value;
};

// The variables useChineseDisplayLocale changed, as they were before, for the programs this one
// starts (they take the user's locale as they would without it); empty when it was not called.
const std::vector<LocaleVariable>& userLocaleVariables();

// The locale the user named for times (LC_ALL, else LC_TIME, else LANG; empty when none), as it
// was before useChineseDisplayLocale.
std::string userTimeLocale();

// The system's text for an errno value, in GBK, in the language of libc's messages.
std::string systemErrorText(int error);
