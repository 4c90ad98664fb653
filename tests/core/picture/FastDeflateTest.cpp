// The fast photo encoder: its zlib streams inflate with zlib to the very bytes, its image data
// decodes with libspng and with zlib plus a plain unfilter to the very pixels, for every pixel
// format, odd and extreme sizes, in one piece and in two; and TPngImage takes it for
// photographs only.
#include <gtest/gtest.h>

#include <spng.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "picture/UFastDeflate.h"
#include "picture/UPngImage.h"
#include "support/PictureFiles.h"

namespace slabling {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::PixelsOf;

// Inflates a whole zlib stream (checksum included); fails the test unless it ends exactly at
// the end of `stream`.
Bytes Inflate(const std::uint8_t* stream, std::size_t size, std::size_t expected) {
  Bytes out(expected + 1);
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = const_cast<std::uint8_t*>(stream);
  z.avail_in = uInt(size);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int result = inflate(&z, Z_FINISH);
  EXPECT_EQ(result, Z_STREAM_END) << (z.msg ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

void AppendBE32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(value >> shift));
}

std::uint32_t ReadBE32(const std::uint8_t* at) {
  return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
         at[3];
}

void AppendChunk(Bytes& out, const char* type, const Bytes& data) {
  AppendBE32(out, std::uint32_t(data.size()));
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  AppendBE32(out, std::uint32_t(crc32(0, out.data() + at, uInt(4 + data.size()))));
}

int PaethReference(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the filters as a decoder does, row by row; fails the test on a bad filter type.
Bytes Unfilter(const Bytes& filtered, std::uint32_t height, std::size_t rowBytes,
               std::size_t pixelBytes) {
  Bytes pixels(std::size_t(height) * rowBytes);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = filtered.data() + y * (rowBytes + 1);
    std::uint8_t* row = pixels.data() + y * rowBytes;
    const std::uint8_t* prior = y == 0 ? nullptr : row - rowBytes;
    EXPECT_LE(in[0], 4) << "row " << y;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= pixelBytes ? row[i - pixelBytes] : 0, b = prior ? prior[i] : 0;
      const int c = prior && i >= pixelBytes ? prior[i - pixelBytes] : 0;
      const int predictors[5] = {0, a, b, (a + b) / 2, PaethReference(a, b, c)};
      row[i] = std::uint8_t(in[1 + i] + predictors[in[0] <= 4 ? in[0] : 0]);
    }
  }
  return pixels;
}

enum class TContent { Random, Noisy, Flat, Stripes };

struct TPictureCase {
  const char* Name;
  TPngColorType ColorType;
  int Depth;
  std::uint32_t Width, Height;
  TContent Content;
};

int ChannelsOf(TPngColorType type) {
  switch (type) {
    case TPngColorType::RGB:
      return 3;
    case TPngColorType::RGBA:
      return 4;
    case TPngColorType::GrayAlpha:
      return 2;
    default:
      return 1;
  }
}

TPngImage MakePicture(const TPictureCase& test) {
  TPngImage picture(test.ColorType, test.Depth, test.Width, test.Height);
  std::mt19937 random(test.Width * 31 + test.Height);
  std::normal_distribution<float> grain(0.0f, 4.0f);
  const std::size_t rowBytes = picture.RowBytes();
  const std::size_t bits =
      std::size_t(test.Width) * std::size_t(ChannelsOf(test.ColorType)) * std::size_t(test.Depth);
  for (std::uint32_t y = 0; y < test.Height; ++y) {
    std::uint8_t* row = picture.Scanline(y).data();
    for (std::size_t i = 0; i < rowBytes; ++i) {
      switch (test.Content) {
        case TContent::Random:
          row[i] = std::uint8_t(random());
          break;
        case TContent::Noisy:  // a smooth gradient with grain, as in a photograph
          row[i] = std::uint8_t(std::clamp(
              128.0f + 100.0f * std::sin(float(i) / 300.0f + float(y) / 200.0f) + grain(random),
              0.0f, 255.0f));
          break;
        case TContent::Flat:
          row[i] = std::uint8_t(y / 16 % 3 * 70);
          break;
        case TContent::Stripes:  // runs of every length, some of them longer than a match
          row[i] = std::uint8_t((i * i / 97 + y) % 5 == 0 ? random() : i / (y % 300 + 1));
          break;
      }
    }
    // The bits past the last pixel of a row are zero, as a decoder gives them.
    if (bits % 8 != 0) row[rowBytes - 1] &= std::uint8_t(0xFF << (8 - bits % 8));
  }
  return picture;
}

// The PNG file of `picture` with image data written by WriteFastImageData.
struct TFastFile {
  Bytes File;
  Bytes Chunks;  // the IDAT chunks alone
};

TFastFile FastFile(const TPngImage& picture, int pieces) {
  const std::size_t rowBytes = picture.RowBytes();
  const std::size_t pixelBytes = std::max<std::size_t>(
      1, std::size_t(ChannelsOf(picture.ColorType()) * picture.BitDepth() / 8));
  const std::size_t bound = FastImageDataBound(picture.Height(), rowBytes, pieces);
  TFastFile out;
  out.Chunks.resize(bound);
  const std::size_t length = WriteFastImageData(picture.Scanline(0).data(), picture.Height(),
                                                rowBytes, pixelBytes, out.Chunks.data(), pieces);
  EXPECT_LE(length + 8, bound) << "the writer's room past the end";
  out.Chunks.resize(length);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.File.assign(kSignature, kSignature + 8);
  Bytes header;
  AppendBE32(header, picture.Width());
  AppendBE32(header, picture.Height());
  header.insert(header.end(),
                {std::uint8_t(picture.BitDepth()), std::uint8_t(picture.ColorType()), 0, 0, 0});
  AppendChunk(out.File, "IHDR", header);
  if (picture.ColorType() == TPngColorType::Palette) {
    Bytes palette;
    for (int i = 0; i < (1 << picture.BitDepth()); ++i)
      palette.insert(palette.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)});
    AppendChunk(out.File, "PLTE", palette);
  }
  out.File.insert(out.File.end(), out.Chunks.begin(), out.Chunks.end());
  AppendChunk(out.File, "IEND", {});
  return out;
}

// libspng's reading of a file: the rows in the file's own format, samples big-endian.
Bytes DecodeWithSpng(const Bytes& file) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
  EXPECT_EQ(spng_set_png_buffer(context.get(), file.data(), file.size()), 0);
  std::size_t size = 0;
  EXPECT_EQ(spng_decoded_image_size(context.get(), SPNG_FMT_RAW, &size), 0);
  Bytes out(size);
  const int result = spng_decode_image(context.get(), out.data(), out.size(), SPNG_FMT_RAW, 0);
  EXPECT_EQ(result, 0) << spng_strerror(result);
  return out;
}

// The IDAT chunks' data joined, each chunk's CRC checked.
Bytes JoinedData(const Bytes& chunks, int& count) {
  Bytes data;
  count = 0;
  for (std::size_t at = 0; at < chunks.size();) {
    EXPECT_GE(chunks.size() - at, 12u);
    const std::uint32_t length = ReadBE32(&chunks[at]);
    EXPECT_EQ(std::string(chunks.begin() + std::ptrdiff_t(at) + 4,
                          chunks.begin() + std::ptrdiff_t(at) + 8),
              "IDAT");
    EXPECT_EQ(ReadBE32(&chunks[at + 8 + length]),
              std::uint32_t(crc32(0, &chunks[at + 4], uInt(4 + length))));
    data.insert(data.end(), chunks.begin() + std::ptrdiff_t(at) + 8,
                chunks.begin() + std::ptrdiff_t(at) + 8 + length);
    at += 12 + length;
    ++count;
  }
  return data;
}

// Pictures of every pixel format, odd and extreme sizes.
std::vector<TPictureCase> PictureCases() {
  using enum TPngColorType;
  using enum TContent;
  return {
      {"gray 1-bit", Gray, 1, 333, 41, Random},
      {"gray 2-bit", Gray, 2, 77, 19, Stripes},
      {"gray 4-bit", Gray, 4, 99, 30, Noisy},
      {"gray 8-bit", Gray, 8, 257, 64, Noisy},
      {"gray 16-bit", Gray, 16, 131, 37, Noisy},
      {"RGB 8-bit", RGB, 8, 101, 53, Noisy},
      {"RGB 16-bit", RGB, 16, 45, 33, Random},
      {"palette 1-bit", Palette, 1, 9, 9, Flat},
      {"palette 2-bit", Palette, 2, 65, 12, Stripes},
      {"palette 4-bit", Palette, 4, 31, 17, Random},
      {"palette 8-bit", Palette, 8, 120, 40, Stripes},
      {"gray+alpha 8-bit", GrayAlpha, 8, 63, 63, Noisy},
      {"gray+alpha 16-bit", GrayAlpha, 16, 17, 70, Stripes},
      {"RGBA 8-bit", RGBA, 8, 211, 97, Noisy},
      {"RGBA 16-bit", RGBA, 16, 123, 45, Noisy},
      {"RGBA flat", RGBA, 8, 640, 480, Flat},
      {"RGBA stripes", RGBA, 8, 300, 300, Stripes},
      {"RGBA random", RGBA, 8, 256, 256, Random},
      {"1 x 1 gray", Gray, 8, 1, 1, Random},
      {"1 x 1 RGBA 16-bit", RGBA, 16, 1, 1, Random},
      {"1 x 1 palette 1-bit", Palette, 1, 1, 1, Random},
      {"one column", RGB, 8, 1, 500, Noisy},
      {"one row", RGBA, 8, 5000, 1, Noisy},
      // Rows of more than half a block: each block one row.
      {"very wide", RGBA, 16, 16384, 3, Noisy},
      {"very wide flat", RGBA, 16, 16384, 2, Flat},
  };
}

TEST(FastDeflate, ImageDataDecodesToThePixelsInEveryFormatAndSize) {
  for (const TPictureCase& test : PictureCases()) {
    const TPngImage picture = MakePicture(test);
    const Bytes pixels = PixelsOf(picture);
    const std::size_t rowBytes = picture.RowBytes();
    const std::size_t pixelBytes =
        std::max<std::size_t>(1, std::size_t(ChannelsOf(test.ColorType) * test.Depth / 8));
    for (const int pieces : {1, 2}) {
      SCOPED_TRACE(std::string(test.Name) + ", " + std::to_string(pieces) + " piece(s)");
      const TFastFile fast = FastFile(picture, pieces);
      EXPECT_EQ(DecodeWithSpng(fast.File), pixels);
      int chunks = 0;
      const Bytes stream = JoinedData(fast.Chunks, chunks);
      EXPECT_EQ(chunks, test.Height >= 2 ? pieces : 1);
      ASSERT_GE(stream.size(), 2u);
      EXPECT_EQ(stream[0], 0x78);
      EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
      const Bytes filtered = Inflate(stream.data(), stream.size(), test.Height * (rowBytes + 1));
      ASSERT_EQ(filtered.size(), test.Height * (rowBytes + 1));
      EXPECT_EQ(Unfilter(filtered, test.Height, rowBytes, pixelBytes), pixels);
    }
  }
}

// Each piece written at a place of its own (as the stored encoding writes them) is the chunk
// written beside the other, with the writer's room past its end.
TEST(FastDeflate, PiecesAtPlacesOfTheirOwnAreTheSameChunks) {
  for (const TPictureCase& test : PictureCases()) {
    const TPngImage picture = MakePicture(test);
    const std::size_t rowBytes = picture.RowBytes();
    const std::size_t pixelBytes =
        std::max<std::size_t>(1, std::size_t(ChannelsOf(test.ColorType) * test.Depth / 8));
    for (const int pieces : {1, 2}) {
      SCOPED_TRACE(std::string(test.Name) + ", " + std::to_string(pieces) + " piece(s)");
      const TFastImageRooms rooms = FastImageRooms(test.Height, rowBytes, pieces);
      EXPECT_EQ(rooms.First + rooms.Second, FastImageDataBound(test.Height, rowBytes, pieces));
      Bytes together(FastImageDataBound(test.Height, rowBytes, pieces));
      const TFastImageChunks expected = WriteFastImageChunks(
          picture.Scanline(0).data(), test.Height, rowBytes, pixelBytes, together.data(), pieces);
      Bytes first(rooms.First), second(rooms.Second);
      const TFastImageChunks chunks =
          WriteFastImagePieces(picture.Scanline(0).data(), test.Height, rowBytes, pixelBytes,
                               first.data(), second.data(), pieces, false);
      EXPECT_EQ(chunks.First.data(), first.data());
      EXPECT_TRUE(std::equal(chunks.First.begin(), chunks.First.end(), expected.First.begin(),
                             expected.First.end()));
      EXPECT_TRUE(std::equal(chunks.Second.begin(), chunks.Second.end(), expected.Second.begin(),
                             expected.Second.end()));
      EXPECT_EQ(chunks.Second.empty(), pieces == 1 || test.Height < 2);
      EXPECT_LE(chunks.First.size() + 8, rooms.First) << "the writer's room past the end";
      if (!chunks.Second.empty()) {
        EXPECT_EQ(chunks.Second.data(), second.data());
        EXPECT_LE(chunks.Second.size() + 8, rooms.Second) << "the writer's room past the end";
      }
    }
  }
}

// Pixels given up go back to the system as they are read, in one piece or two: the bytes
// written are those of pixels kept, and the rows a piece still reads (the row above the next
// block; the first piece's last row, the second's first prior) stay until they are read. Rows
// wider than the steps memory goes back in show a row handed back too early at once.
TEST(FastDeflate, PixelsGivenUpGoBackAndTheBytesStayTheSame) {
  struct TCase {
    const char* Name;
    std::size_t RowBytes;
    std::uint32_t Height;
  };
  const TCase cases[] = {{"a photograph of 2048 x 2048", 2048 * 4, 2048},
                         {"rows of over 4 MiB", (std::size_t(4) << 20) + 12, 6}};
  for (const TCase& test : cases) {
    // A smooth light with grain, never zero.
    Bytes pixels(test.RowBytes * test.Height);
    std::uint32_t state = 7;
    for (std::uint32_t y = 0; y < test.Height; ++y)
      for (std::size_t i = 0; i < test.RowBytes; ++i) {
        state = state * 1103515245u + 12345u;
        const float light = 128.0f + 90.0f * std::sin(float(i % 8192) / 300.0f + float(y) / 200.0f);
        pixels[y * test.RowBytes + i] =
            std::uint8_t(std::clamp(light + float(state >> 29), 1.0f, 255.0f));
      }
    for (const int pieces : {1, 2}) {
      SCOPED_TRACE(std::string(test.Name) + ", " + std::to_string(pieces) + " piece(s)");
      const TFastImageRooms rooms = FastImageRooms(test.Height, test.RowBytes, pieces);
      Bytes keptFirst(rooms.First), keptSecond(rooms.Second);
      const TFastImageChunks kept =
          WriteFastImagePieces(pixels.data(), test.Height, test.RowBytes, 4, keptFirst.data(),
                               keptSecond.data(), pieces, false);
      Bytes spent = pixels, first(rooms.First), second(rooms.Second);
      const TFastImageChunks chunks = WriteFastImagePieces(
          spent.data(), test.Height, test.RowBytes, 4, first.data(), second.data(), pieces, true);
      EXPECT_TRUE(std::equal(chunks.First.begin(), chunks.First.end(), kept.First.begin(),
                             kept.First.end()));
      EXPECT_TRUE(std::equal(chunks.Second.begin(), chunks.Second.end(), kept.Second.begin(),
                             kept.Second.end()));
#if defined(__linux__)
      // Pages handed back read as zeros, which the pixels never are.
      const std::size_t zeros = std::size_t(std::count(spent.begin(), spent.end(), 0));
      EXPECT_GT(zeros, spent.size() / 4) << "too little memory went back";
      const std::uint32_t split = pieces == 2 ? test.Height / 2 : test.Height;
      for (const std::uint32_t row : {split - 1, test.Height - 1}) {
        SCOPED_TRACE("row " + std::to_string(row));
        const auto at = std::ptrdiff_t(std::size_t(row) * test.RowBytes);
        EXPECT_TRUE(std::equal(spent.begin() + at,
                               spent.begin() + at + std::ptrdiff_t(test.RowBytes),
                               pixels.begin() + at));
      }
#endif
    }
  }
}

// Takes no wider path than the one given while it lives.
class TPathLimit {
 public:
  explicit TPathLimit(TFastPath widest) : FBefore(LimitFastPath(widest)) {}
  ~TPathLimit() { LimitFastPath(FBefore); }
  TPathLimit(const TPathLimit&) = delete;
  TPathLimit& operator=(const TPathLimit&) = delete;

 private:
  TFastPath FBefore;
};

// The paths this machine can take, narrowest first.
std::vector<TFastPath> PathsOfThisMachine() {
  std::vector<TFastPath> paths;
  for (const TFastPath path : {TFastPath::Portable, TFastPath::Vector128, TFastPath::Avx2}) {
    TPathLimit limit(path);
    if (FastPathInUse() == path) paths.push_back(path);
  }
  return paths;
}

std::string NameOf(TFastPath path) {
  switch (path) {
    case TFastPath::Portable:
      return "portable";
    case TFastPath::Vector128:
      return "128-bit vectors";
    case TFastPath::Avx2:
      return "AVX2";
  }
  return "?";
}

TEST(FastDeflate, EveryPathWritesTheSameBytesAndTheyDecode) {
  const std::vector<TFastPath> paths = PathsOfThisMachine();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), TFastPath::Portable);
#if defined(__x86_64__) || defined(__wasm_simd128__)
  EXPECT_GE(paths.size(), 2u) << "SSE2 and SIMD128 are always there";
#endif
  std::vector<TPictureCase> cases = PictureCases();
  // Rows long enough for many whole vectors, with a photograph's bytes.
  cases.push_back({"RGBA photograph", TPngColorType::RGBA, 8, 700, 90, TContent::Noisy});
  cases.push_back({"RGB photograph", TPngColorType::RGB, 8, 517, 64, TContent::Noisy});
  for (const TPictureCase& test : cases) {
    const TPngImage picture = MakePicture(test);
    const Bytes pixels = PixelsOf(picture);
    for (const int pieces : {1, 2}) {
      Bytes portable;
      for (const TFastPath path : paths) {
        SCOPED_TRACE(std::string(test.Name) + ", " + std::to_string(pieces) + " piece(s), " +
                     NameOf(path));
        TPathLimit limit(path);
        ASSERT_EQ(FastPathInUse(), path);
        const TFastFile fast = FastFile(picture, pieces);
        if (path == TFastPath::Portable) {
          EXPECT_EQ(DecodeWithSpng(fast.File), pixels);
          portable = fast.File;
        } else {
          EXPECT_EQ(fast.File, portable);
        }
      }
    }
  }
}

// Bytes whose eights alternate between a few common values and values found nowhere else,
// some of them in -16 to 15 (taken as signed) and some not: whichever eights the code is
// counted from, every byte must have a code.
Bytes RareBytesInEveryOtherEight(std::size_t size) {
  Bytes out(size);
  std::uint32_t rare = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t common = std::uint8_t(1 + i % 3);
    const bool odd = i / 8 % 2 == 1;
    if (odd && i % 8 == 5) {
      // In turn: each of -16 to 15 but 1 to 3, then now and then one far out of that range.
      const std::uint8_t inRange = std::uint8_t((rare++ % 32) - 16);
      out[i] = rare % 29 == 0 ? std::uint8_t(0x40 + rare % 64)
               : inRange >= 1 && inRange <= 3 ? std::uint8_t(0xF8) : inRange;
    } else {
      out[i] = common;
    }
  }
  return out;
}

TEST(FastDeflate, EveryByteHasACodeWhereverTheCountedEightsFall) {
  const Bytes data = RareBytesInEveryOtherEight(300000);
  for (const TFastPath path : PathsOfThisMachine()) {
    TPathLimit limit(path);
    // Every start modulo 16, so that the eights fall on either side of every boundary.
    for (std::size_t offset = 0; offset < 16; ++offset) {
      SCOPED_TRACE(NameOf(path) + ", from byte " + std::to_string(offset));
      const std::span<const std::uint8_t> in(data.data() + offset, data.size() - offset);
      for (const int pieces : {1, 2}) {
        Bytes out(FastZlibBound(in.size(), pieces));
        const std::size_t length = FastZlibCompress(in, out.data(), pieces);
        ASSERT_LE(length + 8, out.size());
        EXPECT_EQ(Inflate(out.data(), length, in.size()), Bytes(in.begin(), in.end()));
      }
    }
  }
}

TEST(FastDeflate, TheBytesWrittenDependOnTheInputAloneNotOnWhereItLies) {
  const Bytes data = RareBytesInEveryOtherEight(100000);
  for (const TFastPath path : PathsOfThisMachine()) {
    TPathLimit limit(path);
    Bytes first;
    for (std::size_t shift = 0; shift < 32; ++shift) {
      SCOPED_TRACE(NameOf(path) + ", the input " + std::to_string(shift) + " bytes on");
      Bytes room(data.size() + shift);
      std::copy(data.begin(), data.end(), room.begin() + std::ptrdiff_t(shift));
      Bytes out(FastZlibBound(data.size(), 1));
      out.resize(FastZlibCompress(std::span(room).subspan(shift), out.data(), 1));
      if (shift == 0)
        first = out;
      else
        EXPECT_EQ(out, first);
    }
  }
}

TEST(FastDeflate, ZlibStreamsInflateToTheSameBytes) {
  std::mt19937 random(7);
  auto bytes = [&](std::size_t size, auto&& byteAt) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = std::uint8_t(byteAt(i));
    return out;
  };
  struct TCase {
    const char* Name;
    Bytes In;
  };
  const TCase cases[] = {
      {"empty", {}},
      {"one byte", {42}},
      {"seven bytes", {1, 2, 3, 4, 5, 6, 7}},
      {"one byte value", bytes(100000, [](std::size_t) { return 9; })},
      {"zeros, one block and a bit", bytes((256 << 10) + 13, [](std::size_t) { return 0; })},
      {"random", bytes(700001, [&](std::size_t) { return random(); })},
      {"two values", bytes(50000, [&](std::size_t) { return random() & 1; })},
      // Runs of 1 to 600 bytes: around the eight bytes a run needs and the 258 of a match.
      {"runs of every length",
       bytes(200000, [](std::size_t i) { return std::size_t(std::sqrt(double(i) * 2)) % 7; })},
      {"runs at every offset",
       bytes(99999, [](std::size_t i) { return i % 37 < 11 + i / 3000 % 9 ? 0 : i % 251; })},
      {"skewed", bytes(300000,
                       [&](std::size_t) {
                         const std::uint32_t r = random();
                         return r % 1000 == 0 ? r >> 24 : r % 3;
                       })},
      // Fibonacci frequencies: a Huffman code deeper than deflate allows.
      {"deep code",
       [] {
         Bytes out;
         std::size_t a = 1, b = 1;
         for (int s = 0; s < 25; ++s, b += std::exchange(a, b))
           out.insert(out.end(), a, std::uint8_t(s * 10 + 1));
         std::mt19937 shuffle(3);
         std::shuffle(out.begin(), out.end(), shuffle);
         return out;
       }()},
  };
  for (const TCase& test : cases) {
    for (const int pieces : {1, 2}) {
      SCOPED_TRACE(std::string(test.Name) + ", " + std::to_string(pieces) + " piece(s)");
      Bytes out(FastZlibBound(test.In.size(), pieces));
      const std::size_t length = FastZlibCompress(test.In, out.data(), pieces);
      EXPECT_LE(length + 8, out.size());
      EXPECT_EQ(Inflate(out.data(), length, test.In.size()), test.In);
    }
  }
}

TEST(FastDeflate, CombinedChecksumsAreTheChecksumOfTheWhole) {
  std::mt19937 random(11);
  Bytes data(300000);
  for (auto& byte : data) byte = std::uint8_t(random());
  // Split points that make the second piece's length a multiple of 65521 and more.
  for (const std::size_t split :
       {std::size_t(0), std::size_t(1), std::size_t(65521), data.size() - 2 * 65521,
        data.size() / 2, data.size() - 1, data.size()}) {
    SCOPED_TRACE(split);
    const auto first = std::uint32_t(adler32(1, data.data(), uInt(split)));
    const auto second = std::uint32_t(adler32(1, data.data() + split, uInt(data.size() - split)));
    EXPECT_EQ(CombineAdler32(first, second, data.size() - split),
              std::uint32_t(adler32(1, data.data(), uInt(data.size()))));
  }
  EXPECT_EQ(CombineAdler32(0xFFF0FFF0, 0xFFF0FFF0, 65520),
            std::uint32_t(adler32_combine(0xFFF0FFF0, 0xFFF0FFF0, 65520)));
}

// A photograph-like picture: a smooth light with grain, large enough to be sampled.
TPngImage Photo(std::uint32_t size) {
  TPngImage picture(TPngColorType::RGBA, 8, size, size);
  std::mt19937 random(5);
  std::normal_distribution<float> grain(0.0f, 3.0f);
  for (std::uint32_t y = 0; y < size; ++y) {
    std::uint8_t* row = picture.Scanline(y).data();
    for (std::uint32_t x = 0; x < size; ++x) {
      const float light = 120.0f + 80.0f * std::sin(float(x) / 90.0f) * std::cos(float(y) / 70.0f);
      for (int c = 0; c < 3; ++c)
        row[4 * x + std::uint32_t(c)] =
            std::uint8_t(std::clamp(light + float(c) * 20.0f + grain(random), 0.0f, 255.0f));
      row[4 * x + 3] = 255;
    }
  }
  return picture;
}

// A drawn picture of the same size: flat shapes on a transparent ground.
TPngImage Drawn(std::uint32_t size) {
  TPngImage picture(TPngColorType::RGBA, 8, size, size);
  for (std::uint32_t y = 0; y < size; ++y) {
    std::uint8_t* row = picture.Scanline(y).data();
    for (std::uint32_t x = 0; x < size; ++x) {
      const int dx = int(x) - int(size / 2), dy = int(y) - int(size / 2);
      if (dx * dx + dy * dy > int(size * size / 9)) continue;
      const std::uint8_t pixel[4] = {240, std::uint8_t(x / 64 * 20), 90, 255};
      std::memcpy(row + 4 * x, pixel, 4);
    }
  }
  return picture;
}

// Pictures between the two, each as the sampler has always judged it.
// A photograph's light and grain inside a disc, on a transparent ground.
TPngImage PhotoInADisc(std::uint32_t size) {
  TPngImage picture = Photo(size);
  for (std::uint32_t y = 0; y < size; ++y) {
    std::uint8_t* row = picture.Scanline(y).data();
    for (std::uint32_t x = 0; x < size; ++x) {
      const int dx = int(x) - int(size / 2), dy = int(y) - int(size / 2);
      if (dx * dx + dy * dy > int(size * size / 9)) std::memset(row + 4 * x, 0, 4);
    }
  }
  return picture;
}

// One tile of grain, 32 x 32 pixels, repeated: photograph-like bytes that repeat.
TPngImage TiledGrain(std::uint32_t size) {
  const TPngImage tile = Photo(32);
  TPngImage picture(TPngColorType::RGBA, 8, size, size);
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; x += 32)
      std::memcpy(picture.Scanline(y).data() + 4 * x, tile.Scanline(y % 32).data(), 4 * 32);
  return picture;
}

// Grain of `sigma` on a smooth light (none: a smooth gradient alone).
TPngImage Grain(std::uint32_t size, float sigma) {
  TPngImage picture(TPngColorType::RGB, 8, size, size);
  std::mt19937 random(9);
  std::normal_distribution<float> grain(0.0f, sigma);
  for (std::uint32_t y = 0; y < size; ++y) {
    std::uint8_t* row = picture.Scanline(y).data();
    for (std::uint32_t i = 0; i < 3 * size; ++i)
      row[i] = std::uint8_t(std::clamp(
          60.0f + float(i) / 40.0f + float(y) / 9.0f + (sigma > 0 ? grain(random) : 0.0f), 0.0f,
          255.0f));
  }
  return picture;
}

TEST(FastDeflate, PhotographsTakeItAndDrawnPicturesKeepLibdeflate) {
  struct TCase {
    const char* Name;
    TPngImage Picture;
    std::uint8_t ZlibLevelByte;  // 0x01 ours (fastest); 0x9C libdeflate's level 6
  };
  TCase cases[] = {{"photograph", Photo(1024), 0x01},
                   {"drawn picture", Drawn(1024), 0x9C},
                   {"photograph in a disc", PhotoInADisc(1024), 0x01},
                   {"tiled grain", TiledGrain(1024), 0x01},
                   {"strong grain", Grain(1400, 20.0f), 0x01},
                   {"faint grain", Grain(1400, 1.0f), 0x9C},
                   {"smooth gradient", Grain(1400, 0.0f), 0x9C}};
  for (TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TMemoryStream stream;
    test.Picture.SaveToStream(stream);
    const Bytes file(stream.Bytes().begin(), stream.Bytes().end());
    // The signature and IHDR, then the first IDAT chunk's zlib header.
    ASSERT_GT(file.size(), 8u + 25u + 10u);
    EXPECT_EQ(std::string(file.begin() + 37, file.begin() + 41), "IDAT");
    EXPECT_EQ(file[41], 0x78);
    EXPECT_EQ(file[42], test.ZlibLevelByte);
    EXPECT_EQ(DecodeWithSpng(file), PixelsOf(test.Picture));
    // The texture operations' encoding: the same bytes, then zeros, with the pixels spent or not.
    for (const bool consume : {false, true}) {
      SCOPED_TRACE(consume ? "consumed" : "kept");
      TPngImage copy;
      copy.Assign(test.Picture);
      const TBytes stored = copy.EncodeStored(consume);
      ASSERT_GE(stored.size(), file.size());
      EXPECT_EQ(stored.size() % TMemoryStream::kGrowStep, 0u);
      EXPECT_TRUE(std::equal(file.begin(), file.end(), stored.begin()));
      EXPECT_TRUE(std::all_of(stored.begin() + std::ptrdiff_t(file.size()), stored.end(),
                              [](std::uint8_t byte) { return byte == 0; }));
      EXPECT_EQ(copy.Empty(), consume);
    }
  }
}

}  // namespace
}  // namespace slabling
