#include "vrm/UVrmFormat.h"

#include "json/UJSONHelper.h"

namespace slabling {

namespace {

constexpr const char* kVrm0Path = "extensions.VRM";
constexpr const char* kVrm0ThumbnailTexture = "extensions.VRM.meta.texture";
constexpr const char* kVrm1Path = "extensions.VRMC_vrm";
constexpr const char* kVrm1ThumbnailImage = "extensions.VRMC_vrm.meta.thumbnailImage";
constexpr const char* kVrm1HumanBones = "extensions.VRMC_vrm.humanoid.humanBones";
constexpr const char* kVrm1LookAtOffset = "extensions.VRMC_vrm.lookAt.offsetFromHeadBone";
constexpr const char* kNode = "node";

// The meta members of VRM 1.0, in the order of its schema.
constexpr const char* kName = "name";
constexpr const char* kVersion = "version";
constexpr const char* kAuthors = "authors";
constexpr const char* kContactInformation = "contactInformation";
constexpr const char* kReferences = "references";
constexpr const char* kLicenseUrl = "licenseUrl";
constexpr const char* kAvatarPermission = "avatarPermission";
constexpr const char* kAllowViolent = "allowExcessivelyViolentUsage";
constexpr const char* kAllowSexual = "allowExcessivelySexualUsage";
constexpr const char* kCommercialUsage = "commercialUsage";
constexpr const char* kCreditNotation = "creditNotation";
constexpr const char* kAllowRedistribution = "allowRedistribution";
constexpr const char* kModification = "modification";
constexpr const char* kOtherLicenseUrl = "otherLicenseUrl";

// By TVRMAllowedUser ordinal.
constexpr std::array<std::string_view, 3> kAvatarPermissions = {
    "onlyAuthor", "onlySeparatelyLicensedPerson", "everyone"};
constexpr const char* kPersonalNonProfit = "personalNonProfit";
constexpr const char* kPersonalProfit = "personalProfit";

std::unique_ptr<TJSONString> String(std::string_view text) {
  return std::make_unique<TJSONString>(std::string(text));
}

std::int32_t ReadIndex(const TJSONValue& root, const char* path) {
  std::int32_t value = -1;
  return root.TryGetValue(path, value) ? value : -1;
}

}  // namespace

const std::array<TLicenseTerms, 9> kLicenseTerms = {{
    {false, "prohibited", "required", false},                      // Redistribution_Prohibited
    {true, "allowModificationRedistribution", "unnecessary", false},  // CC0
    {true, "allowModificationRedistribution", "required", false},  // CC_BY
    {true, "allowModificationRedistribution", "required", true},   // CC_BY_NC
    {true, "allowModificationRedistribution", "required", false},  // CC_BY_SA
    {true, "allowModificationRedistribution", "required", true},   // CC_BY_NC_SA
    {true, "prohibited", "required", false},                       // CC_BY_ND
    {true, "prohibited", "required", true},                        // CC_BY_NC_ND
    {false, "prohibited", "required", false},                      // Other
}};

namespace {

bool IsNonCommercial(TVRMLicenseType license) {
  return kLicenseTerms[std::size_t(license)].NonCommercial;
}

}  // namespace

TVrmFormat VrmFormatOf(const TGlb& glb) {
  const TJSONValue* vrm1 = glb.Json().FindValue(kVrm1Path);
  if (vrm1 && vrm1->IsObject()) return TVrmFormat::Vrm1;
  const TJSONValue* vrm0 = glb.Json().FindValue(kVrm0Path);
  if (vrm0 && vrm0->IsObject()) return TVrmFormat::Vrm0;
  return TVrmFormat::None;
}

std::vector<TMetaProblem> MetaProblems(const TVRMMetaChanges& changes, TVrmFormat format) {
  std::vector<TMetaProblem> problems;
  if (format != TVrmFormat::Vrm1) return problems;
  if (changes.OtherPermissionUrl && !changes.OtherPermissionUrl->empty())
    problems.push_back({"otherPermissionUrl",
                        "VRM 1.0 has no place for a further permissions URL: its permissions "
                        "are the licence's own fields"});
  if (changes.Author && changes.Author->empty())
    problems.push_back({"author", "VRM 1.0 needs an author: the text cannot be empty"});
  if (changes.CommercialUsage == TVRMUsageLicense::Allow && changes.License &&
      IsNonCommercial(*changes.License))
    problems.push_back({"commercialUssageName",
                        "the licence " + std::string(EnumName(*changes.License)) +
                            " forbids commercial use, which VRM 1.0 cannot also allow"});
  return problems;
}

void WriteVrm1Meta(TJSONObject& meta, const TVRMMetaChanges& changes) {
  if (changes.Title) SetMember(meta, kName, String(*changes.Title));
  if (changes.Version) SetMember(meta, kVersion, String(*changes.Version));
  if (changes.Author) {
    auto authors = std::make_unique<TJSONArray>();
    authors->Add(String(*changes.Author));
    SetMember(meta, kAuthors, std::move(authors));
  }
  if (changes.ContactInformation) SetMember(meta, kContactInformation, String(*changes.ContactInformation));
  if (changes.Reference) {
    auto references = std::make_unique<TJSONArray>();
    if (!changes.Reference->empty()) references->Add(String(*changes.Reference));
    SetMember(meta, kReferences, std::move(references));
  }
  SetMember(meta, kLicenseUrl, String(kVrm1LicenseUrl));
  if (changes.AllowedUser)
    SetMember(meta, kAvatarPermission, String(kAvatarPermissions[std::size_t(*changes.AllowedUser)]));
  if (changes.ViolentUsage)
    SetMember(meta, kAllowViolent,
        std::make_unique<TJSONBool>(*changes.ViolentUsage == TVRMUsageLicense::Allow));
  if (changes.SexualUsage)
    SetMember(meta, kAllowSexual,
        std::make_unique<TJSONBool>(*changes.SexualUsage == TVRMUsageLicense::Allow));
  const bool nonCommercialLicence = changes.License && IsNonCommercial(*changes.License);
  if (changes.CommercialUsage || nonCommercialLicence)
    SetMember(meta, kCommercialUsage,
        String(changes.CommercialUsage == TVRMUsageLicense::Allow && !nonCommercialLicence
                   ? kPersonalProfit
                   : kPersonalNonProfit));
  if (changes.License) {
    const TLicenseTerms& terms = kLicenseTerms[std::size_t(*changes.License)];
    SetMember(meta, kCreditNotation, String(terms.CreditNotation));
    SetMember(meta, kAllowRedistribution, std::make_unique<TJSONBool>(terms.AllowRedistribution));
    SetMember(meta, kModification, String(terms.Modification));
  }
  if (changes.OtherLicenseUrl) SetMember(meta, kOtherLicenseUrl, String(*changes.OtherLicenseUrl));
}


void ApplyMetaChanges(TVrm& vrm, const TVRMMetaChanges& changes) {
  const TVrmFormat format = VrmFormatOf(vrm);
  if (format == TVrmFormat::None)
    throw EVrmError("The file is no VRM avatar: it has neither a \"VRM\" nor a \"VRMC_vrm\" extension");
  if (const auto problems = MetaProblems(changes, format); !problems.empty())
    throw EVrmError(problems.front().Message);
  if (format == TVrmFormat::Vrm0) {
    vrm.ApplyMetaChanges(changes);
    return;
  }
  TJSONObject& extension = *vrm.Json().FindValue(kVrm1Path)->AsObject();
  TJSONValue* meta = extension.Get("meta");
  if (meta && !meta->IsObject())
    throw EVrmError("The file's \"VRMC_vrm.meta\" is not an object");
  if (!meta) meta = &extension.AddPair("meta", std::make_unique<TJSONObject>());
  WriteVrm1Meta(*meta->AsObject(), changes);
}

std::int32_t ThumbnailImage(const TVrm& vrm) {
  switch (VrmFormatOf(vrm)) {
    case TVrmFormat::Vrm1:
      return ReadIndex(vrm.Json(), kVrm1ThumbnailImage);
    case TVrmFormat::Vrm0: {
      std::int32_t sampler = 0, image = -1;
      return vrm.TryGetTexture(ReadIndex(vrm.Json(), kVrm0ThumbnailTexture), sampler, image)
                 ? image
                 : -1;
    }
    case TVrmFormat::None:
      break;
  }
  return -1;
}

std::unique_ptr<TGraphic> ReadThumbnail(const TVrm& vrm) {
  if (VrmFormatOf(vrm) == TVrmFormat::Vrm0) return vrm.ReadTexture();
  std::unique_ptr<TGraphic> picture;
  const std::int32_t image = ThumbnailImage(vrm);
  if (image >= 0 && vrm.TryGetImageGraphic(image, picture)) return picture;
  return nullptr;
}

void SetThumbnail(TVrm& vrm, const TGraphic& picture) {
  switch (VrmFormatOf(vrm)) {
    case TVrmFormat::Vrm0:
      vrm.AddOrSetThumbnail(picture);
      return;
    case TVrmFormat::Vrm1:
      break;
    case TVrmFormat::None:
      throw EVrmError("The file is no VRM avatar: it has neither a \"VRM\" nor a \"VRMC_vrm\" extension");
  }
  if (picture.Width() != picture.Height())
    throw EVrmError("A VRM 1.0 thumbnail must be square; the picture is " +
                    std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()));
  std::string name, mimeType;
  std::int32_t image = ThumbnailImage(vrm), bufferView = 0;
  if (image >= 0 && vrm.TryGetImage(image, name, mimeType, bufferView) && bufferView >= 0 &&
      std::size_t(bufferView) < vrm.BufferViewCount()) {
    vrm.ReplaceImage(image, TGlb::EncodePicture(picture));
    return;
  }
  TJSONObject& root = vrm.Json();
  if (!root.FindValue(kVrm1ThumbnailImage)) CheckCanAddValue(root, kVrm1ThumbnailImage);
  image = vrm.AddImage("Thumbnail", picture);
  SetValue(root, kVrm1ThumbnailImage, image);
}

std::array<double, 3> LookAtOffset(const TGlb& glb) {
  std::array<double, 3> offset{0, 0, 0};
  const TJSONValue* found = glb.Json().FindValue(kVrm1LookAtOffset);
  if (found && found->AsArray() && found->AsArray()->Count() == 3)
    for (std::size_t i = 0; i < 3; ++i) found->AsArray()->Items(i).TryGetValue("", offset[i]);
  return offset;
}

std::vector<TVRMHumanBone> HumanBones(const TVrm& vrm) {
  std::vector<TVRMHumanBone> bones;
  if (VrmFormatOf(vrm) == TVrmFormat::Vrm0) {
    for (std::int32_t i = 0; i < vrm.HumanBoneCount(); ++i) bones.push_back(vrm.GetHumanBone(i));
    return bones;
  }
  const TJSONValue* found = vrm.Json().FindValue(kVrm1HumanBones);
  if (!found || !found->AsObject()) return bones;
  for (std::size_t i = 0; i < found->AsObject()->Count(); ++i) {
    const TJSONPair& pair = found->AsObject()->Pairs(i);
    TVRMHumanBone bone{pair.Name, -1};
    pair.Value->TryGetValue(kNode, bone.Node);
    bones.push_back(bone);
  }
  return bones;
}

}  // namespace slabling
