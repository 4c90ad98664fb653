// The quick way to a PNG file's pixels: the image data of a picture without interlacing
// inflated straight into the picture's memory, then unfiltered in place (SSE2 on x86-64, plain
// C++ elsewhere). Where ISA-L is built in (x86-64 and ARM Linux), the IDAT chunks are inflated
// as they are read, a piece at a time, and each row is unfiltered soon after it is whole;
// elsewhere (the web page) they are joined and inflated in one call with libdeflate. It decodes
// only what it can vouch for: every IDAT chunk intact, the zlib stream whole with its checksum,
// exactly the rows the header promises, filter types 0 to 4. Anything else is left to libspng,
// whose verdict on the file stands (TPngImage). One difference is ISA-L's: it builds a Huffman
// code that leaves codes unused, which zlib (and so libspng) calls a damaged block; such a
// stream is read where its checksum vouches for every row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace slabling::png {

// What QuickDecodeImageData made of a file's image data.
enum class TQuickDecode {
  NotCovered,  // damaged or unusual: decode the file with libspng
  Decoded,     // the rows are in place; something follows the zlib stream in its IDAT chunks
  Exact,       // the same, and the IDAT chunks hold the zlib stream and nothing else
  // A decode that gave the file's memory back in part can no longer leave the file to libspng:
  // it tells what it found, as libspng would report it.
  BadFilter,      // a filter type beyond 4
  DamagedStream,  // the zlib stream broken, or its checksum wrong
  ShortStream,    // the zlib stream ends before the rows are whole
};

// What a caller lets a decode do with memory, and what it hears as the rows come.
struct TReading {
  // The caller gives up the file's memory: the pages of its image data are given back to the
  // system as they are read (GiveBackMemory: Linux, with ISA-L), so that a large file and its
  // picture are not held whole at once. Only the bytes before the first IDAT chunk are sure to
  // be there afterwards. A fault met once pages have gone back is reported as BadFilter,
  // DamagedStream or ShortStream, or the picture read (Decoded) where libspng reads it too;
  // before that, and without SpendFile, every fault is NotCovered. (Where ISA-L has read a
  // block zlib refuses, see above, and a later fault follows, the fault is told where libspng
  // would have told of the block.)
  bool SpendFile = false;
  // Hears rows [first, end) each time more of them are unfiltered, top to bottom, from the
  // first row on (they lie at `out` then as afterwards). A decode that comes to NotCovered
  // may have told of rows it then does not give.
  std::function<void(std::uint32_t first, std::uint32_t end)> Rows{};
  // The memory of the rows heard goes back once they are heard (all but the last row heard,
  // which the next row is unfiltered with): for a caller that wants the rows only as they come.
  bool SpendRows = false;
};

// Decodes the image data of `file`, whose first IDAT chunk starts at `firstChunk`, into `out`:
// `height` rows of `rowBytes` bytes each (`pixelBytes` bytes a pixel, at least 1). `out` has
// room for (height + 1) * (rowBytes + 1) bytes: the rows with their filter bytes, and a row
// more, where a stream that goes on past the rows shows it. Afterwards its first
// height * rowBytes bytes hold the rows; unless it returns Decoded or Exact, `out` holds
// nothing usable.
TQuickDecode QuickDecodeImageData(std::span<const std::uint8_t> file, std::size_t firstChunk,
                                  std::uint32_t height, std::size_t rowBytes,
                                  std::size_t pixelBytes, std::uint8_t* out,
                                  const TReading& reading = {});

// Unfilters `height` rows in place: `data` holds each row's filter byte followed by its
// `rowBytes` bytes; afterwards its first height * rowBytes bytes hold the rows without their
// filter bytes. False at a filter type beyond 4 (the rows are spoilt then).
bool UnfilterRows(std::uint8_t* data, std::uint32_t height, std::size_t rowBytes,
                  std::size_t pixelBytes);

// Whether TPngImage decodes the quick way where it can: true unless turned off (for the whole
// program). Off, libspng decodes every file, as the reference the tests and benchmarks compare.
void SetQuickDecode(bool on);
bool QuickDecode();

}  // namespace slabling::png
