// The VRM avatar of either format, VRM 0.x ("extensions.VRM") or VRM 1.0
// ("extensions.VRMC_vrm"): which one a file is, its humanoid bones, its thumbnail, its look-at
// offset, and its meta data written through one mapping table.
//
// The meta data mapping (VRM 0.x field -> VRM 1.0 member), the rows of UMetaFields.h:
//   title -> name; version -> version; author -> authors[0]; contactInformation ->
//   contactInformation; reference -> references[0]; licenseUrl is always VRM Public License
//   1.0's address (kVrm1LicenseUrl);
//   allowedUserName OnlyAuthor / ExplicitlyLicensedPerson / Everyone -> avatarPermission
//     onlyAuthor / onlySeparatelyLicensedPerson / everyone;
//   violentUssageName, sexualUssageName Allow / Disallow -> allowExcessivelyViolentUsage,
//     allowExcessivelySexualUsage true / false;
//   commercialUssageName Allow / Disallow -> commercialUsage personalProfit / personalNonProfit
//     (a non-commercial licence, CC_BY_NC*, gives personalNonProfit);
//   licenseName -> allowRedistribution, modification, creditNotation (kLicenseTerms);
//   otherLicenseUrl -> otherLicenseUrl, or, when it is not given, the address of a Creative
//     Commons licence (kLicenseTerms), which VRM 1.0's fields alone cannot tell apart;
//   otherPermissionUrl has no place in VRM 1.0.
// Empty texts of optional members are left out.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "vrm/UVrm.h"

namespace slabling {

class EVrmError : public Exception {
 public:
  explicit EVrmError(const std::string& message) : Exception(TErrorKind::InvalidVrm, message) {}
  using Exception::Exception;
};

// A file of neither VRM format (kind NotVrm).
class ENotVrm : public EVrmError {
 public:
  ENotVrm()
      : EVrmError(TErrorKind::NotVrm,
                  "The file is no VRM avatar: it has neither a \"VRM\" nor a \"VRMC_vrm\" "
                  "extension") {}
};

enum class TVrmFormat { None, Vrm0, Vrm1 };

constexpr const char* kVrm1LicenseUrl = "https://vrm.dev/licenses/1.0/";

// What a VRM 0.x licence allows, in VRM 1.0's terms.
struct TLicenseTerms {
  bool AllowRedistribution;
  const char* Modification;
  const char* CreditNotation;
  bool NonCommercial;
  // Where a Creative Commons licence is published; VRM 1.0 has no field that names the licence
  // itself, so an export keeps it in "otherLicenseUrl". Null for the others.
  const char* Url;
};
// By TVRMLicenseType ordinal.
extern const std::array<TLicenseTerms, 9> kLicenseTerms;

// "extensions.VRMC_vrm" makes a VRM 1.0 file, "extensions.VRM" a VRM 0.x file.
TVrmFormat VrmFormatOf(const TGlb& glb);

// A meta data field that a format cannot hold: the VRM 0.x key of the field and why.
struct TMetaProblem {
  std::string Field;
  std::string Message;
  TErrorKind Kind = TErrorKind::MetaNotInFormat;
  std::string Value{};  // the value at fault, where one is
  // The problem as an error with its kind and facts; its message names the field first
  // ("author: ...") when asked to.
  EVrmError Error(bool namingField = false) const;
};
// The fields of `changes` that `format` cannot hold; empty when all fit.
std::vector<TMetaProblem> MetaProblems(const TVRMMetaChanges& changes, TVrmFormat format);
// Whether a licence forbids commercial use (the Creative Commons NC licences).
bool IsNonCommercial(TVRMLicenseType license);


// Writes meta data into a VRM 1.0 meta object through the mapping table; fields that VRM 1.0
// cannot hold are the caller's to refuse first (MetaProblems).
void WriteVrm1Meta(TJSONObject& meta, const TVRMMetaChanges& changes);

// Writes meta data into either format: VRM 0.x through TVrm's setters, VRM 1.0 through the
// mapping table. Throws EVrmError for a field the format cannot hold (MetaProblems), a file that
// is neither format, a VRM 1.0 meta that would lack what the format requires (CheckVrm1Meta), or
// a path to the meta that names a member twice (CheckSingleMembers); nothing changes then.
void ApplyMetaChanges(TVrm& vrm, const TVRMMetaChanges& changes);

// Throws EVrmError unless a VRM 1.0 meta object holds what the format requires: a name, an
// author, and the licence's address.
void CheckVrm1Meta(const TJSONObject& meta);

// Throws EVrmError when an object along `path` (dotted, from `root`) has more than one member of
// the name the path takes there: readers would not agree on which one the file means.
void CheckSingleMembers(const TJSONObject& root, std::string_view path);

// The thumbnail of either format: VRM 0.x's texture ("extensions.VRM.meta.texture"), VRM
// 1.0's image ("extensions.VRMC_vrm.meta.thumbnailImage").
// The index of the thumbnail's image, or -1.
std::int32_t ThumbnailImage(const TVrm& vrm);
// The thumbnail's picture, or nullptr when there is none that decodes.
std::unique_ptr<TGraphic> ReadThumbnail(const TVrm& vrm);
// Stores a thumbnail: replaces the existing one or adds it. VRM 1.0 thumbnails must be square:
// any other picture throws EVrmError, as does a file of neither format.
void SetThumbnail(TVrm& vrm, const TGraphic& picture);

// VRM 1.0's look-at offset from the head bone ("extensions.VRMC_vrm.lookAt.offsetFromHeadBone"),
// (0, 0, 0) when absent.
std::array<double, 3> LookAtOffset(const TGlb& glb);

// The viewpoint of a VRM avatar of either format: the head (or first-person bone) and its
// offset, in the scene's space. False for a file that is no VRM avatar.
bool TryGetViewpoint(const TVrm& model, std::array<double, 3>& viewpoint);

// The humanoid bones of either format, in the file's order.
std::vector<TVRMHumanBone> HumanBones(const TVrm& vrm);

}  // namespace slabling
