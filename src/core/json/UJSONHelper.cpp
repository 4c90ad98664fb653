/*
 * Builds JSON values, turns numbers into text, and adds or overwrites values at dotted paths
 * inside a JSON tree. A path is split into views of its segments, the walk descends through
 * objects and creates missing ones, and the last segment names the member to add. The overwriting
 * functions first look the path up and fall back to adding when nothing is there. Refusals are
 * thrown as EJSONException carrying the path, and checks run before the walk so that a refused
 * request leaves no half-built parents behind.
 */
#include "json/UJSONHelper.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "json/UNumberChars.h"

namespace slabling {

std::unique_ptr<TJSONString> JSONString(std::string_view text) {
  return std::make_unique<TJSONString>(std::string(text));
}

// Goes through text, so counts above 2^53, which a double could not hold exactly, keep every
// digit.
std::unique_ptr<TJSONNumber> JSONCount(std::uint64_t count) {
  return std::make_unique<TJSONNumber>(std::to_string(count));
}

std::string IntegerText(std::int32_t value) {
  // The longest result, -2147483648, takes 11 characters, so the conversion cannot run out of room
  // and its error code is not looked at.
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string FloatText(float value) { return ShortestText(value); }

std::string DoubleText(double value) {
  // Negative zero compares equal to 0 as well, so it loses its sign here.
  if (value == 0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  // The exact decimal expansion of the magnitude: a binary64 value has at most 767
  // significant decimal digits, so this precision prints every one of them.
  const std::string expansion = ScientificText(std::fabs(value), 770);
  const std::string_view text(expansion);
  const std::size_t ePos = text.find('e');
  std::string digits;
  digits.reserve(16);
  // Takes the leading 16 digits without the point; the sixteenth only decides the rounding.
  // Because the expansion is exact, that digit is cut off, not already rounded, and the value is
  // rounded just once.
  for (std::size_t i = 0; i < ePos && digits.size() < 16; ++i)
    if (text[i] != '.') digits += text[i];
  int exponent = 0;  // the magnitude is 0.d1d2d3... x 10^exponent
  // std::from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+'), text.data() + text.size(),
                  exponent);
  // Scientific text has one digit before the point, the form used here has none: 1.5e+02 becomes
  // 0.15 x 10^3.
  exponent += 1;

  // Round to 15 significant digits: a sixteenth digit of 5 or more rounds up.
  const bool roundUp = digits.size() > 15 && digits[15] >= '5';
  digits.resize(std::min<std::size_t>(digits.size(), 15));
  if (roundUp) {
    // The carry turns trailing nines into zeros and raises the first digit that is not a nine.
    int i = int(digits.size()) - 1;
    while (i >= 0 && digits[std::size_t(i)] == '9') digits[std::size_t(i--)] = '0';
    if (i >= 0) {
      ++digits[std::size_t(i)];
    } else {
      // All fifteen digits were nines. The double nearest 0.9999999999999999 starts with fifteen
      // nines and an 8: the digits become 1 and fourteen zeros, the exponent goes from 0 to 1, and
      // the result is "1".
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  if (value < 0) out += '-';
  if (exponent >= -3 && exponent <= 15) {
    if (exponent >= 1) {
      // The exponent is the number of digits before the point: "125" with 2 gives 12.5, while "15"
      // with 4 is padded to 1500.
      const std::size_t whole = std::size_t(exponent);
      out.append(digits, 0, std::min(whole, digits.size()));
      if (digits.size() < whole) out.append(whole - digits.size(), '0');
      if (digits.size() > whole) {
        out += '.';
        out.append(digits, whole);
      }
    } else {
      out += "0.";
      // For 0.0001 the digits are "1" and the exponent is -3, so three zeros go in between.
      out.append(std::size_t(-exponent), '0');
      out += digits;
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    // One digit now stands before the point again, which takes back the earlier step: 1E15 arrives
    // here with exponent 16.
    out += std::to_string(exponent - 1);
  }
  return out;
}

namespace {

// The segments are views into `path` and must not outlive its characters. Neighbouring or trailing
// full stops give empty segments: "a..b" yields "a", "" and "b".
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> segments;
  if (path.empty()) return segments;
  for (;;) {
    const std::size_t dot = path.find('.');
    segments.push_back(path.substr(0, dot));
    if (dot == std::string_view::npos) break;
    path.remove_prefix(dot + 1);
  }
  return segments;
}

const char* KindName(const TJSONValue& value) {
  switch (value.Kind()) {
    case TJSONKind::Object:
      return "an object";
    case TJSONKind::Array:
      return "an array";
    case TJSONKind::String:
      return "a string";
    case TJSONKind::Number:
      return "a number";
    case TJSONKind::True:
    case TJSONKind::False:
      return "a boolean";
    case TJSONKind::Null:
      return "null";
  }
  return "a value";
}

[[noreturn]] void ThrowCannotAdd(const TJSONValue& value, std::string_view path) {
  throw EJSONException("cannot add members to " + std::string(KindName(value)) + " on the path \"" +
                           std::string(path) + "\"",
                       std::string(path));
}

[[noreturn]] void ThrowEmptyPath() {
  throw EJSONException("cannot add a value under an empty path");
}

// Runs `change`, and names `path` as the field of a refusal that names none: a number's text
// is refused where the path is not known.
template <typename TChange>
decltype(auto) AtPath(std::string_view path, TChange&& change) {
  try {
    return change();
  } catch (const EJSONException& e) {
    // A field that is already named is more precise, so the same exception passes on unchanged.
    if (!e.Facts().Field.empty()) throw;
    TErrorFacts facts = e.Facts();
    facts.Field = std::string(path);
    throw EJSONException(e.Kind(), e.what(), std::move(facts));
  }
}

// Once a member is missing, everything below it is a new object, so a refusal over a non-object
// can only come before the first creation and leaves the tree as it was.
TJSONObject& WalkToParent(TJSONValue& start, const std::vector<std::string_view>& segments,
                          std::string_view path) {
  TJSONValue* current = &start;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    TJSONObject* object = current->AsObject();
    if (!object) ThrowCannotAdd(*current, path);
    TJSONValue* next = object->Get(segments[i]);
    if (!next) next = &object->AddPair(std::string(segments[i]), std::make_unique<TJSONObject>());
    current = next;
  }
  TJSONObject* parent = current->AsObject();
  if (!parent) ThrowCannotAdd(*current, path);
  return *parent;
}

}  // namespace

// An empty path has no segments, so `start` itself is returned if it is an object; AddValue and
// CheckCanAddValue refuse such a path instead.
TJSONObject& ForceParent(TJSONValue& start, std::string_view path) {
  return WalkToParent(start, SplitPath(path), path);
}

void CheckCanAddValue(const TJSONValue& start, std::string_view path) {
  const std::vector<std::string_view> segments = SplitPath(path);
  if (segments.empty()) ThrowEmptyPath();
  const TJSONValue* current = &start;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const TJSONObject* object = current->AsObject();
    if (!object) ThrowCannotAdd(*current, path);
    current = object->Get(segments[i]);
    if (!current) return;  // the rest is created as new objects
  }
  if (!current->IsObject()) ThrowCannotAdd(*current, path);
}

TJSONValue& AddValue(TJSONValue& start, std::string_view path, std::unique_ptr<TJSONValue> value) {
  if (!value)
    throw EJSONException("cannot add a missing value at \"" + std::string(path) + "\"",
                         std::string(path));
  // The null and empty-path checks come before the walk, which may create parents.
  const std::vector<std::string_view> segments = SplitPath(path);
  if (segments.empty()) ThrowEmptyPath();
  TJSONObject& parent = WalkToParent(start, segments, path);
  return parent.AddPair(std::string(segments.back()), std::move(value));
}

TJSONNumber& AddValue(TJSONValue& start, std::string_view path, std::int32_t value) {
  return static_cast<TJSONNumber&>(AddValue(start, path, std::make_unique<TJSONNumber>(value)));
}

TJSONNumber& AddValue(TJSONValue& start, std::string_view path, double value) {
  // The number is made before the walk, so a refused one adds no parents.
  auto number = AtPath(path, [value] { return std::make_unique<TJSONNumber>(value); });
  return static_cast<TJSONNumber&>(AddValue(start, path, std::move(number)));
}

TJSONString& AddValue(TJSONValue& start, std::string_view path, std::string_view value) {
  return static_cast<TJSONString&>(
      AddValue(start, path, std::make_unique<TJSONString>(std::string(value))));
}

namespace {

template <typename T>
TJSONString& SetValueOf(TJSONValue& start, std::string_view path, T value) {
  TJSONValue* found = start.FindValue(path);
  // The overload follows T: a missing value is added as a number for std::int32_t and double, as a
  // string for text.
  if (!found) return AddValue(start, path, value);
  TJSONString* target = found->AsString();
  if (!target)
    throw EJSONException("cannot overwrite " + std::string(KindName(*found)) + " at \"" +
                             std::string(path) + "\" with a text",
                         std::string(path));
  AtPath(path, [&] { AssignValue(*target, value); });
  return *target;
}

}  // namespace

TJSONString& SetValue(TJSONValue& start, std::string_view path, std::int32_t value) {
  return SetValueOf(start, path, value);
}

TJSONString& SetValue(TJSONValue& start, std::string_view path, double value) {
  return SetValueOf(start, path, value);
}

TJSONString& SetValue(TJSONValue& start, std::string_view path, std::string_view value) {
  return SetValueOf(start, path, value);
}

void AssignValue(TJSONString& target, std::string_view value) {
  target.SetText(std::string(value));
}

void AssignValue(TJSONString& target, std::int32_t value) {
  target.SetText(IntegerText(value));
}

// Fifteen digits may not read back as the same double: 0.1 + 0.2 is stored as 0.3.
void AssignValue(TJSONString& target, double value) {
  target.SetText(DoubleText(value));
}

void SetMember(TJSONObject& object, std::string_view name, std::unique_ptr<TJSONValue> value) {
  const std::size_t first = object.Position(name);
  // Position gives Count() when no member has the name.
  if (first == object.Count()) {
    object.AddPair(std::string(name), std::move(value));
    return;
  }
  object.ReplaceValue(name, std::move(value));
  // Runs from the back down to the member after `first`, so a removal shifts only members already
  // looked at.
  for (std::size_t i = object.Count(); i-- > first + 1;)
    if (object.Pairs(i).Name == name) object.RemoveAt(i);
}

}  // namespace slabling
