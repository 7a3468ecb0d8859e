#include "list_test_helpers.h"

std::vector<FormFields> routerCalls(const FakeMarketplace& fake, std::string_view method) {
  std::vector<FormFields> calls;
  for (const RecordedRequest& r : fake.requestsTo("openapi", "/router")) {
    FormFields fields = parseFormText(r.body);
    if (formValue(fields, "method") == method) calls.push_back(std::move(fields));
  }
  return calls;
}

std::string formValue(const FormFields& fields, std::string_view name) {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return {};
}

std::vector<std::string> formNames(const FormFields& fields) {
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.first);
  return names;
}
