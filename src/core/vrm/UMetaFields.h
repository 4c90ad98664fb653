// The VRM meta data fields, in one table: each field's VRM 0.x key, its VRM 1.0 mapping, its
// command-line option, its label, its kind and its member of TVRMMetaChanges. TVrm's
// accessors, the `meta` and `export` options, `info`, the settings, the avatar details dialog
// and the VRM 1.0 mapping are all driven by it: adding a field is adding a row.
//
// Every field reads and writes as text: a text field as it is, an enumeration as the name of
// its enumerator (as the file formats spell them: "OnlyAuthor", "CC_BY_NC_SA").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/UBase.h"

namespace slabling {

enum class TVRMAllowedUser { OnlyAuthor, ExplicitlyLicensedPerson, Everyone };
enum class TVRMUsageLicense { Disallow, Allow };
enum class TVRMLicenseType {
  Redistribution_Prohibited,
  CC0,
  CC_BY,
  CC_BY_NC,
  CC_BY_SA,
  CC_BY_NC_SA,
  CC_BY_ND,
  CC_BY_NC_ND,
  Other
};

// The texts of the enumerators, by ordinal: each is the enumerator's own name.
constexpr std::array<std::string_view, 3> kVRMAllowedUserNames = {
    "OnlyAuthor", "ExplicitlyLicensedPerson", "Everyone"};
constexpr std::array<std::string_view, 2> kVRMUsageLicenseNames = {"Disallow", "Allow"};
constexpr std::array<std::string_view, 9> kVRMLicenseTypeNames = {"Redistribution_Prohibited",
                                                                  "CC0",
                                                                  "CC_BY",
                                                                  "CC_BY_NC",
                                                                  "CC_BY_SA",
                                                                  "CC_BY_NC_SA",
                                                                  "CC_BY_ND",
                                                                  "CC_BY_NC_ND",
                                                                  "Other"};

// The text of an enumerator. A value outside its enumeration (a cast from a stray number)
// throws Exception (IndexOutOfRange) rather than reading past the table.
std::string_view EnumName(TVRMAllowedUser value);
std::string_view EnumName(TVRMUsageLicense value);
std::string_view EnumName(TVRMLicenseType value);

// Reads an enumerator's text the way the readers do: ASCII letters in any case, nothing else
// folded. Gives false for a text that names no enumerator.
bool TryParseEnum(std::string_view text, TVRMAllowedUser& value);
bool TryParseEnum(std::string_view text, TVRMUsageLicense& value);
bool TryParseEnum(std::string_view text, TVRMLicenseType& value);

// Meta data to write, in VRM 0.x's terms: each field that holds a value replaces the file's.
// VRM 1.0 files take the same record through the mapping of the table below.
struct TVRMMetaChanges {
  std::optional<std::string> Title, Author, Version, ContactInformation, Reference;
  std::optional<TVRMAllowedUser> AllowedUser;
  std::optional<TVRMUsageLicense> ViolentUsage, SexualUsage, CommercialUsage;
  std::optional<std::string> OtherPermissionUrl;
  std::optional<TVRMLicenseType> License;
  std::optional<std::string> OtherLicenseUrl;

  bool Empty() const;
  bool operator==(const TVRMMetaChanges&) const = default;
};

// Where VRM 1.0 keeps a field ("extensions.VRMC_vrm.meta"):
enum class TVrm1Mapping {
  Name,              // "name"
  Version,           // "version"
  Authors,           // "authors": [author]; must not be empty
  ContactInformation,  // "contactInformation"
  References,        // "references": [reference]
  AvatarPermission,  // "avatarPermission": onlyAuthor / onlySeparatelyLicensedPerson / everyone
  ViolentUsage,      // "allowExcessivelyViolentUsage": true / false
  SexualUsage,       // "allowExcessivelySexualUsage": true / false
  CommercialUsage,   // "commercialUsage": personalProfit / personalNonProfit
  None,              // no place: refused when not empty
  License,           // "creditNotation", "allowRedistribution", "modification"
  OtherLicenseUrl,   // "otherLicenseUrl"
};

enum class TMetaKind { Text, AllowedUser, Usage, License };

using TMetaMember = std::variant<std::optional<std::string> TVRMMetaChanges::*,
                                 std::optional<TVRMAllowedUser> TVRMMetaChanges::*,
                                 std::optional<TVRMUsageLicense> TVRMMetaChanges::*,
                                 std::optional<TVRMLicenseType> TVRMMetaChanges::*>;

struct TMetaField {
  const char* Key;          // under "extensions.VRM.meta"; also the settings' key
  const char* InfoKey;      // the member `info` reports it under
  const char* Option;       // the command-line option
  const char* Help;         // the option's help text
  const char* Label;        // the avatar details dialog's label (Japanese; translated there)
  TMetaKind Kind;
  TMetaMember Member;
  TVrm1Mapping Vrm1;

  // The enumerators' names, empty for a text field.
  std::span<const std::string_view> Names() const;
  // The field's value in `meta` as text (an enumerator's name), when it holds one.
  std::optional<std::string> Get(const TVRMMetaChanges& meta) const;
  // Sets the field from text; an enumeration takes its enumerators' names in any letter case
  // and gives false, changing nothing, for any other text.
  bool Set(TVRMMetaChanges& meta, std::string_view text) const;
  // Clears the field in `meta`.
  void Reset(TVRMMetaChanges& meta) const;
};

// The longest text a meta field may hold, in bytes: far beyond any name or address, and far
// below what would make a file too large to read again.
constexpr std::size_t kMaxMetaTextBytes = 4096;

// Every field, in the order of the template's VRM 0.x meta object.
extern const std::array<TMetaField, 12> kMetaFields;

// The row of a VRM 0.x key, or nullptr.
const TMetaField* FindMetaField(std::string_view key);

// The translation context of the labels and choices (Qt Linguist), and the choices of an
// enumeration as the details dialog shows them (Japanese, translated there),
// by ordinal.
constexpr const char* kMetaLabelContext = "slabling::TMetaFields";
std::span<const char* const> MetaChoiceLabels(TMetaKind kind);

}  // namespace slabling
