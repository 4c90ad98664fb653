// Creating and overwriting values under dotted paths ("extensions.VRM.meta.title"), and the
// number texts every number the program writes is given.
//
// The helpers change only what they are asked to: members keep their order, numbers nobody
// touches keep their text, and an overwritten value is the same object afterwards. A path is
// cut at every full stop into member names; it passes only through objects. A path that would
// have to add a member to something other than an object throws EJSONException.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "json/UJSON.h"

namespace slabling {

// New values for documents the program builds.
std::unique_ptr<TJSONString> JSONString(std::string_view text);
std::unique_ptr<TJSONNumber> JSONCount(std::uint64_t count);

// Decimal digits, a minus sign for negative values: 0, 9729, -1, -2147483648.
std::string IntegerText(std::int32_t value);

// A float as the shortest text that reads back as the same float (accessors' bounds must equal
// what is stored): 0.1, -5, 1e-07.
std::string FloatText(float value);

// The general format with at most 15 significant digits and a full stop, whatever the locale:
// fixed notation for decimal exponents -3 to 15 (0.0001, 999999999999999), otherwise
// scientific with a capital E and no plus sign (1E-5, 1E15, 1.23456789012346E17).
// The sixteenth significant digit rounds away from zero when it is 5 or more.
std::string DoubleText(double value);

// Walks all segments of `path` but the last from `start`, creating an empty object (appended
// at the end of its parent) wherever a member is missing; returns the object that is to hold
// the last segment.
TJSONObject& ForceParent(TJSONValue& start, std::string_view path);

// Throws the EJSONException that ForceParent would throw for `path`, and changes nothing.
void CheckCanAddValue(const TJSONValue& start, std::string_view path);

// Appends a member named by the last segment, after ForceParent; an existing member of that
// name stays, and look-ups keep finding it. A null `value` throws EJSONException.
TJSONValue& AddValue(TJSONValue& start, std::string_view path, std::unique_ptr<TJSONValue> value);
TJSONNumber& AddValue(TJSONValue& start, std::string_view path, std::int32_t value);
TJSONNumber& AddValue(TJSONValue& start, std::string_view path, double value);
TJSONString& AddValue(TJSONValue& start, std::string_view path, std::string_view value);

// Gives member `name` of `object` the value `value`: in its place when the member exists (the
// first of that name; later members of that name are removed, so that every reader sees the
// one value), appended at the end otherwise. Any kind of value, any kind replaced.
void SetMember(TJSONObject& object, std::string_view name, std::unique_ptr<TJSONValue> value);

// Overwrites the string or number found at `path` in place (AssignValue), or adds a new value
// there when there is none. A value found there that is neither a string nor a number throws
// EJSONException and nothing changes.
TJSONString& SetValue(TJSONValue& start, std::string_view path, std::int32_t value);
TJSONString& SetValue(TJSONValue& start, std::string_view path, double value);
TJSONString& SetValue(TJSONValue& start, std::string_view path, std::string_view value);

// Replaces the text of a string or number value and nothing else: a string given a number
// stays a string (written in quotes). A number given text that is not a JSON number throws
// EJSONException.
void AssignValue(TJSONString& target, std::string_view value);
void AssignValue(TJSONString& target, std::int32_t value);
void AssignValue(TJSONString& target, double value);

}  // namespace slabling
