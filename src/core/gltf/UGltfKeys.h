// The members of a glTF 2.0 document that this program reads or writes, spelled as glTF spells
// them, each in one place. Dotted ones are paths from a table entry ("attributes.POSITION").
#pragma once

namespace slabling::gltf {

// Top-level tables and members.
inline constexpr const char* kAsset = "asset";
// A path through two objects: FindValue splits it at the full stop, whereas TJSONObject::Get would
// look for one member with the whole text as its name.
inline constexpr const char* kGenerator = "asset.generator";
inline constexpr const char* kAccessors = "accessors";
inline constexpr const char* kBuffers = "buffers";
// Entry i of this table describes block i held by TGlb, so an entry may be added only together
// with its block.
inline constexpr const char* kBufferViews = "bufferViews";
inline constexpr const char* kImages = "images";
inline constexpr const char* kMaterials = "materials";
inline constexpr const char* kMeshes = "meshes";
inline constexpr const char* kNodes = "nodes";
inline constexpr const char* kSamplers = "samplers";
inline constexpr const char* kScene = "scene";
inline constexpr const char* kScenes = "scenes";
inline constexpr const char* kSkins = "skins";
inline constexpr const char* kTextures = "textures";
inline constexpr const char* kExtensions = "extensions";
inline constexpr const char* kExtensionsUsed = "extensionsUsed";
inline constexpr const char* kExtensionsRequired = "extensionsRequired";

// Buffers and buffer views.
inline constexpr const char* kBuffer = "buffer";
inline constexpr const char* kByteOffset = "byteOffset";
// For a picture that TGlb stores, this counts the zero padding after the encoding as well.
inline constexpr const char* kByteLength = "byteLength";
inline constexpr const char* kByteStride = "byteStride";
inline constexpr const char* kUri = "uri";

// Accessors.
inline constexpr const char* kBufferView = "bufferView";
inline constexpr const char* kComponentType = "componentType";
inline constexpr const char* kCount = "count";
inline constexpr const char* kType = "type";
inline constexpr const char* kNormalized = "normalized";
inline constexpr const char* kSparse = "sparse";
inline constexpr const char* kSparseIndices = "sparse.indices";
inline constexpr const char* kSparseValues = "sparse.values";
inline constexpr const char* kMin = "min";
inline constexpr const char* kMax = "max";

// Samplers, images, textures.
inline constexpr const char* kMagFilter = "magFilter";
inline constexpr const char* kMinFilter = "minFilter";
inline constexpr const char* kWrapS = "wrapS";
inline constexpr const char* kWrapT = "wrapT";
inline constexpr const char* kName = "name";
// Where TGlb::TryGetImage looks for an image's name when "name" is missing or does not convert to
// text.
inline constexpr const char* kExtraName = "extra.name";
inline constexpr const char* kMimeType = "mimeType";
inline constexpr const char* kSampler = "sampler";
// An index into "images"; TGlb::TryGetTexture needs both this and "sampler" before it reports
// success.
inline constexpr const char* kSource = "source";

// Nodes, meshes, skins.
inline constexpr const char* kChildren = "children";
inline constexpr const char* kMesh = "mesh";
inline constexpr const char* kSkin = "skin";
// Takes precedence in ReadNodeTree: a node that has this member has its translation, rotation and
// scale ignored.
inline constexpr const char* kMatrix = "matrix";
inline constexpr const char* kTranslation = "translation";
inline constexpr const char* kRotation = "rotation";
inline constexpr const char* kScale = "scale";
inline constexpr const char* kPrimitives = "primitives";
inline constexpr const char* kMode = "mode";
inline constexpr const char* kAttributes = "attributes";
inline constexpr const char* kPosition = "attributes.POSITION";
inline constexpr const char* kNormal = "attributes.NORMAL";
inline constexpr const char* kTexCoord = "attributes.TEXCOORD_0";
// Carries the longer name because kJoints is a skin's list of joint nodes, while this one leads to
// a primitive's per-vertex joint numbers.
inline constexpr const char* kJointsAttribute = "attributes.JOINTS_0";
inline constexpr const char* kWeightsAttribute = "attributes.WEIGHTS_0";
inline constexpr const char* kIndices = "indices";
inline constexpr const char* kMaterial = "material";
inline constexpr const char* kTargets = "targets";
// Weights of morph targets, not the per-vertex skin weights of kWeightsAttribute.
inline constexpr const char* kWeights = "weights";
inline constexpr const char* kJoints = "joints";
inline constexpr const char* kInverseBindMatrices = "inverseBindMatrices";

// Materials.
inline constexpr const char* kBaseColorFactor = "pbrMetallicRoughness.baseColorFactor";
// Goes one step past the texture's object to its number, an index into "textures".
inline constexpr const char* kBaseColorTexture = "pbrMetallicRoughness.baseColorTexture.index";
inline constexpr const char* kAlphaMode = "alphaMode";
inline constexpr const char* kAlphaCutoff = "alphaCutoff";
inline constexpr const char* kDoubleSided = "doubleSided";

// Numbers glTF gives meaning.
inline constexpr int kLinear = 9729;
// Fits "minFilter" alone, since glTF allows no mipmap modes for magnification.
inline constexpr int kLinearMipmapLinear = 9987;
inline constexpr int kClampToEdge = 33071;
inline constexpr int kRepeat = 10497;
// Also the mode glTF assumes for a primitive without "mode".
inline constexpr int kTriangles = 4;
inline constexpr int kFloat = 5126;

}  // namespace slabling::gltf
