// The layout of a GLB file, as the container reads and writes it and `info` reports it:
//
//   offset 0   magic "glTF", version 2, total length      (3 x 4 bytes, little-endian)
//   offset 12  JSON chunk: length J, type "JSON", J bytes of UTF-8 padded with spaces
//   20 + J     BIN chunk: length B, type "BIN\0", B bytes padded with zero bytes
//
// Chunk lengths of what this program writes are multiples of 4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slabling::glb {

inline constexpr std::uint8_t kMagic[4] = {'g', 'l', 'T', 'F'};
inline constexpr std::uint32_t kVersion = 2;
inline constexpr std::uint8_t kJsonChunkType[4] = {'J', 'S', 'O', 'N'};
inline constexpr std::uint8_t kBinChunkType[4] = {'B', 'I', 'N', 0};
inline constexpr std::uint8_t kJsonPadding = 0x20;  // the JSON chunk is padded with spaces
inline constexpr std::uint8_t kBinPadding = 0x00;   // the BIN chunk with zero bytes

inline constexpr std::size_t kHeaderSize = 12;       // magic, version, total length
inline constexpr std::size_t kLengthOffset = 8;      // of the total length in the header
inline constexpr std::size_t kChunkHeaderSize = 8;   // length, type
inline constexpr std::size_t kJsonChunkAt = kHeaderSize;
// Where the BIN chunk's header stands after a JSON chunk of `jsonLength` bytes.
constexpr std::uint64_t BinChunkAt(std::uint64_t jsonLength) {
  return kJsonChunkAt + kChunkHeaderSize + jsonLength;
}
constexpr std::size_t PaddedLength(std::size_t n) {
  return (n + 3) & ~std::size_t(3);
}
// The total length of a file of two chunks of these (padded) lengths, as its header says it.
constexpr std::uint64_t FileLength(std::uint64_t jsonChunkLength, std::uint64_t binChunkLength) {
  return kHeaderSize + kChunkHeaderSize + jsonChunkLength + kChunkHeaderSize + binChunkLength;
}

// What a file may make a load take beyond its own bytes stays about 1 GB: the JSON text, the
// document parsed from it, and the blocks of overlapping buffer views beyond the BIN chunk.
// Real glTF documents stay far below each of these. A save keeps to the same limits, so that
// what is written can be read again.
inline constexpr std::uint32_t kMaxJsonChunkLength = 128u << 20;
// A parsed document takes many times the memory of its text (a JSON text of zeros, 40 times).
inline constexpr std::size_t kMaxDocumentBytes = 640u << 20;
// Overlapping buffer views are legal, but each gets a block of its own.
inline constexpr std::uint64_t kMaxBlockBytesBeyondChunk = 256ull << 20;

struct TLimits {
  std::uint32_t JsonChunkLength = kMaxJsonChunkLength;
  std::size_t DocumentBytes = kMaxDocumentBytes;
  std::uint64_t BlockBytesBeyondChunk = kMaxBlockBytesBeyondChunk;
};

}  // namespace slabling::glb
