// The quick way to a PNG file's pixels: the image data of a picture without interlacing, its
// IDAT chunks joined and inflated in one call with libdeflate, then unfiltered in place (SSE2 on
// x86-64, plain C++ elsewhere). It decodes only what it can vouch for: every IDAT chunk intact,
// the zlib stream whole with its checksum, exactly the rows the header promises, filter types
// 0 to 4. Anything else is left to libspng, whose verdict on the file stands (TPngImage).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace slabling::png {

// What QuickDecodeImageData made of a file's image data.
enum class TQuickDecode {
  NotCovered,  // damaged or unusual: decode the file with libspng
  Decoded,     // the rows are in place; something follows the zlib stream in its IDAT chunks
  Exact,       // the same, and the IDAT chunks hold the zlib stream and nothing else
};

// Decodes the image data of `file`, whose first IDAT chunk starts at `firstChunk`, into `out`:
// `height` rows of `rowBytes` bytes each (`pixelBytes` bytes a pixel, at least 1). `out` has
// room for height * (rowBytes + 1) bytes, the rows with their filter bytes; afterwards its first
// height * rowBytes bytes hold the rows. When it returns NotCovered, `out` holds nothing usable.
TQuickDecode QuickDecodeImageData(std::span<const std::uint8_t> file, std::size_t firstChunk,
                                  std::uint32_t height, std::size_t rowBytes,
                                  std::size_t pixelBytes, std::uint8_t* out);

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
