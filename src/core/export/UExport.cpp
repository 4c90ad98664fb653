/*
 * Builds a VRM model from a template held as a resource, shaped by two pictures, a slider position
 * and the export options. PreparePictures settles what each panel shows, and BuildAvatar takes
 * sizes, transparency and overlays from it, so the model is built without touching pixels.
 * BuildAvatar edits the template as VRM 0.x and converts it to VRM 1.0 only afterwards, so the
 * steps that read VRM 0.x paths must run before the conversion. TMadeExport keeps one save plan
 * beside the finished avatar and uses it both to report the size and to write the file.
 */
#include "export/UExport.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <tuple>

#include "base/UExtended.h"
#include "base/UThreads.h"
#include "base/UVersion.h"
#include "gltf/UAccessors.h"
#include "gltf/UGltfKeys.h"
#include "gltf/UNodes.h"
#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "picture/UPictureCodec.h"
#include "vrm/UMotion.h"
#include "vrm/UResources.h"
#include "vrm/UVrm.h"
#include "vrm/UVrm1.h"
#include "vrm/UVrmKeys.h"

namespace slabling {

// Position 0 is the top of the slider and gives 2 - 1.72 = 0.28; position `max` is the ground and
// gives -1.72. `max` must be positive, since it is the divisor.
double ViewpointOffset(std::int32_t max, std::int32_t position) {
  // Each step is rounded in extended precision; the result is rounded once to a double.
#if LDBL_MANT_DIG == 64
  const long double difference = static_cast<long double>(max - position);
  const long double quotient = difference / static_cast<long double>(max);
  const long double height = quotient * 2.0L;
  // The L suffix matters: a plain 1.72 would first be rounded to a double, and that error would
  // show in the last bits of the offset.
  const long double offset = height - 1.72L;
  return static_cast<double>(offset);
#else
  // The same steps with the same roundings where long double is not the 80-bit format.
  const TExtended height = TExtended::Quotient(max - position, max).Scaled(1);
  // Scaled(1) takes the place of the multiplication by 2, and the quotient 172/100 that of the
  // literal 1.72L, so both branches round at the same points.
  return (height - TExtended::Quotient(172, 100)).ToDouble();
#endif
}

// The position at which ViewpointOffset comes to about zero. For a `max` of 1000: 172000 / 200 =
// 860, so 140. For 512: 88064 / 200 = 440.32, and 71.68 is cut to 71.
std::int32_t DefaultPosition(std::int32_t max) {
  // 64 bits: the product overflows 32 bits for a range above 12,485,370 positions.
  const std::int64_t product = std::int64_t(max) * 172;
  const long double head = static_cast<long double>(product) / 200.0L;
  return static_cast<std::int32_t>(std::trunc(static_cast<long double>(max) - head));
}

// Inverts ViewpointOffset's height: 1.72 m of a `max` of 1000 is 860 steps up from the ground, so
// position 140. Nothing is clamped here: a height outside 0 to 2 m gives a position outside 0 to
// `max`.
std::int32_t PositionForHeight(std::int32_t max, double metres) {
  return max - static_cast<std::int32_t>(std::lround(metres / 2.0 * max));
}

// The result is never Default, so callers need not handle it. Default never turns into Picture
// either, which is why CheckExportOptions can look at the raw field.
TExportOptions::TThumbnail TExportOptions::ThumbnailFor() const {
  if (Thumbnail != TThumbnail::Default) return Thumbnail;
  return Format == TVrmFormat::Vrm1 ? TThumbnail::Auto : TThumbnail::None;
}

std::uint32_t TExportOptions::TextureLimit() const {
  // Whether the option is set decides, not its value: an explicit 0 lifts the limit for VRM 1.0
  // too.
  if (MaxTextureSize) return *MaxTextureSize;
  return Format == TVrmFormat::Vrm1 ? kVrm1MaxTextureSize : 0;
}

// Asks for the resolved values, so an explicit None or 0 counts the same as an unset option.
// MirrorBack rules the layout out even if the back turns out to have a picture, and so does Sway
// with Motion unset, because MotionFor then answers Follow.
bool TExportOptions::ClassicLayout() const {
  return Format == TVrmFormat::Vrm0 && Fit == TFit::Stretch &&
         ThumbnailFor() == TThumbnail::None && TextureLimit() == 0 && !MirrorBack &&
         !HasExpressions() && MotionFor() == TMotion::Still;
}

namespace {

using namespace gltf;

// The template's meshes: 0 the invisible skinned mesh, 1 the front panel, 2 the back panel;
// the panels' materials and textures are 0 (front) and 1 (back).
constexpr std::int32_t kFrontPanelMesh = 1, kBackPanelMesh = 2;
// The skeleton's empty root for spring bones, which VRM 1.0 has no use for.
constexpr const char* kLeftoverNode = "secondary";

// Each call parses a fresh copy that the caller owns, so changes to one avatar cannot reach the
// next.
std::unique_ptr<TVrm> LoadTemplate() {
  auto vrm = std::make_unique<TVrm>();
  TSpanStream stream(FindResource(kTemplateResource));
  vrm->LoadFromStream(stream);
  return vrm;
}

// The world position of VRM 0.x's first-person bone, where the offset is measured from.
double FirstPersonBoneHeight(const TVrm& vrm) {
  std::int32_t bone = 0;
  vrm.Json().TryGetValue(std::string(vrm0::kFirstPerson) + "." + vrm0::kFirstPersonBone, bone);
  // The node's origin carried through its world transform is its place in the scene; element 1 is
  // Y, which points up in glTF. The first-person offset itself is not part of this height.
  return ReadNodeTree(vrm.Json()).World(bone).TransformPoint({0, 0, 0})[1];
}

// Shapes a panel's plane for a picture of `width` x `height`: the 10 x 10 plane of the template
// (x across, z up the panel once placed, its bottom edge at z = -5 on the ground) is narrowed
// or lowered to the picture's proportions, centred and standing on the ground. The texture
// coordinates stay, so the whole picture covers the shaped plane.
void ShapePanel(TVrm& vrm, std::int32_t mesh, std::uint32_t width, std::uint32_t height) {
  // A square picture fits the plane as it is. An empty side leaves the plane alone too, and keeps
  // zero out of the divisions below.
  if (width == height || width == 0 || height == 0) return;
  const double aspect = double(width) / height;
  // At least one factor is 1, so the plane only ever gets smaller. A 1000 x 500 picture has aspect
  // 2: across stays 1 and up is 0.5. A 500 x 1000 picture gives across 0.5 and up 1.
  const float across = float(std::min(1.0, aspect)), up = float(std::min(1.0, 1.0 / aspect));
  std::int32_t accessor = -1;
  const TJSONObject* meshEntry = vrm.TableEntry(kMeshes, mesh);
  const TJSONValue* primitives = meshEntry ? meshEntry->Get(kPrimitives) : nullptr;
  if (!primitives || !primitives->AsArray() || primitives->AsArray()->Count() == 0 ||
      !primitives->AsArray()->Items(0).TryGetValue(kPosition, accessor))
    throw EVrmError("The template's panel mesh " + std::to_string(mesh) + " has no positions");
  TAccessorLayout layout;
  // The loop below copies three floats a vertex straight out of the bytes, so any other component
  // type or count has to be refused here.
  if (ResolveAccessor(vrm, accessor, layout) != TAccessorProblem::None ||
      layout.ComponentType != kFloat || layout.Components != 3)
    throw EVrmError("The template's panel positions cannot be shaped");
  const std::span<const std::uint8_t> block = vrm.BufferViewBytes(layout.BufferView);
  // The whole buffer view is copied and later put back, so whatever else lies in it is kept.
  TBytes bytes(block.begin(), block.end());
  float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (std::uint64_t i = 0; i < layout.Count; ++i) {
    float xyz[3];
    std::uint8_t* at = bytes.data() + layout.Offset + layout.Stride * i;
    // Copied through memcpy because a byte buffer promises no alignment for floats.
    std::memcpy(xyz, at, sizeof xyz);
    xyz[0] *= across;
    // Scales about the bottom edge instead of the centre: z = -5 stays at -5, while z = 5 with up
    // = 0.5 comes down to 0. Scaling about zero would lift the picture off the ground.
    xyz[2] = -5.0f + (xyz[2] + 5.0f) * up;
    std::memcpy(at, xyz, sizeof xyz);
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], xyz[k]);
      high[k] = std::max(high[k], xyz[k]);
    }
  }
  vrm.TrySetBufferView(layout.BufferView, std::move(bytes));
  // glTF requires min and max on a POSITION accessor and they must match the data; viewers use
  // them for culling, and validators compare them.
  TJSONObject& entry = *vrm.TableEntry(kAccessors, accessor);
  auto bounds = [](const float* values) {
    auto array = std::make_unique<TJSONArray>();
    for (int k = 0; k < 3; ++k) array->Add(std::make_unique<TJSONNumber>(FloatText(values[k])));
    return array;
  };
  SetMember(entry, kMax, bounds(high));
  SetMember(entry, kMin, bounds(low));
}

// Mirrors a panel's picture left to right through its texture coordinates: u becomes 1 - u.
void MirrorTextureCoordinates(TVrm& vrm, std::int32_t mesh) {
  std::int32_t accessor = -1;
  const TJSONObject* meshEntry = vrm.TableEntry(kMeshes, mesh);
  const TJSONValue* primitives = meshEntry ? meshEntry->Get(kPrimitives) : nullptr;
  if (!primitives || !primitives->AsArray() || primitives->AsArray()->Count() == 0 ||
      !primitives->AsArray()->Items(0).TryGetValue(kTexCoord, accessor))
    throw EVrmError("The template's panel mesh " + std::to_string(mesh) +
                    " has no texture coordinates");
  TAccessorLayout layout;
  if (ResolveAccessor(vrm, accessor, layout) != TAccessorProblem::None ||
      layout.ComponentType != kFloat || layout.Components != 2)
    throw EVrmError("The template's panel texture coordinates cannot be mirrored");
  const std::span<const std::uint8_t> block = vrm.BufferViewBytes(layout.BufferView);
  TBytes bytes(block.begin(), block.end());
  for (std::uint64_t i = 0; i < layout.Count; ++i) {
    float u = 0;
    std::uint8_t* at = bytes.data() + layout.Offset + layout.Stride * i;
    std::memcpy(&u, at, sizeof u);
    // Only u is read and written; v, in the next four bytes, stays. 0.25 becomes 0.75, and a
    // second pass would undo the first, so this must run once. Another primitive that used the
    // same accessor would be mirrored with it.
    u = 1.0f - u;
    std::memcpy(at, &u, sizeof u);
  }
  vrm.TrySetBufferView(layout.BufferView, std::move(bytes));
}

// The back panel shows the front's picture mirrored: its texture takes the front's image, and
// its texture coordinates run the other way. Sampled at 1 - u, the front's picture gives the
// texels of the mirrored picture at u, filtering included.
void ShowFrontMirroredOnBack(TVrm& vrm) {
  std::int32_t sampler = -1, frontImage = -1;
  TJSONObject* back = vrm.TableEntry(kTextures, kBackTexture);
  if (!vrm.TryGetTexture(kFrontTexture, sampler, frontImage) || !back)
    throw EVrmError("The template's panels have no textures to share");
  // Only the image changes. The back's texture keeps its index and its sampler, so its material
  // still finds it and needs no edit.
  SetValue(*back, kSource, frontImage);
  MirrorTextureCoordinates(vrm, kBackPanelMesh);
}

// The materials that show texture `texture`.
std::vector<TJSONObject*> MaterialsShowing(TVrm& vrm, std::int32_t texture) {
  std::vector<TJSONObject*> materials;
  // The loop ends at the first index that has no entry. Only the base colour texture is compared,
  // so a material that uses the texture solely in another role is not found.
  for (std::int32_t i = 0; TJSONObject* material = vrm.TableEntry(kMaterials, i); ++i) {
    std::int32_t index = -1;
    if (material->TryGetValue(kBaseColorTexture, index) && index == texture)
      materials.push_back(material);
  }
  return materials;
}

// VRM 1.0's materials follow their pictures: opaque, cut out, or blended, and a cut-off only
// where it means something.
void SetAlphaMode(TVrm& vrm, std::int32_t texture, TAlphaKind kind) {
  // Indexed by the numeric value of TAlphaKind, so the order here has to follow the enumerators.
  static const char* const kModes[] = {"OPAQUE", "MASK", "BLEND"};
  for (TJSONObject* material : MaterialsShowing(vrm, texture)) {
    SetMember(*material, kAlphaMode, JSONString(kModes[int(kind)]));
    if (kind == TAlphaKind::Mask) {
      if (!material->Get(kAlphaCutoff)) material->AddPair(kAlphaCutoff, JSONString("0.5"));
    } else if (material->Get(kAlphaCutoff)) {
      material->RemovePair(kAlphaCutoff);
    }
  }
}

// VRM 1.0's panels take mipmapped minification: a distant panel then shows its picture's
// average instead of shimmering.
void UseMipmaps(TVrm& vrm, std::int32_t texture) {
  std::int32_t sampler = -1, source = -1;
  if (!vrm.TryGetTexture(texture, sampler, source)) return;
  // The filter belongs to the sampler, not the texture: every texture that shares this sampler
  // changes with it.
  if (TJSONObject* entry = vrm.TableEntry(kSamplers, sampler))
    SetValue(*entry, kMinFilter, std::int32_t(kLinearMipmapLinear));
}

// Removes an empty node that nothing but the scenes names, and renumbers every node reference
// of a VRM 0.x document that stands after it. A node that anything else names stays.
void RemoveLeftoverNode(TVrm& vrm, std::string_view name) {
  TJSONValue* nodesValue = vrm.Json().Get(kNodes);
  TJSONArray* nodes = nodesValue ? nodesValue->AsArray() : nullptr;
  if (!nodes) return;
  std::int32_t removed = -1;
  for (std::size_t i = 0; i < nodes->Count(); ++i) {
    std::string nodeName;
    const TJSONValue& node = nodes->Items(i);
    // A node with a mesh, children or a skin is not empty and is passed over. If several nodes
    // qualify, the last one is taken.
    if (node.TryGetValue(kName, nodeName) && nodeName == name && !node.FindValue(kMesh) &&
        !node.FindValue(kChildren) && !node.FindValue(kSkin))
      removed = std::int32_t(i);
  }
  if (removed < 0) return;

  // Every number that names a node: in the scenes' lists, and everywhere else.
  std::vector<TJSONArray*> sceneLists;
  // These point at the numbers inside the document itself, so that they can be rewritten in place.
  // Each number may be listed only once, or it would be lowered twice.
  std::vector<TJSONString*> others;
  const auto list = [&](TJSONValue* value, auto&& add) {
    if (value && value->AsArray())
      for (std::size_t i = 0; i < value->AsArray()->Count(); ++i)
        if (TJSONString* number = value->AsArray()->Items(i).AsString()) add(number);
  };
  const auto single = [&](TJSONValue* value) {
    if (value && value->IsNumber()) others.push_back(value->AsString());
  };
  const auto each = [&](std::string_view path, auto&& visit) {
    TJSONValue* found = vrm.Json().FindValue(path);
    if (found && found->AsArray())
      for (std::size_t i = 0; i < found->AsArray()->Count(); ++i) visit(found->AsArray()->Items(i));
  };
  const auto addOther = [&](TJSONString* number) { others.push_back(number); };
  each(kScenes, [&](TJSONValue& scene) {
    if (TJSONValue* value = scene.FindValue(kNodes); value && value->AsArray())
      sceneLists.push_back(value->AsArray());
  });
  each(kNodes, [&](TJSONValue& node) { list(node.FindValue(kChildren), addOther); });
  each(kSkins, [&](TJSONValue& skin) {
    list(skin.FindValue(kJoints), addOther);
    single(skin.FindValue("skeleton"));
  });
  // From here on the paths are those of VRM 0.x, so the whole function must run before
  // ConvertToVrm1.
  each(vrm0::kHumanBones, [&](TJSONValue& bone) { single(bone.FindValue(vrm0::kNode)); });
  single(vrm.Json().FindValue(std::string(vrm0::kFirstPerson) + "." + vrm0::kFirstPersonBone));
  each("extensions.VRM.secondaryAnimation.boneGroups", [&](TJSONValue& group) {
    list(group.FindValue("bones"), addOther);
    single(group.FindValue("center"));
  });
  each("extensions.VRM.secondaryAnimation.colliderGroups",
       [&](TJSONValue& group) { single(group.FindValue(vrm0::kNode)); });
  // A value that does not read as an integer gives -1. That, like a stored -1, neither equals the
  // removed index nor exceeds it, so such entries are left as they are.
  const auto indexOf = [](const TJSONValue& value) {
    std::int32_t index = -1;
    return value.TryGetValue("", index) ? index : -1;
  };
  // This test comes before the first edit, so a node that is still in use leaves the document
  // wholly unchanged.
  for (const TJSONString* number : others)
    if (indexOf(*number) == removed) return;

  // Runs backwards so that a removal does not shift entries still to be visited.
  for (TJSONArray* scene : sceneLists)
    for (std::size_t i = scene->Count(); i-- > 0;)
      if (indexOf(scene->Items(i)) == removed) scene->Remove(i);
  // The scenes' numbers join the list only now: gathered earlier, they would have made the test
  // above see the scene's own mention as a use, and would include pointers to entries just
  // removed.
  for (TJSONArray* scene : sceneLists)
    list(scene, [&](TJSONString* number) { others.push_back(number); });
  // With node 5 removed, a reference to 7 becomes 6 and one to 3 stays.
  for (TJSONString* number : others)
    if (const std::int32_t index = indexOf(*number); index > removed)
      AssignValue(*number, index - 1);
  nodes->Remove(std::size_t(removed));
}

}  // namespace

TVRMMetaChanges TemplateMeta() {
  return LoadTemplate()->Meta();
}

// The height BuildAvatar subtracts from an explicit eye height. It loads the template anew on each
// call.
double TemplateHeadHeight() {
  return FirstPersonBoneHeight(*LoadTemplate());
}

void CheckExportOptions(const TExportOptions& options) {
  if (options.Format != TVrmFormat::Vrm0 && options.Format != TVrmFormat::Vrm1)
    throw EVrmError(TErrorKind::InvalidOption, "format: the export writes VRM 0.x or VRM 1.0",
                    {.Field = "format"});
  // Only the first problem is reported; the others surface once it is put right.
  if (const auto problems = MetaProblems(options.Meta, options.Format); !problems.empty())
    throw problems.front().Error(true);
  if (options.Thumbnail == TExportOptions::TThumbnail::Picture) {
    const TGraphic* picture = options.ThumbnailPicture.get();
    // A given picture takes precedence over a file, the same order as in ThumbnailPictureOf, so
    // what is checked here is what gets stored.
    std::uint32_t width = picture ? picture->Width() : 0, height = picture ? picture->Height() : 0;
    if (!picture && options.ThumbnailFile) {
      // The file's header tells its size and what it costs; one without a header is decoded,
      // for the decoder to say what is wrong with it.
      TPictureHeader header;
      if (!TryReadPictureHeader(*options.ThumbnailFile, header))
        DecodePicture(*options.ThumbnailFile);
      CheckPictureSize(header.Width, header.Height);
      if (header.Format == TPictureFormat::Jpeg) CheckJpegCost(*options.ThumbnailFile);
      width = header.Width;
      height = header.Height;
    }
    // Catches both a missing picture and one with an empty side.
    if (width == 0 || height == 0)
      throw EVrmError(TErrorKind::ThumbnailMissing, "thumbnail: no picture was given",
                      {.Field = "thumbnail"});
    if (options.Format == TVrmFormat::Vrm1 && width != height)
      throw EVrmError(TErrorKind::ThumbnailNotSquare,
                      "thumbnail: a VRM 1.0 thumbnail must be square; the picture is " +
                          std::to_string(width) + " x " + std::to_string(height),
                      {.Field = "thumbnail", .Width = width, .Height = height});
  }
  // Written as a negated range so that NaN is refused as well: every comparison with it is false.
  // 0 and 2 themselves are allowed.
  if (options.EyeHeight && !(*options.EyeHeight >= 0 && *options.EyeHeight <= 2))
    throw EVrmError(TErrorKind::EyeHeightOutOfRange, "eye height: it must lie between 0 and 2 m",
                    {.Field = "eyeHeight", .Value = std::to_string(*options.EyeHeight)});
}

std::shared_ptr<const TGraphic> ThumbnailPictureOf(const TExportOptions& options) {
  // Null comes back when neither a picture nor a file is given. A file is decoded again on each
  // call, so keep the result if it is needed twice.
  if (options.ThumbnailPicture || !options.ThumbnailFile) return options.ThumbnailPicture;
  return DecodePicture(TBytes(options.ThumbnailFile->begin(), options.ThumbnailFile->end()));
}

TPanelPictures PreparePictures(std::shared_ptr<const TPngImage> front,
                               std::shared_ptr<const TPngImage> back,
                               const TExportOptions& options) {
  const std::uint32_t limit = options.TextureLimit();
  const auto fitted = [limit](std::shared_ptr<const TPngImage> picture) {
    // A side exactly at the limit passes, and the picture is then shared, not copied. With a limit
    // of 2048, a 4096 x 2048 picture is shrunk.
    if (limit == 0 || std::max(picture->Width(), picture->Height()) <= limit) return picture;
    return std::shared_ptr<const TPngImage>(std::make_shared<TPngImage>(ShrinkToFit(*picture, limit)));
  };
  TPanelPictures pictures;
  pictures.Front.Picture = fitted(std::move(front));
  // Judged after the shrinking, because averaging can turn hard edges into partly transparent
  // ones; the kind has to describe the pixels that are stored.
  pictures.Front.Alpha = AlphaKindOf(*pictures.Front.Picture);
  // A back is mirrored only if it is blank and the front is not; with both blank, the back keeps
  // its own picture. The test reads `back` before it is moved from below.
  if (options.MirrorBack && IsFullyTransparent(*back) &&
      !IsFullyTransparent(*pictures.Front.Picture)) {
    // The copy shares the front's picture, so the back panel gets the front's size and
    // transparency, and with them the same shape.
    pictures.Back = pictures.Front;
    pictures.Back.Mirrored = true;
  } else {
    pictures.Back.Picture = fitted(std::move(back));
    pictures.Back.Alpha = AlphaKindOf(*pictures.Back.Picture);
  }
  return pictures;
}

TPanelPictures PreparePictures(std::shared_ptr<const TPngImage> front,
                               std::shared_ptr<const TPngImage> back,
                               const TExportOptions& options,
                               const TExpressionPictures& expressions) {
  // Read before `front` is moved into the call below, which leaves it null. These are the sizes
  // before any shrinking, the ones the expression pictures are checked against.
  const std::uint32_t width = front->Width(), height = front->Height();
  const std::uint32_t limit = options.TextureLimit();
  TPanelPictures pictures = PreparePictures(std::move(front), std::move(back), options);
  for (const TExpressionSlot& slot : kExpressionSlots) {
    const TExpressionPicture which = slot.Which;
    const std::shared_ptr<const TPngImage>& picture = expressions[std::size_t(which)];
    if (!picture) continue;
    CheckExpressionSize(which, width, height, *picture);
    std::shared_ptr<const TPngImage> shown = picture;
    // The front's size decides here, so front and expression picture are shrunk together or not at
    // all. MakeOverlay can then compare them at the same size.
    if (limit != 0 && std::max(width, height) > limit)
      shown = std::make_shared<const TPngImage>(ShrinkToFit(*picture, limit));
    pictures.Overlays.push_back(MakeOverlay(which, *pictures.Front.Picture, *shown));
  }
  return pictures;
}

std::unique_ptr<TVrm> BuildAvatar(std::int32_t max, std::int32_t position,
                                  const TExportOptions& options, const TPanelPictures& pictures) {
  const auto facts = [](const TPanelPicture& side) {
    return TPanelFacts{side.Picture->Width(), side.Picture->Height(), side.Alpha, side.Mirrored};
  };
  return BuildAvatar(max, position, options, facts(pictures.Front), facts(pictures.Back),
                     pictures.Overlays);
}

std::unique_ptr<TVrm> BuildAvatar(std::int32_t max, std::int32_t position,
                                  const TExportOptions& options, const TPanelFacts& front,
                                  const TPanelFacts& back,
                                  std::span<const TExpressionOverlay> overlays) {
  // Checked before the template is loaded, so bad options cost nothing.
  CheckExportOptions(options);
  std::unique_ptr<TVrm> vrm = LoadTemplate();
  // An explicit eye height is measured from the bone: with the bone at 1.4 m, 1.6 m gives an
  // offset of 0.2, and `max` and `position` play no part. The bone is looked up by its VRM 0.x
  // path, so this belongs before the conversion.
  vrm->SetFirstPersonBoneOffsetY(options.EyeHeight ? *options.EyeHeight - FirstPersonBoneHeight(*vrm)
                                                   : ViewpointOffset(max, position));
  vrm->ApplyMetaChanges(options.Meta);
  vrm->SetPacking(options.ClassicLayout() ? TGlb::TPacking::Stored : TGlb::TPacking::Compact);
  if (back.Mirrored) ShowFrontMirroredOnBack(*vrm);
  // With Stretch the planes stay square and the whole picture is stretched over them. A mirrored
  // back carries the front's size, so both panels take the same shape.
  if (options.Fit == TFit::Contain) {
    ShapePanel(*vrm, kFrontPanelMesh, front.Width, front.Height);
    ShapePanel(*vrm, kBackPanelMesh, back.Width, back.Height);
  }
  const std::vector<std::int32_t> overlayTextures =
      AddExpressionOverlays(*vrm, kFrontPanelMesh, overlays);
  if (options.Format == TVrmFormat::Vrm1) {
    // Has to come before the conversion, since it finds references by VRM 0.x paths. VRM 0.x
    // exports keep the node and their numbering.
    RemoveLeftoverNode(*vrm, kLeftoverNode);
    ConvertToVrm1(*vrm);
    SetValue(vrm->Json(), kGenerator, std::string("Slabling ") + kVersion);
    // Only VRM 1.0 gets these material and sampler changes; a VRM 0.x file keeps the template's.
    // Overlay textures take the mipmaps below, but no alpha mode is set for them here.
    for (const auto& [texture, side] :
         {std::pair{kFrontTexture, &front}, std::pair{kBackTexture, &back}}) {
      SetAlphaMode(*vrm, texture, side->Alpha);
      UseMipmaps(*vrm, texture);
    }
    for (const std::int32_t texture : overlayTextures) UseMipmaps(*vrm, texture);
  }
  // Applies to either format, after any conversion: VRM 0.x gets here when Motion is Follow, or
  // when Sway is set and Motion is not.
  if (options.MotionFor() == TExportOptions::TMotion::Follow) MakePanelsFollow(*vrm, options.Sway);
  return vrm;
}

std::unique_ptr<TVrm> BuildAvatar(std::int32_t max, std::int32_t position,
                                  const TExportOptions& options) {
  // The same square picture serves both sides, so ShapePanel leaves the planes alone, and the
  // mirrored back, which needs a blank back and a front that is not, does not arise.
  const auto blank = std::make_shared<const TPngImage>(
      TPngImage(TPngColorType::RGBA, 8, 512, 512));
  return BuildAvatar(max, position, options, PreparePictures(blank, blank, options));
}

void ExportAvatar(const TPngImage& front, const TPngImage& back, std::int32_t max,
                  std::int32_t position, const std::filesystem::path& fileName) {
  ExportAvatar(front, back, max, position, fileName, TExportOptions());
}

void ExportAvatar(const TPngImage& front, const TPngImage& back, std::int32_t max,
                  std::int32_t position, const std::filesystem::path& fileName,
                  const TExportOptions& options) {
  // The caller keeps the pictures alive: they are shared without being owned.
  ExportAvatar(std::shared_ptr<const TPngImage>(std::shared_ptr<void>(), &front),
               std::shared_ptr<const TPngImage>(std::shared_ptr<void>(), &back), max, position,
               fileName, options);
}

void ExportAvatar(std::shared_ptr<const TPngImage> front, std::shared_ptr<const TPngImage> back,
                  std::int32_t max, std::int32_t position, const std::filesystem::path& fileName,
                  const TExportOptions& options) {
  // The avatar is complete before the file is touched, so refused options or a bad picture leave
  // an existing file as it was.
  MakeAvatar(std::move(front), std::move(back), max, position, options)->SaveToFile(fileName);
}

// The avatar's file worked out once: the report's size is its size, and saving writes it.
struct TMadeExport::TPlanned {
  // Holds for the avatar in the state it was planned in. TMadeExport hands the avatar out as
  // const, so that callers do not change it under the plan.
  TGlb::TSavePlan Plan;
};

// FPlan's initialiser reads FAvatar, not the parameter, which has already been moved from. This
// relies on FAvatar being declared before FPlan in the class, since members are initialised in
// that order.
TMadeExport::TMadeExport(std::unique_ptr<TVrm> avatar, std::vector<TExportWarning> warnings,
                         std::optional<TExportWarning> identity)
    : FAvatar(std::move(avatar)), FPlan(std::make_unique<TPlanned>(TPlanned{FAvatar->PlanSave()})) {
  FReport.Warnings = std::move(warnings);
  FReport.Identity = std::move(identity);
  // The planned size goes in as the file's size, so the limits checked next see the length the
  // save will have, although nothing is written yet.
  FReport.Facts = InspectAvatar(*FAvatar, FPlan->Plan.Size());
  FReport.Limits = CheckAppLimits(FReport.Facts);
}

// Defaulted here and not in the header, because destroying the unique_ptr to TPlanned needs the
// complete type. A moved-from object holds neither avatar nor plan and may only be assigned to or
// destroyed.
TMadeExport::TMadeExport(TMadeExport&&) noexcept = default;
TMadeExport& TMadeExport::operator=(TMadeExport&&) noexcept = default;
TMadeExport::~TMadeExport() = default;

// Passes the stored plan along instead of planning again, which keeps the written size equal to
// the one in the report.
void TMadeExport::SaveToFile(const std::filesystem::path& fileName) const {
  FAvatar->SaveToFile(fileName, FPlan->Plan);
}

void TMadeExport::SaveToStream(TStream& stream) const {
  FAvatar->WritePlan(FPlan->Plan, stream);
}

}  // namespace slabling
