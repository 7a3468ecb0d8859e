#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Type codes of getValueType (and the argument of resetAs).
enum JsonValueType : int {
  kJsonNull = 0,     // null, or no such member
  kJsonNumber = 2,
  kJsonObject = 4,
  kJsonArray = 5,
  kJsonString = 6,
  kJsonOther = -1,   // true or false
};

// One JSON document, read and edited by member paths such as "data.total", "data.list[3].userId"
// or "[0].nickname". Texts in and out are GBK; the document is held as UTF-8 inside.
//
// Values read as text follow the ECMAScript conversions the marketplace readers were written
// against: strings without quotes, numbers in Number-to-String form (57, 12.5, 1e+21), true "-1",
// false "0", null or missing "", arrays joined by commas, objects "[object Object]".
//
// No operation throws. A failing operation (a path through a missing or null member, a path that
// is not a member expression, a value that is not JSON) gives the empty result of its kind and
// leaves the document as it was. The one exception is parse, which drops the old document first:
// after a failed parse every read is empty.
//
// Copies are independent documents. An object belongs to the thread that uses it.
class JsonObject {
 public:
  using Json = nlohmann::ordered_json;

  JsonObject();  // holds {}

  // Strict JSON (nothing is ever evaluated). False for an invalid text and for "null".
  bool parse(std::string_view text);
  // Compact JSON: members in their order, Chinese unchanged, non-finite numbers as null.
  std::string stringify() const;

  // Member paths: "name" joins the root as root.name; "[i]..." as root[i]...; "" is the root.
  std::string getValueByPath(std::string_view path, bool asJson = false) const;
  JsonObject getObjectByPath(std::string_view path) const;
  // The "length" of the value as script reads it: an array's item count, a string's UTF-16 units,
  // a member named length; 0 for anything else.
  int getArrayLength(std::string_view path = {}) const;
  std::string getArrayItemText(int index, std::string_view path = {}, bool asJson = false) const;
  JsonObject getArrayItemObject(int index, std::string_view path = {}) const;
  // Fills `names` (old items dropped) with the member names, or an array's indexes "0", "1", ...
  int getPropertyNames(std::vector<std::string>& names, std::string_view path = {}) const;
  int getValueType(std::string_view path = {}) const;

  // Members by name (a name may itself be a path below the root, but not one that begins with "[").
  bool hasProperty(std::string_view name) const;  // present and not null
  double getPropertyNumber(std::string_view name) const;
  std::string getPropertyJson(std::string_view name) const;
  // asObject: the value is JSON text ("" counts as {}); otherwise it is stored as a string.
  void setProperty(std::string_view name, std::string_view value, bool asObject = false);
  void setPropertyJson(std::string_view name, std::string_view jsonText);
  void setPropertyNumber(std::string_view name, double value);

  // isNumber: the value is unquoted JSON (a number, true, ...); otherwise it is stored as a string.
  // pushValue turns a target that is not an array into a new array first.
  void pushValue(std::string_view value, std::string_view path = {}, bool isNumber = false);
  void setArrayItem(int index, std::string_view value, bool isNumber = false);  // on the root
  void removeArrayItem(int index);  // on a root array; a negative index counts from the end
  void resetAs(int typeCode);       // 0 or 4: {}; 5: []; anything else: no change
  void setRootValue(std::string_view value, bool isNumber = false);
  void clear();  // {}

  // The document itself, for code that wants to walk it (UTF-8 strings).
  const Json& document() const { return root_; }

 private:
  Json root_;
};

// ECMAScript Number-to-String: shortest round-trip digits, exponent form from 1e21 up and below
// 1e-6, "-0" as "0", "NaN", "Infinity".
std::string numberToJsText(double value);
