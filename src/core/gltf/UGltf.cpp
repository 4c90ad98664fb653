// TGlb's container: reading a GLB into the document and its blocks. Saving them back is in
// UGltfSave.cpp, the tables and texture operations in UGltfTables.cpp.
#include "gltf/UGltf.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <string>

#include "base/UText.h"
#include "gltf/UGlbLayout.h"
#include "gltf/UGltfKeys.h"
#include "json/UJSONHelper.h"

namespace slabling {

using namespace gltf;
using namespace glb;

namespace {

// The bytes of a magic or chunk type as text for a message: cut at the first zero byte,
// printable ASCII as it is, other bytes as \xNN.
std::string TagText(const std::uint8_t* bytes, std::size_t count) {
  // The zero cut makes the type bytes 'B', 'I', 'N', 0 read as "BIN", while a stray byte 1 shows
  // up as \x01.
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
  // Compared before the caller allocates or reads anything, so a corrupt length field ends in this
  // error and not in a huge allocation.
  const std::uint64_t left = stream.Remaining();
  if (length > left)
    throw EStreamError(TErrorKind::InvalidGlb,
                       std::string("GLB ") + chunk + " chunk length " + std::to_string(length) +
                           " exceeds the " + std::to_string(left) + " bytes left in the stream",
                       {.Limit = left, .Amount = length});
}

void CheckChunkType(const std::uint8_t type[4], const std::uint8_t expected[4]) {
  if (std::memcmp(type, expected, 4) != 0)
    throw EInvalidGLBException("Invalid chunk type (" + TagText(type, 4) + ")");
}

// ---------------------------------------------------------------------------------------------
// The steps of a load

// The file header: the magic and the version, and the total length it states, which is not
// used: the chunks say where they end.
std::uint32_t ReadFileHeader(TStream& stream) {
  std::uint8_t field[4];
  std::size_t got = stream.Read(field, 4);
  if (got != 4 || std::memcmp(field, kMagic, 4) != 0)
    throw EInvalidGLBException("Invalid magic (" + TagText(field, got) + ")");

  std::memset(field, 0, sizeof field);
  got = stream.Read(field, 4);
  if (got != 4 || ReadUInt32LE(field) != kVersion)
    throw EInvalidGLBException("Invalid version (" +
                               std::to_string(std::int32_t(ReadUInt32LE(field))) + ")");

  std::uint32_t totalLength = 0;
  ReadUInt32(stream, totalLength);
  return totalLength;
}

// The glTF document of a JSON chunk's text, within the memory the limits allow.
std::unique_ptr<TJSONObject> ParseDocument(const TBytes& jsonText, const TLimits& limits) {
  TJSONParseError parseError;
  std::unique_ptr<TJSONValue> parsed = ParseJSONValue(jsonText, &parseError, limits.DocumentBytes);
  if (!parsed && parseError.OverMemoryLimit)
    throw EInvalidGLBException(
        TErrorKind::DocumentTooLarge,
        "Invalid JSON chunk (its document would take more than " +
            std::to_string(limits.DocumentBytes >> 20) + " MiB of memory; refused at byte " +
            std::to_string(parseError.Offset) + " of " + std::to_string(jsonText.size()) + ")",
        {.Limit = limits.DocumentBytes});
  if (!parsed)
    throw EInvalidGLBException("Invalid JSON chunk (" + parseError.Message + " at byte " +
                               std::to_string(parseError.Offset) + ")");
  if (!parsed->IsObject())
    throw EInvalidGLBException("Invalid JSON chunk (the glTF document is not a JSON object)");
  return std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(parsed.release()));
}

// The JSON chunk: its header, then its text, parsed. The text is freed once parsed.
std::unique_ptr<TJSONObject> ReadJsonChunk(TStream& stream, const TLimits& limits) {
  std::uint32_t jsonLength = 0;
  ReadUInt32(stream, jsonLength);
  std::uint8_t type[4];
  stream.ReadBuffer(type, 4);
  CheckChunkType(type, kJsonChunkType);

  CheckChunkLength(stream, jsonLength, "JSON");
  if (jsonLength > limits.JsonChunkLength)
    throw EInvalidGLBException(
        TErrorKind::DocumentTooLarge,
        "Invalid JSON chunk (" + std::to_string(jsonLength) + " bytes, more than the " +
            std::to_string(limits.JsonChunkLength) + " a glTF document may have here)",
        {.Limit = limits.JsonChunkLength, .Amount = jsonLength});
  TBytes jsonText;
  jsonText.resize(jsonLength);
  stream.ReadBuffer(jsonText.data(), jsonLength);
  return ParseDocument(jsonText, limits);
}

// Reads "buffer", "byteOffset" and "byteLength" of a buffer view entry.
bool TryGetBufferViewRange(const TJSONValue& entry, std::int32_t& buffer, std::int32_t& byteOffset,
                           std::int32_t& byteLength) {
  // "byteOffset" may be left out: glTF's default is 0.
  byteOffset = 0;
  if (entry.FindValue(kByteOffset) && !entry.TryGetValue(kByteOffset, byteOffset)) return false;
  return entry.TryGetValue(kBuffer, buffer) && entry.TryGetValue(kByteLength, byteLength);
}

struct TBlockRange {
  std::uint32_t Offset = 0, Length = 0;  // an empty range: no block
};

// Where the block of each buffer view of `json` lies in a BIN chunk of `binLength` bytes, cut
// to the chunk. All are worked out before any block is read, so that the memory the blocks
// need is known, and checked, before any of it is taken.
std::vector<TBlockRange> BlockRanges(const TJSONObject& json, std::uint32_t binLength,
                                     const TLimits& limits) {
  const TJSONValue* views = json.Get(kBufferViews);
  if (!views || !views->IsArray()) return {};
  const TJSONArray& entries = *views->AsArray();
  std::vector<TBlockRange> ranges(entries.Count());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < entries.Count(); ++i) {
    std::int32_t buffer = 0, offset = 0, length = 0;
    if (!TryGetBufferViewRange(entries.Items(i), buffer, offset, length)) continue;
    if (offset < 0 || std::uint32_t(offset) >= binLength || length <= 0) continue;
    const std::uint32_t cut =
        std::min<std::uint32_t>(std::uint32_t(length), binLength - std::uint32_t(offset));
    ranges[i] = {std::uint32_t(offset), cut};
    total += cut;
  }
  if (total > binLength + limits.BlockBytesBeyondChunk)
    throw EInvalidGLBException(
        TErrorKind::DocumentTooLarge,
        "Invalid buffer views (they overlap so much that their blocks would take " +
            std::to_string(total) + " bytes of a " + std::to_string(binLength) + "-byte BIN chunk)",
        {.Limit = binLength + limits.BlockBytesBeyondChunk, .Amount = total});
  return ranges;
}

// The BIN chunk, cut into one block per buffer view of `json`, and the stream left after it.
// A missing BIN chunk header (fewer than 8 bytes left) gives no blocks.
std::vector<TBytes> ReadBinChunk(TStream& stream, const TJSONObject& json, const TLimits& limits) {
  std::uint8_t field[4];
  const std::size_t got = stream.Read(field, 4);
  if (got != 4) return {};
  const std::uint32_t binLength = ReadUInt32LE(field);
  if (stream.Read(field, 4) != 4) return {};
  CheckChunkType(field, kBinChunkType);
  CheckChunkLength(stream, binLength, "BIN");
  const std::uint64_t binStart = stream.Position();

  const std::vector<TBlockRange> ranges = BlockRanges(json, binLength, limits);
  std::vector<TBytes> blocks(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const auto [offset, length] = ranges[i];
    if (length == 0) continue;
    blocks[i].resize(length);
    stream.SetPosition(binStart + offset);
    stream.ReadBuffer(blocks[i].data(), length);
  }
  stream.SetPosition(binStart + binLength);
  return blocks;
}

}  // namespace

// The document pointer starts out non-null, and SetJson keeps it so; the other methods dereference
// it without a check.
TGlb::TGlb() : FJson(std::make_unique<TJSONObject>()) {}

TGlb::~TGlb() = default;

void TGlb::SetJson(std::unique_ptr<TJSONObject> json) {
  if (json.get() == FJson.get()) {
    json.release();  // the document already held stays
    return;
  }
  if (!json) json = std::make_unique<TJSONObject>();
  FJson = std::move(json);
  Changed();
}

bool TGlb::IsGLB(const std::filesystem::path& fileName) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  std::uint8_t bytes[4];
  // Only the first 8 bytes are looked at: a file shorter than that gives false, and true says
  // nothing about whether the chunks behind the header can be loaded.
  if (stream.Read(bytes, 4) != 4 || std::memcmp(bytes, kMagic, 4) != 0) return false;
  if (stream.Read(bytes, 4) != 4) return false;
  return ReadUInt32LE(bytes) == kVersion;
}

void TGlb::LoadFromStream(TStream& stream) {
  // Nothing changes until all is read.
  const std::uint32_t headerLength = ReadFileHeader(stream);
  std::unique_ptr<TJSONObject> json = ReadJsonChunk(stream, FLimits);
  std::vector<TBytes> blocks = ReadBinChunk(stream, *json, FLimits);
  FJson = std::move(json);
  FBufferViews = std::move(blocks);
  FHeaderLength = headerLength;
  Changed();
}

void TGlb::LoadFromFile(const std::filesystem::path& fileName) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  try {
    LoadFromStream(stream);
  } catch (Exception& e) {
    // The exception is caught by reference and rethrown as the same object, so its concrete type
    // survives and a file name already set is kept.
    e.SetFileIfUnknown(fileName.string());
    throw;
  }
}

}  // namespace slabling
