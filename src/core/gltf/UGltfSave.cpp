// TGlb's save: the views' numbers rewritten, the blocks placed with the alignment their
// accessors need, and the file planned, then written, chunk by chunk (UGltf.h). Reading a
// GLB is in UGltf.cpp.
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

// ---------------------------------------------------------------------------------------------
// The steps of a save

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

// Calls `visit(number, image)` for each number of the document that names a buffer view: the
// accessors', their sparse indices' and values' (`image` null), the images' (`image` the entry).
template <typename TValue, typename TVisit>  // TValue: TJSONValue or const TJSONValue
void ForEachViewNumber(TValue& json, TVisit&& visit) {
  const auto number = [&](TValue* holder, TValue* image) {
    TValue* value = holder ? holder->FindValue(kBufferView) : nullptr;
    if (value && value->IsNumber()) visit(*value, image);
  };
  for (const char* table : {kAccessors, kImages}) {
    TValue* found = json.FindValue(table);
    for (std::size_t i = 0; found && found->AsArray() && i < found->AsArray()->Count(); ++i) {
      TValue& entry = found->AsArray()->Items(i);
      number(&entry, table == kImages ? &entry : nullptr);
      for (const char* part : {kSparseIndices, kSparseValues})
        if (table == kAccessors) number(entry.FindValue(part), nullptr);
    }
  }
}

std::int32_t NumberValue(const TJSONValue& number) {
  std::int32_t value = -1;
  return number.TryGetValue("", value) ? value : -1;
}

// A PNG ends with its IEND chunk's CRC (AE 42 60 82), a JPEG with its end-of-image marker
// (FF D9): neither ends in a zero byte, so that such a picture ends at the last byte of its
// stored block that is not 0. A block of zeros alone is no picture and keeps its length.
bool IsPictureType(std::string_view mimeType) {
  return EqualsIgnoringAsciiCase(mimeType, "image/png") ||
         EqualsIgnoringAsciiCase(mimeType, "image/jpeg");
}
std::uint64_t PictureLength(std::span<const std::uint8_t> block) {
  std::size_t length = block.size();
  while (length > 0 && block[length - 1] == 0) --length;
  return length == 0 ? block.size() : length;
}

// The numbers of a "bufferViews" entry that a save rewrites.
struct TViewNumbers {
  TJSONObject* Entry;
  TJSONString* ByteOffset;  // null when left out, as it may be when it is 0
  TJSONString* ByteLength;
};

// The numbers of the entries of the first `blocks` buffer views. Throws for a view without an
// entry, or an entry without its numbers.
std::vector<TViewNumbers> FindViewNumbers(TJSONArray& views, std::size_t blocks) {
  std::vector<TViewNumbers> numbers;
  numbers.reserve(blocks);
  for (std::size_t i = 0; i < blocks; ++i) {
    if (i >= views.Count())
      throw Exception(TErrorKind::InvalidDocument,
                      "Buffer view " + std::to_string(i) + " has no entry in \"bufferViews\"" +
                          " (it has " + std::to_string(views.Count()) + " entries)",
                      {.Field = kBufferViews, .Limit = views.Count(), .Amount = i});
    TJSONValue& entry = views.Items(i);
    TViewNumbers found{entry.AsObject(), nullptr, nullptr};
    try {
      if (!found.Entry) entry.GetValue<TJSONNumber*>(kByteLength);  // says what is wrong
      if (entry.FindValue(kByteOffset))
        found.ByteOffset = entry.GetValue<TJSONNumber*>(kByteOffset);
      found.ByteLength = entry.GetValue<TJSONNumber*>(kByteLength);
    } catch (const EJSONException& e) {
      throw EJSONException(TErrorKind::InvalidDocument,
                           "Buffer view " + std::to_string(i) + ": " + e.what(),
                           {.Field = e.Facts().Field});
    }
    numbers.push_back(found);
  }
  return numbers;
}

// Sets a byte count into a number that the save rewrites; counts above the 32-bit range
// cannot occur in a GLB, whose length field is 32 bits wide.
void AssignCount(TJSONString& number, std::uint64_t count) {
  AssignValue(number, std::int32_t(count));
}

// The save's new numbers in the document, with what they replaced, so that a save that fails
// after them can put the document back as it was.
class TNumbersRewrite {
 public:
  void Assign(TJSONString& number, std::uint64_t count) {
    FReplaced.emplace_back(&number, number.Value());
    AssignCount(number, count);
  }
  // Gives a view its place in the BIN chunk. A view that relied on the default offset of 0 and
  // is placed elsewhere now needs its offset, beside its length.
  void Place(const TViewNumbers& view, std::uint64_t offset, std::uint64_t length) {
    if (view.ByteOffset) {
      Assign(*view.ByteOffset, offset);
    } else if (offset != 0) {
      FInserted.push_back(view.Entry);
      view.Entry->InsertPair(view.Entry->Position(kByteLength), kByteOffset, JSONCount(offset));
    }
    Assign(*view.ByteLength, length);
  }
  void RollBack() {
    for (auto& [number, text] : FReplaced) number->SetText(std::move(text));
    for (TJSONObject* entry : FInserted) entry->RemovePair(kByteOffset);
  }

 private:
  std::vector<std::pair<TJSONString*, std::string>> FReplaced;
  std::vector<TJSONObject*> FInserted;
};

// ---------------------------------------------------------------------------------------------
// Writing

void WritePadding(TStream& stream, std::uint64_t count, std::uint8_t byte) {
  std::uint8_t padding[64];
  std::memset(padding, byte, sizeof padding);
  while (count > 0) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, sizeof padding));
    stream.Write(padding, n);
    count -= n;
  }
}

// The file's header, total length included: it is known before the chunks are written, so
// the writer never goes back and serves streams that cannot seek.
void WriteFileHeader(TStream& stream, std::uint64_t totalLength) {
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, kMagic, 4);
  WriteUInt32LE(header + 4, kVersion);
  WriteUInt32LE(header + kLengthOffset, std::uint32_t(totalLength));
  stream.Write(header, sizeof header);
}

void WriteChunkHeader(TStream& stream, std::uint64_t length, const std::uint8_t type[4]) {
  std::uint8_t header[kChunkHeaderSize];
  WriteUInt32LE(header, std::uint32_t(length));
  std::memcpy(header + 4, type, 4);
  stream.Write(header, sizeof header);
}

void WriteJsonChunk(TStream& stream, const TBytes& jsonText) {
  const std::size_t jsonChunkLength = PaddedLength(jsonText.size());
  WriteChunkHeader(stream, jsonChunkLength, kJsonChunkType);
  stream.Write(jsonText.data(), jsonText.size());
  WritePadding(stream, jsonChunkLength - jsonText.size(), kJsonPadding);
}

}  // namespace

void TGlb::CheckBlocksAreTheBinChunk(const TJSONArray& views) const {
  // The save writes every block into the BIN chunk and points its view there. A view whose
  // bytes live elsewhere, or that has no block here, would end up pointing at other bytes.
  if (views.Count() > FBufferViews.size())
    throw Exception(TErrorKind::InvalidDocument,
                    "Cannot save: \"bufferViews\" has " + std::to_string(views.Count()) +
                        " entries but the data of only " + std::to_string(FBufferViews.size()) +
                        " of them is here (the file had no BIN chunk for them)",
                    {.Field = kBufferViews, .Limit = FBufferViews.size(), .Amount = views.Count()});
  for (std::size_t i = 0; i < std::min(views.Count(), FBufferViews.size()); ++i) {
    std::int32_t buffer = 0;
    if (views.Items(i).TryGetValue(kBuffer, buffer) && buffer != 0)
      throw Exception(TErrorKind::InvalidDocument,
                      "Cannot save: buffer view " + std::to_string(i) + " names buffer " +
                          std::to_string(buffer) +
                          ", whose bytes are not in the GLB's BIN chunk and would be lost",
                      {.Field = kBuffer, .Value = std::to_string(buffer)});
  }
  const TJSONValue* buffers = FJson->Get(kBuffers);
  std::string uri;
  if (buffers && buffers->IsArray() && buffers->AsArray()->Count() > 0 &&
      buffers->AsArray()->Items(0).TryGetValue(kUri, uri))
    throw Exception(TErrorKind::InvalidDocument,
                    "Cannot save: buffer 0 is the file \"" + uri +
                        "\", not the GLB's BIN chunk, so its views would point at other bytes",
                    {.Field = kUri, .Value = uri});
}

void TGlb::SetPacking(TPacking packing) {
  FPacking = packing;
  Changed();
}

bool TGlb::TryRemoveBufferView(std::int32_t index) {
  TJSONArray* views = nullptr;
  if (index < 0 || std::size_t(index) >= FBufferViews.size() ||
      !FJson->TryGetValue(kBufferViews, views) || std::size_t(index) >= views->Count())
    return false;
  std::vector<TJSONValue*> after;
  bool named = false;
  ForEachViewNumber<TJSONValue>(*FJson, [&](TJSONValue& number, const TJSONValue*) {
    const std::int32_t view = NumberValue(number);
    named |= view == index;
    if (view > index) after.push_back(&number);
  });
  if (named) return false;
  for (TJSONValue* number : after) AssignValue(*number->AsString(), NumberValue(*number) - 1);
  views->Remove(std::size_t(index));
  FBufferViews.erase(FBufferViews.begin() + index);
  Changed();
  return true;
}

std::vector<std::size_t> TGlb::ViewAlignments() const {
  // Every accessor that reads a view counts, the views of sparse accessors included: the
  // strictest requirement wins. glTF asks no more; a compact packing starts every view on a
  // 4-byte boundary, as glTF tools do.
  std::vector<std::size_t> alignments(FBufferViews.size(), FPacking == TPacking::Compact ? 4 : 1);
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

std::vector<std::uint64_t> TGlb::PackedLengths() const {
  std::vector<std::uint64_t> lengths;
  lengths.reserve(FBufferViews.size());
  for (const TBytes& block : FBufferViews) lengths.push_back(block.size());
  if (FPacking != TPacking::Compact) return lengths;
  // The views that PNG or JPEG images name and nothing else reads.
  enum TUse : std::uint8_t { kUnnamed, kPicture, kOther };
  std::vector<TUse> uses(FBufferViews.size(), kUnnamed);
  ForEachViewNumber<const TJSONValue>(
      *FJson, [&](const TJSONValue& number, const TJSONValue* image) {
        const std::int32_t view = NumberValue(number);
        if (view < 0 || std::size_t(view) >= uses.size()) return;
        std::string mimeType;
        const bool picture =
            image && image->TryGetValue(kMimeType, mimeType) && IsPictureType(mimeType);
        TUse& use = uses[std::size_t(view)];
        use = picture && use != kOther ? kPicture : kOther;
      });
  for (std::size_t i = 0; i < lengths.size(); ++i)
    if (uses[i] == kPicture) lengths[i] = PictureLength(FBufferViews[i]);
  return lengths;
}

std::vector<TGlb::TSavePlan::TPlacement> TGlb::PlaceBlocks() const {
  const std::vector<std::size_t> alignments = ViewAlignments();
  const std::vector<std::uint64_t> lengths = PackedLengths();
  std::vector<TSavePlan::TPlacement> placements;
  placements.reserve(FBufferViews.size());
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < FBufferViews.size(); ++i) {
    const std::size_t alignment = alignments[i];
    packed = (packed + alignment - 1) / alignment * alignment;
    placements.push_back({packed, lengths[i]});
    packed += lengths[i];
  }
  return placements;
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
  if (const std::size_t cost = ParsedMemoryCost(*FJson); cost > FLimits.DocumentBytes)
    throw Exception(TErrorKind::DocumentTooLarge,
                    "The glTF document would take more than " +
                        std::to_string(FLimits.DocumentBytes) + " bytes of memory to read again",
                    {.Limit = FLimits.DocumentBytes, .Amount = cost});
  const std::uint64_t fileLength = FileLength(PaddedLength(jsonText.size()), binChunkLength);
  if (fileLength > std::numeric_limits<std::uint32_t>::max())
    throw Exception(TErrorKind::InvalidDocument,
                    "The glTF document and its buffer views are too large for a GLB file",
                    {.Limit = std::numeric_limits<std::uint32_t>::max(), .Amount = fileLength});
}

TGlb::TSavePlan TGlb::PlanSave() {
  TJSONArray* views = nullptr;
  if (!FJson->TryGetValue(kBufferViews, views))
    views = FJson->AddPair(kBufferViews, std::make_unique<TJSONArray>()).AsArray();

  // Check every entry and work out the packing before anything changes.
  CheckBlocksAreTheBinChunk(*views);
  const std::vector<TViewNumbers> numbers = FindViewNumbers(*views, FBufferViews.size());
  TSavePlan plan;
  plan.FPlacements = PlaceBlocks();
  const std::uint64_t packed =
      plan.FPlacements.empty() ? 0
                               : plan.FPlacements.back().Offset + plan.FPlacements.back().Length;
  plan.FBinChunkLength = PaddedLength(packed);
  if (plan.FBinChunkLength > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
    throw Exception(
        TErrorKind::InvalidDocument,
        "The buffer views hold " + std::to_string(packed) + " bytes, more than a GLB file can hold",
        {.Field = kBufferViews,
         .Limit = std::uint64_t(std::numeric_limits<std::int32_t>::max()),
         .Amount = packed});

  // The numbers are rewritten, and put back should the document turn out too large to write.
  TNumbersRewrite rewrite;
  try {
    for (std::size_t i = 0; i < numbers.size(); ++i)
      rewrite.Place(numbers[i], plan.FPlacements[i].Offset, plan.FPlacements[i].Length);
    TJSONArray* buffers = nullptr;
    TJSONNumber* bufferLength = nullptr;
    if (FJson->TryGetValue(kBuffers, buffers) && buffers->Count() > 0 &&
        buffers->Items(0).TryGetValue(kByteLength, bufferLength))
      rewrite.Assign(*bufferLength, packed);
    CheckReadableAgain(plan.FJsonText, plan.FBinChunkLength);
  } catch (...) {
    rewrite.RollBack();
    throw;
  }
  plan.FSize = FileLength(PaddedLength(plan.FJsonText.size()), plan.FBinChunkLength);
  Changed();  // the numbers
  plan.FOwner = this;
  plan.FRevision = FRevision;
  return plan;
}

void TGlb::WriteBinChunk(const TSavePlan& plan, TStream& stream) const {
  WriteChunkHeader(stream, plan.FBinChunkLength, kBinChunkType);
  std::uint64_t written = 0;
  for (std::size_t i = 0; i < plan.FPlacements.size(); ++i) {
    const auto [offset, length] = plan.FPlacements[i];
    WritePadding(stream, offset - written, kBinPadding);  // what the block's alignment skips
    // Should the block have changed after all, it is cut or padded to its planned length: the
    // file keeps the layout its header and document describe.
    const std::span<const std::uint8_t> block = BufferViewBytes(std::int32_t(i));
    const std::size_t n = std::size_t(std::min<std::uint64_t>(block.size(), length));
    stream.Write(block.data(), n);
    WritePadding(stream, length - n, kBinPadding);
    written = offset + length;
  }
  WritePadding(stream, plan.FBinChunkLength - written, kBinPadding);
}

void TGlb::WritePlan(const TSavePlan& plan, TStream& stream) const {
  assert(plan.FOwner == this && plan.FRevision == FRevision &&
         "a save plan is written by the container that made it, before it changes");
  WriteFileHeader(stream, plan.FSize);
  WriteJsonChunk(stream, plan.FJsonText);
  WriteBinChunk(plan, stream);
}

void TGlb::SaveToStream(TStream& stream) {
  WritePlan(PlanSave(), stream);
}

void TGlb::SaveToFile(const std::filesystem::path& fileName) {
  SaveFileAtomically(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TGlb::SaveToFile(const std::filesystem::path& fileName, const TSavePlan& plan) const {
  SaveFileAtomically(fileName, [this, &plan](TStream& stream) { WritePlan(plan, stream); });
}

}  // namespace slabling
