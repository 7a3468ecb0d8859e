#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/clipped_text.h"
#include "support/fake_marketplace.h"

// The open-API calls of one method that reached the fake marketplace, in the order sent, as
// decoded form fields; and one field's value ("" when absent).
std::vector<FormFields> routerCalls(const FakeMarketplace& fake, std::string_view method);
std::string formValue(const FormFields& fields, std::string_view name);
// The names of a call's fields in body order.
std::vector<std::string> formNames(const FormFields& fields);

// The named entry of a zip file (stored or deflated), or nothing when it is not there.
std::optional<std::string> zipEntry(const std::string& zipBytes, const std::string& name);
// The cells of an .xlsx file's first sheet by address ("A1" -> UTF-8 text), shared strings resolved;
// and the style index of each cell ("A1" -> s).
struct XlsxSheet {
  std::map<std::string, std::string> cells;
  std::map<std::string, int> styles;
  std::string stylesXml;
};
std::optional<XlsxSheet> readXlsxSheet(const std::string& zipBytes);
