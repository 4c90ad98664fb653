// The members of the VRM extensions that this program reads or writes, spelled as the formats
// spell them (VRM 0.x's usage keys with "Ussage": see UMetaFields.h), each in one place.
#pragma once

namespace slabling::vrm0 {

// Two kinds of constants stand here: dotted paths that start at the root and contain "extensions",
// and bare member names to look up in an object already found. They are not interchangeable.
inline constexpr const char* kExtension = "VRM";
inline constexpr const char* kPath = "extensions.VRM";
// The trailing dot makes this a prefix for a field's key, not a path that can be looked up by
// itself; vrm1::kMetaPath has no such dot.
inline constexpr const char* kMetaPath = "extensions.VRM.meta.";  // + a field's key
inline constexpr const char* kExporterVersion = "extensions.VRM.exporterVersion";
// Holds a texture index, which ThumbnailImage still has to resolve to an image.
inline constexpr const char* kThumbnailTexture = "extensions.VRM.meta.texture";
inline constexpr const char* kHumanBones = "extensions.VRM.humanoid.humanBones";
inline constexpr const char* kBone = "bone";
inline constexpr const char* kNode = "node";
inline constexpr const char* kFirstPerson = "extensions.VRM.firstPerson";
inline constexpr const char* kFirstPersonBone = "firstPersonBone";
inline constexpr const char* kFirstPersonBoneOffset = "firstPersonBoneOffset";
// Must agree with the three parts it repeats: kFirstPerson, kFirstPersonBoneOffset and the axis.
inline constexpr const char* kFirstPersonBoneOffsetY =
    "extensions.VRM.firstPerson.firstPersonBoneOffset.y";
inline constexpr const char* kMeshAnnotations = "meshAnnotations";
inline constexpr const char* kFirstPersonFlag = "firstPersonFlag";
inline constexpr const char* kLookAtTypeName = "lookAtTypeName";
inline constexpr const char* kXRange = "xRange";
inline constexpr const char* kYRange = "yRange";
inline constexpr const char* kBlendShapeGroups = "extensions.VRM.blendShapeMaster.blendShapeGroups";
inline constexpr const char* kPresetName = "presetName";
inline constexpr const char* kBinds = "binds";
inline constexpr const char* kIsBinary = "isBinary";
inline constexpr const char* kMaterialProperties = "extensions.VRM.materialProperties";
inline constexpr const char* kMesh = "mesh";
inline constexpr const char* kIndex = "index";
inline constexpr const char* kWeight = "weight";
inline constexpr const char* kName = "name";

}  // namespace slabling::vrm0

namespace slabling::vrm1 {

// Many names are the same as in vrm0 but can differ in value or shape. UVrmFormat.cpp imports this
// namespace, so an unqualified kMeta or kNode there is VRM 1.0's, and the VRM 0.x ones need
// "vrm0::" in front.
inline constexpr const char* kExtension = "VRMC_vrm";
inline constexpr const char* kPath = "extensions.VRMC_vrm";
inline constexpr const char* kSpecVersion = "specVersion";
inline constexpr const char* kMeta = "meta";
// Names the meta object itself, so CheckSingleMembers can walk it down to its last part. It has to
// end in the same name as kMeta, which ApplyMetaChanges uses for the lookup and the replacement.
inline constexpr const char* kMetaPath = "extensions.VRMC_vrm.meta";
inline constexpr const char* kThumbnailImage = "thumbnailImage";
// Holds an image index directly, with no texture in between.
inline constexpr const char* kThumbnailImagePath = "extensions.VRMC_vrm.meta.thumbnailImage";
inline constexpr const char* kHumanoid = "humanoid";
inline constexpr const char* kHumanBones = "humanBones";
// Leads to an object keyed by bone name, each value holding its kNode.
inline constexpr const char* kHumanBonesPath = "extensions.VRMC_vrm.humanoid.humanBones";
inline constexpr const char* kNode = "node";
inline constexpr const char* kFirstPerson = "firstPerson";
inline constexpr const char* kMeshAnnotations = "meshAnnotations";
inline constexpr const char* kType = "type";
inline constexpr const char* kLookAt = "lookAt";
inline constexpr const char* kOffsetFromHeadBone = "offsetFromHeadBone";
// An array of three numbers, where VRM 0.x has an object with x, y and z.
inline constexpr const char* kLookAtOffsetPath = "extensions.VRMC_vrm.lookAt.offsetFromHeadBone";
inline constexpr const char* kInputMaxValue = "inputMaxValue";
inline constexpr const char* kOutputScale = "outputScale";
inline constexpr const char* kExpressions = "expressions";
inline constexpr const char* kPreset = "preset";
inline constexpr const char* kCustom = "custom";
inline constexpr const char* kMorphTargetBinds = "morphTargetBinds";
inline constexpr const char* kIndex = "index";
inline constexpr const char* kWeight = "weight";
inline constexpr const char* kIsBinary = "isBinary";

// The meta members, in the order of VRM 1.0's schema.
inline constexpr const char* kName = "name";
inline constexpr const char* kVersion = "version";
// An array of texts, as is kReferences; WriteVrm1Meta puts at most one entry in each.
inline constexpr const char* kAuthors = "authors";
inline constexpr const char* kContactInformation = "contactInformation";
inline constexpr const char* kReferences = "references";
// The licence text of the format itself; the avatar's own licence address goes into
// kOtherLicenseUrl.
inline constexpr const char* kLicenseUrl = "licenseUrl";
inline constexpr const char* kAvatarPermission = "avatarPermission";
// A boolean, as are kAllowSexual and kAllowRedistribution, whereas permission, commercial use,
// credit and modification are texts from fixed sets.
inline constexpr const char* kAllowViolent = "allowExcessivelyViolentUsage";
inline constexpr const char* kAllowSexual = "allowExcessivelySexualUsage";
inline constexpr const char* kCommercialUsage = "commercialUsage";
inline constexpr const char* kCreditNotation = "creditNotation";
inline constexpr const char* kAllowRedistribution = "allowRedistribution";
inline constexpr const char* kModification = "modification";
inline constexpr const char* kOtherLicenseUrl = "otherLicenseUrl";

}  // namespace slabling::vrm1
