#include "util/display_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "util/encoding.h"

namespace {

struct Category {
  int id;
  const char* name;
};

// What the seller reads: Chinese.
constexpr Category kShown[] = {{LC_NUMERIC, "LC_NUMERIC"}, {LC_TIME, "LC_TIME"}, {LC_MESSAGES, "LC_MESSAGES"}};
// The user's own: how characters are read, and the rest.
constexpr Category kKept[] = {{LC_CTYPE, "LC_CTYPE"},       {LC_COLLATE, "LC_COLLATE"},
                              {LC_MONETARY, "LC_MONETARY"}, {LC_PAPER, "LC_PAPER"},
                              {LC_NAME, "LC_NAME"},         {LC_ADDRESS, "LC_ADDRESS"},
                              {LC_TELEPHONE, "LC_TELEPHONE"}, {LC_MEASUREMENT, "LC_MEASUREMENT"},
                              {LC_IDENTIFICATION, "LC_IDENTIFICATION"}};
constexpr const char* kChinese = "zh_CN.UTF-8";

// Set once, before any thread starts.
std::vector<LocaleVariable> gUserVariables;

void keepUserValue(const char* name) {
  const char* v = std::getenv(name);
  gUserVariables.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
}

// A variable as the user gave it.
std::string userValue(const char* name) {
  for (const LocaleVariable& v : gUserVariables)
    if (v.name == name) return v.value.value_or("");
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

void useChineseDisplayLocale() {
  gUserVariables.clear();
  keepUserValue("LC_ALL");
  keepUserValue("LANGUAGE");
  for (const Category& c : kShown) keepUserValue(c.name);
  for (const Category& c : kKept) keepUserValue(c.name);

  // LC_ALL overrides every category: what it said for the kept ones goes to their own variables.
  if (const std::string all = userValue("LC_ALL"); !all.empty())
    for (const Category& c : kKept) setenv(c.name, all.c_str(), 1);
  unsetenv("LC_ALL");
  // LANGUAGE puts its languages before LC_MESSAGES's (Qt takes its first for the system's).
  unsetenv("LANGUAGE");
  for (const Category& c : kShown) setenv(c.name, kChinese, 1);
  // libc category by category: setlocale(LC_ALL, ""), which Qt calls, changes nothing at all when
  // one category's locale is not installed, and would leave the user's character type at C.
  for (const Category& c : kKept) std::setlocale(c.id, "");
  for (const Category& c : kShown) std::setlocale(c.id, "");
}

const std::vector<LocaleVariable>& userLocaleVariables() { return gUserVariables; }

std::string userTimeLocale() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
    if (std::string v = userValue(name); !v.empty()) return v;
  return {};
}

std::string systemErrorText(int error) {
  // libc translates into the character set of LC_CTYPE, question marks for Chinese under C: the
  // text is asked for in UTF-8 whatever the user's character type.
  static const locale_t utf8Messages = [] {
    const locale_t current = duplocale(LC_GLOBAL_LOCALE);
    if (!current) return locale_t{};
    const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", current);
    if (!made) freelocale(current);
    return made;
  }();
  const char* text = utf8Messages ? strerror_l(error, utf8Messages) : std::strerror(error);
  return utf8ToGbk(text ? text : "");
}
