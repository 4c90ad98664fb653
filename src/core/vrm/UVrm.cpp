#include "vrm/UVrm.h"

#include "json/UJSONHelper.h"

namespace slabling {

namespace {

// The members of the VRM 0.x extension, spelled as the format spells them (the three usage
// keys with "Ussage").
constexpr const char* kExporterVersion = "extensions.VRM.exporterVersion";
constexpr const char* kTitle = "extensions.VRM.meta.title";
constexpr const char* kVersion = "extensions.VRM.meta.version";
constexpr const char* kAuthor = "extensions.VRM.meta.author";
constexpr const char* kContactInformation = "extensions.VRM.meta.contactInformation";
constexpr const char* kReference = "extensions.VRM.meta.reference";
constexpr const char* kAllowedUserName = "extensions.VRM.meta.allowedUserName";
constexpr const char* kViolentUssageName = "extensions.VRM.meta.violentUssageName";
constexpr const char* kSexualUssageName = "extensions.VRM.meta.sexualUssageName";
constexpr const char* kCommercialUssageName = "extensions.VRM.meta.commercialUssageName";
constexpr const char* kOtherPermissionUrl = "extensions.VRM.meta.otherPermissionUrl";
constexpr const char* kLicenseName = "extensions.VRM.meta.licenseName";
constexpr const char* kOtherLicenseUrl = "extensions.VRM.meta.otherLicenseUrl";
constexpr const char* kThumbnail = "extensions.VRM.meta.texture";
constexpr const char* kHumanBones = "extensions.VRM.humanoid.humanBones";
constexpr const char* kBone = "bone";
constexpr const char* kNode = "node";
constexpr const char* kFirstPersonBoneOffsetY =
    "extensions.VRM.firstPerson.firstPersonBoneOffset.y";
constexpr const char* kTextures = "textures";
constexpr const char* kSource = "source";
constexpr const char* kImages = "images";
constexpr const char* kMimeType = "mimeType";
constexpr const char* kThumbnailName = "Thumbnail";

std::string ReadText(const TJSONValue& root, const char* path) {
  std::string text;
  root.TryGetValue(path, text);
  return text;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

template <typename E, std::size_t N>
bool TryParse(std::string_view text, const std::array<std::string_view, N>& names, E& value) {
  for (std::size_t i = 0; i < N; ++i)
    if (EqualsIgnoringAsciiCase(text, names[i])) {
      value = E(i);
      return true;
    }
  return false;
}

template <typename E, std::size_t N>
E ReadEnum(const TJSONValue& root, const char* path, const std::array<std::string_view, N>& names) {
  E value = E(0);
  TryParse(ReadText(root, path), names, value);
  return value;
}

// Replaces the value at `path`, which exists, with `value`, in the same place.
void ReplaceInPlace(TJSONValue& root, std::string_view path, std::unique_ptr<TJSONValue> value) {
  const std::size_t dot = path.rfind('.');
  TJSONValue* parent = dot == std::string_view::npos ? &root : root.FindValue(path.substr(0, dot));
  const std::string_view name = dot == std::string_view::npos ? path : path.substr(dot + 1);
  parent->AsObject()->ReplaceValue(name, std::move(value));
}

// Writes a text: an existing string gets the new text, any other value there is replaced by
// a string in its place, and a missing one is created.
void WriteText(TJSONValue& root, std::string_view path, std::string_view text) {
  TJSONValue* found = root.FindValue(path);
  if (!found)
    AddValue(root, path, text);
  else if (found->Kind() == TJSONKind::String)
    AssignValue(*found->AsString(), text);
  else
    ReplaceInPlace(root, path, std::make_unique<TJSONString>(std::string(text)));
}

// Writes a number: an existing number or string gets the number's text (a string stays a
// string), any other value there is replaced by a number in its place, a missing one is
// created.
template <typename T>
void WriteNumber(TJSONValue& root, std::string_view path, T value) {
  TJSONValue* found = root.FindValue(path);
  if (!found)
    AddValue(root, path, value);
  else if (found->IsString())
    AssignValue(*found->AsString(), value);
  else
    ReplaceInPlace(root, path, std::make_unique<TJSONNumber>(value));
}

}  // namespace

bool TryParseEnum(std::string_view text, TVRMAllowedUser& value) {
  return TryParse(text, kVRMAllowedUserNames, value);
}
bool TryParseEnum(std::string_view text, TVRMUsageLicense& value) {
  return TryParse(text, kVRMUsageLicenseNames, value);
}
bool TryParseEnum(std::string_view text, TVRMLicenseType& value) {
  return TryParse(text, kVRMLicenseTypeNames, value);
}

// ---------------------------------------------------------------------------------------------
// Meta data

std::string TVrm::ExporterVersion() const {
  return ReadText(Json(), kExporterVersion);
}
std::string TVrm::Title() const {
  return ReadText(Json(), kTitle);
}
void TVrm::SetTitle(std::string_view value) {
  WriteText(Json(), kTitle, value);
}
std::string TVrm::Author() const {
  return ReadText(Json(), kAuthor);
}
void TVrm::SetAuthor(std::string_view value) {
  WriteText(Json(), kAuthor, value);
}
std::string TVrm::ContactInformation() const {
  return ReadText(Json(), kContactInformation);
}
void TVrm::SetContactInformation(std::string_view value) {
  WriteText(Json(), kContactInformation, value);
}
std::string TVrm::Reference() const {
  return ReadText(Json(), kReference);
}
void TVrm::SetReference(std::string_view value) {
  WriteText(Json(), kReference, value);
}
std::string TVrm::Version() const {
  return ReadText(Json(), kVersion);
}
void TVrm::SetVersion(std::string_view value) {
  WriteText(Json(), kVersion, value);
}

TVRMAllowedUser TVrm::AllowedUser() const {
  return ReadEnum<TVRMAllowedUser>(Json(), kAllowedUserName, kVRMAllowedUserNames);
}
void TVrm::SetAllowedUser(TVRMAllowedUser value) {
  WriteText(Json(), kAllowedUserName, EnumName(value));
}
TVRMUsageLicense TVrm::ViolentUsage() const {
  return ReadEnum<TVRMUsageLicense>(Json(), kViolentUssageName, kVRMUsageLicenseNames);
}
void TVrm::SetViolentUsage(TVRMUsageLicense value) {
  WriteText(Json(), kViolentUssageName, EnumName(value));
}
TVRMUsageLicense TVrm::SexualUsage() const {
  return ReadEnum<TVRMUsageLicense>(Json(), kSexualUssageName, kVRMUsageLicenseNames);
}
void TVrm::SetSexualUsage(TVRMUsageLicense value) {
  WriteText(Json(), kSexualUssageName, EnumName(value));
}
TVRMUsageLicense TVrm::CommercialUsage() const {
  return ReadEnum<TVRMUsageLicense>(Json(), kCommercialUssageName, kVRMUsageLicenseNames);
}
void TVrm::SetCommercialUsage(TVRMUsageLicense value) {
  WriteText(Json(), kCommercialUssageName, EnumName(value));
}
std::string TVrm::OtherPermissionUrl() const {
  return ReadText(Json(), kOtherPermissionUrl);
}
void TVrm::SetOtherPermissionUrl(std::string_view value) {
  WriteText(Json(), kOtherPermissionUrl, value);
}
TVRMLicenseType TVrm::License() const {
  return ReadEnum<TVRMLicenseType>(Json(), kLicenseName, kVRMLicenseTypeNames);
}
void TVrm::SetLicense(TVRMLicenseType value) {
  WriteText(Json(), kLicenseName, EnumName(value));
}
std::string TVrm::OtherLicenseUrl() const {
  return ReadText(Json(), kOtherLicenseUrl);
}
void TVrm::SetOtherLicenseUrl(std::string_view value) {
  WriteText(Json(), kOtherLicenseUrl, value);
}

bool TVRMMetaChanges::Empty() const {
  return !Title && !Author && !Version && !ContactInformation && !Reference && !AllowedUser &&
         !ViolentUsage && !SexualUsage && !CommercialUsage && !OtherPermissionUrl && !License &&
         !OtherLicenseUrl;
}

void TVrm::ApplyMetaChanges(const TVRMMetaChanges& changes) {
  if (changes.Title) SetTitle(*changes.Title);
  if (changes.Author) SetAuthor(*changes.Author);
  if (changes.Version) SetVersion(*changes.Version);
  if (changes.ContactInformation) SetContactInformation(*changes.ContactInformation);
  if (changes.Reference) SetReference(*changes.Reference);
  if (changes.AllowedUser) SetAllowedUser(*changes.AllowedUser);
  if (changes.ViolentUsage) SetViolentUsage(*changes.ViolentUsage);
  if (changes.SexualUsage) SetSexualUsage(*changes.SexualUsage);
  if (changes.CommercialUsage) SetCommercialUsage(*changes.CommercialUsage);
  if (changes.OtherPermissionUrl) SetOtherPermissionUrl(*changes.OtherPermissionUrl);
  if (changes.License) SetLicense(*changes.License);
  if (changes.OtherLicenseUrl) SetOtherLicenseUrl(*changes.OtherLicenseUrl);
}

TVRMMetaChanges TVrm::Meta() const {
  return TVRMMetaChanges{Title(),          Author(),          Version(),
                         ContactInformation(), Reference(),   AllowedUser(),
                         ViolentUsage(),   SexualUsage(),     CommercialUsage(),
                         OtherPermissionUrl(), License(),     OtherLicenseUrl()};
}

// ---------------------------------------------------------------------------------------------
// Humanoid bones

TJSONArray* TVrm::HumanBones() const {
  TJSONArray* bones = nullptr;
  return const_cast<TJSONObject&>(Json()).TryGetValue(kHumanBones, bones) ? bones : nullptr;
}

TJSONValue& TVrm::HumanBoneEntry(std::int32_t index) const {
  TJSONArray* bones = HumanBones();
  if (!bones || index < 0 || std::size_t(index) >= bones->Count())
    throw Exception("範囲外のインデックスです (" + std::to_string(index) + ")");
  return bones->Items(std::size_t(index));
}

std::int32_t TVrm::HumanBoneCount() const {
  const TJSONArray* bones = HumanBones();
  return bones ? std::int32_t(bones->Count()) : 0;
}

TVRMHumanBone TVrm::GetHumanBone(std::int32_t index) const {
  const TJSONValue& entry = HumanBoneEntry(index);
  TVRMHumanBone bone;
  if (!entry.TryGetValue(kBone, bone.Bone))
    throw EJSONException("Humanoid bone entry " + std::to_string(index) +
                         " has no \"bone\" that reads as text");
  if (!entry.TryGetValue(kNode, bone.Node))
    throw EJSONException("Humanoid bone entry " + std::to_string(index) +
                         " has no \"node\" that reads as a whole number");
  return bone;
}

void TVrm::SetHumanBone(std::int32_t index, const TVRMHumanBone& value) {
  TJSONValue& entry = HumanBoneEntry(index);
  if (!entry.IsObject())
    throw EJSONException("Humanoid bone entry " + std::to_string(index) + " is not a JSON object");
  WriteText(entry, kBone, value.Bone);
  WriteNumber(entry, kNode, value.Node);
}

// ---------------------------------------------------------------------------------------------
// First-person offset

double TVrm::FirstPersonBoneOffsetY() const {
  double value = 0.0;
  return Json().TryGetValue(kFirstPersonBoneOffsetY, value) ? value : 0.0;
}

void TVrm::SetFirstPersonBoneOffsetY(double value) {
  WriteNumber(Json(), kFirstPersonBoneOffsetY, value);
}

// ---------------------------------------------------------------------------------------------
// Thumbnail

std::optional<std::int32_t> TVrm::ThumbnailIndex() const {
  std::int32_t index = 0;
  if (!Json().TryGetValue(kThumbnail, index)) return std::nullopt;
  return index;
}

std::unique_ptr<TGraphic> TVrm::ReadTexture() const {
  const std::optional<std::int32_t> index = ThumbnailIndex();
  std::unique_ptr<TGraphic> graphic;
  if (index && TryGetTexture(*index, graphic)) return graphic;
  return nullptr;
}

void TVrm::AddOrSetThumbnail(const TGraphic& graphic) {
  if (const std::optional<std::int32_t> index = ThumbnailIndex()) {
    ReplaceTexture(*index, graphic);
    return;
  }
  CheckCanAddValue(Json(), kThumbnail);  // before the texture is added
  const std::int32_t texture = AddTexture(kThumbnailName, graphic);
  WriteNumber(Json(), kThumbnail, texture);
}

TBytes TVrm::GetThumbnailTextureBytes() const {
  const std::optional<std::int32_t> index = ThumbnailIndex();
  return index ? GetTextureBytes(*index) : TBytes();
}

std::string TVrm::GetThumbnailTextureMimeType() const {
  const std::optional<std::int32_t> texture = ThumbnailIndex();
  if (!texture) return "";
  TJSONObject& json = const_cast<TJSONObject&>(Json());
  TJSONArray* textures = nullptr;
  if (!json.TryGetValue(kTextures, textures) || *texture < 0 ||
      std::size_t(*texture) >= textures->Count())
    return "";
  std::int32_t source = 0;
  if (!textures->Items(std::size_t(*texture)).TryGetValue(kSource, source)) return "";
  TJSONArray* images = nullptr;
  if (!json.TryGetValue(kImages, images) || source < 0 || std::size_t(source) >= images->Count())
    return "";
  return ReadText(images->Items(std::size_t(source)), kMimeType);
}

}  // namespace slabling
