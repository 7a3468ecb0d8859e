/*
 * GoogleTest cases that fix how JsonObject reads, writes and reports values in script terms.
 * Numbers format as script number-to-string text, booleans read as -1 and 0, arrays join with
 * commas, and objects read as [object Object]. Paths are member expressions joined to the root,
 * with dot names, bracketed indexes and quoted names; anything else reads as empty. Later cases
 * cover edits, array editing, copies taken out as separate objects, and GBK conversion of text at
 * parse and stringify. Most cases build a document with parsed, which also checks that parsing
 * succeeded.
 */
#include "script/json_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Fails the calling test, printing the text, when parsing fails, but still returns the document so
// the case goes on.
JsonObject parsed(std::string_view text) {
  JsonObject json;
  EXPECT_TRUE(json.parse(text)) << text;
  return json;
}

// Integers print without a fraction, -0 prints as 0, other values print the shortest digits that
// round-trip, exponent form starts at 1e21 and below 1e-6, and the non-finite values print by
// name.
TEST(JsonNumberText, FollowsScriptNumberToString) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {57, "57"},
      {12.5, "12.5"},
      {-3, "-3"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {100, "100"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {-1.25e-10, "-1.25e-10"},
      {9007199254740993.0, "9007199254740992"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberToJsText(c.value), c.text) << c.text;
}

// 12345678901234567890 is held as a double, so it reads back as 12345678901234567000. Null and
// missing members read empty, and nested arrays flatten into the comma list with nulls left empty.
TEST(JsonObject, ReadsValuesAsScriptTexts) {
  const JsonObject json = parsed(
      R"({"s":"文本","n":57,"f":12.5,"big":12345678901234567890,"exp":1e21,"small":1E-7,"negzero":-0,)"
      R"("t":true,"no":false,"nil":null,"arr":[1,"a",true,null,[2,3],{"x":1}],"obj":{"k":"v"},"empty":[],)"
      R"("esc":"a\"b\\c\u4e2d\n"})");
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {
      {"s", "文本"},
      {"n", "57"},
      {"f", "12.5"},
      {"big", "12345678901234567000"},
      {"exp", "1e+21"},
      {"small", "1e-7"},
      {"negzero", "0"},
      {"t", "-1"},
      {"no", "0"},
      {"nil", ""},
      {"missing", ""},
      {"arr", "1,a,true,,2,3,[object Object]"},
      {"obj", "[object Object]"},
      {"empty", ""},
      {"esc", "a\"b\\c中\n"},
      {"arr[1]", "a"},
      {"arr[4][1]", "3"},
      {"arr[5].x", "1"},
      {"arr.length", "6"},
      {"s.length", "2"},
      {"obj['k']", "v"},
      {"obj[\"k\"]", "v"},
      {"arr['2']", "-1"},
  };
  // The quoted index '2' selects element 2, which is true and so reads as -1. A length read gives
  // the element count for arrays and the character count for strings.
  for (const auto& c : cases) EXPECT_EQ(json.getValueByPath(c.path), c.text) << c.path;
}

TEST(JsonObject, ReadsValuesAsJson) {
  const JsonObject json = parsed(R"({"a":{"b":[1,2.50,"x\u0001\u200d",null,true]},"s":"中文","n":1.0})");
  EXPECT_EQ(json.getValueByPath("a", true), R"({"b":[1,2.5,"x\u0001\u200d",null,true]})");
  EXPECT_EQ(json.getValueByPath("s", true), "\"中文\"");
  EXPECT_EQ(json.getValueByPath("n", true), "1");
  // A missing member gives empty text even in JSON form, not null.
  EXPECT_EQ(json.getValueByPath("missing", true), "");
  // length is answered as a plain number, here 5 elements.
  EXPECT_EQ(json.getValueByPath("a.b.length", true), "5");
  EXPECT_EQ(json.stringify(), R"({"a":{"b":[1,2.5,"x\u0001\u200d",null,true]},"s":"中文","n":1})");
}

// Paths start at the root: an object root begins with a member name, and an array root with a
// bracketed index.
TEST(JsonObject, PathsJoinTheRoot) {
  const JsonObject object = parsed(
      R"({"data":{"total":3,"list":[{"userId":11},{"userId":12}]},"serviceList":[{"subject":"标题"}],)"
      R"("名字":"值"})");
  const JsonObject array = parsed(R"([{"nickname":"ann"},{"nickname":"bob"}])");
  struct Case {
    const JsonObject* json;
    const char* path;
    const char* text;
  } cases[] = {
      {&object, "data.total", "3"},
      {&object, "data.list[1].userId", "12"},
      {&object, "data.list[2].userId", ""},     // beyond the end
      {&object, "data.list[-1].userId", ""},
      {&object, "serviceList[0].subject", "标题"},
      {&object, "名字", "值"},
      {&object, "data . total", "3"},
      {&array, "[0].nickname", "ann"},
      {&array, "[1]['nickname']", "bob"},
      {&array, "[5].nickname", ""},
      // not member expressions, or members of missing values
      {&object, "data..total", ""},
      {&object, "data.", ""},
      {&object, "data.list[x]", ""},
      {&object, "data.list[0", ""},
      {&object, "data.0", ""},
      {&object, "nothing.at.all", ""},
      {&object, "data.total.deeper", ""},
  };
  // Spaces around a dot are accepted, and out-of-range or negative indexes read empty. Malformed
  // paths such as a doubled dot, a trailing dot, a bare number after a dot or an unclosed bracket
  // also read empty.
  for (const auto& c : cases) EXPECT_EQ(c.json->getValueByPath(c.path), c.text) << c.path;
  // An empty path names the root itself, read here as text and next as JSON.
  EXPECT_EQ(object.getValueByPath(""), "[object Object]");
  EXPECT_EQ(array.getValueByPath("", true), R"([{"nickname":"ann"},{"nickname":"bob"}])");
}

// getArrayLength reads a length: an array's element count, a string's character count, or an
// object's own length member converted to a number, so "7" gives 7. A root object, a missing path
// or a number gives 0.
TEST(JsonObject, ArrayLengths) {
  const JsonObject object = parsed(R"({"data":{"list":[1,2,3],"s":"abc","o":{"length":"7"},"n":5}})");
  EXPECT_EQ(object.getArrayLength("data.list"), 3);
  EXPECT_EQ(object.getArrayLength(), 0);  // a root object
  EXPECT_EQ(object.getArrayLength("data.missing"), 0);
  EXPECT_EQ(object.getArrayLength("missing.list"), 0);
  EXPECT_EQ(object.getArrayLength("data.n"), 0);
  EXPECT_EQ(object.getArrayLength("data.s"), 3);
  EXPECT_EQ(object.getArrayLength("data.o"), 7);
  EXPECT_EQ(parsed("[[1,2],[]]").getArrayLength(), 2);
  EXPECT_EQ(parsed("[[1,2],[]]").getArrayLength("[0]"), 2);
}

// Booleans report kJsonOther, missing values and members of missing values kJsonNull, a length
// read kJsonNumber, and an empty path the root's type.
TEST(JsonObject, ValueTypes) {
  const JsonObject json = parsed(R"({"s":"x","n":1,"o":{},"a":[],"t":true,"f":false,"nil":null})");
  struct Case {
    const char* path;
    int type;
  } cases[] = {
      {"s", kJsonString}, {"n", kJsonNumber}, {"o", kJsonObject}, {"a", kJsonArray},
      {"t", kJsonOther},  {"f", kJsonOther},  {"nil", kJsonNull}, {"missing", kJsonNull},
      {"missing.x", kJsonNull}, {"a.length", kJsonNumber}, {"", kJsonObject},
  };
  for (const auto& c : cases) EXPECT_EQ(json.getValueType(c.path), c.type) << c.path;
  EXPECT_EQ(parsed("[1]").getValueType(), kJsonArray);
}

TEST(JsonObject, PropertyNames) {
  // The vector starts non-empty to show that getPropertyNames clears it before filling it.
  std::vector<std::string> names{"old"};
  EXPECT_EQ(parsed("{}").getPropertyNames(names), 0);
  EXPECT_TRUE(names.empty());

  const JsonObject json = parsed(R"({"b":1,"a":{"名":1,"x,y":2,"":3},"list":[5,6,7]})");
  EXPECT_EQ(json.getPropertyNames(names), 3);
  // Names come back in document order, not sorted, and array elements list their indexes as text.
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "list"}));
  EXPECT_EQ(json.getPropertyNames(names, "a"), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"名", "x,y", ""}));
  EXPECT_EQ(json.getPropertyNames(names, "list"), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
  // A missing path gives zero and leaves the vector empty.
  EXPECT_EQ(json.getPropertyNames(names, "missing.x"), 0);
  EXPECT_TRUE(names.empty());
}

// Each failed parse, including a bare null root, trailing text or script, leaves an empty root
// that reads as nothing rather than keeping the earlier document.
TEST(JsonObject, FailedParseEmptiesTheDocument) {
  JsonObject json = parsed(R"({"data":{"total":3}})");
  for (const char* bad : {"", "{", "{'a':1}", "{a:1}", "[1,]", "null", "{} x", "alert(1)"}) {
    EXPECT_FALSE(json.parse(bad)) << bad;
    EXPECT_EQ(json.getValueByPath("data.total"), "") << bad;
    EXPECT_EQ(json.getArrayLength(), 0);
    EXPECT_EQ(json.getValueType(), kJsonNull);
  }
  // Members of the empty root are not there to be set either.
  json.setProperty("a", "1");
  EXPECT_FALSE(json.hasProperty("a"));
  EXPECT_TRUE(json.parse(R"({"data":{"total":4}})"));
  EXPECT_EQ(json.getValueByPath("data.total"), "4");
  // Any JSON value may be the root, a string included, and an empty path then reads it.
  EXPECT_TRUE(json.parse(R"("just a string")"));
  EXPECT_EQ(json.getValueByPath(""), "just a string");
}

// Nesting 100000 arrays deep is refused, while 100 levels still parse.
TEST(JsonObject, RefusesRunawayNesting) {
  JsonObject json;
  EXPECT_FALSE(json.parse(std::string(100000, '[') + std::string(100000, ']')));
  EXPECT_TRUE(json.parse(std::string(100, '[') + std::string(100, ']')));
}

TEST(JsonObject, MemberOperations) {
  JsonObject json = parsed(R"({"a":{"n":"12.5"},"t":true,"z":0})");
  EXPECT_TRUE(json.hasProperty("a"));
  EXPECT_TRUE(json.hasProperty("z"));
  EXPECT_TRUE(json.hasProperty("a.n"));
  EXPECT_FALSE(json.hasProperty("b"));
  // hasProperty takes member names, so an index path is false on an object.
  EXPECT_FALSE(json.hasProperty("[0]"));
  // Member numbers convert from the stored value: the string "12.5" gives 12.5, true gives -1 and
  // a missing member 0.
  EXPECT_DOUBLE_EQ(json.getPropertyNumber("a.n"), 12.5);
  EXPECT_DOUBLE_EQ(json.getPropertyNumber("t"), -1);
  EXPECT_DOUBLE_EQ(json.getPropertyNumber("missing"), 0);
  EXPECT_EQ(json.getPropertyJson("a"), R"({"n":"12.5"})");
  // getPropertyJson of an empty path gives empty text rather than the root.
  EXPECT_EQ(json.getPropertyJson(""), "");
}

TEST(JsonObject, Setters) {
  // Starting from an empty document, each new member is added at the end. The third argument of
  // setProperty parses the text as JSON, and empty JSON text makes an empty object that the next
  // path extends.
  JsonObject json;
  json.setProperty("name", "it's \"quoted\" 中文\\");
  json.setProperty("obj", "", true);
  json.setProperty("obj.inner", R"({"k":[1,2]})", true);
  json.setPropertyJson("list", "[1,2]");
  json.setPropertyNumber("n", 0.5);
  // NaN stringifies as null but still reads back as NaN in text form.
  json.setPropertyNumber("nan", std::nan(""));
  json.setProperty("name", "renamed");  // an existing member keeps its place
  EXPECT_EQ(json.stringify(), R"({"name":"renamed","obj":{"inner":{"k":[1,2]}},"list":[1,2],"n":0.5,"nan":null})");
  EXPECT_EQ(json.getValueByPath("nan"), "NaN");

  // Quotes and apostrophes pass through text storage unchanged and are escaped only in JSON
  // output.
  json.setProperty("quote", "it's \"x\"");
  EXPECT_EQ(json.getValueByPath("quote"), "it's \"x\"");
  EXPECT_EQ(json.getPropertyJson("quote"), R"("it's \"x\"")");
}

// Each call below is expected to fail for the reason given and leave the document as it was.
// Comparing the whole stringify output before and after shows that no partial edit stays behind.
TEST(JsonObject, FailedEditsLeaveTheDocument) {
  JsonObject json = parsed(R"({"a":{"b":1},"s":"text","list":[1]})");
  const std::string before = json.stringify();
  json.setProperty("missing.child", "x");       // member of a missing value
  json.setProperty("[0]", "x");                 // not a member name
  json.setProperty("a", "{bad", true);          // not JSON
  json.setPropertyJson("a", "alert(1)");
  json.setPropertyJson("a", "");
  json.setProperty("s.x", "x");                 // a string takes no members
  json.pushValue("x", "missing.list");
  json.pushValue("notanumber", "list", true);
  json.setArrayItem(0, "1+1", true);
  json.setRootValue("{", true);
  json.removeArrayItem(0);                      // the root is no array
  json.resetAs(3);
  json.setPropertyNumber("a.b.c", 1);           // a number takes no members
  EXPECT_EQ(json.stringify(), before);
}

// pushValue on a missing member creates an array, and on a member that is not an array it replaces
// that member with a fresh array.
TEST(JsonObject, ArrayEditing) {
  JsonObject json;
  json.pushValue("x", "list");  // a missing member becomes an array
  EXPECT_EQ(json.getValueType("list"), kJsonArray);
  EXPECT_EQ(json.getValueByPath("list", true), R"(["x"])");
  json.pushValue("2.50", "list", true);
  json.pushValue("true", "list", true);
  json.pushValue("y", "list");
  EXPECT_EQ(json.getValueByPath("list", true), R"(["x",2.5,true,"y"])");
  json.pushValue("1", "name");  // a member that is no array is replaced by one
  json.setProperty("name", "s");
  json.pushValue("1", "name", true);
  // The string "s" set before is dropped, leaving only the pushed 1.
  EXPECT_EQ(json.getValueByPath("name", true), "[1]");

  // With an array as root, setArrayItem past the end fills the gap with nulls, which read empty in
  // text form.
  json.resetAs(kJsonArray);
  EXPECT_EQ(json.stringify(), "[]");
  json.pushValue("a");
  json.pushValue(".5", {}, true);
  json.setArrayItem(3, "d");  // grows with holes
  EXPECT_EQ(json.stringify(), R"(["a",0.5,null,"d"])");
  EXPECT_EQ(json.getValueByPath(""), "a,0.5,,d");
  EXPECT_EQ(json.getArrayItemText(0), "a");
  EXPECT_EQ(json.getArrayItemText(1, {}, true), "0.5");
  EXPECT_EQ(json.getArrayItemText(9), "");
  json.removeArrayItem(1);
  // Removing at -1 or past the end does nothing, so only index 1 goes, leaving "a" and the null
  // hole.
  json.removeArrayItem(-1);
  json.removeArrayItem(7);
  EXPECT_EQ(json.stringify(), R"(["a",null])");

  json.resetAs(kJsonObject);
  json.setArrayItem(2, "x");  // an object takes the index as a member name
  EXPECT_EQ(json.stringify(), R"({"2":"x"})");
  json.setRootValue("42", true);
  EXPECT_EQ(json.getValueType(), kJsonNumber);
  json.setRootValue("text");
  EXPECT_EQ(json.stringify(), R"("text")");
  // clear and resetAs with kJsonNull both leave an empty object, not a null root.
  json.clear();
  EXPECT_EQ(json.stringify(), "{}");
  json.resetAs(kJsonNull);
  EXPECT_EQ(json.stringify(), "{}");
}

// Objects taken out by getArrayItemObject or getObjectByPath are copies, so editing one leaves the
// source unchanged. A missing path gives an empty copy that reads as null.
TEST(JsonObject, SubObjectsAreIndependentCopies) {
  JsonObject json = parsed(R"({"data":{"list":[{"id":1},{"id":2}]}})");
  JsonObject item = json.getArrayItemObject(1, "data.list");
  EXPECT_EQ(item.getValueByPath("id"), "2");
  item.setProperty("id", "changed");
  EXPECT_EQ(json.getValueByPath("data.list[1].id"), "2");
  EXPECT_EQ(json.getObjectByPath("data").getArrayLength("list"), 2);

  const JsonObject missing = json.getObjectByPath("data.nothing");
  EXPECT_EQ(missing.getValueByPath("id"), "");
  EXPECT_EQ(missing.getArrayLength(), 0);
  EXPECT_EQ(missing.getValueType(), kJsonNull);
}

TEST(JsonObject, GbkTextsAtTheEdges) {
  JsonObject json;
  ASSERT_TRUE(json.parse("{\"名称\":\"猪八戒\",\"u\":\"\\u4e2d\\u6587\",\"emoji\":\"a\\ud83d\\ude00\"}"));
  EXPECT_EQ(json.getValueByPath("名称"), "猪八戒");
  EXPECT_EQ(json.getValueByPath("u"), "中文");
  EXPECT_EQ(json.getValueByPath("emoji"), "a?");  // GBK lacks it
  EXPECT_EQ(json.getArrayLength("emoji"), 3);     // counted in UTF-16 units
  // Stringify writes the converted GBK text, not the original escapes.
  EXPECT_EQ(json.stringify(), "{\"名称\":\"猪八戒\",\"u\":\"中文\",\"emoji\":\"a?\"}");
}

}  // namespace
