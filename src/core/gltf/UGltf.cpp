#include "gltf/UGltf.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "picture/UPngImage.h"

namespace slabling {

namespace {

constexpr std::uint8_t kMagic[4] = {'g', 'l', 'T', 'F'};
constexpr std::uint32_t kVersion = 2;
constexpr std::uint8_t kJsonChunkType[4] = {'J', 'S', 'O', 'N'};
constexpr std::uint8_t kBinChunkType[4] = {'B', 'I', 'N', 0};
constexpr std::uint8_t kJsonPadding = 0x20;  // the JSON chunk is padded with spaces
constexpr std::uint8_t kBinPadding = 0x00;   // the BIN chunk with zero bytes
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;

// What a file may make a load take beyond its own bytes stays about 1 GB: the JSON text, the
// document parsed from it, and the blocks of overlapping buffer views beyond the BIN chunk.
// Real glTF documents stay far below each of these.
// Overlapping buffer views are legal, but each gets a block of its own.
constexpr std::uint64_t kMaxBlockBytesBeyondChunk = 256ull << 20;
constexpr std::uint32_t kMaxJsonChunkLength = 128u << 20;
// A parsed document takes many times the memory of its text (a JSON text of zeros, 40 times).
constexpr std::size_t kMaxDocumentBytes = 640u << 20;

constexpr const char* kBufferViews = "bufferViews";
constexpr const char* kAccessors = "accessors";
constexpr const char* kBuffers = "buffers";
constexpr const char* kBuffer = "buffer";
constexpr const char* kByteOffset = "byteOffset";
constexpr const char* kByteLength = "byteLength";
constexpr const char* kBufferView = "bufferView";
constexpr const char* kComponentType = "componentType";
constexpr const char* kSparseIndices = "sparse.indices";
constexpr const char* kSparseValues = "sparse.values";
constexpr const char* kUri = "uri";
constexpr const char* kSamplers = "samplers";
constexpr const char* kMagFilter = "magFilter";
constexpr const char* kMinFilter = "minFilter";
constexpr const char* kWrapS = "wrapS";
constexpr const char* kWrapT = "wrapT";
constexpr const char* kImages = "images";
constexpr const char* kName = "name";
constexpr const char* kExtraName = "extra.name";
constexpr const char* kMimeType = "mimeType";
constexpr const char* kTextures = "textures";
constexpr const char* kSampler = "sampler";
constexpr const char* kSource = "source";
constexpr const char* kNodes = "nodes";

constexpr const char* kMimePng = "image/png";
constexpr const char* kMimeJpeg = "image/jpeg";
constexpr std::uint16_t kLinear = 9729;
constexpr std::uint16_t kRepeat = 10497;

// The bytes of a magic or chunk type as text for a message: cut at the first zero byte,
// printable ASCII as it is, other bytes as \xNN.
std::string TagText(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && bytes[i] != 0; ++i) {
    const std::uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F) {
      text += char(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      text += escape;
    }
  }
  return text;
}

void ReadUInt32(TStream& stream, std::uint32_t& value) {
  std::uint8_t bytes[4];
  stream.ReadBuffer(bytes, 4);
  value = ReadUInt32LE(bytes);
}

void CheckChunkLength(TStream& stream, std::uint32_t length, const char* chunk) {
  const std::uint64_t left = stream.Remaining();
  if (length > left)
    throw EStreamError(std::string("GLB ") + chunk + " chunk length " + std::to_string(length) +
                       " exceeds the " + std::to_string(left) + " bytes left in the stream");
}

std::size_t RoundUp4(std::size_t n) {
  return (n + 3) & ~std::size_t(3);
}

// The alignment an accessor's data needs, by its component type (the low 16 bits of the code).
std::size_t AlignmentOf(std::uint16_t componentType) {
  switch (componentType) {
    case 5122:
    case 5123:
      return 2;
    case 5124:
    case 5125:
    case 5126:
      return 4;
    default:
      return 1;
  }
}

void WriteChunkHeader(TStream& stream, std::size_t length, const std::uint8_t type[4]) {
  std::uint8_t header[kChunkHeaderSize];
  WriteUInt32LE(header, std::uint32_t(length));
  std::memcpy(header + 4, type, 4);
  stream.Write(header, sizeof header);
}

void WritePadding(TStream& stream, std::size_t count, std::uint8_t byte) {
  std::uint8_t padding[4];
  std::memset(padding, byte, sizeof padding);
  stream.Write(padding, count);
}

// Sets a byte count into a number that the save rewrites; counts above the 32-bit range
// cannot occur in a GLB, whose length field is 32 bits wide.
void AssignCount(TJSONString& number, std::uint64_t count) {
  AssignValue(number, std::int32_t(count));
}

// Raises the alignment of the buffer view that `reader` names in `viewMember` to what
// `componentType` needs. Readers that name no block, or have no component type, ask nothing.
void RequireAlignment(const TJSONValue& reader, const char* viewMember,
                      const TJSONValue& typeHolder, const char* typeMember,
                      std::vector<std::size_t>& alignments) {
  std::int32_t view = 0, componentType = 0;
  if (!reader.TryGetValue(viewMember, view) || view < 0 || std::size_t(view) >= alignments.size())
    return;
  if (!typeHolder.TryGetValue(typeMember, componentType)) return;
  std::size_t& alignment = alignments[std::size_t(view)];
  alignment = std::max(alignment, AlignmentOf(std::uint16_t(componentType)));
}

}  // namespace

TGlb::TGlb() : FJson(std::make_unique<TJSONObject>()) {}

TGlb::~TGlb() = default;

void TGlb::SetJson(std::unique_ptr<TJSONObject> json) {
  if (json.get() == FJson.get()) {
    json.release();  // the document already held stays
    return;
  }
  if (!json) json = std::make_unique<TJSONObject>();
  FJson = std::move(json);
}

bool TGlb::IsGLB(const std::filesystem::path& fileName) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  std::uint8_t bytes[4];
  if (stream.Read(bytes, 4) != 4 || std::memcmp(bytes, kMagic, 4) != 0) return false;
  if (stream.Read(bytes, 4) != 4) return false;
  return ReadUInt32LE(bytes) == kVersion;
}

bool TGlb::TryGetBufferViewRange(const TJSONObject& json, std::int32_t index, std::int32_t& buffer,
                                 std::int32_t& byteOffset, std::int32_t& byteLength) {
  const TJSONValue* views = json.Get(kBufferViews);
  if (!views || !views->IsArray()) return false;
  const TJSONArray& array = *views->AsArray();
  if (index < 0 || std::size_t(index) >= array.Count()) return false;
  const TJSONValue& entry = array.Items(std::size_t(index));
  return entry.TryGetValue(kBuffer, buffer) && entry.TryGetValue(kByteOffset, byteOffset) &&
         entry.TryGetValue(kByteLength, byteLength);
}

void TGlb::LoadFromStream(TStream& stream) {
  std::uint8_t field[4];

  std::size_t got = stream.Read(field, 4);
  if (got != 4 || std::memcmp(field, kMagic, 4) != 0)
    throw EInvalidGLBException("Invalid magic (" + TagText(field, got) + ")");

  std::memset(field, 0, sizeof field);
  got = stream.Read(field, 4);
  if (got != 4 || ReadUInt32LE(field) != kVersion)
    throw EInvalidGLBException("Invalid version (" +
                               std::to_string(std::int32_t(ReadUInt32LE(field))) + ")");

  std::uint32_t totalLength = 0, jsonLength = 0;
  ReadUInt32(stream, totalLength);  // not used: the chunks say where they end
  ReadUInt32(stream, jsonLength);
  stream.ReadBuffer(field, 4);
  if (std::memcmp(field, kJsonChunkType, 4) != 0)
    throw EInvalidGLBException("Invalid chunk type (" + TagText(field, 4) + ")");

  CheckChunkLength(stream, jsonLength, "JSON");
  if (jsonLength > kMaxJsonChunkLength)
    throw EInvalidGLBException("Invalid JSON chunk (" + std::to_string(jsonLength) +
                               " bytes, more than the " + std::to_string(kMaxJsonChunkLength) +
                               " a glTF document may have here)");
  TBytes jsonText;
  jsonText.resize(jsonLength);
  stream.ReadBuffer(jsonText.data(), jsonLength);

  TJSONParseError parseError;
  std::unique_ptr<TJSONValue> parsed = ParseJSONValue(jsonText, &parseError, kMaxDocumentBytes);
  if (!parsed && parseError.OverMemoryLimit)
    throw EInvalidGLBException(
        "Invalid JSON chunk (its document would take more than " +
        std::to_string(kMaxDocumentBytes >> 20) + " MiB of memory; refused at byte " +
        std::to_string(parseError.Offset) + " of " + std::to_string(jsonLength) + ")");
  if (!parsed)
    throw EInvalidGLBException("Invalid JSON chunk (" + parseError.Message + " at byte " +
                               std::to_string(parseError.Offset) + ")");
  if (!parsed->IsObject())
    throw EInvalidGLBException("Invalid JSON chunk (the glTF document is not a JSON object)");
  std::unique_ptr<TJSONObject> json(static_cast<TJSONObject*>(parsed.release()));
  jsonText = TBytes();

  // A missing BIN chunk header (fewer than 8 bytes left) ends the load without blocks.
  std::vector<TBytes> blocks;
  std::uint32_t binLength = 0;
  got = stream.Read(field, 4);
  if (got == 4) binLength = ReadUInt32LE(field);
  if (got == 4 && stream.Read(field, 4) == 4) {
    if (std::memcmp(field, kBinChunkType, 4) != 0)
      throw EInvalidGLBException("Invalid chunk type (" + TagText(field, 4) + ")");
    CheckChunkLength(stream, binLength, "BIN");
    const std::uint64_t binStart = stream.Position();

    const TJSONValue* views = json->Get(kBufferViews);
    if (views && views->IsArray()) {
      const std::size_t count = views->AsArray()->Count();
      // Work out every block's range first, so that the memory they need is known before
      // any of it is taken.
      std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges(count, {0, 0});
      std::uint64_t total = 0;
      for (std::size_t i = 0; i < count; ++i) {
        std::int32_t buffer = 0, offset = 0, length = 0;
        if (!TryGetBufferViewRange(*json, std::int32_t(i), buffer, offset, length)) continue;
        if (offset < 0 || std::uint32_t(offset) >= binLength || length <= 0) continue;
        const std::uint32_t cut =
            std::min<std::uint32_t>(std::uint32_t(length), binLength - std::uint32_t(offset));
        ranges[i] = {std::uint32_t(offset), cut};
        total += cut;
      }
      if (total > binLength + kMaxBlockBytesBeyondChunk)
        throw EInvalidGLBException(
            "Invalid buffer views (they overlap so much that their blocks would take " +
            std::to_string(total) + " bytes of a " + std::to_string(binLength) +
            "-byte BIN chunk)");
      blocks.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        const auto [offset, length] = ranges[i];
        if (length == 0) continue;
        blocks[i].resize(length);
        stream.SetPosition(binStart + offset);
        stream.ReadBuffer(blocks[i].data(), length);
      }
    }
    stream.SetPosition(binStart + binLength);
  }

  FJson = std::move(json);
  FBufferViews = std::move(blocks);
}

void TGlb::LoadFromFile(const std::filesystem::path& fileName) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  LoadFromStream(stream);
}

std::vector<std::size_t> TGlb::ViewAlignments() const {
  // Every accessor that reads a view counts, the views of sparse accessors included: the
  // strictest requirement wins.
  std::vector<std::size_t> alignments(FBufferViews.size(), 1);
  const TJSONValue* accessors = FJson->Get(kAccessors);
  if (!accessors || !accessors->IsArray()) return alignments;
  for (std::size_t a = 0; a < accessors->AsArray()->Count(); ++a) {
    const TJSONValue& accessor = accessors->AsArray()->Items(a);
    RequireAlignment(accessor, kBufferView, accessor, kComponentType, alignments);
    if (const TJSONValue* indices = accessor.FindValue(kSparseIndices))
      RequireAlignment(*indices, kBufferView, *indices, kComponentType, alignments);
    if (const TJSONValue* values = accessor.FindValue(kSparseValues))
      RequireAlignment(*values, kBufferView, accessor, kComponentType, alignments);
  }
  return alignments;
}

void TGlb::CheckBlocksAreTheBinChunk(const TJSONArray& views) const {
  // The save writes every block into the BIN chunk and points its view there. A view whose
  // bytes live elsewhere, or that has no block here, would end up pointing at other bytes.
  if (views.Count() > FBufferViews.size())
    throw Exception("Cannot save: \"bufferViews\" has " + std::to_string(views.Count()) +
                    " entries but the data of only " + std::to_string(FBufferViews.size()) +
                    " of them is here (the file had no BIN chunk for them)");
  for (std::size_t i = 0; i < std::min(views.Count(), FBufferViews.size()); ++i) {
    std::int32_t buffer = 0;
    if (views.Items(i).TryGetValue(kBuffer, buffer) && buffer != 0)
      throw Exception("Cannot save: buffer view " + std::to_string(i) + " names buffer " +
                      std::to_string(buffer) +
                      ", whose bytes are not in the GLB's BIN chunk and would be lost");
  }
  const TJSONValue* buffers = FJson->Get(kBuffers);
  std::string uri;
  if (buffers && buffers->IsArray() && buffers->AsArray()->Count() > 0 &&
      buffers->AsArray()->Items(0).TryGetValue(kUri, uri))
    throw Exception("Cannot save: buffer 0 is the file \"" + uri +
                    "\", not the GLB's BIN chunk, so its views would point at other bytes");
}

void TGlb::SaveToStream(TStream& stream) {
  TJSONArray* views = nullptr;
  if (!FJson->TryGetValue(kBufferViews, views))
    views = FJson->AddPair(kBufferViews, std::make_unique<TJSONArray>()).AsArray();

  CheckBlocksAreTheBinChunk(*views);
  const std::vector<std::size_t> alignments = ViewAlignments();

  // Check every entry and work out the packing before anything changes.
  struct TPlacement {
    TJSONString* ByteOffset;
    TJSONString* ByteLength;
    std::uint64_t Offset;
  };
  std::vector<TPlacement> placements;
  placements.reserve(FBufferViews.size());
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < FBufferViews.size(); ++i) {
    if (i >= views->Count())
      throw Exception("Buffer view " + std::to_string(i) + " has no entry in \"bufferViews\"" +
                      " (it has " + std::to_string(views->Count()) + " entries)");
    TJSONValue& entry = views->Items(i);
    TJSONString* byteOffset = nullptr;
    TJSONString* byteLength = nullptr;
    try {
      byteOffset = entry.GetValue<TJSONNumber*>(kByteOffset);
      byteLength = entry.GetValue<TJSONNumber*>(kByteLength);
    } catch (const EJSONException& e) {
      throw EJSONException("Buffer view " + std::to_string(i) + ": " + e.what());
    }
    const std::size_t alignment = alignments[i];
    packed = (packed + alignment - 1) / alignment * alignment;
    placements.push_back({byteOffset, byteLength, packed});
    packed += FBufferViews[i].size();
  }

  const std::uint64_t binChunkLength = RoundUp4(packed);
  if (binChunkLength > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
    throw Exception("The buffer views hold " + std::to_string(packed) +
                    " bytes, more than a GLB file can hold");

  for (std::size_t i = 0; i < placements.size(); ++i) {
    AssignCount(*placements[i].ByteOffset, placements[i].Offset);
    AssignCount(*placements[i].ByteLength, FBufferViews[i].size());
  }
  TJSONArray* buffers = nullptr;
  if (FJson->TryGetValue(kBuffers, buffers) && buffers->Count() > 0) {
    TJSONNumber* bufferLength = nullptr;
    if (buffers->Items(0).TryGetValue(kByteLength, bufferLength))
      AssignCount(*bufferLength, packed);
  }

  const TBytes jsonText = FJson->ToBytes();
  const std::size_t jsonChunkLength = RoundUp4(jsonText.size());
  if (kHeaderSize + 2 * kChunkHeaderSize + jsonChunkLength + binChunkLength >
      std::numeric_limits<std::uint32_t>::max())
    throw Exception("The glTF document and its buffer views are too large for a GLB file");

  std::uint8_t header[8];
  std::memcpy(header, kMagic, 4);
  WriteUInt32LE(header + 4, kVersion);
  stream.Write(header, 8);
  const std::uint64_t lengthPosition = stream.Position();
  WritePadding(stream, 4, 0);

  WriteChunkHeader(stream, jsonChunkLength, kJsonChunkType);
  stream.Write(jsonText.data(), jsonText.size());
  WritePadding(stream, jsonChunkLength - jsonText.size(), kJsonPadding);

  WriteChunkHeader(stream, binChunkLength, kBinChunkType);
  std::uint64_t written = 0;
  for (std::size_t i = 0; i < FBufferViews.size(); ++i) {
    for (std::uint64_t gap = placements[i].Offset - written; gap > 0;) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(gap, 4));
      WritePadding(stream, n, kBinPadding);
      gap -= n;
    }
    stream.Write(FBufferViews[i].data(), FBufferViews[i].size());
    written = placements[i].Offset + FBufferViews[i].size();
  }
  WritePadding(stream, binChunkLength - packed, kBinPadding);

  // The total length is the stream's size once both chunks are written.
  const std::uint64_t end = stream.Position();
  std::uint8_t total[4];
  WriteUInt32LE(total, std::uint32_t(stream.Size()));
  stream.SetPosition(lengthPosition);
  stream.Write(total, 4);
  stream.SetPosition(end);
}

void TGlb::SaveToFile(const std::filesystem::path& fileName) {
  SaveFileAtomically(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

// ---------------------------------------------------------------------------------------------
// Tables

namespace {

bool TryGetCode(const TJSONValue& entry, const char* member, std::uint16_t& code) {
  std::int32_t value = 0;
  if (!entry.TryGetValue(member, value)) return false;
  code = std::uint16_t(value);  // the low 16 bits
  return true;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The MIME type a picture is stored under, by its class; JPEG is tested first.
const char* MimeTypeOf(const TGraphic& graphic) {
  if (dynamic_cast<const TJPEGImage*>(&graphic)) return kMimeJpeg;
  if (dynamic_cast<const TPngImage*>(&graphic)) return kMimePng;
  throw EInvalidImageTypeException("格納できない画像クラスです (" + graphic.ClassName() + ")");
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

TJSONObject* TGlb::TableEntry(const char* table, std::int32_t index) {
  TJSONValue* found = FJson->Get(table);
  if (!found || !found->IsArray()) return nullptr;
  TJSONArray& array = *found->AsArray();
  if (index < 0 || std::size_t(index) >= array.Count()) return nullptr;
  return array.Items(std::size_t(index)).AsObject();
}

const TJSONObject* TGlb::TableEntry(const char* table, std::int32_t index) const {
  return const_cast<TGlb*>(this)->TableEntry(table, index);
}

void TGlb::CheckTableCanGrow(const char* table) const {
  const TJSONValue* found = FJson->Get(table);
  if (found && !found->IsArray())
    throw EJSONException(std::string("The glTF table \"") + table + "\" is not a JSON array");
}

std::int32_t TGlb::AddEntry(const char* table, std::unique_ptr<TJSONObject> entry) {
  CheckTableCanGrow(table);
  TJSONValue* found = FJson->Get(table);
  if (!found) found = &FJson->AddPair(table, std::make_unique<TJSONArray>());
  TJSONArray& array = *found->AsArray();
  array.Add(std::move(entry));
  return std::int32_t(array.Count() - 1);
}

bool TGlb::TryGetBufferView(std::int32_t index, TBytes& data) const {
  if (index < 0 || std::size_t(index) >= FBufferViews.size()) {
    data.clear();
    return false;
  }
  data = FBufferViews[std::size_t(index)];
  return true;
}

std::span<const std::uint8_t> TGlb::BufferViewBytes(std::int32_t index) const {
  if (index < 0 || std::size_t(index) >= FBufferViews.size()) return {};
  return FBufferViews[std::size_t(index)];
}

bool TGlb::TrySetBufferView(std::int32_t index, TBytes data) {
  if (index < 0 || std::size_t(index) >= FBufferViews.size()) return false;
  FBufferViews[std::size_t(index)] = std::move(data);
  return true;
}

std::int32_t TGlb::AddBufferView(TBytes data) {
  CheckCanAddBufferView();
  std::uint64_t offset = 0;
  for (const TBytes& block : FBufferViews) offset += block.size();
  auto entry = Entry();
  AddValue(*entry, kBuffer, 0);
  entry->AddPair(kByteOffset, std::make_unique<TJSONNumber>(std::to_string(offset)));
  entry->AddPair(kByteLength, std::make_unique<TJSONNumber>(std::to_string(data.size())));
  FBufferViews.push_back(std::move(data));
  try {
    return AddEntry(kBufferViews, std::move(entry));
  } catch (...) {
    FBufferViews.pop_back();
    throw;
  }
}

void TGlb::CheckCanAddBufferView() const {
  // The new entry's index must be its block's index.
  CheckTableCanGrow(kBufferViews);
  const TJSONValue* views = FJson->Get(kBufferViews);
  const std::size_t entries = views ? views->AsArray()->Count() : 0;
  if (entries != FBufferViews.size())
    throw Exception("Cannot add a buffer view: \"bufferViews\" has " + std::to_string(entries) +
                    " entries but the container holds " + std::to_string(FBufferViews.size()) +
                    " blocks");
}

bool TGlb::TryGetAccessor(std::int32_t index, std::int32_t& bufferView,
                          std::uint16_t& componentType) const {
  const TJSONObject* entry = TableEntry(kAccessors, index);
  return entry && entry->TryGetValue(kBufferView, bufferView) &&
         TryGetCode(*entry, kComponentType, componentType);
}

bool TGlb::TryGetSampler(std::int32_t index, std::uint16_t& magFilter, std::uint16_t& minFilter,
                         std::uint16_t& wrapS, std::uint16_t& wrapT) const {
  const TJSONObject* entry = TableEntry(kSamplers, index);
  return entry && TryGetCode(*entry, kMagFilter, magFilter) &&
         TryGetCode(*entry, kMinFilter, minFilter) && TryGetCode(*entry, kWrapS, wrapS) &&
         TryGetCode(*entry, kWrapT, wrapT);
}

std::int32_t TGlb::AddSampler(std::uint16_t magFilter, std::uint16_t minFilter, std::uint16_t wrapS,
                              std::uint16_t wrapT) {
  auto entry = Entry();
  AddValue(*entry, kMagFilter, std::int32_t(magFilter));
  AddValue(*entry, kMinFilter, std::int32_t(minFilter));
  AddValue(*entry, kWrapS, std::int32_t(wrapS));
  AddValue(*entry, kWrapT, std::int32_t(wrapT));
  return AddEntry(kSamplers, std::move(entry));
}

bool TGlb::TryGetImage(std::int32_t index, std::string& name, std::string& mimeType,
                       std::int32_t& bufferView) const {
  name.clear();
  mimeType.clear();
  const TJSONObject* entry = TableEntry(kImages, index);
  if (!entry) return false;
  if (!entry->TryGetValue(kName, name)) entry->TryGetValue(kExtraName, name);
  if (!entry->TryGetValue(kBufferView, bufferView)) return false;
  entry->TryGetValue(kMimeType, mimeType);
  return true;
}

std::int32_t TGlb::AddImage(std::string_view name, std::string_view mimeType,
                            std::int32_t bufferView) {
  auto entry = Entry();
  AddValue(*entry, kName, name);
  AddValue(*entry, kBufferView, bufferView);
  AddValue(*entry, kMimeType, mimeType);
  return AddEntry(kImages, std::move(entry));
}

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

TBytes TGlb::GetTextureBytes(std::int32_t index) const {
  std::int32_t sampler = 0, source = 0, bufferView = 0;
  std::string name, mimeType;
  TBytes data;
  if (TryGetTexture(index, sampler, source) && TryGetImage(source, name, mimeType, bufferView))
    TryGetBufferView(bufferView, data);
  return data;
}

bool TGlb::TryGetTexture(std::int32_t index, std::unique_ptr<TGraphic>& graphic) const {
  std::int32_t sampler = 0, source = 0;
  return TryGetTexture(index, sampler, source) && TryGetImageGraphic(source, graphic);
}

bool TGlb::TryGetImageGraphic(std::int32_t index, std::unique_ptr<TGraphic>& graphic) const {
  std::int32_t bufferView = 0;
  std::string name, mimeType;
  if (!TryGetImage(index, name, mimeType, bufferView)) return false;
  // An image whose "bufferView" names no block counts as missing.
  if (bufferView < 0 || std::size_t(bufferView) >= FBufferViews.size()) return false;
  std::unique_ptr<TGraphic> picture;
  if (EqualsIgnoringAsciiCase(mimeType, kMimeJpeg))
    picture = std::make_unique<TJPEGImage>();
  else if (EqualsIgnoringAsciiCase(mimeType, kMimePng))
    picture = std::make_unique<TPngImage>();
  else
    throw EInvalidImageTypeException("未対応のMIMEタイプです (" + mimeType + ")");
  try {
    TSpanStream stream(FBufferViews[std::size_t(bufferView)]);
    picture->LoadFromStream(stream);
  } catch (const std::exception&) {
    return false;
  }
  graphic = std::move(picture);
  return true;
}

bool TGlb::TryGetImageHeader(std::int32_t index, TPictureHeader& header) const {
  std::int32_t bufferView = 0;
  std::string name, mimeType;
  if (!TryGetImage(index, name, mimeType, bufferView)) return false;
  const std::span<const std::uint8_t> bytes = BufferViewBytes(bufferView);
  if (EqualsIgnoringAsciiCase(mimeType, kMimeJpeg)) return TJPEGImage::TryReadHeader(bytes, header);
  if (EqualsIgnoringAsciiCase(mimeType, kMimePng)) return TPngImage::TryReadHeader(bytes, header);
  return false;
}

std::int32_t TGlb::AddTexture(std::string_view name, const TGraphic& graphic) {
  const char* mimeType = MimeTypeOf(graphic);
  TBytes stored = StoredEncoding(graphic);
  // Four tables grow: make sure that each can before the first one does.
  for (const char* table : {kSamplers, kBufferViews, kImages, kTextures}) CheckTableCanGrow(table);
  CheckCanAddBufferView();
  const std::int32_t sampler = AddSampler(kLinear, kLinear, kRepeat, kRepeat);
  const std::int32_t bufferView = AddBufferView(std::move(stored));
  const std::int32_t image = AddImage(name, mimeType, bufferView);
  return AddTexture(sampler, image);
}

std::int32_t TGlb::AddImage(std::string_view name, const TGraphic& graphic) {
  const char* mimeType = MimeTypeOf(graphic);
  TBytes stored = StoredEncoding(graphic);
  for (const char* table : {kBufferViews, kImages}) CheckTableCanGrow(table);
  CheckCanAddBufferView();
  const std::int32_t bufferView = AddBufferView(std::move(stored));
  return AddImage(name, mimeType, bufferView);
}

TGlb::TStoredPicture TGlb::EncodePicture(const TGraphic& graphic) {
  const char* mimeType = MimeTypeOf(graphic);
  return TStoredPicture{StoredEncoding(graphic), mimeType};
}

void TGlb::ReplaceTexture(std::int32_t index, const TGraphic& graphic) {
  ReplaceTexture(index, EncodePicture(graphic));
}

void TGlb::ReplaceTexture(std::int32_t index, TStoredPicture picture) {
  std::int32_t sampler = 0, source = 0;
  if (TryGetTexture(index, sampler, source)) ReplaceImage(source, std::move(picture));
}

void TGlb::ReplaceImage(std::int32_t index, TStoredPicture picture) {
  std::int32_t bufferView = 0;
  std::string name, oldMimeType;
  if (!TryGetImage(index, name, oldMimeType, bufferView)) return;
  if (bufferView < 0 || std::size_t(bufferView) >= FBufferViews.size()) return;
  if (oldMimeType != picture.MimeType)
    SetValue(*TableEntry(kImages, index), kMimeType, std::string_view(picture.MimeType));
  FBufferViews[std::size_t(bufferView)] = std::move(picture.Bytes);
}

std::int32_t TGlb::NodeCount() const {
  const TJSONValue* nodes = FJson->Get(kNodes);
  return nodes && nodes->IsArray() ? std::int32_t(nodes->AsArray()->Count()) : 0;
}

std::string TGlb::GetNodeName(std::int32_t index) const {
  if (index < 0 || index >= NodeCount())
    throw Exception("範囲外のインデックスです (" + std::to_string(index) + ")");
  return FJson->Get(kNodes)->AsArray()->Items(std::size_t(index)).GetValue<std::string>(kName);
}

}  // namespace slabling
