// TGlb's tables: buffer views, accessors, samplers, images, textures and nodes, and the texture
// operations that store and decode pictures through the abstract picture (TGraphic).
#include <algorithm>
#include <string>

#include "gltf/UGltf.h"
#include "gltf/UGltfKeys.h"
#include "json/UJSONHelper.h"

namespace slabling {

using namespace gltf;

namespace {

// Reads the member as a 32-bit integer and narrows it. `code` keeps its old value when the read
// fails, so a caller must test the result before using it.
bool TryGetCode(const TJSONValue& entry, const char* member, std::uint16_t& code) {
  std::int32_t value = 0;
  if (!entry.TryGetValue(member, value)) return false;
  // The conversion is modulo 65536: 10497 stays 10497, and -1 would come out as 65535.
  code = std::uint16_t(value);  // the low 16 bits
  return true;
}

// The MIME type a picture is stored under, as its class says; a class that names none cannot
// be stored.
std::string StoredMimeType(const TGraphic& graphic) {
  std::string mimeType = graphic.MimeType();
  if (mimeType.empty())
    throw EInvalidImageTypeException(TErrorKind::UnsupportedPicture,
                                     "格納できない画像クラスです (" + graphic.ClassName() + ")",
                                     {.Value = graphic.ClassName()});
  return mimeType;
}

// The stored form of a picture: its encoding followed by zero bytes up to the next multiple
// of 8192 bytes, as the memory stream it is encoded into holds it.
TBytes StoredEncoding(const TGraphic& graphic) {
  TMemoryStream stream;
  graphic.SaveToStream(stream);
  return stream.TakeMemory();
}

std::unique_ptr<TJSONObject> Entry() {
  return std::make_unique<TJSONObject>();
}

}  // namespace

// Looks the table up afresh on each call and returns a borrowed pointer into FJson. An absent
// table, one that is not an array and an index out of range all give nullptr, so the callers here
// test for null once.
TJSONObject* TGlb::TableEntry(const char* table, std::int32_t index) {
  TJSONValue* found = FJson->Get(table);
  if (!found || !found->IsArray()) return nullptr;
  TJSONArray& array = *found->AsArray();
  if (index < 0 || std::size_t(index) >= array.Count()) return nullptr;
  return array.Items(std::size_t(index)).AsObject();
}

// The shared lookup only reads, so casting const away changes nothing, and the const return type
// gives the promise back to the caller.
const TJSONObject* TGlb::TableEntry(const char* table, std::int32_t index) const {
  return const_cast<TGlb*>(this)->TableEntry(table, index);
}

// An absent table passes, because AddEntry creates it on first use; only a member that exists and
// is not an array is refused. Operations that grow several tables call this for each one up front,
// so that a refusal leaves none of them half done.
void TGlb::CheckTableCanGrow(const char* table) const {
  const TJSONValue* found = FJson->Get(table);
  if (found && !found->IsArray())
    throw EJSONException(TErrorKind::InvalidDocument,
                         std::string("The glTF table \"") + table + "\" is not a JSON array",
                         {.Field = table});
}

// The array takes ownership of the entry. The result is the new entry's index, which is the value
// other tables store to refer to it.
std::int32_t TGlb::AddEntry(const char* table, std::unique_ptr<TJSONObject> entry) {
  CheckTableCanGrow(table);
  TJSONValue* found = FJson->Get(table);
  if (!found) found = &FJson->AddPair(table, std::make_unique<TJSONArray>());
  TJSONArray& array = *found->AsArray();
  array.Add(std::move(entry));
  // Reached only once the entry is in the array, so a refused add reports no change.
  Changed();
  return std::int32_t(array.Count() - 1);
}

// Copies the block out. A bad index also empties `data`, so bytes from an earlier call cannot be
// mistaken for this view's.
bool TGlb::TryGetBufferView(std::int32_t index, TBytes& data) const {
  if (index < 0 || std::size_t(index) >= FBufferViews.size()) {
    data.clear();
    return false;
  }
  data = FBufferViews[std::size_t(index)];
  return true;
}

// Gives a view of the block without a copy, so the span must not be used after that block is
// replaced or removed. An empty span can mean either a bad index or an empty block.
std::span<const std::uint8_t> TGlb::BufferViewBytes(std::int32_t index) const {
  if (index < 0 || std::size_t(index) >= FBufferViews.size()) return {};
  return FBufferViews[std::size_t(index)];
}

// Swaps the block only; the "byteOffset" and "byteLength" in the JSON entry are not rewritten
// here.
bool TGlb::TrySetBufferView(std::int32_t index, TBytes data) {
  if (index < 0 || std::size_t(index) >= FBufferViews.size()) return false;
  FBufferViews[std::size_t(index)] = std::move(data);
  Changed();
  return true;
}

// Adds a block and its JSON entry together, so that the returned index is valid for both
// FBufferViews and "bufferViews".
std::int32_t TGlb::AddBufferView(TBytes data) {
  CheckCanAddBufferView();
  std::uint64_t offset = 0;
  // The new block starts where the existing ones end when laid end to end: blocks of 100 and 28
  // bytes give offset 128. No padding is added between them.
  for (const TBytes& block : FBufferViews) offset += block.size();
  auto entry = Entry();
  AddValue(*entry, kBuffer, 0);
  // Written from the decimal text of a 64-bit sum, so an offset above 2147483647 keeps its digits.
  entry->AddPair(kByteOffset, std::make_unique<TJSONNumber>(std::to_string(offset)));
  entry->AddPair(kByteLength, std::make_unique<TJSONNumber>(std::to_string(data.size())));
  // The length had to be taken before this move, which gives the bytes away.
  FBufferViews.push_back(std::move(data));
  try {
    return AddEntry(kBufferViews, std::move(entry));
  } catch (...) {
    // Takes the block back out when the entry was refused. Otherwise there would be one block more
    // than entries, and CheckCanAddBufferView would refuse each later add.
    FBufferViews.pop_back();
    throw;
  }
}

// With 3 entries and 2 blocks, a new entry would get index 3 but its block index 2, and lookups by
// index would pair the wrong ones.
void TGlb::CheckCanAddBufferView() const {
  // The new entry's index must be its block's index.
  CheckTableCanGrow(kBufferViews);
  const TJSONValue* views = FJson->Get(kBufferViews);
  // An absent table counts as 0 entries, so the first add passes when there are no blocks. The
  // array can be dereferenced because the check above has already thrown for any other kind of
  // value.
  const std::size_t entries = views ? views->AsArray()->Count() : 0;
  if (entries != FBufferViews.size())
    throw Exception(TErrorKind::InvalidDocument,
                    "Cannot add a buffer view: \"bufferViews\" has " + std::to_string(entries) +
                        " entries but the container holds " + std::to_string(FBufferViews.size()) +
                        " blocks",
                    {.Field = kBufferViews, .Limit = FBufferViews.size(), .Amount = entries});
}

// Both members are required. They are read left to right, so `bufferView` may already be
// overwritten when the result is false.
bool TGlb::TryGetAccessor(std::int32_t index, std::int32_t& bufferView,
                          std::uint16_t& componentType) const {
  const TJSONObject* entry = TableEntry(kAccessors, index);
  return entry && entry->TryGetValue(kBufferView, bufferView) &&
         TryGetCode(*entry, kComponentType, componentType);
}

// Succeeds only if all four members can be read; no defaults are filled in for a sampler that
// omits one. The outputs read before the failing one have then already changed.
bool TGlb::TryGetSampler(std::int32_t index, std::uint16_t& magFilter, std::uint16_t& minFilter,
                         std::uint16_t& wrapS, std::uint16_t& wrapT) const {
  const TJSONObject* entry = TableEntry(kSamplers, index);
  return entry && TryGetCode(*entry, kMagFilter, magFilter) &&
         TryGetCode(*entry, kMinFilter, minFilter) && TryGetCode(*entry, kWrapS, wrapS) &&
         TryGetCode(*entry, kWrapT, wrapT);
}

// Appends on each call without looking for an equal sampler, so the same four codes added twice
// give two indices.
std::int32_t TGlb::AddSampler(std::uint16_t magFilter, std::uint16_t minFilter, std::uint16_t wrapS,
                              std::uint16_t wrapT) {
  auto entry = Entry();
  AddValue(*entry, kMagFilter, std::int32_t(magFilter));
  AddValue(*entry, kMinFilter, std::int32_t(minFilter));
  AddValue(*entry, kWrapS, std::int32_t(wrapS));
  AddValue(*entry, kWrapT, std::int32_t(wrapT));
  return AddEntry(kSamplers, std::move(entry));
}

// On a false result `name` may still be filled: an image that has a name but no "bufferView" takes
// that path.
bool TGlb::TryGetImage(std::int32_t index, std::string& name, std::string& mimeType,
                       std::int32_t& bufferView) const {
  name.clear();
  mimeType.clear();
  const TJSONObject* entry = TableEntry(kImages, index);
  if (!entry) return false;
  // The second key is tried only when the first cannot be read.
  if (!entry->TryGetValue(kName, name)) entry->TryGetValue(kExtraName, name);
  if (!entry->TryGetValue(kBufferView, bufferView)) return false;
  // The result is ignored on purpose of the contract: an image without a MIME type still succeeds,
  // with `mimeType` empty.
  entry->TryGetValue(kMimeType, mimeType);
  return true;
}

// `bufferView` is stored unchecked, so it should be an index that AddBufferView returned.
std::int32_t TGlb::AddImage(std::string_view name, std::string_view mimeType,
                            std::int32_t bufferView) {
  auto entry = Entry();
  AddValue(*entry, kName, name);
  AddValue(*entry, kBufferView, bufferView);
  AddValue(*entry, kMimeType, mimeType);
  return AddEntry(kImages, std::move(entry));
}

// Both members must be readable, so the texture functions below treat a texture without a
// "sampler" as missing.
bool TGlb::TryGetTexture(std::int32_t index, std::int32_t& sampler, std::int32_t& source) const {
  const TJSONObject* entry = TableEntry(kTextures, index);
  return entry && entry->TryGetValue(kSampler, sampler) && entry->TryGetValue(kSource, source);
}

std::int32_t TGlb::AddTexture(std::int32_t sampler, std::int32_t source) {
  auto entry = Entry();
  AddValue(*entry, kSampler, sampler);
  AddValue(*entry, kSource, source);
  return AddEntry(kTextures, std::move(entry));
}

// The common way to an image's bytes for the reading functions below. It returns a borrowed
// pointer, nullptr for a missing image, and throws when the image exists but its bytes lie outside
// the BIN chunk.
const TBytes* TGlb::ImageBlock(std::int32_t index, std::string& mimeType) const {
  std::int32_t bufferView = 0;
  std::string name;
  if (!TryGetImage(index, name, mimeType, bufferView)) return nullptr;
  // An image whose "bufferView" names no block counts as missing.
  if (bufferView < 0 || std::size_t(bufferView) >= FBufferViews.size()) return nullptr;
  // The load cuts every view out of the BIN chunk, whatever buffer it names: a view of
  // another buffer has the BIN chunk's bytes at its offset, which are not the image's.
  const std::string what = "Cannot read image " + std::to_string(index) + ": ";
  // A view whose "buffer" cannot be read passes this test and is treated like one that names
  // buffer 0.
  std::int32_t buffer = 0;
  const TJSONObject* view = TableEntry(kBufferViews, bufferView);
  if (view && view->TryGetValue(kBuffer, buffer) && buffer != 0)
    throw Exception(TErrorKind::InvalidDocument,
                    what + "buffer view " + std::to_string(bufferView) + " names buffer " +
                        std::to_string(buffer) + ", whose bytes are not in the GLB's BIN chunk",
                    {.Field = kBuffer, .Value = std::to_string(buffer)});
  std::string uri;
  // In a GLB, the buffer held by the BIN chunk is the first one and has no "uri"; a first buffer
  // with one keeps its bytes elsewhere.
  if (const TJSONObject* first = TableEntry(kBuffers, 0); first && first->TryGetValue(kUri, uri))
    throw Exception(TErrorKind::InvalidDocument,
                    what + "buffer 0 is the file \"" + uri + "\", not the GLB's BIN chunk",
                    {.Field = kUri, .Value = uri});
  return &FBufferViews[std::size_t(bufferView)];
}

// Returns a copy. A missing texture or image gives an empty result, while the exceptions from
// ImageBlock pass through to the caller.
TBytes TGlb::GetTextureBytes(std::int32_t index) const {
  std::int32_t sampler = 0, source = 0;
  std::string mimeType;
  if (!TryGetTexture(index, sampler, source)) return {};
  const TBytes* block = ImageBlock(source, mimeType);
  return block ? *block : TBytes();
}

bool TGlb::TryGetTexture(std::int32_t index, std::unique_ptr<TGraphic>& graphic) const {
  std::int32_t sampler = 0, source = 0;
  return TryGetTexture(index, sampler, source) && TryGetImageGraphic(source, graphic);
}

// Separates three outcomes: false for a missing image or one that fails to decode, an exception
// for a MIME type without a picture class, and true with `graphic` replaced. On the first two
// `graphic` keeps its old picture.
bool TGlb::TryGetImageGraphic(std::int32_t index, std::unique_ptr<TGraphic>& graphic) const {
  std::string mimeType;
  const TBytes* block = ImageBlock(index, mimeType);
  if (!block) return false;
  // The MIME type in the JSON picks the class; the bytes are not examined for it.
  std::unique_ptr<TGraphic> picture = TGraphic::ForMimeType(mimeType);
  if (!picture)
    throw EInvalidImageTypeException(TErrorKind::UnsupportedPicture,
                                     "未対応のMIMEタイプです (" + mimeType + ")",
                                     {.Value = mimeType});
  try {
    TSpanStream stream(*block);
    picture->LoadFromStream(stream);
  } catch (const std::exception&) {
    return false;
  }
  graphic = std::move(picture);
  return true;
}

bool TGlb::TryGetImageHeader(std::int32_t index, TPictureHeader& header) const {
  std::string mimeType;
  const TBytes* block = ImageBlock(index, mimeType);
  return block && TGraphic::TryReadHeader(mimeType, *block, header);
}

// The picture is encoded before anything else, so one that cannot be stored throws while the
// document is still unchanged.
std::int32_t TGlb::AddTexture(std::string_view name, const TGraphic& graphic) {
  const std::string mimeType = StoredMimeType(graphic);
  TBytes stored = StoredEncoding(graphic);
  // Four tables grow: make sure that each can before the first one does.
  for (const char* table : {kSamplers, kBufferViews, kImages, kTextures}) CheckTableCanGrow(table);
  CheckCanAddBufferView();
  // Each entry holds indices of earlier ones, which fixes this order. With 2 samplers, 5 views and
  // 3 images present, the new image names view 5 and the new texture names sampler 2 and source 3.
  const std::int32_t sampler = AddSampler(kLinear, kLinear, kRepeat, kRepeat);
  const std::int32_t bufferView = AddBufferView(std::move(stored));
  const std::int32_t image = AddImage(name, mimeType, bufferView);
  return AddTexture(sampler, image);
}

// Adds a view and an image only, for a picture that no texture refers to yet, with the same
// encoding and checks ahead of the first change.
std::int32_t TGlb::AddImage(std::string_view name, const TGraphic& graphic) {
  const std::string mimeType = StoredMimeType(graphic);
  TBytes stored = StoredEncoding(graphic);
  for (const char* table : {kBufferViews, kImages}) CheckTableCanGrow(table);
  CheckCanAddBufferView();
  const std::int32_t bufferView = AddBufferView(std::move(stored));
  return AddImage(name, mimeType, bufferView);
}

// Uses nothing of the document, so a picture can be encoded ahead and handed to the replacing
// functions later.
TGlb::TStoredPicture TGlb::EncodePicture(const TGraphic& graphic) {
  std::string mimeType = StoredMimeType(graphic);
  return TStoredPicture{StoredEncoding(graphic), std::move(mimeType)};
}

void TGlb::ReplaceTexture(std::int32_t index, const TGraphic& graphic) {
  ReplaceTexture(index, EncodePicture(graphic));
}

// Does nothing when the index names no complete texture. The image itself is replaced, so other
// textures with the same "source" show the new picture too.
void TGlb::ReplaceTexture(std::int32_t index, TStoredPicture picture) {
  std::int32_t sampler = 0, source = 0;
  if (TryGetTexture(index, sampler, source)) ReplaceImage(source, std::move(picture));
}

// Returns silently, with nothing changed, when the image or its block is missing. Another image
// that names the same buffer view gets the new bytes as well, but not the new MIME type.
void TGlb::ReplaceImage(std::int32_t index, TStoredPicture picture) {
  std::int32_t bufferView = 0;
  std::string name, oldMimeType;
  if (!TryGetImage(index, name, oldMimeType, bufferView)) return;
  if (bufferView < 0 || std::size_t(bufferView) >= FBufferViews.size()) return;
  // The MIME type has to follow the bytes, because TryGetImageGraphic chooses the decoder by it.
  // TryGetImage has already found this entry, so the lookup cannot give null here.
  if (oldMimeType != picture.MimeType)
    SetValue(*TableEntry(kImages, index), kMimeType, std::string_view(picture.MimeType));
  FBufferViews[std::size_t(bufferView)] = std::move(picture.Bytes);
  Changed();
}

// A missing or malformed table counts as 0 nodes, which makes each index out of range for
// GetNodeName.
std::int32_t TGlb::NodeCount() const {
  const TJSONValue* nodes = FJson->Get(kNodes);
  return nodes && nodes->IsArray() ? std::int32_t(nodes->AsArray()->Count()) : 0;
}

std::string TGlb::GetNodeName(std::int32_t index) const {
  if (index < 0 || index >= NodeCount())
    throw Exception(TErrorKind::IndexOutOfRange,
                    "範囲外のインデックスです (" + std::to_string(index) + ")",
                    {.Field = kNodes, .Value = std::to_string(index)});
  // The range check above also proves that the table exists and is an array, since NodeCount would
  // otherwise be 0.
  return FJson->Get(kNodes)->AsArray()->Items(std::size_t(index)).GetValue<std::string>(kName);
}


}  // namespace slabling
