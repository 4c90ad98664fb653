// TVrm: a VRM 0.x avatar, a TGlb with accessors for its "VRM" extension.
//
// TVrm keeps nothing of its own: every accessor reads or writes the glTF document under a fixed
// path of "extensions.VRM" when it is called. Readers never throw for a missing or malformed
// member; they give the empty text, 0, 0.0, an empty byte block, no picture or the
// enumeration's first value. Writers create what is missing; a member that exists but is not
// of the kind written (a number where a text belongs, say) is replaced in the same place.
//
// The humanoid bone accessors throw Exception ("範囲外のインデックスです (%s)", kind
// IndexOutOfRange) for an index out of range and EJSONException (InvalidVrm) naming the entry
// for a malformed bone entry. The thumbnail operations pass on the picture errors of TGlb's
// texture operations.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gltf/UGltf.h"
#include "vrm/UMetaFields.h"

namespace slabling {

// A humanoid bone: its VRM bone name ("hips") and the index of its node.
struct TVRMHumanBone {
  std::string Bone;
  std::int32_t Node = 0;
  bool operator==(const TVRMHumanBone&) const = default;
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
  // Any field of the table (UMetaFields.h) as text: a text field as it is, an enumeration as
  // its enumerator's name (the first one, when the file holds a name of none).
  std::string MetaText(const TMetaField& field) const;
  // Writes a field from text; an enumeration's text must name one of its enumerators (in any
  // letter case), or Exception is thrown and nothing changes.
  void SetMetaText(const TMetaField& field, std::string_view text);
  // Writes each field that `changes` holds.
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

}  // namespace slabling
