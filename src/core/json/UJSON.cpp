// The JSON document model: values, typed look-ups along dotted paths, and the member index of
// large objects. The text form is in UJSONParser.cpp and UJSONWriter.cpp.
#include "json/UJSON.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <thread>

#include "json/UJSONHelper.h"
#include "json/UJSONSource.h"
#include "json/UNumberChars.h"

namespace slabling {

namespace {

// Reading numbers out of text, for the typed look-ups

bool ParseInt32(std::string_view text, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return false;
  }
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<std::int32_t>::max()) return false;
  value = std::int32_t(result);
  return true;
}

// Whether a decimal text whose magnitude is out of a double's range is too small rather than
// too large: its first non-zero digit stands below the units once the exponent is applied.
bool IsBelowDoubleRange(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return true;  // zero: no magnitude at all
  // The power of ten of the first significant digit, before the exponent is applied.
  std::int64_t power =
      first < point ? std::int64_t(point - first - 1) : -std::int64_t(first - point);
  if (e != std::string_view::npos) {
    std::string_view exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
    std::int64_t magnitude = 0;
    for (char c : exponent)
      magnitude = std::min<std::int64_t>(magnitude * 10 + (c - '0'), std::int64_t(1) << 40);
    power += negative ? -magnitude : magnitude;
  }
  return power < 0;
}

bool ParseDouble(std::string_view text, double& value) {
  // One optional sign: a leading plus is allowed, as for integers, but not before a minus.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) return false;
  }
  if (text.empty()) return false;
  // Only digits, signs, a point and an exponent: no inf, nan or hexadecimal forms.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  double result = 0;
  bool outOfRange = false;
  if (!ReadDouble(text, result, outOfRange)) {
    if (!outOfRange || !IsBelowDoubleRange(text)) return false;
    result = text[0] == '-' ? -0.0 : 0.0;  // underflow: the nearest double is zero
  }
  value = result;
  return true;
}


}  // namespace

// ---------------------------------------------------------------------------------------------
// Look-ups

TJSONValue* TJSONValue::FindValue(std::string_view path) {
  TJSONValue* current = this;
  while (!path.empty()) {
    const std::size_t dot = path.find('.');
    const std::string_view segment = path.substr(0, dot);
    TJSONObject* object = current->AsObject();
    if (!object) return nullptr;
    current = object->Get(segment);
    if (!current) return nullptr;
    if (dot == std::string_view::npos) break;
    path.remove_prefix(dot + 1);
    if (path.empty()) return nullptr;  // a trailing full stop names an empty segment
  }
  return current;
}

const TJSONValue* TJSONValue::FindValue(std::string_view path) const {
  return const_cast<TJSONValue*>(this)->FindValue(path);
}

bool TJSONValue::TryGetValue(std::string_view path, std::string& value) const {
  const TJSONValue* found = FindValue(path);
  if (!found) return false;
  switch (found->Kind()) {
    case TJSONKind::String:
    case TJSONKind::Number:
      value = static_cast<const TJSONString*>(found)->Text();
      return true;
    case TJSONKind::True:
      value = "true";
      return true;
    case TJSONKind::False:
      value = "false";
      return true;
    case TJSONKind::Null:
      value.clear();
      return true;
    default:
      return false;
  }
}

namespace {

// Strings and numbers convert through their text; true and false are 1 and 0.
template <typename T>
bool TryGetNumber(const TJSONValue* found, T& value, bool (*parse)(std::string_view, T&)) {
  if (!found) return false;
  switch (found->Kind()) {
    case TJSONKind::String:
    case TJSONKind::Number:
      return parse(static_cast<const TJSONString*>(found)->Text(), value);
    case TJSONKind::True:
      value = 1;
      return true;
    case TJSONKind::False:
      value = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TJSONValue::TryGetValue(std::string_view path, std::int32_t& value) const {
  return TryGetNumber(FindValue(path), value, ParseInt32);
}

bool TJSONValue::TryGetValue(std::string_view path, double& value) const {
  return TryGetNumber(FindValue(path), value, ParseDouble);
}

bool TJSONValue::TryGetValue(std::string_view path, TJSONArray*& value) {
  TJSONValue* found = FindValue(path);
  if (!found || !found->IsArray()) return false;
  value = found->AsArray();
  return true;
}

bool TJSONValue::TryGetValue(std::string_view path, TJSONObject*& value) {
  TJSONValue* found = FindValue(path);
  if (!found || !found->IsObject()) return false;
  value = found->AsObject();
  return true;
}

bool TJSONValue::TryGetValue(std::string_view path, TJSONString*& value) {
  TJSONValue* found = FindValue(path);
  if (!found || !found->IsString()) return false;
  value = found->AsString();
  return true;
}

bool TJSONValue::TryGetValue(std::string_view path, TJSONNumber*& value) {
  TJSONValue* found = FindValue(path);
  if (!found || !found->IsNumber()) return false;
  value = static_cast<TJSONNumber*>(found);
  return true;
}

void TJSONValue::ThrowGetValueError(std::string_view path) const {
  if (!FindValue(path))
    throw EJSONException("JSON value not found: \"" + std::string(path) + "\"", std::string(path));
  throw EJSONException(
      "JSON value \"" + std::string(path) + "\" does not convert to the kind wanted",
      std::string(path));
}

// ---------------------------------------------------------------------------------------------
// Values

namespace {

[[noreturn]] void ThrowNotANumber(const std::string& text) {
  throw EJSONException(TErrorKind::JsonError, "\"" + text + "\" is not a JSON number",
                       {.Value = text});
}

}  // namespace

TJSONString::TJSONString(TJSONKind kind, std::string text)
    : TJSONValue(kind), FNull(false), FForm(TForm::Owned) {
  auto owned = std::make_unique<std::string>(std::move(text));
  FText.store(owned.release(), std::memory_order_relaxed);
}

TJSONString::~TJSONString() {
  const std::unique_ptr<std::string> text(FText.load(std::memory_order_relaxed));
}

void TJSONString::ReplaceText(std::string text) {
  if (std::string* current = FText.load(std::memory_order_relaxed)) {
    *current = std::move(text);
  } else {
    auto owned = std::make_unique<std::string>(std::move(text));
    FText.store(owned.release(), std::memory_order_release);
  }
  // The slice no longer holds the text: the writer writes the new one.
  FForm = TForm::Owned;
  FData = nullptr;
  FLength = 0;
}

void TJSONString::SetText(std::string text) {
  if (IsNumber() && !IsJSONNumberText(text)) ThrowNotANumber(text);
  ReplaceText(std::move(text));
}

TJSONNumber::TJSONNumber(std::string text) : TJSONString(TJSONKind::Number, std::move(text)) {
  if (!IsJSONNumberText(Value())) ThrowNotANumber(Value());
}

TJSONNumber::TJSONNumber(std::int32_t value) : TJSONString(TJSONKind::Number, IntegerText(value)) {}

// NaN and the infinities have no JSON text: DoubleText's "NAN" and "INF" are refused here.
TJSONNumber::TJSONNumber(double value) : TJSONNumber(DoubleText(value)) {}

namespace {

// A document holds values, never empty places.
void CheckElementNotNull(const std::unique_ptr<TJSONValue>& value) {
  if (!value) throw EJSONException("cannot put a missing value into an array");
}

void CheckMemberNotNull(const std::unique_ptr<TJSONValue>& value, std::string_view name) {
  if (!value)
    throw EJSONException("cannot put a missing value into the member \"" + std::string(name) + "\"",
                         std::string(name));
}

}  // namespace

void TJSONArray::Remove(std::size_t index) {
  Ready();
  FElements.erase(FElements.begin() + std::ptrdiff_t(index));
}

TJSONValue& TJSONArray::Add(std::unique_ptr<TJSONValue> value) {
  CheckElementNotNull(value);
  Ready();
  FElements.push_back(std::move(value));
  return *FElements.back();
}

// An open-addressing hash table of member positions: each slot holds a position + 1, or 0 when
// empty. Only the first member of each name is entered, so a look-up finds what a scan from
// the front would. The capacity is a power of two, at least twice the number of names.
class TJSONMemberIndex {
 public:
  explicit TJSONMemberIndex(const TJSONPairs& members) { Rebuild(members, members.size()); }

  // Enters member `position` (just appended) unless an earlier member has its name.
  void Add(const TJSONPairs& members, std::size_t position) {
    if ((FCount + 1) * 2 > FSlots.size()) {
      Rebuild(members, position + 1);
      return;
    }
    Insert(members, position);
  }

  std::size_t Find(const TJSONPairs& members, std::string_view name) const {
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t slot = Hash(name) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = FSlots[slot];
      if (entry == 0) return members.size();
      if (members[entry - 1].Name == name) return entry - 1;
    }
  }

 private:
  static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>()(name); }

  void Rebuild(const TJSONPairs& members, std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    FSlots.assign(capacity, 0);
    FCount = 0;
    for (std::size_t i = 0; i < count; ++i) Insert(members, i);
  }

  void Insert(const TJSONPairs& members, std::size_t position) {
    const std::string_view name = members[position].Name;
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t slot = Hash(name) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t entry = FSlots[slot];
      if (entry == 0) {
        FSlots[slot] = std::uint32_t(position + 1);
        ++FCount;
        return;
      }
      if (members[entry - 1].Name == name) return;  // a duplicate: the first one stays
    }
  }

  std::vector<std::uint32_t> FSlots;
  std::size_t FCount = 0;
};

TJSONObject::TJSONObject() : TJSONValue(TJSONKind::Object) {}

TJSONObject::TJSONObject(TJSONPairs members)
    : TJSONValue(TJSONKind::Object), FMembers(std::move(members)) {
  if (FMembers.size() >= kIndexedMembers) FIndex = std::make_unique<TJSONMemberIndex>(FMembers);
}

namespace {

// Makes a container's parts once, whichever thread asks first: that thread swaps the
// container's source for the mark of one being made, and any other that asks meanwhile waits
// until the mark is gone. A making that fails (out of memory) puts the source back.
template <typename TMake>
void MakeOnce(std::atomic<const TJSONSource*>& slot, TMake make) {
  const TJSONSource* source = slot.load(std::memory_order_acquire);
  while (source) {
    if (source == BeingMadeMark()) {
      std::this_thread::yield();
      source = slot.load(std::memory_order_acquire);
      continue;
    }
    if (!slot.compare_exchange_weak(source, BeingMadeMark(), std::memory_order_acquire,
                                    std::memory_order_acquire))
      continue;
    try {
      make(*source);
    } catch (...) {
      slot.store(source, std::memory_order_release);
      throw;
    }
    slot.store(nullptr, std::memory_order_release);
    return;
  }
}

}  // namespace

const TJSONSource* BeingMadeMark() {
  static const TJSONSource mark;
  return &mark;
}

void TJSONArray::MakeElements() const {
  MakeOnce(FSource, [this](const TJSONSource& source) {
    auto& elements = const_cast<TJSONArray*>(this)->FElements;
    try {
      ReadElements(source, FSpan, elements);
    } catch (...) {
      elements.clear();
      throw;
    }
  });
}

void TJSONObject::MakeMembers() const {
  MakeOnce(FSource, [this](const TJSONSource& source) {
    auto& self = *const_cast<TJSONObject*>(this);
    try {
      ReadMembers(source, FSpan, self.FMembers);
      if (self.FMembers.size() >= kIndexedMembers)
        self.FIndex = std::make_unique<TJSONMemberIndex>(self.FMembers);
    } catch (...) {
      self.FMembers.clear();
      throw;
    }
  });
}

TJSONObject::TJSONObject(const TJSONSource* source, std::uint32_t span)
    : TJSONValue(TJSONKind::Object), FSpan(span), FSource(source) {}

TJSONObject::~TJSONObject() = default;

TJSONArray::~TJSONArray() {
  // The elements are nodes of their own: the next ones are fetched while this one is freed.
  const std::size_t count = FElements.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 4 < count) __builtin_prefetch(FElements[i + 4].get());
    FElements[i].reset();
  }
}

std::size_t TJSONObject::Find(std::string_view name) const {
  Ready();
  if (FIndex) return FIndex->Find(FMembers, name);
  for (std::size_t i = 0; i < FMembers.size(); ++i)
    if (FMembers[i].Name == name) return i;
  return FMembers.size();
}

TJSONValue* TJSONObject::Get(std::string_view name) {
  const std::size_t position = Find(name);
  return position < FMembers.size() ? FMembers[position].Value.get() : nullptr;
}

const TJSONValue* TJSONObject::Get(std::string_view name) const {
  return const_cast<TJSONObject*>(this)->Get(name);
}

TJSONValue& TJSONObject::AddPair(std::string name, std::unique_ptr<TJSONValue> value) {
  CheckMemberNotNull(value, name);
  Ready();
  FMembers.push_back(TJSONPair{std::move(name), std::move(value)});
  if (FIndex)
    FIndex->Add(FMembers, FMembers.size() - 1);
  else if (FMembers.size() >= kIndexedMembers)
    FIndex = std::make_unique<TJSONMemberIndex>(FMembers);
  return *FMembers.back().Value;
}

TJSONValue& TJSONObject::ReplaceValue(std::string_view name, std::unique_ptr<TJSONValue> value) {
  CheckMemberNotNull(value, name);
  const std::size_t position = Find(name);
  if (position == FMembers.size())
    throw EJSONException("no member \"" + std::string(name) + "\" to replace", std::string(name));
  FMembers[position].Value = std::move(value);
  return *FMembers[position].Value;
}

TJSONValue& TJSONObject::InsertPair(std::size_t position, std::string name,
                                    std::unique_ptr<TJSONValue> value) {
  CheckMemberNotNull(value, name);
  Ready();
  position = std::min(position, FMembers.size());
  FMembers.insert(FMembers.begin() + std::ptrdiff_t(position), TJSONPair{std::move(name), std::move(value)});
  // Positions moved: the index is made again.
  if (FIndex || FMembers.size() >= kIndexedMembers) FIndex = std::make_unique<TJSONMemberIndex>(FMembers);
  return *FMembers[position].Value;
}

bool TJSONObject::RemovePair(std::string_view name) {
  const std::size_t position = Find(name);
  if (position == FMembers.size()) return false;
  RemoveAt(position);
  return true;
}

void TJSONObject::RemoveAt(std::size_t position) {
  Ready();
  FMembers.erase(FMembers.begin() + std::ptrdiff_t(position));
  // Positions moved: the index is made again.
  if (FIndex)
    FIndex = FMembers.size() >= kIndexedMembers ? std::make_unique<TJSONMemberIndex>(FMembers)
                                                : nullptr;
}

TJSONValue& TJSONObject::ReplacePair(std::string_view name, std::string newName,
                                     std::unique_ptr<TJSONValue> value) {
  TJSONValue& replaced = ReplaceValue(name, std::move(value));
  const std::size_t position = Find(name);
  FMembers[position].Name = std::move(newName);
  // Names changed: the index is made again (it is small next to the work of a rename's caller).
  if (FIndex) FIndex = std::make_unique<TJSONMemberIndex>(FMembers);
  return replaced;
}


}  // namespace slabling
