/*
 * Reads and writes the fields of a TVRMMetaChanges as text, driven by the table kMetaFields. A
 * caller finds a row with FindMetaField and calls its Get, Set, Reset or Names; each visits the
 * row's pointer to a member, whose type decides between plain text and an enumeration.
 * Enumerations go through EnumName and TryParseEnum, which translate by position in the name
 * arrays. A field is an optional throughout, so "not set" stays distinct from an empty text.
 */
#include "vrm/UMetaFields.h"

#include "base/UText.h"

namespace slabling {

namespace {

template <std::size_t N>
std::string_view EnumNameOf(const std::array<std::string_view, N>& names, const char* type,
                            std::size_t ordinal) {
  // Guards values cast from a number outside the enumeration. With three names, ordinal 3 throws
  // "has no value 3 (0 to 2)".
  if (ordinal >= N)
    throw Exception(TErrorKind::IndexOutOfRange,
                    std::string(type) + " has no value " + std::to_string(ordinal) + " (0 to " +
                        std::to_string(N - 1) + ")",
                    {.Field = type, .Value = std::to_string(ordinal)});
  return names[ordinal];
}

template <typename E, std::size_t N>
bool TryParse(std::string_view text, const std::array<std::string_view, N>& names, E& value) {
  for (std::size_t i = 0; i < N; ++i)
    if (EqualsIgnoringAsciiCase(text, names[i])) {
      // The index becomes the enumerator, so the names must stand in the enumerators' order, which
      // must run from 0 without gaps. On a miss `value` keeps what it held.
      value = E(i);
      return true;
    }
  return false;
}

// The enumerators' names of an enumeration type.
std::span<const std::string_view> NamesOf(TVRMAllowedUser) {
  // The argument is unnamed because only its type counts: it picks the overload, and its value is
  // ignored.
  return kVRMAllowedUserNames;
}
std::span<const std::string_view> NamesOf(TVRMUsageLicense) {
  return kVRMUsageLicenseNames;
}
std::span<const std::string_view> NamesOf(TVRMLicenseType) {
  return kVRMLicenseTypeNames;
}

template <typename T>
std::optional<std::string> TextOf(const std::optional<T>& value) {
  // An unset field gives nullopt, while a text field set to "" gives an empty string.
  if (!value) return std::nullopt;
  if constexpr (std::is_same_v<T, std::string>)
    return *value;
  else
    return std::string(EnumName(*value));
}

template <typename T>
bool Parse(std::string_view text, std::optional<T>& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    // Any text is accepted, the empty one included: that sets the field to "" and does not unset
    // it.
    value = std::string(text);
    return true;
  } else {
    // Parsed into a local first, so that an unknown name returns false and leaves the field's
    // earlier value, or its being unset, as it was.
    T parsed{};
    if (!TryParseEnum(text, parsed)) return false;
    value = parsed;
    return true;
  }
}

using M = TVRMMetaChanges;


}  // namespace

// TextOf and Parse reach these functions by overload on the enumeration's type. A further
// enumeration among the fields needs its own EnumName, TryParseEnum and NamesOf.
std::string_view EnumName(TVRMAllowedUser value) {
  return EnumNameOf(kVRMAllowedUserNames, "TVRMAllowedUser", std::size_t(value));
}
std::string_view EnumName(TVRMUsageLicense value) {
  return EnumNameOf(kVRMUsageLicenseNames, "TVRMUsageLicense", std::size_t(value));
}
std::string_view EnumName(TVRMLicenseType value) {
  return EnumNameOf(kVRMLicenseTypeNames, "TVRMLicenseType", std::size_t(value));
}

bool TryParseEnum(std::string_view text, TVRMAllowedUser& value) {
  return TryParse(text, kVRMAllowedUserNames, value);
}
bool TryParseEnum(std::string_view text, TVRMUsageLicense& value) {
  return TryParse(text, kVRMUsageLicenseNames, value);
}
bool TryParseEnum(std::string_view text, TVRMLicenseType& value) {
  return TryParse(text, kVRMLicenseTypeNames, value);
}

bool TVRMMetaChanges::Empty() const {
  // Emptiness is equality with a default-constructed object, so no list of members has to be kept
  // up to date here.
  return *this == TVRMMetaChanges();
}

// clang-format off
const std::array<TMetaField, 12> kMetaFields = {{
    {"title", "title", "--title", "The avatar's name",
     SLABLING_TEXT("slabling::TMetaFields", "名前"), TMetaKind::Text, &M::Title, TVrm1Mapping::Name},
    {"version", "version", "--version", "The avatar's version",
     SLABLING_TEXT("slabling::TMetaFields", "バージョン"), TMetaKind::Text, &M::Version, TVrm1Mapping::Version},
    {"author", "author", "--author", "Who made it",
     SLABLING_TEXT("slabling::TMetaFields", "作者"), TMetaKind::Text, &M::Author, TVrm1Mapping::Authors},
    {"contactInformation", "contactInformation", "--contact", "How to reach the author",
     SLABLING_TEXT("slabling::TMetaFields", "連絡先"), TMetaKind::Text, &M::ContactInformation,
     TVrm1Mapping::ContactInformation},
    {"reference", "reference", "--reference", "What the avatar is based on",
     SLABLING_TEXT("slabling::TMetaFields", "参照元"), TMetaKind::Text, &M::Reference, TVrm1Mapping::References},
    {"allowedUserName", "allowedUser", "--allowed-user", "Who may perform as the avatar",
     SLABLING_TEXT("slabling::TMetaFields", "アバターとして使える人"), TMetaKind::AllowedUser, &M::AllowedUser,
     TVrm1Mapping::AvatarPermission},
    {"violentUssageName", "violentUsage", "--violent", "Violent use",
     SLABLING_TEXT("slabling::TMetaFields", "暴力表現"), TMetaKind::Usage, &M::ViolentUsage,
     TVrm1Mapping::ViolentUsage},
    {"sexualUssageName", "sexualUsage", "--sexual", "Sexual use",
     SLABLING_TEXT("slabling::TMetaFields", "性的表現"), TMetaKind::Usage, &M::SexualUsage,
     TVrm1Mapping::SexualUsage},
    {"commercialUssageName", "commercialUsage", "--commercial", "Commercial use",
     SLABLING_TEXT("slabling::TMetaFields", "商用利用"), TMetaKind::Usage, &M::CommercialUsage,
     TVrm1Mapping::CommercialUsage},
    {"otherPermissionUrl", "otherPermissionUrl", "--other-permission-url",
     "Where further permissions are published (VRM 0.x only)",
     SLABLING_TEXT("slabling::TMetaFields", "その他の許諾条件のURL"), TMetaKind::Text, &M::OtherPermissionUrl,
     TVrm1Mapping::None},
    {"licenseName", "license", "--license", "The licence",
     SLABLING_TEXT("slabling::TMetaFields", "ライセンス"), TMetaKind::License, &M::License, TVrm1Mapping::License},
    {"otherLicenseUrl", "otherLicenseUrl", "--other-license-url",
     "Where the licence is published (for --license Other)",
     SLABLING_TEXT("slabling::TMetaFields", "その他のライセンスのURL"), TMetaKind::Text, &M::OtherLicenseUrl,
     TVrm1Mapping::OtherLicenseUrl},
}};

namespace {

// These labels carry no key, only their position, so a caller can match them to a field's Names()
// by index alone. Nothing here checks order or length against the name arrays: a change to an
// enumeration has to be repeated in its label array.
constexpr const char* kAllowedUserLabels[] = {
    SLABLING_TEXT("slabling::TMetaFields", "作者のみ"), SLABLING_TEXT("slabling::TMetaFields", "明示的に許可された人"),
    SLABLING_TEXT("slabling::TMetaFields", "誰でも")};
constexpr const char* kUsageLabels[] = {SLABLING_TEXT("slabling::TMetaFields", "許可しない"),
                                        SLABLING_TEXT("slabling::TMetaFields", "許可する")};
constexpr const char* kLicenseLabels[] = {
    SLABLING_TEXT("slabling::TMetaFields", "再配布禁止"), "CC0", "CC BY", "CC BY-NC", "CC BY-SA", "CC BY-NC-SA",
    "CC BY-ND", "CC BY-NC-ND", SLABLING_TEXT("slabling::TMetaFields", "その他")};
// clang-format on

}  // namespace

std::span<const std::string_view> TMetaField::Names() const {
  return std::visit(
      [](auto member) -> std::span<const std::string_view> {
        using T = typename std::remove_reference_t<decltype(M().*member)>::value_type;
        // T is what the optional holds, taken from the member's type without creating a
        // TVRMMetaChanges. Text has no fixed choices and gives an empty span; for an enumeration,
        // T{} serves only to select the NamesOf overload.
        if constexpr (std::is_same_v<T, std::string>)
          return {};
        else
          return NamesOf(T{});
      },
      Member);
}

std::optional<std::string> TMetaField::Get(const TVRMMetaChanges& meta) const {
  return std::visit([&](auto member) { return TextOf(meta.*member); }, Member);
}

// False means that the text names no value of the field's enumeration, and `meta` is then
// unchanged. Text fields always succeed.
bool TMetaField::Set(TVRMMetaChanges& meta, std::string_view text) const {
  return std::visit([&](auto member) { return Parse(text, meta.*member); }, Member);
}

// Returns the field to "not set", which Set cannot do, since it stores a value whenever it
// succeeds.
void TMetaField::Reset(TVRMMetaChanges& meta) const {
  std::visit([&](auto member) { (meta.*member).reset(); }, Member);
}

const TMetaField* FindMetaField(std::string_view key) {
  // The key must match exactly, case included, unlike the enumeration names that Set reads. The
  // pointer leads into the constant table, so the caller does not own it; an unknown key gives
  // nullptr.
  for (const TMetaField& field : kMetaFields)
    if (key == field.Key) return &field;
  return nullptr;
}

std::span<const char* const> MetaChoiceLabels(TMetaKind kind) {
  // The choice rests on the row's kind, whereas Names() goes by the member's type. Both are
  // written by hand in each row of kMetaFields and must agree, or labels and names would describe
  // different enumerations. Text leaves the switch and gets an empty span.
  switch (kind) {
    case TMetaKind::AllowedUser:
      return kAllowedUserLabels;
    case TMetaKind::Usage:
      return kUsageLabels;
    case TMetaKind::License:
      return kLicenseLabels;
    case TMetaKind::Text:
      break;
  }
  return {};
}

}  // namespace slabling
