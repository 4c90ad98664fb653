// TGlb's container: reading a GLB into the document and its blocks, and packing them back.
// The tables and texture operations are in UGltfTables.cpp.
#include "gltf/UGltf.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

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
    // Single-byte types can start anywhere, and an unknown code is treated the same way, so it
    // never blocks a save.
    default:
      return 1;
  }
}

void WriteChunkHeader(TStream& stream, std::size_t length, const std::uint8_t type[4]) {
  std::uint8_t header[kChunkHeaderSize];
  // The length given here is the padded one, because a GLB chunk length counts its padding; a
  // reader finds the next chunk by it.
  WriteUInt32LE(header, std::uint32_t(length));
  std::memcpy(header + 4, type, 4);
  stream.Write(header, sizeof header);
}

void WritePadding(TStream& stream, std::size_t count, std::uint8_t byte) {
  // `count` must not exceed 4, the size of this buffer; longer gaps are written in several calls.
  std::uint8_t padding[4];
  std::memset(padding, byte, sizeof padding);
  stream.Write(padding, count);
}

// Sets a byte count into a number that the save rewrites; counts above the 32-bit range
// cannot occur in a GLB, whose length field is 32 bits wide.
void AssignCount(TJSONString& number, std::uint64_t count) {
  // The cast loses nothing: SaveToStream refuses a BIN chunk above 2147483647 bytes before it
  // assigns a number, and each offset and length it passes is at most that.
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
  // Taking the maximum makes the result independent of the order in which the accessors are
  // visited.
  std::size_t& alignment = alignments[std::size_t(view)];
  alignment = std::max(alignment, AlignmentOf(std::uint16_t(componentType)));
}


}  // namespace

// The document pointer starts out non-null, and SetJson keeps it so; the other methods dereference
// it without a check.
TGlb::TGlb() : FJson(std::make_unique<TJSONObject>()) {}

TGlb::~TGlb() = default;

void TGlb::SetJson(std::unique_ptr<TJSONObject> json) {
  // Both pointers own the same object here. Releasing the incoming one stops it from deleting the
  // document that FJson still holds when it goes out of scope.
  if (json.get() == FJson.get()) {
    json.release();  // the document already held stays
    return;
  }
  // Null stands for an empty document, so that FJson never becomes null.
  if (!json) json = std::make_unique<TJSONObject>();
  FJson = std::move(json);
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

bool TGlb::TryGetBufferViewRange(const TJSONObject& json, std::int32_t index, std::int32_t& buffer,
                                 std::int32_t& byteOffset, std::int32_t& byteLength) {
  const TJSONValue* views = json.Get(kBufferViews);
  if (!views || !views->IsArray()) return false;
  const TJSONArray& array = *views->AsArray();
  if (index < 0 || std::size_t(index) >= array.Count()) return false;
  const TJSONValue& entry = array.Items(std::size_t(index));
  // "byteOffset" may be left out: glTF's default is 0.
  byteOffset = 0;
  // A missing offset is fine, but one that is present and does not convert makes the whole range
  // unusable; it is not taken for 0.
  if (entry.FindValue(kByteOffset) && !entry.TryGetValue(kByteOffset, byteOffset)) return false;
  return entry.TryGetValue(kBuffer, buffer) && entry.TryGetValue(kByteLength, byteLength);
}

void TGlb::LoadFromStream(TStream& stream) {
  std::uint8_t field[4];

  std::size_t got = stream.Read(field, 4);
  if (got != 4 || std::memcmp(field, kMagic, 4) != 0)
    throw EInvalidGLBException("Invalid magic (" + TagText(field, got) + ")");

  // Clears the magic out of the buffer, so that a short read does not put its bytes into the
  // message: a stream that ends right after the magic is reported as version 0.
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

  // Two separate bounds, both before the text is allocated: the length must fit in what the stream
  // still holds, and then under the configured limit.
  CheckChunkLength(stream, jsonLength, "JSON");
  if (jsonLength > FLimits.JsonChunkLength)
    throw EInvalidGLBException(TErrorKind::DocumentTooLarge,
                               "Invalid JSON chunk (" + std::to_string(jsonLength) +
                                   " bytes, more than the " +
                                   std::to_string(FLimits.JsonChunkLength) +
                                   " a glTF document may have here)",
                               {.Limit = FLimits.JsonChunkLength, .Amount = jsonLength});
  TBytes jsonText;
  jsonText.resize(jsonLength);
  stream.ReadBuffer(jsonText.data(), jsonLength);

  TJSONParseError parseError;
  // The parser gets the memory limit itself, so that a small text that expands into a huge
  // document is refused while parsing. A null result therefore has two causes, told apart by
  // OverMemoryLimit.
  std::unique_ptr<TJSONValue> parsed =
      ParseJSONValue(jsonText, &parseError, FLimits.DocumentBytes);
  if (!parsed && parseError.OverMemoryLimit)
    throw EInvalidGLBException(
        TErrorKind::DocumentTooLarge,
        "Invalid JSON chunk (its document would take more than " +
            std::to_string(FLimits.DocumentBytes >> 20) + " MiB of memory; refused at byte " +
            std::to_string(parseError.Offset) + " of " + std::to_string(jsonLength) + ")",
        {.Limit = FLimits.DocumentBytes});
  if (!parsed)
    throw EInvalidGLBException("Invalid JSON chunk (" + parseError.Message + " at byte " +
                               std::to_string(parseError.Offset) + ")");
  if (!parsed->IsObject())
    throw EInvalidGLBException("Invalid JSON chunk (the glTF document is not a JSON object)");
  // The IsObject check above makes this downcast valid; ownership passes from `parsed` to `json`.
  std::unique_ptr<TJSONObject> json(static_cast<TJSONObject*>(parsed.release()));
  // Frees the text before the blocks are allocated, which keeps the two from adding up in peak
  // memory.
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
    // Buffer view offsets count from here, the first data byte after the chunk header.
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
        // A view that cannot be read or lies outside the chunk keeps the range {0, 0}. It still
        // gets a block, an empty one, so that block i goes on matching entry i of the table.
        if (!TryGetBufferViewRange(*json, std::int32_t(i), buffer, offset, length)) continue;
        if (offset < 0 || std::uint32_t(offset) >= binLength || length <= 0) continue;
        // A view that runs past the chunk is cut at its end: offset 80 and length 50 in a 100-byte
        // chunk give 20 bytes.
        const std::uint32_t cut =
            std::min<std::uint32_t>(std::uint32_t(length), binLength - std::uint32_t(offset));
        ranges[i] = {std::uint32_t(offset), cut};
        total += cut;
      }
      // Views that do not overlap add up to at most the chunk's length, so only overlap can use
      // the extra allowance. With the default 256 MiB, three views that each cover a whole 200 MiB
      // chunk need 600 MiB, over the 456 MiB allowed.
      if (total > binLength + FLimits.BlockBytesBeyondChunk)
        throw EInvalidGLBException(
            TErrorKind::DocumentTooLarge,
            "Invalid buffer views (they overlap so much that their blocks would take " +
                std::to_string(total) + " bytes of a " + std::to_string(binLength) +
                "-byte BIN chunk)",
            {.Limit = binLength + FLimits.BlockBytesBeyondChunk, .Amount = total});
      blocks.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        const auto [offset, length] = ranges[i];
        if (length == 0) continue;
        blocks[i].resize(length);
        stream.SetPosition(binStart + offset);
        stream.ReadBuffer(blocks[i].data(), length);
      }
    }
    // The blocks were read in table order, which need not be file order, so the stream is set to
    // the chunk's end explicitly.
    stream.SetPosition(binStart + binLength);
  }

  // The members change only here, after everything that can throw; the moves themselves do not
  // throw. This is what keeps the old contents after a failed load.
  FJson = std::move(json);
  FBufferViews = std::move(blocks);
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

std::vector<std::size_t> TGlb::ViewAlignments() const {
  // Every accessor that reads a view counts, the views of sparse accessors included: the
  // strictest requirement wins.
  std::vector<std::size_t> alignments(FBufferViews.size(), 1);
  const TJSONValue* accessors = FJson->Get(kAccessors);
  if (!accessors || !accessors->IsArray()) return alignments;
  for (std::size_t a = 0; a < accessors->AsArray()->Count(); ++a) {
    const TJSONValue& accessor = accessors->AsArray()->Items(a);
    RequireAlignment(accessor, kBufferView, accessor, kComponentType, alignments);
    // Sparse indices carry a component type of their own, apart from the accessor's.
    if (const TJSONValue* indices = accessor.FindValue(kSparseIndices))
      RequireAlignment(*indices, kBufferView, *indices, kComponentType, alignments);
    // Sparse values have no component type; they share the accessor's, so the view comes from
    // `values` and the type from `accessor`.
    if (const TJSONValue* values = accessor.FindValue(kSparseValues))
      RequireAlignment(*values, kBufferView, accessor, kComponentType, alignments);
  }
  return alignments;
}

void TGlb::CheckBlocksAreTheBinChunk(const TJSONArray& views) const {
  // The save writes every block into the BIN chunk and points its view there. A view whose
  // bytes live elsewhere, or that has no block here, would end up pointing at other bytes.
  if (views.Count() > FBufferViews.size())
    throw Exception(TErrorKind::InvalidDocument, "Cannot save: \"bufferViews\" has " + std::to_string(views.Count()) +
                    " entries but the data of only " + std::to_string(FBufferViews.size()) +
                    " of them is here (the file had no BIN chunk for them)");
  for (std::size_t i = 0; i < std::min(views.Count(), FBufferViews.size()); ++i) {
    std::int32_t buffer = 0;
    // An entry without a readable "buffer" passes; only one that names a buffer other than 0 is
    // refused.
    if (views.Items(i).TryGetValue(kBuffer, buffer) && buffer != 0)
      throw Exception(TErrorKind::InvalidDocument, "Cannot save: buffer view " + std::to_string(i) + " names buffer " +
                      std::to_string(buffer) +
                      ", whose bytes are not in the GLB's BIN chunk and would be lost");
  }
  // Only buffer 0 needs a look, since the loop above has refused views that name another one. A
  // "uri" means that its bytes are in an outside file or a data URI.
  const TJSONValue* buffers = FJson->Get(kBuffers);
  std::string uri;
  if (buffers && buffers->IsArray() && buffers->AsArray()->Count() > 0 &&
      buffers->AsArray()->Items(0).TryGetValue(kUri, uri))
    throw Exception(TErrorKind::InvalidDocument, "Cannot save: buffer 0 is the file \"" + uri +
                    "\", not the GLB's BIN chunk, so its views would point at other bytes");
}

// Works in a fixed order: check the entries, compute the packing, rewrite the numbers in the
// document, turn it into text, and only then write. The text has to come after the rewriting
// because it contains the new offsets, and before the first write because its size may still be
// refused.
void TGlb::SaveToStream(TStream& stream) {
  TJSONArray* views = nullptr;
  if (!FJson->TryGetValue(kBufferViews, views))
    views = FJson->AddPair(kBufferViews, std::make_unique<TJSONArray>()).AsArray();

  CheckBlocksAreTheBinChunk(*views);
  const std::vector<std::size_t> alignments = ViewAlignments();

  // Check every entry and work out the packing before anything changes.
  struct TPlacement {
    // These point into the document's own number nodes. ByteOffset is null for an entry without
    // that member; Offset counts from the start of the BIN data.
    TJSONString* ByteOffset;
    TJSONString* ByteLength;
    std::uint64_t Offset;
  };
  std::vector<TPlacement> placements;
  placements.reserve(FBufferViews.size());
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < FBufferViews.size(); ++i) {
    // CheckBlocksAreTheBinChunk has refused more entries than blocks; this refuses more blocks
    // than entries, so past the loop the two counts are equal.
    if (i >= views->Count())
      throw Exception(TErrorKind::InvalidDocument, "Buffer view " + std::to_string(i) + " has no entry in \"bufferViews\"" +
                      " (it has " + std::to_string(views->Count()) + " entries)");
    TJSONValue& entry = views->Items(i);
    TJSONString* byteOffset = nullptr;  // may be left out, when it is 0
    TJSONString* byteLength = nullptr;
    try {
      if (!entry.IsObject()) entry.GetValue<TJSONNumber*>(kByteLength);  // says what is wrong
      if (entry.FindValue(kByteOffset)) byteOffset = entry.GetValue<TJSONNumber*>(kByteOffset);
      byteLength = entry.GetValue<TJSONNumber*>(kByteLength);
    } catch (const EJSONException& e) {
      throw EJSONException("Buffer view " + std::to_string(i) + ": " + e.what());
    }
    const std::size_t alignment = alignments[i];
    // Rounds up to the next multiple of the alignment: after a 10-byte block, a view of floats
    // gets (10 + 3) / 4 * 4 = 12, which leaves a gap of 2 bytes.
    packed = (packed + alignment - 1) / alignment * alignment;
    placements.push_back({byteOffset, byteLength, packed});
    packed += FBufferViews[i].size();
  }

  const std::uint64_t binChunkLength = PaddedLength(packed);
  // The bound is the signed maximum, half of what the chunk's length field could hold, because the
  // document's numbers are assigned as 32-bit signed integers.
  if (binChunkLength > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
    throw Exception(TErrorKind::InvalidDocument, "The buffer views hold " + std::to_string(packed) +
                    " bytes, more than a GLB file can hold");

  // The numbers are rewritten, and put back should the document turn out too large to write.
  std::vector<std::pair<TJSONString*, std::string>> rewritten;
  std::vector<TJSONObject*> inserted;
  // Each change to an existing number goes through here, so that its old text is kept for the
  // rollback below.
  const auto assign = [&](TJSONString& number, std::uint64_t count) {
    rewritten.emplace_back(&number, number.Value());
    AssignCount(number, count);
  };
  for (std::size_t i = 0; i < placements.size(); ++i) {
    // An entry without "byteOffset" whose block lands at 0 is left alone, as the default already
    // says 0.
    if (placements[i].ByteOffset) {
      assign(*placements[i].ByteOffset, placements[i].Offset);
    } else if (placements[i].Offset != 0) {
      // A view that relied on the default now needs its offset, beside its length.
      TJSONObject& entry = *views->Items(i).AsObject();
      entry.InsertPair(entry.Position(kByteLength), kByteOffset, JSONCount(placements[i].Offset));
      inserted.push_back(&entry);
    }
    assign(*placements[i].ByteLength, FBufferViews[i].size());
  }
  TJSONArray* buffers = nullptr;
  if (FJson->TryGetValue(kBuffers, buffers) && buffers->Count() > 0) {
    TJSONNumber* bufferLength = nullptr;
    // The buffer's length leaves out the end padding, while the chunk header counts it: 13 packed
    // bytes give "byteLength" 13 in a 16-byte chunk.
    if (buffers->Items(0).TryGetValue(kByteLength, bufferLength)) assign(*bufferLength, packed);
  }
  TBytes jsonText;
  try {
    CheckReadableAgain(jsonText, binChunkLength);
  } catch (...) {
    // Undoes both kinds of change: the old number texts go back, and the offsets that were
    // inserted are removed again.
    for (auto& [number, text] : rewritten) number->SetText(std::move(text));
    for (TJSONObject* entry : inserted) entry->RemovePair(kByteOffset);
    throw;
  }
  const std::size_t jsonChunkLength = PaddedLength(jsonText.size());

  std::uint8_t header[8];
  std::memcpy(header, kMagic, 4);
  WriteUInt32LE(header + 4, kVersion);
  stream.Write(header, 8);
  // The total length is not written yet; four zero bytes hold its place, and this position is kept
  // to fill them in at the end.
  const std::uint64_t lengthPosition = stream.Position();
  WritePadding(stream, 4, 0);

  // The header takes 12 bytes, each chunk header 8 and the JSON a multiple of 4, so the BIN data
  // starts at a multiple of 4 and the view alignments hold in the file too. A 21-byte text is
  // padded to 24, which puts the data at 12 + 8 + 24 + 8 = 52.
  WriteChunkHeader(stream, jsonChunkLength, kJsonChunkType);
  stream.Write(jsonText.data(), jsonText.size());
  WritePadding(stream, jsonChunkLength - jsonText.size(), kJsonPadding);

  WriteChunkHeader(stream, binChunkLength, kBinChunkType);
  std::uint64_t written = 0;
  for (std::size_t i = 0; i < FBufferViews.size(); ++i) {
    // `written` is the end of the previous block. Offsets were only ever rounded up from there, so
    // the subtraction cannot go below zero. The gap is filled in steps of at most 4 bytes, the
    // most WritePadding takes.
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
  // Seeks back to fill in the length, so the target stream must be seekable; afterwards the
  // position returns to the end, where a caller can go on writing.
  stream.SetPosition(lengthPosition);
  stream.Write(total, 4);
  stream.SetPosition(end);
}

void TGlb::CheckReadableAgain(TBytes& jsonText, std::uint64_t binChunkLength) const {
  // Never write what the reader would refuse: a JSON chunk over its limit, or a document that
  // would take more memory than it allows.
  jsonText = FJson->ToBytes();
  if (jsonText.size() > FLimits.JsonChunkLength)
    throw Exception(TErrorKind::DocumentTooLarge,
                    "The glTF document is " + std::to_string(jsonText.size()) +
                        " bytes of JSON, more than the " + std::to_string(FLimits.JsonChunkLength) +
                        " a GLB may have to be read again",
                    {.Limit = FLimits.JsonChunkLength, .Amount = jsonText.size()});
  // The text size alone does not bound this: many short values take far more memory parsed than as
  // text, so the cost is computed from the document itself.
  if (const std::size_t cost = ParsedMemoryCost(*FJson); cost > FLimits.DocumentBytes)
    throw Exception(TErrorKind::DocumentTooLarge,
                    "The glTF document would take more than " +
                        std::to_string(FLimits.DocumentBytes) + " bytes of memory to read again",
                    {.Limit = FLimits.DocumentBytes, .Amount = cost});
  // Guards the 32-bit total length field, counting 28 bytes of headers. Under the default limits
  // the sum stays below it, with at most 128 MiB of JSON and under 2 GiB of BIN data; it matters
  // once SetLimits allows a larger JSON chunk.
  if (kHeaderSize + 2 * kChunkHeaderSize + PaddedLength(jsonText.size()) + binChunkLength >
      std::numeric_limits<std::uint32_t>::max())
    throw Exception(TErrorKind::InvalidDocument,
                    "The glTF document and its buffer views are too large for a GLB file");
}

void TGlb::SaveToFile(const std::filesystem::path& fileName) {
  // An exception from SaveToStream has to leave this callback, since that is how the helper learns
  // that the temporary file must not replace the old one.
  SaveFileAtomically(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

}  // namespace slabling
