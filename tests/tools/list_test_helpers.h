#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_marketplace.h"

// The open-API calls of one method that reached the fake marketplace, in the order sent, as
// decoded form fields; and one field's value ("" when absent).
std::vector<FormFields> routerCalls(const FakeMarketplace& fake, std::string_view method);
std::string formValue(const FormFields& fields, std::string_view name);
// The names of a call's fields in body order.
std::vector<std::string> formNames(const FormFields& fields);
