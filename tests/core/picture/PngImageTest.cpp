/*
 * Checks the PNG and JPEG picture classes by writing pictures, reading them back and comparing the
 * pixels, with libpng and libjpeg as outside judges. Small helpers carry the work: Encode and
 * Decode pass a picture through memory streams, Rgba and Reference bring our result and libpng's
 * to the same RGBA form, and RandomPicture makes repeatable input from a seed. SplitChunks and
 * JoinChunks take a PNG file apart and put it together again, so that a test can damage or add one
 * chunk under otherwise valid framing. The tests share no state, and their random data comes from
 * fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <random>

#include "picture/UJPEGImage.h"
#include "picture/UPngImage.h"
#include "support/GlbBuilder.h"
#include "support/JpegReference.h"
#include "support/PngReference.h"

namespace slabling {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Uses the default encoding of SaveToStream and copies the bytes out, since the stream that owns
// them ends with this call. An empty picture gives an empty result.
Bytes Encode(const TGraphic& picture) {
  TMemoryStream stream;
  picture.SaveToStream(stream);
  return Bytes(stream.Bytes().begin(), stream.Bytes().end());
}

// T needs a default constructor. Load errors pass through as exceptions, which the tests of
// damaged files rely on.
template <typename T>
T Decode(const Bytes& bytes) {
  T picture;
  TSpanStream stream(bytes);
  picture.LoadFromStream(stream);
  return picture;
}

// Keeps a write the compiler could otherwise drop.
void benchmark_DoNotOptimize(void* pointer) {
  // The empty assembly takes the pointer as input and declares memory as clobbered, so the
  // compiler must assume that the bytes behind it are read here.
  asm volatile("" : : "g"(pointer) : "memory");
}

Bytes Rgba(const TGraphic& picture) {
  const TBytes rgba = picture.ToRGBA8();
  return Bytes(rgba.begin(), rgba.end());
}

// EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failure the caller still goes on with whatever the image holds.
test::ReferenceImage Reference(const Bytes& file) {
  test::ReferenceImage image;
  EXPECT_TRUE(test::DecodeWithLibpng(file.data(), file.size(), image));
  return image;
}

// A picture of the given format filled with random samples (palette indices within the
// palette).
TPngImage RandomPicture(TPngColorType colorType, int depth, std::uint32_t width,
                        std::uint32_t height, std::uint32_t seed) {
  TPngImage picture(colorType, depth, width, height);
  std::mt19937 random(seed);
  // At depth 8 the cap keeps indices in 0 to 199, well inside the 256 entries made below. At
  // smaller depths every bit pattern is a valid index, because the palette has exactly 1 << depth
  // entries, so no reduction is needed there.
  const int paletteSize = colorType == TPngColorType::Palette ? std::min(1 << depth, 200) : 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    auto row = picture.Scanline(y);
    // Whole bytes are filled, so bits after the last sample are random too: 13 pixels of 1 bit
    // take 2 bytes and leave 3 such bits. The round trip compares them along with the rest.
    for (auto& byte : row) byte = std::uint8_t(random());
    if (colorType == TPngColorType::Palette && depth == 8)
      for (auto& byte : row) byte = std::uint8_t(byte % paletteSize);
  }
  if (colorType == TPngColorType::Palette) {
    std::vector<std::array<std::uint8_t, 3>> palette;
    // Values in a braced list are evaluated from left to right, so the same seed gives the same
    // palette with every compiler.
    for (int i = 0; i < (1 << depth); ++i)
      palette.push_back({std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
    picture.SetPalette(palette);
  }
  return picture;
}

struct Format {
  TPngColorType ColorType;
  int Depth;
  const char* Transparency;  // tRNS data as hex, or ""
};

// Takes each format through three sizes: a single pixel, a width that leaves a partly used last
// byte at low depths, and a larger picture. Each one is checked by our own decoder, by libpng and
// by encoding it a second time.
TEST(PngImage, EveryColourTypeAndDepthRoundTrips) {
  const Format formats[] = {
      {TPngColorType::Gray, 1, ""},
      {TPngColorType::Gray, 2, ""},
      {TPngColorType::Gray, 4, ""},
      {TPngColorType::Gray, 8, ""},
      {TPngColorType::Gray, 16, ""},
      {TPngColorType::Gray, 8, "0080"},
      {TPngColorType::RGB, 8, ""},
      {TPngColorType::RGB, 16, ""},
      {TPngColorType::RGB, 8, "001000200030"},
      {TPngColorType::Palette, 1, ""},
      {TPngColorType::Palette, 2, ""},
      {TPngColorType::Palette, 4, ""},
      {TPngColorType::Palette, 8, ""},
      {TPngColorType::Palette, 8, "00ff80"},
      {TPngColorType::GrayAlpha, 8, ""},
      {TPngColorType::GrayAlpha, 16, ""},
      {TPngColorType::RGBA, 8, ""},
      {TPngColorType::RGBA, 16, ""},
  };
  std::uint32_t seed = 1;
  for (const Format& format : formats) {
    for (const auto& [width, height] :
         {std::pair{1u, 1u}, std::pair{13u, 7u}, std::pair{64u, 33u}}) {
      SCOPED_TRACE(testing::Message()
                   << "colour type " << int(format.ColorType) << ", depth " << format.Depth
                   << ", tRNS " << format.Transparency << ", " << width << " x " << height);
      TPngImage picture = RandomPicture(format.ColorType, format.Depth, width, height, seed++);
      TBytes transparency;
      // Takes two hex digits at a time, so the string must have an even length. "0080" becomes the
      // bytes 0x00 and 0x80, a grey key of 128, as tRNS stores a key sample in two bytes; for a
      // palette each byte is the alpha of one entry.
      for (const char* p = format.Transparency; *p; p += 2)
        transparency.push_back(std::uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
      picture.SetTransparency(transparency);

      const Bytes file = Encode(picture);
      const TPngImage back = Decode<TPngImage>(file);
      EXPECT_EQ(back.Width(), width);
      EXPECT_EQ(back.Height(), height);
      EXPECT_EQ(back.ColorType(), format.ColorType);
      EXPECT_EQ(back.BitDepth(), format.Depth);
      EXPECT_EQ(back.Palette(), picture.Palette());
      EXPECT_EQ(back.Transparency(), picture.Transparency());
      for (std::uint32_t y = 0; y < height; ++y) {
        const std::span<const std::uint8_t> a = picture.Scanline(y), b = back.Scanline(y);
        // The form with four iterators also compares the lengths, so a row of the wrong size fails
        // instead of being read past its end.
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "row " << y;
      }
      // libpng reads the same pixels, which is also what our RGBA conversion gives.
      const test::ReferenceImage reference = Reference(file);
      EXPECT_EQ(reference.Rgba, Rgba(picture));
      // The same picture always encodes to the same bytes.
      EXPECT_EQ(Encode(back), file);
      // Compressed strip by strip, as the largest pictures are, it reads the same.
      TMemoryStream strips;
      // Asks for strips explicitly, so that even the 1 x 1 picture goes through that encoder. Only
      // pixels are compared, because the two encodings need not give the same bytes.
      picture.SaveToStream(strips, TPngImage::TEncoding::Strips);
      const Bytes stripFile(strips.Bytes().begin(), strips.Bytes().end());
      EXPECT_EQ(Rgba(Decode<TPngImage>(stripFile)), Rgba(picture));
      EXPECT_EQ(Reference(stripFile).Rgba, reference.Rgba);
    }
  }
}

// Every colour type, bit depth, interlace method and tRNS combination, written by libpng and
// read by us, gives the samples libpng was given and the RGBA libpng reads back.
TEST(PngImage, EveryFormatDecodesLikeLibpng) {
  struct Kind {
    int ColorType;
    std::vector<int> Depths;
    // PNG forbids tRNS for the colour types that have an alpha channel of their own.
    bool MayHaveTransparency;
  };
  const Kind kinds[] = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, true}, {PNG_COLOR_TYPE_RGB, {8, 16}, true},
      {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, true},  {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, false},
      {PNG_COLOR_TYPE_RGBA, {8, 16}, false},
  };
  std::mt19937 random(33);
  // Counted so that a loop that skips cases by mistake is noticed at the end.
  int combinations = 0;
  for (const Kind& kind : kinds)
    for (int depth : kind.Depths)
      for (bool interlaced : {false, true})
        for (bool transparency : {false, true}) {
          if (transparency && !kind.MayHaveTransparency) continue;
          for (const auto& [width, height] :
               {std::pair{1u, 1u}, std::pair{33u, 17u}, std::pair{5u, 9u}}) {
            SCOPED_TRACE(testing::Message()
                         << "colour type " << kind.ColorType << ", depth " << depth
                         << (interlaced ? ", Adam7" : "") << (transparency ? ", tRNS" : "") << ", "
                         << width << " x " << height);
            ++combinations;
            test::ReferencePicture source;
            source.ColorType = kind.ColorType;
            source.Depth = depth;
            source.Width = width;
            source.Height = height;
            source.Interlaced = interlaced;
            const std::size_t rowBytes = source.RowBytes();
            // Samples are packed without gaps, so this is where the picture's own bits end within
            // a row. For 33 pixels of 1 bit it is 33 bits in 5 bytes, and the mask below becomes
            // 0x80, keeping one bit of the last byte.
            const std::size_t usedBits =
                std::size_t(width) * std::size_t(source.Channels() * depth);
            source.Rows.resize(rowBytes * height);
            for (std::uint32_t y = 0; y < height; ++y) {
              std::uint8_t* row = &source.Rows[y * rowBytes];
              for (std::size_t i = 0; i < rowBytes; ++i) row[i] = std::uint8_t(random());
              // The bits after the last sample are not part of the picture.
              if (usedBits % 8) row[rowBytes - 1] &= std::uint8_t(0xFF << (8 - usedBits % 8));
            }
            if (kind.ColorType == PNG_COLOR_TYPE_PALETTE) {
              for (int i = 0; i < (1 << depth); ++i)
                source.Palette.push_back(
                    {std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())});
              if (transparency)  // fewer entries than the palette: the rest are opaque
                for (int i = 0; i < std::max(1, (1 << depth) / 2); ++i)
                  source.Transparency.push_back(std::uint8_t(random()));
            } else if (transparency) {
              // The colour key is the first pixel's, so that the key is used.
              const int samples = kind.ColorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
              // Builds each key sample as the two bytes, high byte first, that tRNS holds at any
              // depth. Below 16 bits the first pixel sits in the top bits of its byte: at depth 2
              // a first byte of 0xB4 is shifted by 6 to give 2, stored as 00 02. For RGB the depth
              // is 8 or 16 here, so each sample starts on a whole byte.
              for (int c = 0; c < samples; ++c) {
                unsigned value = 0;
                if (depth == 16)
                  value = unsigned(source.Rows[2 * std::size_t(c)]) << 8 |
                          source.Rows[2 * std::size_t(c) + 1];
                else
                  value = source.Rows[std::size_t(c) * std::size_t(depth) / 8] >> (8 - depth) &
                          ((1u << depth) - 1);
                source.Transparency.push_back(std::uint8_t(value >> 8));
                source.Transparency.push_back(std::uint8_t(value));
              }
            }
            Bytes file;
            ASSERT_TRUE(test::EncodeWithLibpng(source, file));

            // Leave stale bytes where the decoder is likely to get its pixel memory.
            {
              // As large as the packed rows and freed at the end of this block, just before Decode
              // allocates. A decoder that merges small samples into memory it never cleared would
              // then show bits of 0xA5.
              std::vector<std::uint8_t> stale(rowBytes * height, 0xA5);
              benchmark_DoNotOptimize(stale.data());
            }
            const TPngImage picture = Decode<TPngImage>(file);
            ASSERT_EQ(picture.Width(), width);
            ASSERT_EQ(picture.Height(), height);
            // The values of TPngColorType are PNG's own colour type numbers, which this cast
            // depends on.
            EXPECT_EQ(int(picture.ColorType()), kind.ColorType);
            EXPECT_EQ(picture.BitDepth(), depth);
            for (std::uint32_t y = 0; y < height; ++y) {
              const auto row = picture.Scanline(y);
              // Rows are compared in picture order and in the file's own sample format even for
              // Adam7 files, so the decoder must have put the passes back together without
              // widening the samples.
              ASSERT_TRUE(std::equal(row.begin(), row.end(), &source.Rows[y * rowBytes]))
                  << "row " << y;
            }
            EXPECT_EQ(Rgba(picture), Reference(file).Rgba);
          }
        }
  // Three sizes times two interlace settings times the sum over colour types: 10 for grey, 4 for
  // RGB, 8 for palette and 2 for each type with alpha. That is 6 * 26 = 156, and it must be
  // changed together with the table above.
  EXPECT_EQ(combinations, 3 * 2 * (2 * 5 + 2 * 2 + 2 * 4 + 2 + 2));
}

// The parameter is a file name inside the png folder of the test data.
class RealPngFile : public testing::TestWithParam<const char*> {};

TEST_P(RealPngFile, DecodesLikeLibpngAndKeepsItsFormat) {
  const Bytes file = test::ReadAll(fs::path(SLABLING_TEST_DATA) / "png" / GetParam());
  const TPngImage picture = Decode<TPngImage>(file);
  const test::ReferenceImage reference = Reference(file);
  EXPECT_EQ(picture.Width(), reference.Width);
  EXPECT_EQ(picture.Height(), reference.Height);
  EXPECT_EQ(Rgba(picture), reference.Rgba);

  // The new file need not equal the old one byte for byte, since another encoder wrote that. What
  // must survive is the format, the palette, the transparency, the kept chunks and the pixels.
  const Bytes again = Encode(picture);
  const TPngImage back = Decode<TPngImage>(again);
  EXPECT_EQ(back.ColorType(), picture.ColorType());
  EXPECT_EQ(back.BitDepth(), picture.BitDepth());
  EXPECT_EQ(back.Palette(), picture.Palette());
  EXPECT_EQ(back.Transparency(), picture.Transparency());
  EXPECT_EQ(back.Chunks(), picture.Chunks());
  EXPECT_EQ(Reference(again).Rgba, reference.Rgba);
}

INSTANTIATE_TEST_SUITE_P(DebianFiles, RealPngFile,
                         testing::Values("python-minus-gray8.png", "gitweb-favicon-palette2.png",
                                         "gitweb-logo-palette8.png", "vim-gvim-palette4-trns.png",
                                         "cmake-smalllogo-grayalpha8.png",
                                         "libpng-pngtest-rgba8-interlaced.png", "adwaita-rgba8.png",
                                         "nodejs-doc-rgb8.png"));

// The stored encoding made in the picture's own memory is the encoding made beside it, byte
// for byte: for files of every kind (their chunks and palettes) and pictures made in code.
TEST(PngImage, EncodingInItsOwnMemoryGivesTheSameBytes) {
  std::vector<TPngImage> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(fs::path(SLABLING_TEST_DATA) / "png")) {
    if (entry.path().extension() != ".png") continue;
    // Loads into the element just added, so the picture is never copied or moved on its way in.
    pictures.emplace_back().LoadFromFile(entry.path());
  }
  TPngImage grey(TPngColorType::Gray, 4, 33, 7);
  grey.FillColor(90, 90, 90);
  pictures.push_back(std::move(grey));
  pictures.push_back(TPngImage(TPngColorType::RGBA, 16, 1, 1));
  TPngImage noise(TPngColorType::RGB, 8, 1500, 1000);
  // This state runs on through the noise, the photo and the bands below, so reordering those
  // blocks changes their pixels. It wraps modulo 2^32, and the top byte is taken because the low
  // bits of such a generator repeat after a short period. From 9 the first state is 1341714958,
  // which gives the byte 79.
  std::uint32_t state = 9;
  for (std::uint32_t y = 0; y < 1000; ++y)
    for (auto& byte : noise.Scanline(y)) byte = std::uint8_t((state = state * 1103515245u + 12345u) >> 24);
  pictures.push_back(std::move(noise));
  // Large enough for the compression level to be chosen from samples: noise, which takes the
  // quick level, and a drawing, which does not; both decode to what they were.
  TPngImage photo(TPngColorType::RGBA, 8, 1200, 1200), drawing(TPngColorType::RGB, 8, 1600, 1200);
  for (std::uint32_t y = 0; y < 1200; ++y) {
    for (auto& byte : photo.Scanline(y)) byte = std::uint8_t((state = state * 1103515245u + 12345u) >> 24);
    // Sets one channel of each pixel, chosen by the 100 pixel square it lies in, so neighbouring
    // squares differ and long runs repeat. At x = 250, y = 100 the sum is 2 + 1, and 3 % 3 picks
    // red.
    for (std::uint32_t x = 0; x < 1600; ++x) drawing.Scanline(y)[3 * x + (x / 100 + y / 100) % 3] = 200;
  }
  // Must come before the two pictures are moved into the list, as it still reads them.
  for (TPngImage* large : {&photo, &drawing}) {
    TMemoryStream stream;
    large->SaveToStream(stream);
    TPngImage decoded;
    decoded.LoadFromBytes(TBytes(stream.Bytes().begin(), stream.Bytes().end()));
    EXPECT_EQ(decoded.ToRGBA8(), large->ToRGBA8());
  }
  pictures.push_back(std::move(photo));
  pictures.push_back(std::move(drawing));
  // Rows filtered where they stand, of every pixel size, in parts of a row and whole: bands
  // that take Sub (smooth across) and bands that take Up (the row above again).
  struct TInPlace {
    TPngColorType ColorType;
    int Depth;
    std::uint32_t Width, Height;
  };
  // Pixels take 1, 2, 3, 4, 6 or 8 bytes, and less than one byte for the palette picture. The
  // shapes with a single column or a single row reach the cases where there is no pixel to the
  // left or no row above.
  const TInPlace inPlace[] = {
      {TPngColorType::RGB, 16, 301, 40},    {TPngColorType::GrayAlpha, 8, 171, 9},
      {TPngColorType::RGB, 8, 700, 33},     {TPngColorType::RGBA, 8, 1, 50},
      {TPngColorType::RGBA, 8, 3000, 1},    {TPngColorType::Gray, 8, 513, 20},
      {TPngColorType::Palette, 2, 997, 12}, {TPngColorType::RGBA, 16, 128, 16}};
  for (const TInPlace& shape : inPlace) {
    TPngImage banded(shape.ColorType, shape.Depth, shape.Width, shape.Height);
    // Bands are four rows high. Rows 0 to 3 are smooth, rows 4 and 5 are noise, and rows 6 and 7
    // repeat row 5, then the pattern starts again. Rows must be filled from the top, because each
    // copy reads the finished row above.
    for (std::uint32_t y = 0; y < shape.Height; ++y) {
      std::span<std::uint8_t> row = banded.Scanline(y);
      for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = y / 4 % 2 == 0 ? std::uint8_t(i * 3 + y)
                                : std::uint8_t((state = state * 1103515245u + 12345u) >> 24);
      if (y / 4 % 2 == 1 && y % 4 > 1)
        std::copy_n(banded.Scanline(y - 1).data(), row.size(), row.data());
    }
    pictures.push_back(std::move(banded));
  }
  ASSERT_GT(pictures.size(), 5u);
  // The order of the three encodings matters. SaveToStream and EncodeStored(false) leave the
  // picture as it was, while EncodeStored(true) uses up its pixel memory and leaves it empty, so
  // it has to come last.
  for (TPngImage& picture : pictures) {
    SCOPED_TRACE(std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()));
    TMemoryStream stream;
    picture.SaveToStream(stream);
    const TBytes expected = stream.TakeMemory();
    // The encoded file is filled up to a whole number of 8192 byte blocks.
    EXPECT_EQ(expected.size() % 8192, 0u);
    EXPECT_EQ(picture.EncodeStored(false), expected);
    EXPECT_FALSE(picture.Empty());
    EXPECT_EQ(picture.EncodeStored(true), expected);
    EXPECT_TRUE(picture.Empty());
  }
}

TEST(PngImage, PaletteOfAFileWithoutIendIsKept) {
  const Bytes file =
      test::ReadAll(fs::path(SLABLING_TEST_DATA) / "crashers" / "png" / "crash-palette-without-iend.png");
  const TPngImage picture = Decode<TPngImage>(file);
  EXPECT_EQ(picture.Palette().size(), 3u);
  // A palette that was lost or shortened while writing would change these colours.
  EXPECT_EQ(Rgba(Decode<TPngImage>(Encode(picture))), Rgba(picture));
}

TEST(PngImage, AncillaryChunksAreKeptByteForByte) {
  const Bytes file =
      test::ReadAll(fs::path(SLABLING_TEST_DATA) / "png" / "libpng-pngtest-rgba8-interlaced.png");
  const TPngImage picture = Decode<TPngImage>(file);
  std::vector<std::string> types;
  for (const TPngChunk& chunk : picture.Chunks()) types.push_back(chunk.Type);
  // pngtest.png carries gamma, physical size and text; tIME is not kept.
  EXPECT_NE(std::find(types.begin(), types.end(), "gAMA"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "pHYs"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "tEXt"), types.end());
  EXPECT_EQ(std::find(types.begin(), types.end(), "tIME"), types.end());
  // Each kept chunk stands in the new file with the same data.
  const Bytes again = Encode(picture);
  for (const TPngChunk& chunk : picture.Chunks()) {
    // In a PNG chunk the data follows the type directly, so one search for both together shows
    // that the data stands under the right type. The length before them and the CRC after them are
    // left out.
    Bytes needle(chunk.Type.begin(), chunk.Type.end());
    needle.insert(needle.end(), chunk.Data.begin(), chunk.Data.end());
    EXPECT_NE(std::search(again.begin(), again.end(), needle.begin(), needle.end()), again.end())
        << chunk.Type;
  }
}

// FillColor leaves alpha at 0, so a new picture filled with white is still fully transparent. The
// round trip then shows that the colour of transparent pixels is not thrown away.
TEST(PngImage, BlankPictureIsFilledInItsColourChannelsOnly) {
  TPngImage picture(TPngColorType::RGBA, 8, 512, 512);
  picture.FillColor(255, 255, 255);
  const TBytes rgba = picture.ToRGBA8();
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    ASSERT_TRUE(rgba[i] == 255 && rgba[i + 1] == 255 && rgba[i + 2] == 255 && rgba[i + 3] == 0)
        << i;
  const TPngImage back = Decode<TPngImage>(Encode(picture));
  EXPECT_EQ(back.ColorType(), TPngColorType::RGBA);
  EXPECT_EQ(Rgba(back), Bytes(rgba.begin(), rgba.end()));

  TPngImage gray(TPngColorType::GrayAlpha, 16, 2, 1);
  gray.FillColor(255, 255, 255);
  // Two pixels of four bytes each: the grey value 255 is widened to 0xFFFF, and the 16 bit alpha
  // stays 0.
  EXPECT_EQ(Bytes(gray.Scanline(0).begin(), gray.Scanline(0).end()),
            (Bytes{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}));
  EXPECT_THROW(TPngImage(TPngColorType::RGB, 4, 1, 1), EPictureError);
}

TEST(PngImage, AssignMakesAnIndependentCopy) {
  TPngImage source = RandomPicture(TPngColorType::Palette, 4, 9, 9, 5);
  source.SetTransparency({0, 128});
  TPngImage copy;
  copy.Assign(source);
  // Flipping all bits makes the byte differ from its old value whatever the random data was, so
  // the copy can only match if it shares memory with the source.
  source.Scanline(0)[0] ^= 0xFF;
  source.SetPalette({});
  EXPECT_NE(copy.Scanline(0)[0], source.Scanline(0)[0]);
  EXPECT_EQ(copy.Palette().size(), 16u);
  EXPECT_EQ(copy.Transparency(), (TBytes{0, 128}));
}

// A picture without pixels writes no bytes at all and raises no error, for both formats.
TEST(PngImage, EmptyPictureEncodesToNothing) {
  EXPECT_TRUE(Encode(TPngImage()).empty());
  EXPECT_TRUE(Encode(TJPEGImage()).empty());
}

// A PNG signature and an IHDR chunk announcing the given size, then nothing more.
Bytes Header(std::uint32_t width, std::uint32_t height) {
  TPngImage small(TPngColorType::RGBA, 8, 1, 1);
  Bytes file = Encode(small);
  // Width and height are the first two fields of IHDR, after 8 bytes of signature, 4 of length and
  // 4 of type, hence offsets 16 and 20, high byte first. A width of 16385 is written as 00 00 40
  // 01. The rest of the 1 x 1 file stays as it was encoded.
  for (int i = 0; i < 4; ++i) {
    file[16 + std::size_t(i)] = std::uint8_t(width >> (24 - 8 * i));
    file[20 + std::size_t(i)] = std::uint8_t(height >> (24 - 8 * i));
  }
  return file;  // the CRC no longer matches, but the size is looked at first
}

TEST(PngImage, DamagedAndHostileFilesGiveClearErrors) {
  const Bytes good = Encode(RandomPicture(TPngColorType::RGBA, 8, 40, 40, 9));
  Bytes badCrc = good;
  // Counted from the end, the empty IEND chunk takes 12 bytes and the CRC of IDAT 4, so 20 back
  // lands in the last data bytes. An encoder that put another chunk after IDAT would move this
  // place.
  badCrc[good.size() - 20] ^= 0x55;  // inside IDAT
  struct Case {
    const char* Name;
    Bytes File;
    const char* Message;  // the start of the message
  };
  // The size limits are tested at their edges: 16385 is one too wide, while 16384 x 16384 passes
  // the limit on a side and fails only on the total, being 268435456 pixels.
  const Case cases[] = {
      {"empty", {}, "Not a PNG file"},
      {"JPEG bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, "Not a PNG file"},
      {"signature only", Bytes(good.begin(), good.begin() + 8), "Invalid PNG file"},
      {"cut inside IHDR", Bytes(good.begin(), good.begin() + 20), "Invalid PNG file"},
      {"cut inside IDAT", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)),
       "Invalid PNG file"},
      {"damaged IDAT", badCrc, "Invalid PNG file"},
      {"16385 pixels wide", Header(16385, 1),
       "The picture is 16385 x 1 pixels, more than 16384 on a side"},
      {"16384 x 16384", Header(16384, 16384),
       "The picture is 16384 x 16384 pixels, more than 67108864 in all"},
      {"4 billion wide", Header(0x7FFFFFFF, 1), "The picture is 2147483647 x 1 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts with a real picture, so that a load that clears or resizes it before failing is
    // caught by the width check below.
    TPngImage picture(TPngColorType::Gray, 8, 2, 2);
    try {
      TSpanStream stream(c.File);
      picture.LoadFromStream(stream);
      ADD_FAILURE() << "loaded";
    } catch (const EPictureError& e) {
      // A search limited to position 0 tests for a prefix, so the reason that follows "Invalid PNG
      // file" may vary.
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    }
    EXPECT_EQ(picture.Width(), 2u);  // a failed load changes nothing
  }
}

// A PNG file as its chunks, to damage one on purpose.
struct Chunk {
  std::string Type;
  Bytes Data;
  // Makes JoinChunks write a checksum that cannot match.
  bool BadCrc = false;
};

// Expects a whole, well-formed file: the lengths are believed and the checksums skipped. A chunk
// takes 12 bytes besides its data, so IHDR with its 13 bytes at offset 8 puts the next chunk at
// 33.
std::vector<Chunk> SplitChunks(const Bytes& file) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = std::size_t(file[at]) << 24 | std::size_t(file[at + 1]) << 16 |
                               std::size_t(file[at + 2]) << 8 | file[at + 3];
    chunks.push_back(
        {std::string(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 8)),
         Bytes(file.begin() + std::ptrdiff_t(at + 8),
               file.begin() + std::ptrdiff_t(at + 8 + length))});
    at += 12 + length;
  }
  return chunks;
}

// Lengths and checksums are worked out afresh, so a caller may change, add or remove chunks
// without keeping either in step.
Bytes JoinChunks(const std::vector<Chunk>& chunks) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(std::uint8_t(v >> shift));
  };
  for (const Chunk& chunk : chunks) {
    put32(std::uint32_t(chunk.Data.size()));
    // The CRC covers the type and the data but not the length, so the start is noted only after
    // the length is written.
    const std::size_t start = file.size();
    file.insert(file.end(), chunk.Type.begin(), chunk.Type.end());
    file.insert(file.end(), chunk.Data.begin(), chunk.Data.end());
    const uLong crc = crc32(0, &file[start], uInt(file.size() - start));
    // Flipping the lowest bit always gives a different value, so the damage never depends on the
    // data.
    put32(std::uint32_t(crc) ^ (chunk.BadCrc ? 1u : 0u));
  }
  return file;
}

TEST(PngImage, ChunksWithABadCrc) {
  TPngImage source = RandomPicture(TPngColorType::Palette, 4, 12, 12, 7);
  source.SetTransparency({0, 64, 128});
  source.SetChunks({{"gAMA", {0, 0, 0xB1, 0x8F}}, {"tEXt", {'k', 0, 'v'}}});
  const std::vector<Chunk> chunks = SplitChunks(Encode(source));
  // The loop below expects these chunks, each type once, because it finds the damaged one by its
  // type.
  ASSERT_EQ(chunks.size(), 7u);  // IHDR gAMA PLTE tRNS tEXt IDAT IEND
  for (std::size_t damaged = 0; damaged < chunks.size(); ++damaged) {
    const std::string type = chunks[damaged].Type;
    SCOPED_TRACE(type);
    std::vector<Chunk> copy = chunks;
    copy[damaged].BadCrc = true;
    const Bytes file = JoinChunks(copy);
    TPngImage picture;
    TSpanStream stream(file);
    // PNG marks a chunk as critical by a capital first letter. Here IHDR, PLTE, IDAT and IEND are
    // critical, while gAMA, tRNS and tEXt may be dropped.
    if (std::isupper(static_cast<unsigned char>(type[0]))) {
      // A damaged critical chunk makes the file unreadable, as libpng finds too.
      try {
        picture.LoadFromStream(stream);
        ADD_FAILURE() << "loaded";
      } catch (const EPictureError& e) {
        EXPECT_NE(std::string(e.what()).find("checksum"), std::string::npos) << e.what();
      }
      test::ReferenceImage ignored;
      EXPECT_FALSE(test::DecodeWithLibpng(file.data(), file.size(), ignored));
      continue;
    }
    // A damaged ancillary chunk is dropped: it is not written back under a valid CRC.
    picture.LoadFromStream(stream);
    // Compares the whole list of types in order, so the other chunks must all be written again in
    // their places and nothing may be added.
    std::vector<std::string> written, expected;
    for (const Chunk& chunk : SplitChunks(Encode(picture))) written.push_back(chunk.Type);
    for (const Chunk& chunk : chunks)
      if (chunk.Type != type) expected.push_back(chunk.Type);
    EXPECT_EQ(written, expected);
  }
}

// Strips of 1 MiB and IDAT chunks of 1 MiB: a picture of many strips and chunks.
TEST(PngImage, StripEncodingOfALargePictureSpansManyChunks) {
  TPngImage picture = RandomPicture(TPngColorType::RGB, 8, 1500, 1000, 4);  // 4.5 MB
  TMemoryStream whole, strips;
  picture.SaveToStream(whole, TPngImage::TEncoding::Whole);
  picture.SaveToStream(strips, TPngImage::TEncoding::Strips);
  const Bytes file(strips.Bytes().begin(), strips.Bytes().end());
  std::size_t idat = 0;
  for (const Chunk& chunk : SplitChunks(file)) idat += chunk.Type == "IDAT";
  // The raw rows take about 4.5 million bytes and random data hardly shrinks, so chunks of 1 MiB
  // must number at least four.
  EXPECT_GE(idat, 4u);
  EXPECT_EQ(Rgba(Decode<TPngImage>(file)), Rgba(picture));
  EXPECT_EQ(Reference(file).Rgba, Rgba(picture));
  // Random samples do not compress: both encoders stay within a few per cent of the raw size.
  EXPECT_LT(double(file.size()), 1.01 * 1500 * 3 * 1000 + 1000 * 6);
  EXPECT_LT(double(whole.Size()), 1.01 * 1500 * 3 * 1000 + 1000 * 6);
}

// Chunks before the image data that libspng refuses: its own reason is reported, not the
// state it is left in afterwards.
TEST(PngImage, LibspngsFirstErrorIsReported) {
  const std::vector<Chunk> chunks =
      SplitChunks(Encode(RandomPicture(TPngColorType::RGB, 8, 4, 4, 3)));
  // A zTXt chunk that inflates to 200 MB.
  Bytes bomb = {'k', 0, 0};
  {
    // Zeroed fields make zlib use its own allocator, and deflateInit reads them, so they must be
    // set before it.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    const Bytes zeros(1 << 20, 0);
    Bytes out(1 << 16);
    // The same 1 MiB of zeros is fed in 200 times, so the test never holds the inflated data.
    // Z_FINISH goes only with the last piece, as it ends the stream.
    for (int mb = 0; mb < 200; ++mb) {
      z.next_in = const_cast<Bytef*>(zeros.data());
      z.avail_in = uInt(zeros.size());
      const int flush = mb == 199 ? Z_FINISH : Z_NO_FLUSH;
      // A full output buffer means that deflate may have more to give, so it is called again. Room
      // left over means that it has taken all of this input.
      do {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        bomb.insert(bomb.end(), out.data(), out.data() + (out.size() - z.avail_out));
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
  }
  std::vector<Chunk> inflating = chunks, many = chunks;
  // Position 1 is right after IHDR, so the added chunks are met before any image data.
  inflating.insert(inflating.begin() + 1, {"zTXt", bomb});
  // A million chunks of 15 bytes each, 12 of framing and 3 of data, are harmless one by one and
  // exceed the limit only by their number.
  many.insert(many.begin() + 1, 1000000, {"tEXt", {'a', 0, 'b'}});
  for (const auto& file : {JoinChunks(inflating), JoinChunks(many)}) {
    TPngImage picture;
    TSpanStream stream(file);
    try {
      picture.LoadFromStream(stream);
      ADD_FAILURE() << "loaded";
    } catch (const EPictureError& e) {
      EXPECT_STREQ(e.what(), "Invalid PNG file (reached chunk/cache limits)");
    }
  }
}

// A stream that claims to be far longer than a picture file may be; nothing of it is read.
class HugeStream : public TStream {
 public:
  // A logic_error is not caught by the handler for EPictureError, so a single read makes the test
  // fail.
  std::size_t Read(void*, std::size_t) override { throw std::logic_error("read"); }
  void Write(const void*, std::size_t) override {}
  std::uint64_t Position() const override { return 0; }
  void SetPosition(std::uint64_t) override {}
  // One byte over the limit, which also shows that a size equal to the limit is not what is being
  // refused.
  std::uint64_t Size() const override { return kMaxPictureFileBytes + 1; }
};

TEST(Pictures, FilesLargerThanTheLimitAreRefusedUnread) {
  HugeStream stream;
  TPngImage png;
  TJPEGImage jpeg;
  for (TGraphic* picture : std::initializer_list<TGraphic*>{&png, &jpeg}) {
    try {
      picture->LoadFromStream(stream);
      ADD_FAILURE();
    } catch (const EPictureError& e) {
      EXPECT_STREQ(e.what(), "The picture file is 1073741825 bytes, more than 1073741824");
    }
  }
}

TEST(JPEGImage, EncodesDecodesAndKeepsTheFileItWasReadFrom) {
  TBytes rgba;
  // A smooth slope loses little in JPEG, which keeps the error bound below small. The largest
  // values are 47 * 5 = 235 and 31 * 7 = 217, so nothing wraps around in a byte.
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 48; ++x)
      rgba.insert(rgba.end(), {std::uint8_t(x * 5), std::uint8_t(y * 7), 128, 255});
  const TJPEGImage made(48, 32, rgba);
  const Bytes file = Encode(made);
  ASSERT_GT(file.size(), 100u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);

  TJPEGImage read = Decode<TJPEGImage>(file);
  EXPECT_EQ(read.Width(), 48u);
  EXPECT_EQ(read.Height(), 32u);
  const TBytes back = read.ToRGBA8();
  int worst = 0;
  for (std::size_t i = 0; i < back.size(); ++i)
    worst = std::max(worst, std::abs(int(back[i]) - int(rgba[i])));
  EXPECT_LE(worst, 12);
  // Read from a file, it writes that file again, zero bytes after its end left behind.
  Bytes padded = file;
  // The file must be shorter than 8192 bytes here, or this would cut it instead of padding it.
  padded.resize(8192, 0);
  EXPECT_EQ(Encode(Decode<TJPEGImage>(padded)), file);

  TJPEGImage copy;
  copy.Assign(read);
  // The copy takes over the file bytes as well. Compressing the pixels anew would be lossy and
  // would not be certain to give the same file.
  EXPECT_EQ(Encode(copy), file);

  // Decoded straight to RGB, the same pixels, the file's bytes after its end left behind.
  const TPngImage rgb = TJPEGImage::DecodeToRgb(TBytes(padded.begin(), padded.end()));
  EXPECT_EQ(rgb.ColorType(), TPngColorType::RGB);
  // The RGB picture has no alpha of its own, so equality also shows that both ways report opaque
  // pixels.
  EXPECT_EQ(rgb.ToRGBA8(), back);
}

TEST(JPEGImage, CmykAndYcckFilesDecodeToRgb) {
  // Four quadrants of ink: cyan + yellow, magenta, none but half black, and full cyan + black.
  // Stored inverted: 255 is no ink.
  struct Quadrant {
    std::uint8_t Cmyk[4];
    // Each channel is its stored ink sample times the stored black sample, divided by 255. In the
    // third quadrant that is 255 * 128 / 255 = 128, and in the fourth black is 0, so every channel
    // is 0.
    std::uint8_t Rgb[3];
  };
  const Quadrant quadrants[4] = {{{0, 255, 0, 255}, {0, 255, 0}},
                                 {{255, 0, 255, 255}, {255, 0, 255}},
                                 {{255, 255, 255, 128}, {128, 128, 128}},
                                 {{0, 255, 255, 0}, {0, 0, 0}}};
  const std::uint32_t size = 64;
  std::vector<std::uint8_t> cmyk;
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x) {
      // Numbers the quadrants row by row: 0 and 1 on top, 2 and 3 below. The sampling further down
      // uses the same order.
      const Quadrant& q = quadrants[(y >= size / 2 ? 2 : 0) + (x >= size / 2 ? 1 : 0)];
      cmyk.insert(cmyk.end(), q.Cmyk, q.Cmyk + 4);
    }
  for (bool ycck : {false, true}) {
    SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
    Bytes file;
    ASSERT_TRUE(test::EncodeCmykWithLibjpeg(size, size, cmyk, ycck, file));
    const TJPEGImage picture = Decode<TJPEGImage>(file);
    ASSERT_EQ(picture.Width(), size);
    const TBytes rgba = picture.ToRGBA8();
    for (int q = 0; q < 4; ++q) {
      // Samples the middle of each quadrant, away from the edges where JPEG mixes neighbouring
      // colours. Quadrant 3 is read at x = 48, y = 48.
      const std::uint32_t x = (q % 2) * size / 2 + size / 4, y = (q / 2) * size / 2 + size / 4;
      const std::uint8_t* pixel = &rgba[(std::size_t(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel[c], quadrants[q].Rgb[c], 4) << "quadrant " << q << ", channel " << c;
      EXPECT_EQ(pixel[3], 255);
    }
    // The file itself is what is stored again.
    EXPECT_EQ(Encode(picture), file);
    // Decoded straight to RGB, the same pixels.
    EXPECT_EQ(TJPEGImage::DecodeToRgb(TBytes(file.begin(), file.end())).ToRGBA8(), rgba);
  }
}

TEST(JPEGImage, DamagedFilesGiveClearErrors) {
  TBytes rgba(64 * 64 * 4, 200);
  const Bytes file = Encode(TJPEGImage(64, 64, rgba));
  // An empty file, the start of a PNG, a JPEG cut within its first 30 bytes and one that lacks its
  // last 40. The last has valid headers and fails only because the picture data is not complete.
  const Bytes cases[] = {{},
                         {0x89, 'P', 'N', 'G'},
                         Bytes(file.begin(), file.begin() + 30),
                         Bytes(file.begin(), file.begin() + std::ptrdiff_t(file.size() - 40))};
  for (const Bytes& bad : cases) {
    SCOPED_TRACE(bad.size());
    EXPECT_THROW(Decode<TJPEGImage>(bad), EPictureError);
    EXPECT_THROW(TJPEGImage::DecodeToRgb(TBytes(bad.begin(), bad.end())), EPictureError);
  }
  // The buffer has the right length for this size, so only the limit on a side can be the reason.
  // In the next line the size is fine and the buffer is short of the 16 bytes needed.
  EXPECT_THROW(TJPEGImage(16385, 1, TBytes(16385 * 4)), EPictureError);
  EXPECT_THROW(TJPEGImage(2, 2, TBytes(3)), EPictureError);
}

// Pictures made of parts that do not fit refuse with the kind, the facts and the numbers.
TEST(PngImage, PicturesOfPartsThatDoNotFitAreRefused) {
  struct Case {
    // The lambdas capture nothing, so they convert to plain function pointers and each builds its
    // picture only when it is called inside the try block.
    void (*Make)();
    const char* Message;
    TErrorKind Kind;
    std::uint32_t Width, Height;
    const char* Value;
  };
  // The pixel buffers miss by a single byte in both directions, 15 for 16 and 25 for 24, so the
  // length must match exactly. Where the size itself is at fault, Value stays empty, as Width and
  // Height already tell it.
  const Case cases[] = {
      {[] { TPngImage(TPngColorType::RGB, 4, 3, 2); },
       "A PNG picture of colour type 2 cannot have bit depth 4", TErrorKind::InvalidPicture, 3, 2,
       "4"},
      {[] { TPngImage(TPngColorType::Palette, 16, 1, 1); },
       "A PNG picture of colour type 3 cannot have bit depth 16", TErrorKind::InvalidPicture, 1, 1,
       "16"},
      {[] { TPngImage::FromRGBA8(2, 2, TBytes(15)); },
       "The pixels do not fill a 2 x 2 RGBA picture", TErrorKind::InvalidPicture, 2, 2, "15 bytes"},
      {[] { TJPEGImage(2, 3, TBytes(25)); }, "The pixels do not fill a 2 x 3 RGBA picture",
       TErrorKind::InvalidPicture, 2, 3, "25 bytes"},
      {[] { TJPEGImage(16385, 1, TBytes(16385 * 4)); },
       "The picture is 16385 x 1 pixels, more than 16384 on a side", TErrorKind::PictureTooLarge,
       16385, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      c.Make();
      ADD_FAILURE() << "no exception";
    } catch (const EPictureError& e) {
      EXPECT_STREQ(e.what(), c.Message);
      EXPECT_EQ(e.Kind(), c.Kind) << ErrorKindName(e.Kind());
      EXPECT_EQ(e.Facts().Width, c.Width);
      EXPECT_EQ(e.Facts().Height, c.Height);
      EXPECT_EQ(e.Facts().Value, c.Value);
    }
  }
}

}  // namespace
}  // namespace slabling
