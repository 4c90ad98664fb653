// TVrm: a VRM 0.x avatar, a TGlb with accessors for its "VRM" extension.
//
// TVrm keeps nothing of its own: every accessor reads or writes the glTF document under a fixed
// path of "extensions.VRM" when it is called. Readers never throw for a missing or malformed
// member; they give the empty text, 0, 0.0, an empty byte block, no picture or the
// enumeration's first value. Writers create what is missing; a member that exists but is not
// of the kind written (a number where a text belongs, say) is replaced in the same place.
//
// The humanoid bone accessors throw Exception ("範囲外のインデックスです (%s)") for an index
// out of range and EJSONException naming the entry for a malformed bone entry. The thumbnail
// operations pass on the picture errors of TGlb's texture operations.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gltf/UGltf.h"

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
// throws Exception rather than reading past the table.
template <std::size_t N>
std::string_view EnumNameOf(const std::array<std::string_view, N>& names, const char* type,
                            std::size_t ordinal) {
  if (ordinal >= N)
    throw Exception(std::string(type) + " has no value " + std::to_string(ordinal) + " (0 to " +
                    std::to_string(N - 1) + ")");
  return names[ordinal];
}
inline std::string_view EnumName(TVRMAllowedUser value) {
  return EnumNameOf(kVRMAllowedUserNames, "TVRMAllowedUser", std::size_t(value));
}
inline std::string_view EnumName(TVRMUsageLicense value) {
  return EnumNameOf(kVRMUsageLicenseNames, "TVRMUsageLicense", std::size_t(value));
}
inline std::string_view EnumName(TVRMLicenseType value) {
  return EnumNameOf(kVRMLicenseTypeNames, "TVRMLicenseType", std::size_t(value));
}

// A humanoid bone: its VRM bone name ("hips") and the index of its node.
struct TVRMHumanBone {
  std::string Bone;
  std::int32_t Node = 0;
  bool operator==(const TVRMHumanBone&) const = default;
};

// Meta data to write, in VRM 0.x's terms: each field that holds a value replaces the file's.
// VRM 1.0 files take the same record through one mapping table (UVrm1.h).
struct TVRMMetaChanges {
  std::optional<std::string> Title, Author, Version, ContactInformation, Reference;
  std::optional<TVRMAllowedUser> AllowedUser;
  std::optional<TVRMUsageLicense> ViolentUsage, SexualUsage, CommercialUsage;
  std::optional<std::string> OtherPermissionUrl;
  std::optional<TVRMLicenseType> License;
  std::optional<std::string> OtherLicenseUrl;

  bool Empty() const;
};

class TVrm : public TGlb {
 public:
  // Meta data ("extensions.VRM.exporterVersion" and "extensions.VRM.meta.*").
  std::string ExporterVersion() const;
  std::string Title() const;
  void SetTitle(std::string_view value);
  std::string Author() const;
  void SetAuthor(std::string_view value);
  std::string ContactInformation() const;
  void SetContactInformation(std::string_view value);
  std::string Reference() const;
  void SetReference(std::string_view value);
  std::string Version() const;
  void SetVersion(std::string_view value);
  TVRMAllowedUser AllowedUser() const;
  void SetAllowedUser(TVRMAllowedUser value);
  TVRMUsageLicense ViolentUsage() const;
  void SetViolentUsage(TVRMUsageLicense value);
  TVRMUsageLicense SexualUsage() const;
  void SetSexualUsage(TVRMUsageLicense value);
  TVRMUsageLicense CommercialUsage() const;
  void SetCommercialUsage(TVRMUsageLicense value);
  std::string OtherPermissionUrl() const;
  void SetOtherPermissionUrl(std::string_view value);
  TVRMLicenseType License() const;
  void SetLicense(TVRMLicenseType value);
  std::string OtherLicenseUrl() const;
  void SetOtherLicenseUrl(std::string_view value);
  // Writes each field that `changes` holds, through the setters above.
  void ApplyMetaChanges(const TVRMMetaChanges& changes);
  // Every meta field as it reads now.
  TVRMMetaChanges Meta() const;

  // The humanoid bone table ("extensions.VRM.humanoid.humanBones"), which this class never
  // grows or shrinks. Writing a bone overwrites its "bone" and "node" where they stand.
  std::int32_t HumanBoneCount() const;
  TVRMHumanBone GetHumanBone(std::int32_t index) const;
  void SetHumanBone(std::int32_t index, const TVRMHumanBone& value);

  // The height of the first-person viewpoint over the first-person bone
  // ("extensions.VRM.firstPerson.firstPersonBoneOffset.y").
  double FirstPersonBoneOffsetY() const;
  void SetFirstPersonBoneOffsetY(double value);

  // The thumbnail: the texture whose index stands in "extensions.VRM.meta.texture".
  // ReadTexture gives its decoded picture, or nullptr.
  std::unique_ptr<TGraphic> ReadTexture() const;
  // Replaces the thumbnail's picture, or adds a texture named "Thumbnail" and makes it the
  // thumbnail when there is none.
  void AddOrSetThumbnail(const TGraphic& graphic);
  TBytes GetThumbnailTextureBytes() const;
  std::string GetThumbnailTextureMimeType() const;

 private:
  std::optional<std::int32_t> ThumbnailIndex() const;
  TJSONArray* HumanBones() const;
  TJSONValue& HumanBoneEntry(std::int32_t index) const;
};

// Reads an enumerator's text the way the readers do: ASCII letters in any case, nothing else
// folded. Gives false for a text that names no enumerator.
bool TryParseEnum(std::string_view text, TVRMAllowedUser& value);
bool TryParseEnum(std::string_view text, TVRMUsageLicense& value);
bool TryParseEnum(std::string_view text, TVRMLicenseType& value);

}  // namespace slabling
