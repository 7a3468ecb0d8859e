/*
 * Holds a JSON document in UTF-8 behind a GBK interface and reads or writes it through
 * member-expression paths, evaluated as a script engine would. Each public method converts its GBK
 * path or text to UTF-8 with asUtf8, reads the path with PathCursor into Steps, and walks the tree
 * with member(), which yields a Ref: a document node, undefined, a failure, or a value made on the
 * way such as a length or one character. Readers turn that Ref into text, JSON or a number and
 * convert the result back to GBK. Writers find the parent of the last step with parentOf and store
 * through assignMember, never creating intermediate members.
 */
#include "script/json_object.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "util/encoding.h"

namespace {

using Json = JsonObject::Json;

// Deeper documents are refused rather than risk the stack of the recursive writers below.
constexpr int kMaxNesting = 512;
// An assignment far past an array's end would allocate the gap; such an index is refused.
constexpr long long kMaxArrayGrowth = 1'000'000;

// Bytes of 0x80 and above mark GBK multibyte text, and a NUL byte also sends the text through
// conversion; only text made wholly of bytes 0x01 to 0x7F passes unchanged.
bool needsConversion(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80 || c == 0) return true;
  }
  return false;
}

// GBK to UTF-8 without a copy when the text is plain ASCII (the usual path or reply).
std::string_view asUtf8(std::string_view gbk, std::string& buffer) {
  // The returned view points either into the input or into buffer, so buffer must outlive every
  // use of the view.
  if (!needsConversion(gbk)) return gbk;
  buffer = gbkToUtf8(gbk);
  return buffer;
}

std::string toGbk(std::string_view utf8) {
  if (!needsConversion(utf8)) return std::string(utf8);
  return utf8ToGbk(utf8);
}

// ---- paths ---------------------------------------------------------------------------------

struct Step {
  // Points into the path text, which must outlive the step.
  std::string_view name;  // a member name
  long long index = -1;   // an index written in brackets
  bool isIndex = false;
  // Lets an index step look up an object member named by its digits, so [3] on an object finds the
  // key "3".
  char digits[24];        // the index's decimal text, the name an object knows it by
  unsigned char digitCount = 0;

  std::string_view key() const { return isIndex ? std::string_view(digits, digitCount) : name; }
};

void setIndexStep(Step& step, long long index) {
  step.isIndex = true;
  step.index = index;
  // Any long long fits in 20 characters with its sign, so 24 bytes leave to_chars room for every
  // index.
  const auto r = std::to_chars(step.digits, step.digits + sizeof step.digits, index);
  step.digitCount = static_cast<unsigned char>(r.ptr - step.digits);
}

Step nameStep(std::string_view name) {
  Step step;
  step.name = name;
  return step;
}

bool isIdentStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' || c >= 0x80;
}
bool isIdentPart(unsigned char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// Reads the member accessors of a path one step at a time: ".name", "[3]", "['name']".
class PathCursor {
 public:
  // afterDot: the text begins with a bare name, read as if a dot preceded it.
  PathCursor(std::string_view text, bool afterDot) : s_(text), afterDot_(afterDot) {}

  // Yields one step per call and returns false at the end or on a syntax error, which failed()
  // tells apart. Reading "a.b[2]" with afterDot set yields name a, name b, then index 2.
  bool next(Step& step) {
    if (failed_) return false;
    skipBlanks();
    if (!afterDot_) {
      if (i_ == s_.size()) return false;
      if (s_[i_] == '[') return bracket(step);
      // Anything but a dot or a bracket between steps makes the whole path invalid.
      if (s_[i_] != '.') return fail();
      ++i_;
      skipBlanks();
    }
    afterDot_ = false;
    const size_t begin = i_;
    // A name must begin with an identifier start, so "a.1" and a trailing dot fail.
    if (i_ == s_.size() || !isIdentStart(static_cast<unsigned char>(s_[i_]))) return fail();
    while (i_ < s_.size() && isIdentPart(static_cast<unsigned char>(s_[i_]))) ++i_;
    step.name = s_.substr(begin, i_ - begin);
    step.isIndex = false;
    return true;
  }

  bool failed() const { return failed_; }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }

  void skipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }

  // Reads a quoted name or a signed decimal index up to the closing bracket, blanks allowed around
  // it. A quoted name ends at the first matching quote and may not hold a backslash, since escapes
  // are not decoded.
  bool bracket(Step& step) {
    ++i_;
    skipBlanks();
    if (i_ == s_.size()) return fail();
    const char c = s_[i_];
    if (c == '\'' || c == '"') {
      const size_t end = s_.find(c, i_ + 1);
      if (end == std::string_view::npos) return fail();
      step.name = s_.substr(i_ + 1, end - i_ - 1);
      if (step.name.find('\\') != std::string_view::npos) return fail();
      step.isIndex = false;
      i_ = end + 1;
    } else {
      bool negative = false;
      if (c == '-') {
        negative = true;
        ++i_;
      }
      const size_t begin = i_;
      long long value = 0;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
        // An index past any real array: saturate, it finds nothing either way.
        value = value > LLONG_MAX / 10 - 10 ? LLONG_MAX / 10 : value * 10 + (s_[i_] - '0');
        ++i_;
      }
      // A bracket with no digits, such as "[]" or "[-]", fails.
      if (i_ == begin) return fail();
      // A negative index is kept: it finds nothing in an array or string, and through its digits
      // it can only match an object key such as "-1".
      setIndexStep(step, negative ? -value : value);
    }
    skipBlanks();
    if (i_ == s_.size() || s_[i_] != ']') return fail();
    ++i_;
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
  bool afterDot_;
  bool failed_ = false;
};

// A path joined to the root: "" is the root, "[..." follows the root directly, anything else
// follows it after a dot. Member-name operations take no "[" start and no empty name.
PathCursor cursorFor(std::string_view path) { return PathCursor(path, !path.empty() && path[0] != '['); }
bool isMemberName(std::string_view name) { return !name.empty() && name[0] != '['; }

// "0", "1", ... as an array index; "01", "-1", "" are not.
bool canonicalIndex(std::string_view key, long long& index) {
  // At most 18 digits keeps index * 10 within long long; a leading zero is refused, so the name
  // "01" never reaches item 1.
  if (key.empty() || key.size() > 18 || (key.size() > 1 && key[0] == '0')) return false;
  index = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + (c - '0');
  }
  return true;
}

// ---- values as the script engine saw them ----------------------------------------------------

// What a member expression evaluates to: a failure (a member of null or of a missing value, or
// a path that is not a member expression), undefined, a node of the document, or a value made on
// the way (a length, one character of a string).
struct Ref {
  // A member of an Error or an Undefined is Error, while a member of a Number is only Undefined,
  // so a failure reaches the end of the path.
  enum Kind { Error, Undefined, Node, Number, String } kind = Error;
  // Points into the document that was read, so a Ref holds only while that tree is unchanged.
  const Json* node = nullptr;
  double number = 0;
  std::string text;

  static Ref error() { return {}; }
  static Ref make(Kind kind, const Json* node = nullptr, double number = 0, std::string text = {}) {
    Ref ref;
    ref.kind = kind;
    ref.node = node;
    ref.number = number;
    ref.text = std::move(text);
    return ref;
  }
  static Ref undefined() { return make(Undefined); }
  static Ref of(const Json& j) { return make(Node, &j); }
  static Ref num(double d) { return make(Number, nullptr, d); }
  static Ref str(std::string s) { return make(String, nullptr, 0, std::move(s)); }

  // A JSON null counts as missing too, which hasProperty and getValueType rely on.
  bool missing() const { return kind == Error || kind == Undefined || (kind == Node && node->is_null()); }
};

// Lead bytes 0xC0-0xDF start two-byte, 0xE0-0xEF three-byte and 0xF0 and above four-byte
// sequences; a stray continuation byte counts as one.
size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Strings count UTF-16 units, as script strings do.
long long utf16Length(std::string_view utf8) {
  long long units = 0;
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
    // A four-byte sequence takes a surrogate pair, so "a" followed by one four-byte character has
    // length 3.
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

// Indexes a string by UTF-16 unit and returns that character's UTF-8 bytes. For "a" followed by a
// four-byte character, [1] gives the four bytes, [2] the empty string and [3] undefined.
Ref stringMember(std::string_view utf8, const Step& step) {
  if (!step.isIndex && step.name == "length") return Ref::num(static_cast<double>(utf16Length(utf8)));
  long long index = step.index;
  // A name step counts as an index only in canonical form, so s["01"] is undefined.
  if (!step.isIndex && !canonicalIndex(step.name, index)) return Ref::undefined();
  if (index < 0) return Ref::undefined();
  long long unit = 0;
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
    if (unit == index) return Ref::str(std::string(utf8.substr(i, n)));
    unit += n == 4 ? 2 : 1;
    if (unit > index) return Ref::str({});  // the second half of a surrogate pair
    i += n;
  }
  return Ref::undefined();
}

// Exact, case-sensitive byte comparison of the member names.
const Json* findMember(const Json& object, std::string_view key) {
  for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Evaluates base[step]: a null base gives Error; numbers, booleans and absent members give
// Undefined; arrays and strings also answer "length".
Ref member(const Ref& base, const Step& step) {
  switch (base.kind) {
    case Ref::Error:
    case Ref::Undefined:
      return Ref::error();
    case Ref::Number:
      return Ref::undefined();
    case Ref::String:
      return stringMember(base.text, step);
    case Ref::Node:
      break;
  }
  const Json& node = *base.node;
  switch (node.type()) {
    case Json::value_t::null:
      return Ref::error();
    case Json::value_t::object: {
      const Json* found = findMember(node, step.key());
      return found ? Ref::of(*found) : Ref::undefined();
    }
    case Json::value_t::array: {
      long long index = step.index;
      if (!step.isIndex) {
        if (step.name == "length") return Ref::num(static_cast<double>(node.size()));
        if (!canonicalIndex(step.name, index)) return Ref::undefined();
      }
      // Negatives are already excluded, so the unsigned cast compares against size() without a
      // sign mismatch.
      if (index < 0 || static_cast<unsigned long long>(index) >= node.size()) return Ref::undefined();
      return Ref::of(node[static_cast<size_t>(index)]);
    }
    case Json::value_t::string:
      return stringMember(node.get_ref<const std::string&>(), step);
    default:
      return Ref::undefined();
  }
}

// Applies the steps in order and stops at the first Error. A syntax error makes the whole read
// Error, so "a.b" on {"a":null} and "a..b" both fail.
Ref resolve(const Json& root, std::string_view utf8Path) {
  Ref ref = Ref::of(root);
  PathCursor cursor = cursorFor(utf8Path);
  Step step;
  while (cursor.next(step)) {
    ref = member(ref, step);
    if (ref.kind == Ref::Error) return ref;
  }
  return cursor.failed() ? Ref::error() : ref;
}

// All three numeric kinds are read as a double.
double numberOf(const Json& j) { return j.get<double>(); }

// Text conversions, UTF-8 out.

void appendJsText(std::string& out, const Json& j);

// Joins items with commas and no blanks; nested arrays flatten into the same list and null items
// leave nothing between commas, so [1,[2,3],null] gives "1,2,3,".
void appendJoined(std::string& out, const Json& array) {
  bool first = true;
  for (const Json& item : array) {
    if (!first) out += ',';
    first = false;
    if (item.is_boolean()) {
      out += item.get<bool>() ? "true" : "false";
    } else {
      appendJsText(out, item);
    }
  }
}

// A value's string conversion (arrays join their items; booleans inside arrays read true/false).
void appendJsText(std::string& out, const Json& j) {
  switch (j.type()) {
    case Json::value_t::string:
      out += j.get_ref<const std::string&>();
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += numberToJsText(numberOf(j));
      break;
    case Json::value_t::boolean:
      out += j.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::array:
      appendJoined(out, j);
      break;
    case Json::value_t::object:
      out += "[object Object]";
      break;
    default:
      break;
  }
}

// Text read of a value: a top-level true or false becomes -1 or 0 on its way out of the engine.
std::string readAsText(const Ref& ref) {
  // Failures and undefined both read as empty text.
  switch (ref.kind) {
    case Ref::Error:
    case Ref::Undefined:
      return {};
    case Ref::Number:
      return numberToJsText(ref.number);
    case Ref::String:
      return ref.text;
    case Ref::Node:
      break;
  }
  if (ref.node->is_boolean()) return ref.node->get<bool>() ? "-1" : "0";
  std::string out;
  appendJsText(out, *ref.node);
  return out;
}

void appendQuoted(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  auto escape = [&](unsigned cp) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
  };
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            escape(c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    size_t n = utf8SequenceLength(c);
    // A sequence cut short at the end of the text is decoded from the bytes that are there.
    if (i + n > s.size()) n = s.size() - i;
    unsigned cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // The invisible and format characters that the writer escapes.
    const bool invisible = (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x600 && cp <= 0x604) ||
                           cp == 0x70F || cp == 0x17B4 || cp == 0x17B5 || (cp >= 0x200C && cp <= 0x200F) ||
                           (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
                           (cp >= 0xFFF0 && cp <= 0xFFFF);
    if (invisible) {
      escape(cp);
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
}

// Compact JSON with no blanks; non-finite numbers become null, and object members come out in the
// order the object holds them.
void appendJson(std::string& out, const Json& j) {
  switch (j.type()) {
    case Json::value_t::string:
      appendQuoted(out, j.get_ref<const std::string&>());
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      const double d = numberOf(j);
      out += std::isfinite(d) ? numberToJsText(d) : "null";
      break;
    }
    case Json::value_t::boolean:
      out += j.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& item : j) {
        if (!first) out += ',';
        first = false;
        appendJson(out, item);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [name, value] : j.get_ref<const Json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        appendQuoted(out, name);
        out += ':';
        appendJson(out, value);
      }
      out += '}';
      break;
    }
    default:
      out += "null";
  }
}

// JSON text of a value; undefined (and a failed read) has none.
std::string readAsJson(const Ref& ref) {
  std::string out;
  switch (ref.kind) {
    case Ref::Error:
    case Ref::Undefined:
      break;
    case Ref::Number:
      out = std::isfinite(ref.number) ? numberToJsText(ref.number) : "null";
      break;
    case Ref::String:
      appendQuoted(out, ref.text);
      break;
    case Ref::Node:
      appendJson(out, *ref.node);
      break;
  }
  return out;
}

// A decimal text as a number (leading and trailing blanks allowed); anything else is 0.
double textToNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // Blank-only text is 0, and so is text holding any other character, e.g. "0x10" or "1,5".
  if (s.empty()) return 0;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return 0;
  }
  const std::string copy(s);
  char* end = nullptr;
  const double d = std::strtod(copy.c_str(), &end);
  // strtod must consume the whole text, so "1-2" or "1e" reads as 0.
  return end == copy.c_str() + copy.size() ? d : 0;
}

// A read as a number: numbers as they are, true -1, false 0, numeric strings their value.
double readAsNumber(const Ref& ref) {
  // Null, objects, arrays and failures all read as 0.
  switch (ref.kind) {
    case Ref::Number:
      return ref.number;
    case Ref::String:
      return textToNumber(ref.text);
    case Ref::Node:
      if (ref.node->is_number()) return numberOf(*ref.node);
      if (ref.node->is_boolean()) return ref.node->get<bool>() ? -1 : 0;
      if (ref.node->is_string()) return textToNumber(ref.node->get_ref<const std::string&>());
      return 0;
    default:
      return 0;
  }
}

// NaN and infinities give 0, values beyond the int range saturate, and the rest drop their
// fraction toward zero, e.g. -2.7 gives -2.
int truncateToInt(double d) {
  if (!std::isfinite(d)) return 0;
  if (d >= INT_MAX) return INT_MAX;
  if (d <= INT_MIN) return INT_MIN;
  return static_cast<int>(d);
}

// A copy, so a JsonObject made from it does not share this document; Error and Undefined give
// null.
Json copyOf(const Ref& ref) {
  switch (ref.kind) {
    case Ref::Number:
      return ref.number;
    case Ref::String:
      return ref.text;
    case Ref::Node:
      return *ref.node;
    default:
      return nullptr;
  }
}

// ---- parsing values --------------------------------------------------------------------------

bool nestingWithinLimit(std::string_view s) {
  // Counts brackets outside strings before the parser runs, skipping the character after each
  // backslash inside a string. Unbalanced text is not judged here; the parser rejects it.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Parses without exceptions; on a syntax error out is left unchanged and false is returned.
bool parseUtf8Json(std::string_view utf8, Json& out) {
  if (!nestingWithinLimit(utf8)) return false;
  Json parsed = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return false;
  out = std::move(parsed);
  return true;
}

bool parseGbkJson(std::string_view gbk, Json& out) {
  std::string buffer;
  return parseUtf8Json(asUtf8(gbk, buffer), out);
}

// A number written the way script accepts it but JSON does not: "+1", "1.", ".5".
bool parseLooseNumber(std::string_view s, Json& out) {
  // Accepts an optional sign, digits with an optional fraction (at least one digit in all), an
  // optional exponent that has digits, and nothing after: "+1", "1." and ".5" pass, "." and "1e"
  // fail.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t expBegin = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == expBegin) return false;
  }
  if (i != s.size()) return false;
  out = std::strtod(std::string(s).c_str(), nullptr);
  return true;
}

// The value of a setter: a string, or (unquoted) a JSON value or number.
bool makeValue(std::string_view gbk, bool unquoted, Json& out) {
  // Unquoted text is tried as JSON first, then as a loose number; text that is neither, such as
  // abc, makes the caller's setter do nothing.
  std::string buffer;
  const std::string_view utf8 = asUtf8(gbk, buffer);
  if (!unquoted) {
    out = std::string(utf8);
    return true;
  }
  return parseUtf8Json(utf8, out) || parseLooseNumber(utf8, out);
}

// Assigns base[step] as script does: objects take any name, arrays take indexes (growing with
// nulls), other values ignore the assignment.
void assignMember(Json& base, const Step& step, Json value) {
  // An index step on an object stores under its digits, so [2] sets the key "2".
  if (base.is_object()) {
    base[std::string(step.key())] = std::move(value);
    return;
  }
  if (!base.is_array()) return;
  long long index = step.index;
  if (!step.isIndex && !canonicalIndex(step.name, index)) return;
  if (index < 0) return;
  auto& items = base.get_ref<Json::array_t&>();
  if (static_cast<unsigned long long>(index) >= items.size()) {
    // On an empty array index 3 resizes to 4 with items 0 to 2 null; an index more than
    // kMaxArrayGrowth past the end is ignored.
    if (index - static_cast<long long>(items.size()) > kMaxArrayGrowth) return;
    items.resize(static_cast<size_t>(index) + 1);
  }
  items[static_cast<size_t>(index)] = std::move(value);
}

// The steps of a path, or false when it is not a member expression.
bool collectSteps(std::string_view utf8Path, std::vector<Step>& steps) {
  PathCursor cursor = cursorFor(utf8Path);
  Step step;
  while (cursor.next(step)) {
    steps.push_back(step);
  }
  return !cursor.failed();
}

// The node that holds the last step of a path (a real node, never null), or nullptr.
Json* parentOf(Json& root, const std::vector<Step>& steps) {
  // Walks every step but the last, each of which must reach a real node, so no parent is created
  // on the way: "a.b" on {} finds none.
  Ref ref = Ref::of(root);
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    ref = member(ref, steps[i]);
    if (ref.kind != Ref::Node) return nullptr;
  }
  if (ref.node->is_null()) return nullptr;
  // Only reached through the non-const root, so the node may be changed.
  return const_cast<Json*>(ref.node);
}

}  // namespace

// Formats a double as script's number-to-string does: plain form up to 21 integer digits and down
// to 1e-6, exponent form otherwise. For 1234.5 the shortest digits are 12345 with exponent 3, so n
// = 4 and the second branch gives "1234.5"; 1e21 has n = 22 and becomes "1e+21".
std::string numberToJsText(double value) {
  if (std::isnan(value)) return "NaN";
  if (value == 0) return "0";
  std::string out;
  if (value < 0) {
    out = "-";
    value = -value;
  }
  if (std::isinf(value)) return out + "Infinity";
  // Shortest digits that read back as the same double, with their decimal exponent.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, r.ptr - buf);
  const size_t e = sci.find('e');
  std::string digits(1, sci[0]);
  // A one-digit mantissa has no point, e.g. "5e+00", so only the text after "d." is appended.
  if (e > 2) digits.append(sci.substr(2, e - 2));
  int exponent = 0;
  std::string_view expText = sci.substr(e + 1);
  if (!expText.empty() && expText[0] == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);

  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // value = 0.digits * 10^n
  // For 100 the digits are "1" and n = 3, giving "1" and two zeros.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(n - k, '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, n);
    out += '.';
    out.append(digits, n);
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(-n, '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

JsonObject::JsonObject() : root_(Json::object()) {}

bool JsonObject::parse(std::string_view text) {
  // Cleared first, so a failed parse leaves a null root; a text that parses to null also returns
  // false.
  root_ = nullptr;
  Json parsed;
  if (!parseGbkJson(text, parsed)) return false;
  root_ = std::move(parsed);
  return !root_.is_null();
}

std::string JsonObject::stringify() const {
  std::string out;
  appendJson(out, root_);
  return toGbk(out);
}

// Text or JSON of the path's value; both are empty when the path fails or is undefined.
std::string JsonObject::getValueByPath(std::string_view path, bool asJson) const {
  std::string buffer;
  const Ref ref = resolve(root_, asUtf8(path, buffer));
  return toGbk(asJson ? readAsJson(ref) : readAsText(ref));
}

// The result holds a copy of the value, null when none is found.
JsonObject JsonObject::getObjectByPath(std::string_view path) const {
  std::string buffer;
  JsonObject result;
  result.root_ = copyOf(resolve(root_, asUtf8(path, buffer)));
  return result;
}

int JsonObject::getArrayLength(std::string_view path) const {
  std::string buffer;
  // Reads "length" of the value: an array its size, a string its UTF-16 length, an object its
  // "length" member as a number; anything else 0.
  return truncateToInt(readAsNumber(member(resolve(root_, asUtf8(path, buffer)), nameStep("length"))));
}

std::string JsonObject::getArrayItemText(int index, std::string_view path, bool asJson) const {
  std::string buffer;
  Step step;
  // A negative index finds only an object member named like "-1".
  setIndexStep(step, index);
  const Ref ref = member(resolve(root_, asUtf8(path, buffer)), step);
  return toGbk(asJson ? readAsJson(ref) : readAsText(ref));
}

JsonObject JsonObject::getArrayItemObject(int index, std::string_view path) const {
  std::string buffer;
  Step step;
  setIndexStep(step, index);
  JsonObject result;
  result.root_ = copyOf(member(resolve(root_, asUtf8(path, buffer)), step));
  return result;
}

// Objects give their member names in GBK; arrays and strings give "0" up to their length less one,
// strings counted in UTF-16 units; anything else gives none. Returns the count.
int JsonObject::getPropertyNames(std::vector<std::string>& names, std::string_view path) const {
  names.clear();
  std::string buffer;
  const Ref ref = resolve(root_, asUtf8(path, buffer));
  long long indexes = 0;
  if (ref.kind == Ref::Node && ref.node->is_object()) {
    for (const auto& item : ref.node->get_ref<const Json::object_t&>()) names.push_back(toGbk(item.first));
  } else if (ref.kind == Ref::Node && ref.node->is_array()) {
    indexes = static_cast<long long>(ref.node->size());
  } else if (ref.kind == Ref::Node && ref.node->is_string()) {
    indexes = utf16Length(ref.node->get_ref<const std::string&>());
  } else if (ref.kind == Ref::String) {
    indexes = utf16Length(ref.text);
  }
  for (long long i = 0; i < indexes; ++i) names.push_back(std::to_string(i));
  return static_cast<int>(names.size());
}

int JsonObject::getValueType(std::string_view path) const {
  std::string buffer;
  const Ref ref = resolve(root_, asUtf8(path, buffer));
  // Null, undefined and a failed path all report kJsonNull; booleans fall to kJsonOther.
  if (ref.missing()) return kJsonNull;
  if (ref.kind == Ref::Number) return kJsonNumber;
  if (ref.kind == Ref::String) return kJsonString;
  switch (ref.node->type()) {
    case Json::value_t::string:
      return kJsonString;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return kJsonNumber;
    case Json::value_t::object:
      return kJsonObject;
    case Json::value_t::array:
      return kJsonArray;
    default:
      return kJsonOther;
  }
}

bool JsonObject::hasProperty(std::string_view name) const {
  // Only paths that begin with a name, so "" and "[0]" are false; a member holding null counts as
  // absent.
  if (!isMemberName(name)) return false;
  std::string buffer;
  return !resolve(root_, asUtf8(name, buffer)).missing();
}

double JsonObject::getPropertyNumber(std::string_view name) const {
  if (!isMemberName(name)) return 0;
  std::string buffer;
  return readAsNumber(resolve(root_, asUtf8(name, buffer)));
}

std::string JsonObject::getPropertyJson(std::string_view name) const {
  if (!isMemberName(name)) return {};
  std::string buffer;
  return toGbk(readAsJson(resolve(root_, asUtf8(name, buffer))));
}

namespace {

// Does nothing for an invalid path, a parent that cannot be reached, or a parent that cannot take
// the member.
void assignPath(Json& root, std::string_view gbkName, Json value) {
  if (!isMemberName(gbkName)) return;
  std::string buffer;
  std::vector<Step> steps;
  if (!collectSteps(asUtf8(gbkName, buffer), steps) || steps.empty()) return;
  Json* parent = parentOf(root, steps);
  if (parent) assignMember(*parent, steps.back(), std::move(value));
}

}  // namespace

void JsonObject::setProperty(std::string_view name, std::string_view value, bool asObject) {
  Json v;
  // With asObject the value must be JSON text, an empty one standing for {}; otherwise it is
  // stored as a string.
  if (asObject) {
    if (!parseGbkJson(value.empty() ? std::string_view("{}") : value, v)) return;
  } else {
    makeValue(value, false, v);
  }
  assignPath(root_, name, std::move(v));
}

void JsonObject::setPropertyJson(std::string_view name, std::string_view jsonText) {
  Json v;
  if (parseGbkJson(jsonText, v)) assignPath(root_, name, std::move(v));
}

void JsonObject::setPropertyNumber(std::string_view name, double value) { assignPath(root_, name, Json(value)); }

// An empty path pushes onto the root, replacing a non-array root with a new array. Otherwise the
// value is appended to the array at the path, or a one-item array replaces whatever else stands
// there.
void JsonObject::pushValue(std::string_view value, std::string_view path, bool isNumber) {
  Json v;
  if (!makeValue(value, isNumber, v)) return;
  std::string buffer;
  const std::string_view utf8Path = asUtf8(path, buffer);
  std::vector<Step> steps;
  if (!collectSteps(utf8Path, steps)) return;
  if (steps.empty()) {
    if (!root_.is_array()) root_ = Json::array();
    root_.push_back(std::move(v));
    return;
  }
  Json* parent = parentOf(root_, steps);
  if (!parent) return;
  const Ref target = member(Ref::of(*parent), steps.back());
  if (target.kind == Ref::Node && target.node->is_array()) {
    // target came from member() on the non-const parent, so the node may be changed.
    const_cast<Json*>(target.node)->push_back(std::move(v));
    return;
  }
  Json array = Json::array();
  array.push_back(std::move(v));
  assignMember(*parent, steps.back(), std::move(array));
}

// Works on the root only: an array grows as assignMember allows, an object takes the index as a
// name such as "5", and a null root is left alone.
void JsonObject::setArrayItem(int index, std::string_view value, bool isNumber) {
  Json v;
  if (root_.is_null() || !makeValue(value, isNumber, v)) return;
  Step step;
  setIndexStep(step, index);
  assignMember(root_, step, std::move(v));
}

void JsonObject::removeArrayItem(int index) {
  if (!root_.is_array()) return;
  auto& items = root_.get_ref<Json::array_t&>();
  const long long size = static_cast<long long>(items.size());
  // A negative index counts from the end and clamps to the first item: on three items -1 removes
  // the last and -9 the first; an index at or past the end removes nothing.
  const long long start = index < 0 ? std::max(size + index, 0LL) : index;
  if (start < size) items.erase(items.begin() + start);
}

void JsonObject::resetAs(int typeCode) {
  // Null and object codes give an empty object, the array code an empty array; other codes leave
  // the root as it is.
  if (typeCode == kJsonNull || typeCode == kJsonObject) {
    root_ = Json::object();
  } else if (typeCode == kJsonArray) {
    root_ = Json::array();
  }
}

void JsonObject::setRootValue(std::string_view value, bool isNumber) {
  Json v;
  // The root becomes a string or, with isNumber, a JSON value or loose number; text that is
  // neither leaves it unchanged.
  if (makeValue(value, isNumber, v)) root_ = std::move(v);
}

void JsonObject::clear() { root_ = Json::object(); }
