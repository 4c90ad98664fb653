// The fast encoder of photographs' image data: each row filtered with whichever of None, Sub,
// Up, Average and Paeth leaves the smallest sum of magnitudes (the bytes taken as signed), and
// the rows compressed with no search for repeats: each block of rows gets a Huffman code made
// from its own bytes, and runs of a repeated byte are written as repeats of the byte before.
// Photographs offer few repeats to search for, so this is several times faster than a deflate
// level and no larger; drawn pictures, full of repeats, are left to libdeflate.
//
// A large picture is compressed in two pieces on two threads (where the build has threads):
// each piece is independent deflate data that ends on a byte boundary, the pieces' Adler-32
// checksums are combined, and the result is one ordinary zlib stream.
//
// The filters and the Huffman coding use the widest instructions the CPU has: AVX2 and BMI2
// (asked at run time), else SSE2 on x86-64 or SIMD128 in WebAssembly, else plain C++. Every
// path writes the same bytes.
//
// Nothing here throws but std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace slabling {

// At most how many bytes FastZlibCompress writes for `bytes` bytes in `pieces` pieces.
std::size_t FastZlibBound(std::size_t bytes, int pieces = 2);

// Compresses `in` into a zlib stream at `out` (room for FastZlibBound(in.size(), pieces) bytes),
// in `pieces` independent pieces (1 or 2; more than one runs on two threads); returns its length.
std::size_t FastZlibCompress(std::span<const std::uint8_t> in, std::uint8_t* out, int pieces);

// How many pieces the image data of a picture of `rowBytes` x `height` is compressed in.
int FastPiecesFor(std::uint32_t height, std::size_t rowBytes);

// At most how many bytes WriteFastImageData writes for a picture of `rowBytes` x `height`.
std::size_t FastImageDataBound(std::uint32_t height, std::size_t rowBytes, int pieces = 2);

// Filters the rows of `pixels` (`height` rows of `rowBytes` bytes, `pixelBytes` bytes a pixel,
// 1 for depths below 8) and compresses them in `pieces` pieces into IDAT chunks at `out` (room
// for FastImageDataBound bytes); returns the chunks' length.
std::size_t WriteFastImageData(const std::uint8_t* pixels, std::uint32_t height,
                               std::size_t rowBytes, std::size_t pixelBytes, std::uint8_t* out,
                               int pieces);

// The IDAT chunks WriteFastImageData writes, each where its piece was written (the second
// empty for one piece).
struct TFastImageChunks {
  std::span<const std::uint8_t> First, Second;
};

// WriteFastImageData without moving the chunks together: for writing them out as they are.
TFastImageChunks WriteFastImageChunks(const std::uint8_t* pixels, std::uint32_t height,
                                      std::size_t rowBytes, std::size_t pixelBytes,
                                      std::uint8_t* out, int pieces);

// The room each piece's chunk needs at most (Second 0 where there is one piece); together they
// are FastImageDataBound.
struct TFastImageRooms {
  std::size_t First, Second;
};
TFastImageRooms FastImageRooms(std::uint32_t height, std::size_t rowBytes, int pieces = 2);

// WriteFastImageChunks with each piece's chunk at a place of its own: the first at `first`, the
// second at `second` (FastImageRooms' bytes each). With `releasePixels`, the whole pages of rows
// that no piece reads again go back to the system as the encoding goes (on Linux; elsewhere
// nothing changes): they read as zeros afterwards, so only a caller that has done with the
// pixels may ask for it, and it then frees them.
TFastImageChunks WriteFastImagePieces(const std::uint8_t* pixels, std::uint32_t height,
                                      std::size_t rowBytes, std::size_t pixelBytes,
                                      std::uint8_t* first, std::uint8_t* second, int pieces,
                                      bool releasePixels);

// The encoder's paths by the instructions they use, narrowest first.
enum class TFastPath { Portable, Vector128, Avx2 };

// The path in use: the widest this CPU has unless LimitFastPath asked for a narrower one.
TFastPath FastPathInUse();

// Takes no wider path than `widest` from now on (nor one wider than the CPU has); gives the one
// in use before. For tests and benchmarks, which check and time each path on one machine.
TFastPath LimitFastPath(TFastPath widest);

// The Adler-32 checksum of two pieces of data, from the checksums of each and the length of
// the second.
std::uint32_t CombineAdler32(std::uint32_t first, std::uint32_t second, std::size_t secondBytes);

}  // namespace slabling
