// TGlb: a glTF 2.0 asset in the binary container format GLB.
//
// The container owns the glTF JSON document and one byte block per buffer view (block i is
// the content of entry i of "bufferViews"). Replacing a block moves nothing else; saving packs
// all blocks, in order and aligned for their accessors, into the one BIN chunk and rewrites the
// "byteOffset" and "byteLength" numbers of the buffer views and the buffer.
//
// Loading throws EInvalidGLBException for a stream that is not a GLB it can read, and
// EStreamError when the stream ends early; a failed load leaves the container as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/UBase.h"
#include "base/UStreams.h"
#include "json/UJSON.h"

namespace slabling {

class EInvalidGLBException : public Exception {
 public:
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

  // Repacks the blocks, updates the document's numbers and writes the GLB at the stream's
  // position. Throws before writing anything when a block has no "bufferViews" entry with
  // "byteOffset" and "byteLength" numbers; the document is then unchanged.
  void SaveToStream(TStream& stream);
  // Saves into a temporary file beside `fileName` and renames it over the file once complete,
  // so that a failed save leaves an existing file as it was.
  void SaveToFile(const std::filesystem::path& fileName);

  TJSONObject& Json() { return *FJson; }
  const TJSONObject& Json() const { return *FJson; }
  // Takes the document over; setting the document already held keeps it.
  void SetJson(std::unique_ptr<TJSONObject> json);

  std::size_t BufferViewCount() const { return FBufferViews.size(); }

 protected:
  std::unique_ptr<TJSONObject> FJson;
  std::vector<TBytes> FBufferViews;

 private:
  // Reads "buffer", "byteOffset" and "byteLength" of buffer view `index` of `json`.
  static bool TryGetBufferViewRange(const TJSONObject& json, std::int32_t index,
                                    std::int32_t& buffer, std::int32_t& byteOffset,
                                    std::int32_t& byteLength);
};

}  // namespace slabling
