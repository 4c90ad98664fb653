/*
 * Tells the two VRM formats apart and reads or changes what they store differently: licence and
 * author data, thumbnail, humanoid bones and viewpoint. Functions that must treat the formats
 * differently ask VrmFormatOf first, then hand VRM 0.x work mostly to TVrm and walk the JSON
 * themselves for VRM 1.0. A meta change passes MetaProblems first; for VRM 1.0 it then goes
 * through CheckSingleMembers, WriteVrm1Meta on a copy and CheckVrm1Meta before it replaces the old
 * object, so a refusal leaves the file as it was. ThumbnailImage supplies the image index to the
 * thumbnail reader and writer, and HumanBones supplies the head node to TryGetViewpoint.
 */
#include "vrm/UVrmFormat.h"

#include "gltf/UNodes.h"
#include "json/UJSONHelper.h"
#include "vrm/UVrmKeys.h"

namespace slabling {

using namespace vrm1;

namespace {

// By TVRMAllowedUser ordinal.
constexpr std::array<std::string_view, 3> kAvatarPermissions = {
    "onlyAuthor", "onlySeparatelyLicensedPerson", "everyone"};
// WriteVrm1Meta writes no other values than these two into "commercialUsage".
constexpr const char* kPersonalNonProfit = "personalNonProfit";
constexpr const char* kPersonalProfit = "personalProfit";

// Returns -1 for a missing or unreadable value, even if the failed read touched the variable. The
// index is not compared with the number of textures or images; callers test for that themselves.
std::int32_t ReadIndex(const TJSONValue& root, const char* path) {
  std::int32_t value = -1;
  return root.TryGetValue(path, value) ? value : -1;
}

}  // namespace

// The row number is the enum's ordinal, so rows must stay in the enum's order and a new licence
// type needs a row at its own position. For example, ordinal 3 is CC_BY_NC: redistribution
// allowed, credit required, NonCommercial true. The ND rows forbid modification but still allow
// redistribution.
const std::array<TLicenseTerms, 9> kLicenseTerms = {{
    {false, "prohibited", "required", false, nullptr},  // Redistribution_Prohibited
    {true, "allowModificationRedistribution", "unnecessary", false,
     "https://creativecommons.org/publicdomain/zero/1.0/"},  // CC0
    {true, "allowModificationRedistribution", "required", false,
     "https://creativecommons.org/licenses/by/4.0/"},  // CC_BY
    {true, "allowModificationRedistribution", "required", true,
     "https://creativecommons.org/licenses/by-nc/4.0/"},  // CC_BY_NC
    {true, "allowModificationRedistribution", "required", false,
     "https://creativecommons.org/licenses/by-sa/4.0/"},  // CC_BY_SA
    {true, "allowModificationRedistribution", "required", true,
     "https://creativecommons.org/licenses/by-nc-sa/4.0/"},  // CC_BY_NC_SA
    {true, "prohibited", "required", false,
     "https://creativecommons.org/licenses/by-nd/4.0/"},  // CC_BY_ND
    {true, "prohibited", "required", true,
     "https://creativecommons.org/licenses/by-nc-nd/4.0/"},  // CC_BY_NC_ND
    {false, "prohibited", "required", false, nullptr},  // Other
}};

// The ordinal indexes the table without a range check, so the value must be one of the nine
// enumerators.
bool IsNonCommercial(TVRMLicenseType license) {
  return kLicenseTerms[std::size_t(license)].NonCommercial;
}

namespace {

}  // namespace

// VRM 1.0 is looked for first, so a file that carries both extensions counts as VRM 1.0. An
// extension that is present but not an object counts as absent; ApplyMetaChanges relies on this
// when it uses the extension as an object without testing it again.
TVrmFormat VrmFormatOf(const TGlb& glb) {
  const TJSONValue* extension1 = glb.Json().FindValue(vrm1::kPath);
  if (extension1 && extension1->IsObject()) return TVrmFormat::Vrm1;
  const TJSONValue* extension0 = glb.Json().FindValue(vrm0::kPath);
  if (extension0 && extension0->IsObject()) return TVrmFormat::Vrm0;
  return TVrmFormat::None;
}

std::vector<TMetaProblem> MetaProblems(const TVRMMetaChanges& changes, TVrmFormat format) {
  std::vector<TMetaProblem> problems;
  for (const TMetaField& field : kMetaFields) {
    const std::optional<std::string> text = field.Get(changes);
    // The size counts bytes, not characters, so accented or Japanese text reaches the limit with
    // fewer characters. A text of exactly the limit still fits.
    if (text && text->size() > kMaxMetaTextBytes)
      problems.push_back({field.Key,
                          "the text is " + std::to_string(text->size()) + " bytes, more than the " +
                              std::to_string(kMaxMetaTextBytes) + " a meta field may hold",
                          TErrorKind::MetaTooLong, std::to_string(text->size())});
  }
  if (format != TVrmFormat::Vrm1) return problems;
  for (const TMetaField& field : kMetaFields) {
    const std::optional<std::string> text = field.Get(changes);
    if (!text) continue;
    // An empty text passes, since leaving it out loses nothing.
    if (field.Vrm1 == TVrm1Mapping::None && !text->empty())
      problems.push_back({field.Key,
                          "VRM 1.0 has no place for a further permissions URL: its permissions "
                          "are the licence's own fields",
                          TErrorKind::MetaNotInFormat});
    // Only an author given as empty is caught here. An author that is not given at all passes,
    // because the file may already hold one; CheckVrm1Meta decides that on the finished object.
    if (field.Vrm1 == TVrm1Mapping::Authors && text->empty())
      problems.push_back({field.Key, "VRM 1.0 needs an author: the text cannot be empty",
                          TErrorKind::MetaAuthorMissing});
    // The conflict needs both halves in the same set of changes: CC_BY_NC together with Allow is
    // refused, while CC_BY_NC alone passes and WriteVrm1Meta turns it into personalNonProfit. The
    // licence already in the file plays no part.
    if (field.Vrm1 == TVrm1Mapping::CommercialUsage &&
        changes.CommercialUsage == TVRMUsageLicense::Allow && changes.License &&
        IsNonCommercial(*changes.License))
      problems.push_back({field.Key,
                          "the licence " + std::string(EnumName(*changes.License)) +
                              " forbids commercial use, which VRM 1.0 cannot also allow",
                          TErrorKind::MetaLicenceConflict,
                          std::string(EnumName(*changes.License))});
  }
  return problems;
}

EVrmError TMetaProblem::Error(bool namingField) const {
  return EVrmError(Kind, namingField ? Field + ": " + Message : Message,
                   {.Field = Field, .Value = Value});
}

namespace {

// An empty text gives [""] with keepEmpty and [] without it. Authors keep the empty entry, which
// CheckVrm1Meta then rejects, while an empty reference simply clears the list.
std::unique_ptr<TJSONArray> ListOf(const std::string& text, bool keepEmpty) {
  auto list = std::make_unique<TJSONArray>();
  if (keepEmpty || !text.empty()) list->Add(JSONString(text));
  return list;
}

}  // namespace

// Merges the changes into the object: a field that is not given leaves its member as it was, apart
// from "licenseUrl", which is written on each call, and the members that follow from the licence.
// Texts come from the table's Get, while enum fields are read from `changes` directly because
// their VRM 1.0 values differ from the VRM 0.x texts.
void WriteVrm1Meta(TJSONObject& meta, const TVRMMetaChanges& changes) {
  const bool nonCommercialLicence = changes.License && IsNonCommercial(*changes.License);
  for (const TMetaField& field : kMetaFields) {
    const std::optional<std::string> text = field.Get(changes);
    switch (field.Vrm1) {
      case TVrm1Mapping::Name:
        if (text) SetMember(meta, kName, JSONString(*text));
        break;
      case TVrm1Mapping::Version:
        if (text) SetMember(meta, kVersion, JSONString(*text));
        break;
      case TVrm1Mapping::Authors:
        if (text) SetMember(meta, kAuthors, ListOf(*text, true));
        break;
      case TVrm1Mapping::ContactInformation:
        if (text) SetMember(meta, kContactInformation, JSONString(*text));
        break;
      case TVrm1Mapping::References:
        if (text) SetMember(meta, kReferences, ListOf(*text, false));
        // The licence's address stands after the references, always.
        SetMember(meta, kLicenseUrl, JSONString(kVrm1LicenseUrl));
        break;
      case TVrm1Mapping::AvatarPermission:
        // The ordinal picks the spelling, so kAvatarPermissions must keep the order of
        // TVRMAllowedUser.
        if (changes.AllowedUser)
          SetMember(meta, kAvatarPermission,
                    JSONString(kAvatarPermissions[std::size_t(*changes.AllowedUser)]));
        break;
      case TVrm1Mapping::ViolentUsage:
        if (changes.ViolentUsage)
          SetMember(meta, kAllowViolent,
                    std::make_unique<TJSONBool>(*changes.ViolentUsage == TVRMUsageLicense::Allow));
        break;
      case TVrm1Mapping::SexualUsage:
        if (changes.SexualUsage)
          SetMember(meta, kAllowSexual,
                    std::make_unique<TJSONBool>(*changes.SexualUsage == TVRMUsageLicense::Allow));
        break;
      case TVrm1Mapping::CommercialUsage:
        // A non-commercial licence makes the use non-commercial, whatever else was said.
        if (changes.CommercialUsage || nonCommercialLicence)
          SetMember(meta, kCommercialUsage,
                    JSONString(changes.CommercialUsage == TVRMUsageLicense::Allow && !nonCommercialLicence
                               ? kPersonalProfit
                               : kPersonalNonProfit));
        break;
      case TVrm1Mapping::License:
        // One VRM 0.x licence spreads over three members, written together so that they cannot
        // contradict each other. CC_BY_ND, for example, gives credit "required", redistribution
        // true and modification "prohibited".
        if (changes.License) {
          const TLicenseTerms& terms = kLicenseTerms[std::size_t(*changes.License)];
          SetMember(meta, kCreditNotation, JSONString(terms.CreditNotation));
          SetMember(meta, kAllowRedistribution,
                    std::make_unique<TJSONBool>(terms.AllowRedistribution));
          SetMember(meta, kModification, JSONString(terms.Modification));
        }
        break;
      case TVrm1Mapping::OtherLicenseUrl: {
        // A Creative Commons licence is named by its address where no other is given.
        const char* licenceUrl =
            changes.License ? kLicenseTerms[std::size_t(*changes.License)].Url : nullptr;
        // A text with content wins. With an empty or missing text, CC_BY stores its own address.
        // With Other, which has none, an empty text is stored as it is and a missing text leaves
        // the member alone.
        if (text && !text->empty())
          SetMember(meta, kOtherLicenseUrl, JSONString(*text));
        else if (licenceUrl)
          SetMember(meta, kOtherLicenseUrl, JSONString(licenceUrl));
        else if (text)
          SetMember(meta, kOtherLicenseUrl, JSONString(*text));
        break;
      }
      // Nothing is written, which is why MetaProblems has to report a non-empty text beforehand.
      case TVrm1Mapping::None:
        break;
    }
  }
}

void ApplyMetaChanges(TVrm& vrm, const TVRMMetaChanges& changes) {
  const TVrmFormat format = VrmFormatOf(vrm);
  if (format == TVrmFormat::None)
    throw ENotVrm();
  // This runs before either format is touched, so a refused field leaves no half-written meta
  // data.
  if (const auto problems = MetaProblems(changes, format); !problems.empty())
    throw problems.front().Error();
  if (format == TVrmFormat::Vrm0) {
    vrm.ApplyMetaChanges(changes);
    return;
  }
  // Must come before the lookups below: with a doubled member they would settle on one of the two,
  // and the edit might miss the one another reader uses.
  CheckSingleMembers(vrm.Json(), vrm1::kMetaPath);
  TJSONObject& extension = *vrm.Json().FindValue(vrm1::kPath)->AsObject();
  // A missing meta object is allowed and starts out empty; a value of another type is refused
  // rather than overwritten.
  const TJSONValue* meta = extension.Get(kMeta);
  if (meta && !meta->IsObject())
    throw EVrmError(TErrorKind::InvalidVrm, "The file's \"VRMC_vrm.meta\" is not an object");
  // The changes go into a copy, which replaces the meta object only if the result holds all
  // that VRM 1.0 requires of it.
  std::unique_ptr<TJSONValue> copy =
      meta ? ParseJSONValue(meta->ToString()) : std::make_unique<TJSONObject>();
  // The copy was made by writing the old object out and parsing it again, so it shares nothing
  // with the file's tree. If the check after this throws, the copy is simply dropped.
  WriteVrm1Meta(*copy->AsObject(), changes);
  CheckVrm1Meta(*copy->AsObject());
  SetMember(extension, kMeta, std::move(copy));
}

// Judges the finished object, not the changes, so a member that was already in the file counts.
// The helper `missing` throws whenever it is called, so reaching the next test means the previous
// one passed.
void CheckVrm1Meta(const TJSONObject& meta) {
  const auto missing = [](const char* member, const char* option, TErrorKind kind) {
    throw EVrmError(kind,
                    std::string("VRM 1.0 requires the meta member \"") + member +
                        "\", which the file would lack (give " + option + ")",
                    {.Field = member});
  };
  std::string text;
  // A number is turned away explicitly, as IsString alone is not taken as proof of a text. An
  // empty name passes.
  if (!meta.Get(kName) || !meta.Get(kName)->IsString() || meta.Get(kName)->IsNumber())
    missing(kName, "--title", TErrorKind::InvalidVrm);
  const TJSONValue* authors = meta.Get(kAuthors);
  // One usable author is enough: ["", 5, "A"] passes, while ["", 5] fails because neither entry is
  // a non-empty text.
  bool anAuthor = false;
  if (authors && authors->AsArray())
    for (std::size_t i = 0; i < authors->AsArray()->Count(); ++i)
      if (const TJSONString* author = authors->AsArray()->Items(i).AsString();
          author && !author->IsNumber() && !author->Value().empty())
        anAuthor = true;
  if (!anAuthor) missing(kAuthors, "--author", TErrorKind::MetaAuthorMissing);
  if (!meta.TryGetValue(kLicenseUrl, text) || text.empty())
    missing(kLicenseUrl, "--license", TErrorKind::InvalidVrm);
}

// Follows the path one name at a time. For "extensions.VRMC_vrm.meta" it counts "extensions" in
// the root, then "VRMC_vrm" in that, then "meta". A missing member or one that is not an object
// ends the walk without an error, as nothing below it can be doubled.
void CheckSingleMembers(const TJSONObject& root, std::string_view path) {
  const TJSONValue* current = &root;
  std::string walked;
  while (!path.empty() && current && current->AsObject()) {
    const std::size_t dot = path.find('.');
    const std::string_view name = path.substr(0, dot);
    const TJSONObject& object = *current->AsObject();
    std::size_t count = 0;
    // The comparison adds 1 for a match and 0 otherwise; all members are visited because a lookup
    // by name would return just one.
    for (std::size_t i = 0; i < object.Count(); ++i) count += object.Pairs(i).Name == name;
    if (count > 1)
      throw EVrmError(TErrorKind::InvalidVrm,
                      "The file has " + std::to_string(count) + " members named \"" +
                          std::string(name) + "\"" + (walked.empty() ? "" : " in \"" + walked + "\"") +
                          ", and readers differ in which they take: it is not changed",
                      {.Field = std::string(name)});
    // Keeps the names passed so far, only for the error text, which leaves out the "in" part at
    // the root.
    walked += (walked.empty() ? "" : ".") + std::string(name);
    current = object.Get(name);
    // After the last name there is no dot, so the path becomes empty and the loop ends.
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
}

// VRM 1.0 stores the image index itself, while VRM 0.x stores a texture index that has to be
// resolved to its image. The VRM 1.0 index is returned as stored and may lie beyond the image
// list.
std::int32_t ThumbnailImage(const TVrm& vrm) {
  switch (VrmFormatOf(vrm)) {
    case TVrmFormat::Vrm1:
      return ReadIndex(vrm.Json(), kThumbnailImagePath);
    case TVrmFormat::Vrm0: {
      std::int32_t sampler = 0, image = -1;
      return vrm.TryGetTexture(ReadIndex(vrm.Json(), vrm0::kThumbnailTexture), sampler, image)
                 ? image
                 : -1;
    }
    case TVrmFormat::None:
      break;
  }
  return -1;
}

// A file of neither format ends in nullptr too, since ThumbnailImage gives -1 for it.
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
      throw ENotVrm();
  }
  // Tested before anything is stored. VRM 0.x has already returned above and takes a picture of
  // any shape.
  if (picture.Width() != picture.Height())
    throw EVrmError(TErrorKind::ThumbnailNotSquare,
                    "A VRM 1.0 thumbnail must be square; the picture is " +
                        std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()),
                    {.Width = picture.Width(), .Height = picture.Height()});
  std::string name, mimeType;
  std::int32_t image = ThumbnailImage(vrm), bufferView = 0;
  // Replacing in place needs an image that exists and whose bytes lie in a valid buffer view. The
  // sign is tested before the cast, because -1 as std::size_t would be a huge number. The image
  // keeps its index, so the meta object needs no change.
  if (image >= 0 && vrm.TryGetImage(image, name, mimeType, bufferView) && bufferView >= 0 &&
      std::size_t(bufferView) < vrm.BufferViewCount()) {
    vrm.ReplaceImage(image, TGlb::EncodePicture(picture));
    return;
  }
  TJSONObject& root = vrm.Json();
  // Asked before AddImage, so that a path that cannot be created fails while the file is still
  // unchanged instead of leaving an image that nothing refers to.
  if (!root.FindValue(kThumbnailImagePath)) CheckCanAddValue(root, kThumbnailImagePath);
  image = vrm.AddImage("Thumbnail", picture);
  SetValue(root, kThumbnailImagePath, image);
}

// An array of any length other than three counts as absent and gives the zero offset.
std::array<double, 3> LookAtOffset(const TGlb& glb) {
  std::array<double, 3> offset{0, 0, 0};
  const TJSONValue* found = glb.Json().FindValue(kLookAtOffsetPath);
  if (found && found->AsArray() && found->AsArray()->Count() == 3)
    for (std::size_t i = 0; i < 3; ++i) found->AsArray()->Items(i).TryGetValue("", offset[i]);
  return offset;
}

// VRM 0.x lists its bones by position through TVrm; VRM 1.0 has an object whose member names are
// the bone names. A VRM 1.0 bone without a readable node is still listed, with node -1, so callers
// must test the index.
std::vector<TVRMHumanBone> HumanBones(const TVrm& vrm) {
  std::vector<TVRMHumanBone> bones;
  if (VrmFormatOf(vrm) == TVrmFormat::Vrm0) {
    for (std::int32_t i = 0; i < vrm.HumanBoneCount(); ++i) bones.push_back(vrm.GetHumanBone(i));
    return bones;
  }
  const TJSONValue* found = vrm.Json().FindValue(kHumanBonesPath);
  if (!found || !found->AsObject()) return bones;
  for (std::size_t i = 0; i < found->AsObject()->Count(); ++i) {
    const TJSONPair& pair = found->AsObject()->Pairs(i);
    TVRMHumanBone bone{pair.Name, -1};
    pair.Value->TryGetValue(kNode, bone.Node);
    bones.push_back(bone);
  }
  return bones;
}

namespace {

// VRM 0.x's first-person bone and its offset.
const std::string kFirstPersonBone = std::string(vrm0::kFirstPerson) + "." + vrm0::kFirstPersonBone;
// Ends in a dot so that an axis name can be appended directly, giving "firstPersonBoneOffset.x"
// and so on.
const std::string kFirstPersonBoneOffset =
    std::string(vrm0::kFirstPerson) + "." + vrm0::kFirstPersonBoneOffset + ".";

}  // namespace

// Takes the bone's origin in world space and adds the offset along the scene's axes: a head at (0,
// 1.4, 0) with offset (0, 0.06, 0) gives (0, 1.46, 0). `viewpoint` is written only when the result
// is true.
bool TryGetViewpoint(const TVrm& model, std::array<double, 3>& viewpoint) {
  const TVrmFormat format = VrmFormatOf(model);
  if (format == TVrmFormat::None) return false;
  std::int32_t head = -1;
  for (const TVRMHumanBone& bone : HumanBones(model))
    if (bone.Bone == "head") head = bone.Node;
  const TNodeTree tree = ReadNodeTree(model.Json());
  std::array<double, 3> offset{0, 0, 0};
  std::int32_t bone = head;
  if (format == TVrmFormat::Vrm1) {
    offset = LookAtOffset(model);
  } else {
    const TJSONValue& root = model.Json();
    std::int32_t firstPerson = -1;
    // A first-person bone named by the file takes the place of the head; without one the head
    // stays.
    if (root.TryGetValue(kFirstPersonBone, firstPerson)) bone = firstPerson;
    const char* axes[] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k)
      root.TryGetValue(kFirstPersonBoneOffset + axes[k],
                       offset[std::size_t(k)]);
    offset[2] = -offset[2];  // VRM 0.x keeps z in Unity's axes
  }
  // Covers an avatar without a head bone as well as a node index beyond the tree, either of which
  // would make the lookup below invalid.
  if (bone < 0 || bone >= tree.Count()) return false;
  const auto at = tree.World(bone).TransformPoint({0, 0, 0});
  for (std::size_t k = 0; k < 3; ++k) viewpoint[k] = at[k] + offset[k];
  return true;
}

}  // namespace slabling
