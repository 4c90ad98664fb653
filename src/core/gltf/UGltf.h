// TGlb: a glTF 2.0 asset in the binary container format GLB.
//
// The container owns the glTF JSON document and one byte block per buffer view (block i is
// the content of entry i of "bufferViews"). Replacing a block moves nothing else; saving packs
// all blocks, in order and aligned for their accessors (or as compactly as glTF allows:
// SetPacking), into the one BIN chunk and rewrites the "byteOffset" and "byteLength" numbers of
// the buffer views and the buffer.
//
// Loading throws EInvalidGLBException for a stream that is not a GLB it can read, and
// EStreamError when the stream ends early; a failed load leaves the container as it was.
// Pictures are stored and decoded through the abstract picture (TGraphic): the container
// knows bytes and MIME types, not the picture classes.
//
// The container is in UGltf.cpp, the tables and texture operations in UGltfTables.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/UBase.h"
#include "base/UStreams.h"
#include "gltf/UGlbLayout.h"
#include "json/UJSON.h"
#include "picture/UGraphics.h"

namespace slabling {

// A stream that is not a GLB the container can read (kind InvalidGlb, or DocumentTooLarge), or
// a node hierarchy that is no tree (kind InvalidDocument, UNodes.h).
class EInvalidGLBException : public Exception {
 public:
  explicit EInvalidGLBException(const std::string& message)
      : Exception(TErrorKind::InvalidGlb, message) {}
  using Exception::Exception;
};

// A picture class or a MIME type that the texture operations cannot handle
// (kind UnsupportedPicture).
class EInvalidImageTypeException : public Exception {
 public:
  explicit EInvalidImageTypeException(const std::string& message)
      : Exception(TErrorKind::UnsupportedPicture, message) {}
  using Exception::Exception;
};

class TGlb {
 public:
  // An empty container: the document is an empty object, there are no blocks.
  TGlb();
  virtual ~TGlb();
  TGlb(const TGlb&) = delete;
  TGlb& operator=(const TGlb&) = delete;

  // Whether the file begins with the GLB magic and version 2. Throws EStreamError when the
  // file cannot be opened.
  static bool IsGLB(const std::filesystem::path& fileName);

  // Reads a GLB from the stream's position: the header, the JSON chunk and, when its header
  // follows, the BIN chunk, cut into one block per buffer view. Bytes after the BIN chunk are
  // not read. A stream that ends after the JSON chunk gives a container without blocks.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::filesystem::path& fileName);
  // The total length that the header of the GLB last loaded states, which the load does not
  // use (the chunks say where they end): a reader of the file that trusts it may go wrong when
  // it is not the file's length. None for a container that was never loaded.
  std::optional<std::uint32_t> HeaderLength() const { return FHeaderLength; }

  // Repacks the blocks, updates the document's numbers and writes the GLB at the stream's
  // position, front to back without seeking. Throws before writing anything when a block has
  // no "bufferViews" entry with "byteOffset" and "byteLength" numbers, or the file could not be
  // read again; the document is then unchanged. The same as WritePlan(PlanSave(), stream).
  void SaveToStream(TStream& stream);
  // Saves into a temporary file beside `fileName` and renames it over the file once complete,
  // so that a failed save leaves an existing file as it was.
  void SaveToFile(const std::filesystem::path& fileName);

  // A save in two steps, for a caller that must know the file's size before it is written
  // (to report it, or to weigh it against a limit) without serialising the document twice.
  // PlanSave does everything SaveToStream does before its first byte (the checks, the packing,
  // the document's new numbers, the document's text) and throws as it does; the plan then
  // knows the file's size, and WritePlan writes exactly Size() bytes at the stream's position,
  // as often as it is asked. A plan belongs to the container that made it and holds only while
  // the container does not change: after any change (a block, a table, the document, a load)
  // plan again. Debug builds assert that none of the container's own operations ran in
  // between; a change made through Json() is the caller's to avoid.
  class TSavePlan {
   public:
    TSavePlan(TSavePlan&&) noexcept = default;
    TSavePlan& operator=(TSavePlan&&) noexcept = default;
    // The file's length in bytes.
    std::uint64_t Size() const { return FSize; }

   private:
    friend class TGlb;
    TSavePlan() = default;
    struct TPlacement {
      std::uint64_t Offset, Length;  // in the BIN chunk
    };
    TBytes FJsonText;                     // the document, before its padding
    std::vector<TPlacement> FPlacements;  // one per block
    std::uint64_t FBinChunkLength = 0;    // padded
    std::uint64_t FSize = 0;
    const TGlb* FOwner = nullptr;
    std::uint64_t FRevision = 0;
  };
  TSavePlan PlanSave();
  void WritePlan(const TSavePlan& plan, TStream& stream) const;
  // Writes the plan as SaveToFile(fileName) writes a file.
  void SaveToFile(const std::filesystem::path& fileName, const TSavePlan& plan) const;

  // How a save lays out the blocks in the BIN chunk. Stored writes each block as it is held,
  // a picture in its stored form (zero bytes up to a multiple of 8192, EncodePicture), each
  // view aligned only as its accessors need: a file loaded and saved again keeps its bytes.
  // Compact writes what glTF needs and no more: every view starts on a 4-byte boundary (and on
  // its accessors' component size), and the view of a PNG or JPEG image that no accessor reads
  // ends where its picture ends, without the zero bytes after it. The blocks themselves stay as
  // they are (GetTextureBytes still gives the stored form). Kept across loads, as the limits are.
  enum class TPacking { Stored, Compact };
  TPacking Packing() const { return FPacking; }
  void SetPacking(TPacking packing);

  // The limits loads and saves keep (UGlbLayout.h); smaller ones let tests reach them.
  const glb::TLimits& Limits() const { return FLimits; }
  void SetLimits(const glb::TLimits& limits) { FLimits = limits; }

  TJSONObject& Json() { return *FJson; }
  const TJSONObject& Json() const { return *FJson; }
  // Takes the document over; setting the document already held keeps it.
  void SetJson(std::unique_ptr<TJSONObject> json);

  std::size_t BufferViewCount() const { return FBufferViews.size(); }

  // The tables of the document. A look-up (TryGet) never throws: a missing table, an index
  // out of range or a missing or unconvertible member gives false, and its outputs mean
  // something only when it gives true. An addition appends an entry to its table (creating
  // the table at the end of the document when it is missing) and returns the entry's index.

  // A copy of block `index`; false and an empty block when there is none.
  bool TryGetBufferView(std::int32_t index, TBytes& data) const;
  // Block `index` itself, valid until the block changes; empty when there is none.
  std::span<const std::uint8_t> BufferViewBytes(std::int32_t index) const;
  // Replaces block `index` with `data`; false, and nothing changed, when there is no such block.
  // The save recomputes the view's "byteLength".
  bool TrySetBufferView(std::int32_t index, TBytes data);
  // Appends `data` as a new block with a "bufferViews" entry: "buffer" 0, "byteOffset" the
  // length of all blocks before it (the save computes the real one), "byteLength".
  std::int32_t AddBufferView(TBytes data);
  // Removes block `index` and its "bufferViews" entry; the numbers of the views after it that
  // accessors (their sparse indices and values too) and images name go down by one. False, and
  // nothing changed, when there is no such block or entry, or an accessor or image names it.
  bool TryRemoveBufferView(std::int32_t index);
  bool TryGetAccessor(std::int32_t index, std::int32_t& bufferView,
                      std::uint16_t& componentType) const;
  bool TryGetSampler(std::int32_t index, std::uint16_t& magFilter, std::uint16_t& minFilter,
                     std::uint16_t& wrapS, std::uint16_t& wrapT) const;
  std::int32_t AddSampler(std::uint16_t magFilter, std::uint16_t minFilter, std::uint16_t wrapS,
                          std::uint16_t wrapT);
  // True when "bufferView" is read. "name" (or else "extra.name") and "mimeType" are optional:
  // `name` and `mimeType` are emptied first and stay empty when missing.
  bool TryGetImage(std::int32_t index, std::string& name, std::string& mimeType,
                   std::int32_t& bufferView) const;
  std::int32_t AddImage(std::string_view name, std::string_view mimeType, std::int32_t bufferView);
  bool TryGetTexture(std::int32_t index, std::int32_t& sampler, std::int32_t& source) const;
  std::int32_t AddTexture(std::int32_t sampler, std::int32_t source);

  // An image's bytes are read only from the BIN chunk: the image operations below throw
  // Exception (kind InvalidDocument, Field "buffer" or "uri") when the image's buffer view
  // names a buffer other than 0, or buffer 0 is a file of its own ("uri"), since the view's
  // block then holds the BIN chunk's bytes at its offset rather than the image's.

  // The block of the image that texture `index` uses, or an empty block.
  TBytes GetTextureBytes(std::int32_t index) const;
  // Decodes the picture of texture `index`, by its image's MIME type ("image/png" or
  // "image/jpeg", in any letter case). False, and no picture, when the texture, its image or
  // its block is missing or the bytes do not decode; throws EInvalidImageTypeException
  // ("未対応のMIMEタイプです (%s)") for any other MIME type.
  bool TryGetTexture(std::int32_t index, std::unique_ptr<TGraphic>& graphic) const;
  // Decodes the picture of image `index`, as TryGetTexture does for a texture.
  bool TryGetImageGraphic(std::int32_t index, std::unique_ptr<TGraphic>& graphic) const;
  // Reads the size and pixel format of image `index` from its picture's header, without
  // decoding it. False when the image, its block or a readable header is missing, or its MIME
  // type is neither PNG nor JPEG.
  bool TryGetImageHeader(std::int32_t index, TPictureHeader& header) const;
  // Stores `graphic` as a new texture with its own sampler, block, buffer view and image named
  // `name`. Throws EInvalidImageTypeException ("格納できない画像クラスです (%s)") for a picture
  // that is neither PNG nor JPEG; nothing changes then, nor when the encoder throws.
  std::int32_t AddTexture(std::string_view name, const TGraphic& graphic);
  // Stores `graphic` as a new image named `name`, with its own block and buffer view but no
  // texture (a thumbnail that only meta data names, say). All or nothing, as AddTexture.
  std::int32_t AddImage(std::string_view name, const TGraphic& graphic);
  // Replaces the picture of texture `index`: its image's block becomes the new encoding, and
  // its "mimeType" is set when it differs. A texture or image that does not exist changes
  // nothing; the picture's class is checked first all the same.
  void ReplaceTexture(std::int32_t index, const TGraphic& graphic);

  // A picture in the form in which it is stored, with its MIME type.
  struct TStoredPicture {
    TBytes Bytes;
    std::string MimeType;
  };
  // Encodes a picture the way the texture operations store it: its encoding followed by zero
  // bytes up to a multiple of 8192 bytes. Throws EInvalidImageTypeException for a picture that
  // is neither PNG nor JPEG. Touches no container, so pictures may be encoded in parallel.
  static TStoredPicture EncodePicture(const TGraphic& graphic);
  // ReplaceTexture with a picture encoded beforehand.
  void ReplaceTexture(std::int32_t index, TStoredPicture picture);
  // Replaces the picture of image `index` itself, as ReplaceTexture does for a texture's image.
  void ReplaceImage(std::int32_t index, TStoredPicture picture);

  // Entry `index` of a top-level table ("nodes", "materials", ...), when the table is an array
  // and the entry an object; nullptr otherwise.
  TJSONObject* TableEntry(const char* table, std::int32_t index);
  const TJSONObject* TableEntry(const char* table, std::int32_t index) const;

  // The number of nodes, 0 without a "nodes" table.
  std::int32_t NodeCount() const;
  // The "name" of node `index`. Throws Exception ("範囲外のインデックスです (%s)", kind
  // IndexOutOfRange) for an index out of range and EJSONException for a node without a name.
  std::string GetNodeName(std::int32_t index) const;

 protected:
  std::unique_ptr<TJSONObject> FJson;
  std::vector<TBytes> FBufferViews;
  glb::TLimits FLimits;
  TPacking FPacking = TPacking::Stored;

 private:
  // Counts the container's changes, so that a plan can tell that it is still the container's.
  void Changed() { ++FRevision; }

  // Entry `index` of a top-level table, when the table is an array and the entry an object.
  std::int32_t AddEntry(const char* table, std::unique_ptr<TJSONObject> entry);
  // Throws EJSONException when the top-level member `table` exists but is not an array.
  void CheckTableCanGrow(const char* table) const;
  // Throws unless a new buffer view entry would get the index of its new block.
  void CheckCanAddBufferView() const;
  // The block of image `index` and its MIME type; nullptr when the image, its "bufferView" or
  // that block is missing. Throws when the view's bytes are not in the BIN chunk.
  const TBytes* ImageBlock(std::int32_t index, std::string& mimeType) const;

  // The steps of PlanSave. Throws unless every "bufferViews" entry has a block here and names
  // buffer 0, and buffer 0 is the BIN chunk rather than an external file.
  void CheckBlocksAreTheBinChunk(const TJSONArray& views) const;
  // The alignment of each block: the widest component type of the accessors that read it,
  // and at least 4 bytes when the packing is compact.
  std::vector<std::size_t> ViewAlignments() const;
  // The length each block takes in the file: the block's own, or for a compact packing a
  // picture's without the zero bytes of its stored form.
  std::vector<std::uint64_t> PackedLengths() const;
  // Where each block goes in the BIN chunk, aligned for its accessors, one after the other.
  std::vector<TSavePlan::TPlacement> PlaceBlocks() const;
  // Writes the document's text into `jsonText`; throws unless the reader could read the file
  // again: its JSON chunk, the memory its document takes, and the whole file within limits.
  void CheckReadableAgain(TBytes& jsonText, std::uint64_t binChunkLength) const;
  // Writes the blocks at their places in a BIN chunk of the plan's length.
  void WriteBinChunk(const TSavePlan& plan, TStream& stream) const;

  std::uint64_t FRevision = 0;
  std::optional<std::uint32_t> FHeaderLength;
};

}  // namespace slabling
