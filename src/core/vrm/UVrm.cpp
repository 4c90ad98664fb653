/*
 * Gives typed access to the VRM 0.x part of an avatar, its meta data, humanoid bones, first-person
 * offset and thumbnail, straight in the file's JSON tree. No copy is kept beside the tree here, so
 * a getter reads what the last setter wrote. A meta field travels as text: the typed accessors
 * look it up in a field table and pass through one reader and one writer, where enumerations
 * become names and bad values are refused. The thumbnail is stored as an index into the glTF
 * textures, through which its picture, bytes and MIME type are found.
 */
#include "vrm/UVrm.h"

#include "gltf/UGltfKeys.h"
#include "json/UJSONHelper.h"
#include "vrm/UVrmFormat.h"
#include "vrm/UVrmKeys.h"

namespace slabling {

using namespace vrm0;

namespace {

constexpr const char* kThumbnailName = "Thumbnail";

// The lookup's result is ignored, so callers cannot tell a missing text from an empty one.
std::string ReadText(const TJSONValue& root, const char* path) {
  std::string text;
  root.TryGetValue(path, text);
  return text;
}

// Replaces the value at `path`, which exists, with `value`, in the same place.
void ReplaceInPlace(TJSONValue& root, std::string_view path, std::unique_ptr<TJSONValue> value) {
  // Splits at the last dot: "extensions.VRM.meta.title" gives the parent "extensions.VRM.meta" and
  // the name "title". A path without a dot names a member of `root` itself.
  const std::size_t dot = path.rfind('.');
  TJSONValue* parent = dot == std::string_view::npos ? &root : root.FindValue(path.substr(0, dot));
  const std::string_view name = dot == std::string_view::npos ? path : path.substr(dot + 1);
  // The parent is used without a null check, which holds because the callers come here only after
  // FindValue has found something at `path`.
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

// Removes the members after the first that the last segment of `path` names in its object, so
// that readers that take the last member see what the first says.
void RemoveLaterMembers(TJSONValue& root, std::string_view path) {
  const std::size_t dot = path.rfind('.');
  TJSONValue* parent = dot == std::string_view::npos ? &root : root.FindValue(path.substr(0, dot));
  const std::string_view name = dot == std::string_view::npos ? path : path.substr(dot + 1);
  if (!parent || !parent->AsObject()) return;
  TJSONObject& object = *parent->AsObject();
  const std::size_t first = object.Position(name);
  // Runs from the back, since a removal shifts the members behind it: with five members and the
  // first match at 1, it visits 4, 3 and 2, and the first match itself stays.
  for (std::size_t i = object.Count(); i-- > first + 1;)
    if (object.Pairs(i).Name == name) object.RemoveAt(i);
}

// Writes a number: an existing number or string gets the number's text (a string stays a
// string), any other value there is replaced by a number in its place, a missing one is
// created.
template <typename T>
void WriteNumber(TJSONValue& root, std::string_view path, T value) {
  // IsString has to hold for numbers too, as both are rewritten as text here. WriteText asks for
  // the exact kind instead, so that a number node never ends up holding arbitrary text.
  TJSONValue* found = root.FindValue(path);
  if (!found)
    AddValue(root, path, value);
  else if (found->IsString())
    AssignValue(*found->AsString(), value);
  else
    ReplaceInPlace(root, path, std::make_unique<TJSONNumber>(value));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Meta data

namespace {

// Joins the two parts without a separator, so kMetaPath has to end with its dot.
std::string MetaPath(const TMetaField& field) {
  return std::string(kMetaPath) + field.Key;
}

// Dereferences the lookup unchecked: `key` must be one the field table knows, spelled exactly as
// there.
const TMetaField& Field(std::string_view key) {
  return *FindMetaField(key);
}

// The parse result can be ignored because MetaText has already turned an unknown name into the
// first enumerator's; `value` starts out value-initialized.
template <typename E>
E ReadEnum(const TVrm& vrm, std::string_view key) {
  E value{};
  TryParseEnum(vrm.MetaText(Field(key)), value);
  return value;
}

}  // namespace

std::string TVrm::MetaText(const TMetaField& field) const {
  std::string text = ReadText(Json(), MetaPath(field).c_str());
  const std::span<const std::string_view> names = field.Names();
  if (names.empty()) return text;
  // An enumeration reads as its enumerator's name; a text that names none as the first.
  TVRMMetaChanges parsed;
  // Set serves as the parser: it tries the stored text on a scratch object, and Get hands back the
  // name of what was understood. The JSON itself is not corrected by reading.
  return field.Set(parsed, text) ? *field.Get(parsed) : std::string(names.front());
}

// The checks come before the first write, so a refused value leaves the JSON as it was. `parsed`
// holds this field alone, so the format's rules are asked about nothing else, and the first
// problem found is the one thrown.
void TVrm::SetMetaText(const TMetaField& field, std::string_view text) {
  TVRMMetaChanges parsed;
  if (!field.Set(parsed, text))
    throw Exception(TErrorKind::InvalidVrm,
                    std::string(field.Key) + " cannot be \"" + std::string(text) + "\"",
                    {.Field = field.Key, .Value = std::string(text)});
  if (const auto problems = MetaProblems(parsed, TVrmFormat::Vrm0); !problems.empty())
    throw problems.front().Error(true);
  // The meta object must be the one every reader finds; of the field itself, one member stays.
  CheckSingleMembers(Json(), "extensions.VRM.meta");
  // Writes the parsed form rather than `text`, so an enumeration is stored under its enumerator's
  // name. Later duplicates go only after the write: a meta object with "title" twice, set to "C",
  // ends with a single "title" that says "C".
  WriteText(Json(), MetaPath(field), *field.Get(parsed));
  RemoveLaterMembers(Json(), MetaPath(field));
}

std::string TVrm::ExporterVersion() const {
  return ReadText(Json(), kExporterVersion);
}
std::string TVrm::Title() const {
  return MetaText(Field("title"));
}
void TVrm::SetTitle(std::string_view value) {
  SetMetaText(Field("title"), value);
}
std::string TVrm::Author() const {
  return MetaText(Field("author"));
}
void TVrm::SetAuthor(std::string_view value) {
  SetMetaText(Field("author"), value);
}
std::string TVrm::ContactInformation() const {
  return MetaText(Field("contactInformation"));
}
void TVrm::SetContactInformation(std::string_view value) {
  SetMetaText(Field("contactInformation"), value);
}
std::string TVrm::Reference() const {
  return MetaText(Field("reference"));
}
void TVrm::SetReference(std::string_view value) {
  SetMetaText(Field("reference"), value);
}
std::string TVrm::Version() const {
  return MetaText(Field("version"));
}
void TVrm::SetVersion(std::string_view value) {
  SetMetaText(Field("version"), value);
}
TVRMAllowedUser TVrm::AllowedUser() const {
  return ReadEnum<TVRMAllowedUser>(*this, "allowedUserName");
}
// The enumerator goes in by its name, so it passes the same checks as a text from outside.
void TVrm::SetAllowedUser(TVRMAllowedUser value) {
  SetMetaText(Field("allowedUserName"), EnumName(value));
}
// "Ussage" is how the VRM 0.x schema itself spells these keys. With the spelling corrected, the
// member in existing avatars would no longer be found.
TVRMUsageLicense TVrm::ViolentUsage() const {
  return ReadEnum<TVRMUsageLicense>(*this, "violentUssageName");
}
void TVrm::SetViolentUsage(TVRMUsageLicense value) {
  SetMetaText(Field("violentUssageName"), EnumName(value));
}
TVRMUsageLicense TVrm::SexualUsage() const {
  return ReadEnum<TVRMUsageLicense>(*this, "sexualUssageName");
}
void TVrm::SetSexualUsage(TVRMUsageLicense value) {
  SetMetaText(Field("sexualUssageName"), EnumName(value));
}
TVRMUsageLicense TVrm::CommercialUsage() const {
  return ReadEnum<TVRMUsageLicense>(*this, "commercialUssageName");
}
void TVrm::SetCommercialUsage(TVRMUsageLicense value) {
  SetMetaText(Field("commercialUssageName"), EnumName(value));
}
std::string TVrm::OtherPermissionUrl() const {
  return MetaText(Field("otherPermissionUrl"));
}
void TVrm::SetOtherPermissionUrl(std::string_view value) {
  SetMetaText(Field("otherPermissionUrl"), value);
}
TVRMLicenseType TVrm::License() const {
  return ReadEnum<TVRMLicenseType>(*this, "licenseName");
}
void TVrm::SetLicense(TVRMLicenseType value) {
  SetMetaText(Field("licenseName"), EnumName(value));
}
std::string TVrm::OtherLicenseUrl() const {
  return MetaText(Field("otherLicenseUrl"));
}
void TVrm::SetOtherLicenseUrl(std::string_view value) {
  SetMetaText(Field("otherLicenseUrl"), value);
}

// A field without a value in `changes` is left untouched. Fields are written one by one in the
// table's order, so when one throws, those before it are already written.
void TVrm::ApplyMetaChanges(const TVRMMetaChanges& changes) {
  for (const TMetaField& field : kMetaFields)
    if (const std::optional<std::string> text = field.Get(changes)) SetMetaText(field, *text);
}

TVRMMetaChanges TVrm::Meta() const {
  TVRMMetaChanges meta;
  // Reads through MetaText, so an unknown enumeration text arrives in the result as the first
  // enumerator.
  for (const TMetaField& field : kMetaFields) field.Set(meta, MetaText(field));
  return meta;
}

// ---------------------------------------------------------------------------------------------
// Humanoid bones

TJSONArray* TVrm::HumanBones() const {
  // The pointer leads into the document's own tree, which keeps ownership. The const_cast lets
  // const readers and SetHumanBone share this one lookup; null means there is no array at that
  // path.
  TJSONArray* bones = nullptr;
  return const_cast<TJSONObject&>(Json()).TryGetValue(kHumanBones, bones) ? bones : nullptr;
}

TJSONValue& TVrm::HumanBoneEntry(std::int32_t index) const {
  TJSONArray* bones = HumanBones();
  // A missing array is treated like an empty one: any index is out of range. With 20 entries, 0 to
  // 19 pass.
  if (!bones || index < 0 || std::size_t(index) >= bones->Count())
    throw Exception(TErrorKind::IndexOutOfRange,
                    "範囲外のインデックスです (" + std::to_string(index) + ")",
                    {.Field = kHumanBones, .Value = std::to_string(index)});
  return bones->Items(std::size_t(index));
}

// Counts a missing array as 0, so a loop over the entries simply does nothing.
std::int32_t TVrm::HumanBoneCount() const {
  const TJSONArray* bones = HumanBones();
  return bones ? std::int32_t(bones->Count()) : 0;
}

TVRMHumanBone TVrm::GetHumanBone(std::int32_t index) const {
  const TJSONValue& entry = HumanBoneEntry(index);
  TVRMHumanBone bone;
  // Both members are required: an entry lacking either throws instead of returning a half-filled
  // bone, and the error carries the entry's index.
  if (!entry.TryGetValue(kBone, bone.Bone))
    throw EJSONException(
        TErrorKind::InvalidVrm,
        "Humanoid bone entry " + std::to_string(index) + " has no \"bone\" that reads as text",
        {.Field = kBone, .Value = std::to_string(index)});
  if (!entry.TryGetValue(kNode, bone.Node))
    throw EJSONException(TErrorKind::InvalidVrm,
                         "Humanoid bone entry " + std::to_string(index) +
                             " has no \"node\" that reads as a whole number",
                         {.Field = kNode, .Value = std::to_string(index)});
  return bone;
}

void TVrm::SetHumanBone(std::int32_t index, const TVRMHumanBone& value) {
  TJSONValue& entry = HumanBoneEntry(index);
  // Checked before the first write, because both writers below take the entry as their root and
  // need an object to put members in.
  if (!entry.IsObject())
    throw EJSONException(TErrorKind::InvalidVrm,
                         "Humanoid bone entry " + std::to_string(index) + " is not a JSON object",
                         {.Field = kHumanBones, .Value = std::to_string(index)});
  WriteText(entry, kBone, value.Bone);
  // The node index is written as given; that it names a node of the file is up to the caller.
  WriteNumber(entry, kNode, value.Node);
}

// ---------------------------------------------------------------------------------------------
// First-person offset

double TVrm::FirstPersonBoneOffsetY() const {
  double value = 0.0;
  // A missing or unreadable offset counts as 0, whatever the failed read left in `value`.
  return Json().TryGetValue(kFirstPersonBoneOffsetY, value) ? value : 0.0;
}

void TVrm::SetFirstPersonBoneOffsetY(double value) {
  WriteNumber(Json(), kFirstPersonBoneOffsetY, value);
}

// ---------------------------------------------------------------------------------------------
// Thumbnail

std::optional<std::int32_t> TVrm::ThumbnailIndex() const {
  // An index into the glTF textures, not the images. It is returned as stored, even if negative or
  // past the end, so users of it check the range themselves.
  std::int32_t index = 0;
  if (!Json().TryGetValue(kThumbnailTexture, index)) return std::nullopt;
  return index;
}

// Null stands both for an avatar without a thumbnail and for a texture that cannot be read; the
// caller owns the graphic.
std::unique_ptr<TGraphic> TVrm::ReadTexture() const {
  const std::optional<std::int32_t> index = ThumbnailIndex();
  std::unique_ptr<TGraphic> graphic;
  if (index && TryGetTexture(*index, graphic)) return graphic;
  return nullptr;
}

void TVrm::AddOrSetThumbnail(const TGraphic& graphic) {
  if (const std::optional<std::int32_t> index = ThumbnailIndex()) {
    // The thumbnail's index stays the same, so the VRM data needs no change here.
    ReplaceTexture(*index, graphic);
    return;
  }
  // If the index could not be stored afterwards, the new texture would stay in the file with no
  // thumbnail entry pointing to it.
  CheckCanAddValue(Json(), kThumbnailTexture);  // before the texture is added
  const std::int32_t texture = AddTexture(kThumbnailName, graphic);
  WriteNumber(Json(), kThumbnailTexture, texture);
}

// Without a thumbnail the result is empty rather than an error.
TBytes TVrm::GetThumbnailTextureBytes() const {
  const std::optional<std::int32_t> index = ThumbnailIndex();
  return index ? GetTextureBytes(*index) : TBytes();
}

// Follows glTF's two steps: a thumbnail of 2 leads to textures[2], and if its source is 5, to the
// type given by images[5]. A break anywhere on the way gives an empty text.
std::string TVrm::GetThumbnailTextureMimeType() const {
  const std::optional<std::int32_t> texture = ThumbnailIndex();
  if (!texture) return "";
  TJSONObject& json = const_cast<TJSONObject&>(Json());
  TJSONArray* textures = nullptr;
  if (!json.TryGetValue(gltf::kTextures, textures) || *texture < 0 ||
      std::size_t(*texture) >= textures->Count())
    return "";
  std::int32_t source = 0;
  if (!textures->Items(std::size_t(*texture)).TryGetValue(gltf::kSource, source)) return "";
  TJSONArray* images = nullptr;
  if (!json.TryGetValue(gltf::kImages, images) || source < 0 || std::size_t(source) >= images->Count())
    return "";
  // Also empty for an image without a MIME type, which glTF permits when the image is referenced
  // by URI.
  return ReadText(images->Items(std::size_t(source)), gltf::kMimeType);
}

}  // namespace slabling
