// The quick PNG decode (UPngDecode) against libspng and libpng: the same pixels, chunks and
// verdicts on PngSuite (libspng's test pictures, from Debian's source: scripts/debian-sources.sh),
// our test pictures, files made here with every filter, and damaged copies of them; the
// unfilter alone for every filter and pixel size; and a file kept as the picture's stored
// encoding only where it can serve as it is.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <typeinfo>

#include "picture/UPngDecode.h"
#include "picture/UPngImage.h"
#include "support/PictureFiles.h"
#include "support/PngReference.h"

namespace slabling {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::PixelsOf;

Bytes ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The PngSuite pictures that come with libspng's source, where scripts/debian-sources.sh put it.
std::vector<fs::path> PngSuiteFiles() {
  std::vector<fs::path> files;
  const fs::path sources = fs::path(SLABLING_SOURCE_DIR) / ".cache" / "debian-sources";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sources, error))
    if (entry.path().filename().string().rfind("libspng-", 0) == 0)
      for (const auto& file : fs::directory_iterator(entry.path() / "tests" / "images", error))
        if (file.path().extension() == ".png") files.push_back(file.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> OurTestFiles() {
  std::vector<fs::path> files;
  for (const auto& file : fs::directory_iterator(fs::path(SLABLING_TEST_DATA) / "png"))
    if (file.path().extension() == ".png") files.push_back(file.path());
  std::sort(files.begin(), files.end());
  return files;
}

// What decoding a file came to: the picture as it holds it, or the error as it was thrown.
struct Outcome {
  bool Decoded = false;
  std::string Error;  // class, kind and message
  std::uint32_t Width = 0, Height = 0;
  int ColorType = 0, BitDepth = 0;
  std::vector<std::array<std::uint8_t, 3>> Palette;
  Bytes Transparency, Pixels;
  std::vector<TPngChunk> Chunks;
  bool operator==(const Outcome&) const = default;
};

// What `load` made of a picture, or the error it threw.
Outcome OutcomeOf(const std::function<void(TPngImage&)>& load) {
  Outcome outcome;
  try {
    TPngImage picture;
    load(picture);
    outcome.Decoded = true;
    outcome.Width = picture.Width();
    outcome.Height = picture.Height();
    outcome.ColorType = int(picture.ColorType());
    outcome.BitDepth = picture.BitDepth();
    outcome.Palette = picture.Palette();
    outcome.Transparency.assign(picture.Transparency().begin(), picture.Transparency().end());
    outcome.Chunks = picture.Chunks();
    outcome.Pixels = PixelsOf(picture);
  } catch (const Exception& e) {
    outcome.Error = std::string(typeid(e).name()) + " " + std::to_string(int(e.Kind())) + " " +
                    e.what();
  }
  return outcome;
}

Outcome Decode(std::span<const std::uint8_t> file, bool quick) {
  png::SetQuickDecode(quick);
  const Outcome outcome = OutcomeOf([&](TPngImage& picture) { picture.LoadFromSpan(file); });
  png::SetQuickDecode(true);
  return outcome;
}

// The same from a file given up (TPngImage::LoadFromBytes), whose memory may go as it is read.
Outcome DecodeGivenUp(std::span<const std::uint8_t> file) {
  return OutcomeOf(
      [&](TPngImage& picture) { picture.LoadFromBytes(TBytes(file.begin(), file.end())); });
}

// Where the quick way reads a stream libspng refuses, the stream's checksum vouches for the rows:
// ISA-L builds a Huffman code that leaves codes unused, where zlib calls the block damaged. The
// rows are then exactly those the stream was made of (`made`, where the caller knows them).
bool ReadWhereLibspngRefuses(const Outcome& quick, const Outcome& reference, const Bytes* made) {
  return made && quick.Decoded && !reference.Decoded && quick.Pixels == *made;
}

// Decoded the quick way (kept and given up) and by libspng alone: the same outcome; where
// decoded, the RGBA libpng reads too (when libpng reads the file).
void ExpectSameDecode(std::span<const std::uint8_t> file, const Bytes* made = nullptr) {
  const Outcome quick = Decode(file, true);
  const Outcome reference = Decode(file, false);
  EXPECT_TRUE(DecodeGivenUp(file) == quick) << "given up, the file decodes otherwise";
  if (ReadWhereLibspngRefuses(quick, reference, made)) return;
  EXPECT_EQ(quick.Error, reference.Error);
  EXPECT_EQ(quick.Decoded, reference.Decoded);
  EXPECT_TRUE(quick == reference) << "the pixels or chunks differ";
  if (!quick.Decoded) return;
  test::ReferenceImage libpng;
  if (!test::DecodeWithLibpng(file.data(), file.size(), libpng)) return;
  TPngImage picture;
  picture.LoadFromSpan(file);
  EXPECT_EQ(libpng.Width, picture.Width());
  const TBytes rgba = picture.ToRGBA8();
  EXPECT_TRUE(libpng.Rgba == Bytes(rgba.begin(), rgba.end())) << "libpng reads other pixels";
}

// Whether the quick decode covers a file that libspng reads, as TPngImage finds its image data.
png::TQuickDecode QuickOf(const Bytes& file, const TPngImage& decoded) {
  std::size_t at = 8;
  while (std::memcmp(&file[at + 4], "IDAT", 4) != 0) at += 12 + ReadUInt32BE(&file[at]);
  const std::size_t rowBytes = decoded.RowBytes();
  Bytes out((decoded.Height() + 1) * (rowBytes + 1));
  const std::size_t pixelBytes =
      std::max(1, (decoded.ColorType() == TPngColorType::RGBA        ? 4
                   : decoded.ColorType() == TPngColorType::RGB       ? 3
                   : decoded.ColorType() == TPngColorType::GrayAlpha ? 2
                                                                     : 1) *
                      decoded.BitDepth() / 8);
  const png::TQuickDecode result =
      png::QuickDecodeImageData(file, at, decoded.Height(), rowBytes, pixelBytes, out.data());
  if (result != png::TQuickDecode::NotCovered) {
    out.resize(decoded.Height() * rowBytes);
    EXPECT_TRUE(out == PixelsOf(decoded)) << "the quick decode's rows differ";
  }
  return result;
}

TEST(PngDecode, EveryPngSuitePictureDecodesAsLibspngAndLibpngReadIt) {
  const std::vector<fs::path> files = PngSuiteFiles();
  if (files.empty()) GTEST_SKIP() << "PngSuite not fetched: run scripts/debian-sources.sh";
  ASSERT_GE(files.size(), 170u);
  int quick = 0, plain = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Bytes bytes = ReadAll(file);
    ExpectSameDecode(bytes);
    TPngImage picture;
    try {
      picture.LoadFromSpan(bytes);
    } catch (const EPictureError&) {
      continue;  // the damaged ones (x...), whose verdict is libspng's, as checked above
    }
    // The names tell interlaced pictures ("..i....") from the others ("..n....").
    const bool interlaced = file.filename().string()[3] == 'i';
    if (interlaced) {
      ++plain;
      continue;
    }
    EXPECT_NE(QuickOf(bytes, picture), png::TQuickDecode::NotCovered);
    ++quick;
  }
  EXPECT_GE(quick, 120);
  EXPECT_GE(plain, 20);
}

TEST(PngDecode, OurTestPicturesDecodeAsLibspngAndLibpngReadThem) {
  const std::vector<fs::path> files = OurTestFiles();
  ASSERT_GE(files.size(), 8u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    ExpectSameDecode(ReadAll(file));
  }
}

// ---------------------------------------------------------------------------------------------
// Files made here: rows filtered with the filter each row is given, compressed with zlib.

std::uint8_t PaethOf(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The rows of `pixels` (height rows of rowBytes) filtered, filter `filters[y % size]` for row y.
Bytes Filtered(const Bytes& pixels, std::size_t height, std::size_t rowBytes, std::size_t bpp,
               const std::vector<int>& filters) {
  Bytes out;
  const Bytes zeros(rowBytes, 0);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = &pixels[y * rowBytes];
    const std::uint8_t* prior = y == 0 ? zeros.data() : &pixels[(y - 1) * rowBytes];
    const int filter = filters[y % filters.size()];
    out.push_back(std::uint8_t(filter));
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
      const int predicted = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? PaethOf(a, b, c)
                                          : 0;
      out.push_back(std::uint8_t(row[i] - predicted));
    }
  }
  return out;
}

Bytes Zlib(const Bytes& data, int level = 6) {
  uLongf size = compressBound(uLong(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), level), Z_OK);
  out.resize(size);
  return out;
}

void Append(Bytes& to, const Bytes& from) {
  to.insert(to.end(), from.begin(), from.end());
}

Bytes Ihdr(std::uint32_t width, std::uint32_t height, int depth, int colorType) {
  Bytes data;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) data.push_back(std::uint8_t(v >> shift));
  data.insert(data.end(), {std::uint8_t(depth), std::uint8_t(colorType), 0, 0, 0});
  return test::PngChunk("IHDR", data);
}

struct MadeFile {
  std::uint32_t Width, Height;
  int Depth, ColorType;
  std::size_t Bpp;
  Bytes Pixels;
};

MadeFile MakePixels(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                    unsigned seed) {
  const int channels = colorType == 6 ? 4 : colorType == 2 ? 3 : colorType == 4 ? 2 : 1;
  const std::size_t rowBytes = (std::size_t(width) * std::size_t(channels * depth) + 7) / 8;
  MadeFile made{width, height, depth, colorType,
                std::max<std::size_t>(1, std::size_t(channels * depth / 8)), {}};
  // Smooth gradients with noise, as photos are, so that every predictor has work to do.
  std::mt19937 random(seed);
  made.Pixels.resize(rowBytes * height);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t i = 0; i < rowBytes; ++i)
      made.Pixels[y * rowBytes + i] = std::uint8_t(i * 3 + y * 5 + random() % 9);
  return made;
}

// A file of the made picture's format whose image data is `stream`, split over IDAT chunks of
// `chunkBytes`.
Bytes FileOfStream(const MadeFile& made, const Bytes& stream, std::size_t chunkBytes) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Append(file, Ihdr(made.Width, made.Height, made.Depth, made.ColorType));
  if (made.ColorType == 3) {
    Bytes palette;
    for (int i = 0; i < (1 << made.Depth); ++i)
      palette.insert(palette.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
    Append(file, test::PngChunk("PLTE", palette));
  }
  for (std::size_t at = 0; at < stream.size(); at += chunkBytes)
    Append(file, test::PngChunk("IDAT", Bytes(stream.begin() + std::ptrdiff_t(at),
                                              stream.begin() + std::ptrdiff_t(std::min(
                                                                   stream.size(), at + chunkBytes)))));
  Append(file, test::PngChunk("IEND", {}));
  return file;
}

// A file of the made pixels, each row filtered as `filters` say, the zlib stream split over
// IDAT chunks of `chunkBytes`; `extra` bytes follow the stream inside the image data.
Bytes FileOf(const MadeFile& made, const std::vector<int>& filters, std::size_t chunkBytes,
             const Bytes& extra = {}) {
  const std::size_t rowBytes = made.Pixels.size() / made.Height;
  Bytes stream = Zlib(Filtered(made.Pixels, made.Height, rowBytes, made.Bpp, filters));
  Append(stream, extra);
  return FileOfStream(made, stream, chunkBytes);
}

struct FormatCase {
  const char* Name;
  int Depth, ColorType;
  std::uint32_t Width;
};
constexpr FormatCase kFormats[] = {
    {"gray 1-bit", 1, 0, 61},      {"gray 4-bit", 4, 0, 33},   {"gray 8-bit", 8, 0, 45},
    {"gray 16-bit", 16, 0, 29},    {"gray+alpha 8-bit", 8, 4, 37},
    {"gray+alpha 16-bit", 16, 4, 21}, {"RGB 8-bit", 8, 2, 43},   {"RGB 16-bit", 16, 2, 19},
    {"RGBA 8-bit", 8, 6, 41},      {"RGBA 16-bit", 16, 6, 23}, {"palette 2-bit", 2, 3, 50},
    {"palette 8-bit", 8, 3, 31},
};

TEST(PngDecode, EveryFilterInEveryFormatDecodesAsLibspngAndLibpngReadIt) {
  const std::vector<std::vector<int>> filterPlans = {{0}, {1}, {2}, {3}, {4}, {4, 3, 2, 1, 0}};
  for (const FormatCase& format : kFormats)
    for (const std::vector<int>& filters : filterPlans)
      for (std::size_t chunkBytes : {std::size_t(1) << 20, std::size_t(97)}) {
        SCOPED_TRACE(std::string(format.Name) + ", first filter " + std::to_string(filters[0]) +
                     ", " + std::to_string(filters.size()) + " filters, IDAT chunks of " +
                     std::to_string(chunkBytes));
        const MadeFile made = MakePixels(format.Width, 17, format.Depth, format.ColorType, 7);
        const Bytes file = FileOf(made, filters, chunkBytes);
        ExpectSameDecode(file);
        TPngImage picture;
        picture.LoadFromSpan(file);
        EXPECT_TRUE(PixelsOf(picture) == made.Pixels);
        EXPECT_EQ(QuickOf(file, picture), png::TQuickDecode::Exact);
      }
}

// Damaged copies, each byte of the image data changed in its turn (its chunk's CRC made right
// again, so that the change reaches the zlib stream), the stream cut short, made longer, its
// checksum wrong, a filter type beyond 4, a chunk's CRC wrong, the image data interrupted:
// the quick way and libspng alone come to the same verdict, and to the same pixels where the
// file is read.
TEST(PngDecode, DamagedImageDataHasTheVerdictLibspngGivesIt) {
  struct Seed {
    const char* Name;
    int Depth, ColorType;
  };
  const Seed seeds[] = {{"RGBA 8-bit", 8, 6}, {"RGB 8-bit", 8, 2}, {"gray 1-bit", 1, 0},
                        {"palette 4-bit", 4, 3}};
  for (const Seed& seed : seeds) {
    const MadeFile made = MakePixels(23, 9, seed.Depth, seed.ColorType, 3);
    const std::size_t rowBytes = made.Pixels.size() / made.Height;
    const Bytes filtered = Filtered(made.Pixels, made.Height, rowBytes, made.Bpp, {4, 1, 3, 2, 0});
    const Bytes stream = Zlib(filtered);
    const Bytes head = [&] {
      const Bytes file = FileOf(made, {0}, 1 << 20);
      std::size_t at = 8;
      while (std::memcmp(&file[at + 4], "IDAT", 4) != 0) at += 12 + ReadUInt32BE(&file[at]);
      return Bytes(file.begin(), file.begin() + std::ptrdiff_t(at));
    }();
    const auto fileWith = [&](const std::vector<Bytes>& chunks) {
      Bytes file = head;
      for (const Bytes& chunk : chunks) Append(file, chunk);
      Append(file, test::PngChunk("IEND", {}));
      return file;
    };
    const auto idat = [](const Bytes& data, bool badCrc = false) {
      return test::PngChunk("IDAT", data, badCrc);
    };
    const auto part = [&](std::size_t from, std::size_t to) {
      return Bytes(stream.begin() + std::ptrdiff_t(from), stream.begin() + std::ptrdiff_t(to));
    };
    std::vector<std::pair<std::string, Bytes>> files;
    for (std::size_t i = 0; i < stream.size(); ++i)
      for (std::uint8_t flip : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xFF)}) {
        Bytes changed = stream;
        changed[i] ^= flip;
        files.emplace_back("byte " + std::to_string(i) + " ^ " + std::to_string(flip),
                           fileWith({idat(changed)}));
      }
    const std::size_t half = stream.size() / 2;
    files.emplace_back("cut short", fileWith({idat(part(0, stream.size() - 5))}));
    files.emplace_back("cut before its checksum", fileWith({idat(part(0, stream.size() - 4))}));
    Bytes longer = Zlib(Filtered(made.Pixels, made.Height, rowBytes, made.Bpp, {1}));
    files.emplace_back("a row of zeros more", [&] {
      Bytes more = made.Pixels;
      more.resize(more.size() + rowBytes, 0);
      return fileWith({idat(Zlib(Filtered(more, made.Height + 1, rowBytes, made.Bpp, {1})))});
    }());
    Bytes wrongSum = stream;
    wrongSum.back() ^= 1;
    files.emplace_back("its checksum wrong", fileWith({idat(wrongSum)}));
    Bytes badFilter = filtered;
    badFilter[(rowBytes + 1) * 3] = 5;
    files.emplace_back("filter type 5", fileWith({idat(Zlib(badFilter))}));
    files.emplace_back("junk after the stream",
                       fileWith({idat(part(0, stream.size())), idat({1, 2, 3})}));
    files.emplace_back("first IDAT's CRC wrong", fileWith({idat(part(0, half), true),
                                                           idat(part(half, stream.size()))}));
    files.emplace_back("last IDAT's CRC wrong", fileWith({idat(part(0, half)),
                                                          idat(part(half, stream.size()), true)}));
    files.emplace_back("a text chunk between", fileWith({idat(part(0, half)),
                                                         test::PngChunk("tEXt", {'a', 0, 'b'}),
                                                         idat(part(half, stream.size()))}));
    files.emplace_back("empty IDAT chunks", fileWith({idat({}), idat(part(0, half)), idat({}),
                                                      idat(part(half, stream.size()))}));
    files.emplace_back("no IEND", [&] {
      Bytes file = fileWith({idat(stream)});
      file.resize(file.size() - 12);
      return file;
    }());
    files.emplace_back("last chunk cut", [&] {
      Bytes file = fileWith({idat(part(0, half)), idat(part(half, stream.size()))});
      file.resize(file.size() - 20);
      return file;
    }());
    int readByBoth = 0;
    for (const auto& [name, file] : files) {
      SCOPED_TRACE(std::string(seed.Name) + ": " + name);
      ExpectSameDecode(file, &made.Pixels);
      readByBoth += Decode(file, true).Decoded ? 1 : 0;
    }
    // Some changes leave a stream that still decodes (a changed literal, say), most do not.
    EXPECT_GT(readByBoth, 3) << seed.Name;
    EXPECT_LT(readByBoth, int(files.size()) - 20) << seed.Name;
  }
}

// A file given up is read a piece at a time and its memory goes back behind the reading: a
// large one decodes as before, its image data reads as zeros afterwards (the memory went
// back), and a fault met after that (when libspng can no longer be asked) has the verdict
// libspng gives it: the pixels where it reads the file, its error where it does not.
TEST(PngDecode, AFileGivenUpGoesAsItIsReadWithLibspngsVerdicts) {
  // 2048 x 1536 photo-like RGBA: about 7.5 MB of image data, inflated as it is read.
  const MadeFile made = MakePixels(2048, 1536, 8, 6, 11);
  const std::size_t rowBytes = made.Pixels.size() / made.Height;
  Bytes filtered = Filtered(made.Pixels, made.Height, rowBytes, made.Bpp, {1, 2, 4});
  const Bytes stream = Zlib(filtered, 1);
  ASSERT_GT(stream.size(), std::size_t(6) << 20);
  ASSERT_GE(stream.size() * 8, filtered.size()) << "not a picture inflated as it is read";
  const std::size_t late = stream.size() * 3 / 4;
  const auto changed = [&](std::size_t at, std::uint8_t flip) {
    Bytes data = stream;
    for (std::size_t i = 0; i < 16; ++i) data[at + i] ^= flip;
    return data;
  };
  const auto withFilter = [&](std::uint32_t row, std::uint8_t type) {
    Bytes rows = filtered;
    rows[row * (rowBytes + 1)] = type;
    return Zlib(rows, 1);
  };
  // The rows up to a late one, flushed to a byte boundary, then a block of the reserved type.
  const Bytes brokenBlock = [&] {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    Bytes out(compressBound(uLong(filtered.size())));
    z.next_in = filtered.data();
    z.avail_in = uInt(filtered.size() * 3 / 4);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    out.resize(z.total_out);
    deflateEnd(&z);
    out.insert(out.end(), {0x07, 0x00, 0x00, 0x00, 0x00});
    return out;
  }();
  Bytes wrongSum = stream;
  wrongSum.back() ^= 1;
  Bytes longer = filtered;
  longer.insert(longer.end(), filtered.begin(), filtered.begin() + std::ptrdiff_t(3 * (rowBytes + 1)));
  Bytes junk = stream;
  Append(junk, {1, 2, 3, 4});
  struct Case {
    const char* Name;
    Bytes Data;
  };
  const Case cases[] = {
      {"intact", stream},
      {"16 bytes changed late", changed(late, 0x5A)},
      {"16 bytes changed late, otherwise", changed(late + 999, 0xC3)},
      {"filter type 5 in a late row", withFilter(1400, 5)},
      {"filter type 5 in the last row", withFilter(made.Height - 1, 5)},
      {"a block of the reserved type late", brokenBlock},
      {"cut short late", Bytes(stream.begin(), stream.begin() + std::ptrdiff_t(late))},
      {"its checksum cut off", Bytes(stream.begin(), stream.end() - 4)},
      {"its checksum wrong", wrongSum},
      {"rows more than the picture has", Zlib(longer, 1)},
      {"junk after the stream", junk},
  };
  for (const Case& c : cases)
    for (std::size_t chunkBytes : {std::size_t(1) << 30, std::size_t(8192)}) {
      SCOPED_TRACE(std::string(c.Name) + ", IDAT chunks of " + std::to_string(chunkBytes));
      const Bytes file = FileOfStream(made, c.Data, chunkBytes);
      const Outcome reference = Decode(file, false);
      const Outcome givenUp = DecodeGivenUp(file);
      EXPECT_EQ(givenUp.Error, reference.Error);
      EXPECT_TRUE(givenUp == reference) << "the pixels or chunks differ";
      // Checked to be stored as it is, its rows heard as they come and their memory given
      // back: the rows heard are the picture's, and the file is stored where it is intact (an
      // outcome libspng refuses throws as it).
      TPngImage checking;
      std::uint32_t heardUpTo = 0;
      bool heardRight = true;
      std::optional<TBytes> stored;
      try {
        stored = checking.CheckToStore(TBytes(file.begin(), file.end()),
                                       [&](const TPngImage& rows, std::uint32_t first,
                                           std::uint32_t end) {
                                         heardRight = heardRight && first == heardUpTo;
                                         for (std::uint32_t y = first; y < end; ++y)
                                           heardRight = heardRight &&
                                                        std::equal(rows.Scanline(y).begin(),
                                                                   rows.Scanline(y).end(),
                                                                   made.Pixels.begin() + std::ptrdiff_t(y * rowBytes));
                                         heardUpTo = end;
                                       });
        EXPECT_TRUE(reference.Decoded);
      } catch (const Exception&) {
        EXPECT_FALSE(reference.Decoded);
      }
      const bool intact = std::string(c.Name) == "intact";
      EXPECT_EQ(stored.has_value(), intact);
      if (stored) {
        EXPECT_TRUE(heardRight) << "a row heard differs";
        EXPECT_EQ(heardUpTo, made.Height);
        EXPECT_TRUE(Bytes(stored->begin(), stored->end()) == file);
        EXPECT_TRUE(checking.Empty());
      } else if (reference.Decoded) {
        EXPECT_TRUE(PixelsOf(checking) == reference.Pixels) << "not decoded whole after all";
      }
      if (intact) {
        EXPECT_TRUE(givenUp.Pixels == made.Pixels);
        // Decoded straight from a block the test holds: the image data went back as it went.
        TPngImage shell;
        shell.LoadFromSpan(file);
        Bytes block = file;
        Bytes out((made.Height + 1) * (rowBytes + 1));
        EXPECT_EQ(png::QuickDecodeImageData(block, 33, made.Height, rowBytes, 4, out.data(),
                                            {.SpendFile = true}),
                  png::TQuickDecode::Exact);
        out.resize(made.Pixels.size());
        EXPECT_TRUE(out == made.Pixels);
#if defined(SLABLING_HAVE_ISAL)
        const std::size_t middle = block.size() / 2;
        EXPECT_TRUE(std::all_of(block.begin() + std::ptrdiff_t(middle),
                                block.begin() + std::ptrdiff_t(middle + 4096),
                                [](std::uint8_t b) { return b == 0; }))
            << "the file's memory did not go back";
#endif
      }
    }
}

// ---------------------------------------------------------------------------------------------
// The unfilter alone

TEST(PngDecode, UnfilterRestoresTheRowsOfEveryFilterAndPixelSize) {
  for (std::size_t bpp : {1u, 2u, 3u, 4u, 6u, 8u})
    for (int filter = 0; filter <= 4; ++filter)
      for (std::size_t pixels : {1u, 5u, 16u, 37u}) {
        SCOPED_TRACE("filter " + std::to_string(filter) + ", " + std::to_string(bpp) +
                     " bytes a pixel, " + std::to_string(pixels) + " pixels a row");
        const std::size_t rowBytes = bpp * pixels, height = 6;
        std::mt19937 random(unsigned(bpp * 100 + pixels));
        Bytes rows(rowBytes * height);
        for (std::uint8_t& byte : rows) byte = std::uint8_t(random());
        // Extremes, where the predictors' sums and differences overflow a byte.
        for (std::size_t i = 0; i < rowBytes; ++i) rows[2 * rowBytes + i] = i % 2 ? 255 : 0;
        Bytes data = Filtered(rows, height, rowBytes, bpp, {filter});
        ASSERT_TRUE(png::UnfilterRows(data.data(), std::uint32_t(height), rowBytes, bpp));
        data.resize(rows.size());
        EXPECT_TRUE(data == rows);
      }
}

TEST(PngDecode, UnfilterRefusesAFilterTypeBeyondFour) {
  Bytes data = {0, 1, 2, 5, 3, 4};
  EXPECT_FALSE(png::UnfilterRows(data.data(), 2, 2, 1));
}

// ---------------------------------------------------------------------------------------------
// The file kept as the picture's stored encoding

TEST(PngDecode, AFileIsKeptOnlyWhereItCanServeAsItIs) {
  const MadeFile rgba = MakePixels(40, 12, 8, 6, 1);
  const Bytes clean = FileOf(rgba, {4, 1, 2}, 100);
  const Bytes text = test::PngChunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'});
  const Bytes unknown = test::PngChunk("prVt", {1, 2, 3});
  Bytes interlaced;
  test::ReferencePicture reference;
  reference.Width = 9;
  reference.Height = 7;
  reference.ColorType = PNG_COLOR_TYPE_RGBA;
  reference.Depth = 8;
  reference.Interlaced = true;
  reference.Rows.assign(9 * 7 * 4, 77);
  ASSERT_TRUE(test::EncodeWithLibpng(reference, interlaced));
  struct Case {
    const char* Name;
    Bytes File;
    bool Kept;
    Bytes Stored;  // what TakeFile gives, where kept
  };
  const Case cases[] = {
      {"8-bit RGBA, its stream over chunks", clean, true, clean},
      {"8-bit palette", FileOf(MakePixels(30, 5, 8, 3, 2), {1}, 1 << 20), true,
       FileOf(MakePixels(30, 5, 8, 3, 2), {1}, 1 << 20)},
      {"with a text chunk and a private one", test::WithPngChunk(test::WithPngChunk(clean, text), unknown, true),
       true, test::WithPngChunk(clean, text)},
      {"a damaged text chunk", test::WithPngChunk(clean, test::PngChunk("tEXt", {'a', 0}, true)),
       true, clean},
      {"bytes after IEND", [&] { Bytes file = clean; file.insert(file.end(), {0, 0, 7}); return file; }(),
       true, clean},
      {"16-bit", FileOf(MakePixels(10, 5, 16, 2, 3), {2}, 1 << 20), false, {}},
      {"4-bit gray", FileOf(MakePixels(10, 5, 4, 0, 3), {2}, 1 << 20), false, {}},
      {"interlaced", interlaced, false, {}},
      {"junk after its stream", FileOf(rgba, {1}, 1 << 20, {9, 9}), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPngImage picture;
    picture.LoadKeepingFile(std::make_shared<const TBytes>(c.File.begin(), c.File.end()));
    EXPECT_EQ(picture.KeepsFile(), c.Kept);
    TPngImage plain;
    plain.LoadFromSpan(c.File);
    ASSERT_TRUE(PixelsOf(picture) == PixelsOf(plain));
    // Taken with its pixels kept, the file is the same, and the picture reads as before.
    TPngImage reading;
    reading.LoadKeepingFile(std::make_shared<const TBytes>(c.File.begin(), c.File.end()));
    const TBytes taken = reading.TakeFileKeepingPixels();
    EXPECT_TRUE(Bytes(taken.begin(), taken.end()) == c.Stored);
    EXPECT_FALSE(reading.KeepsFile());
    EXPECT_TRUE(reading.TakeFile().empty());
    EXPECT_TRUE(PixelsOf(reading) == PixelsOf(plain));
    const TBytes stored = picture.TakeFile();
    EXPECT_TRUE(Bytes(stored.begin(), stored.end()) == c.Stored);
    if (!c.Kept) continue;
    EXPECT_TRUE(picture.Empty());
    // What is stored reads as the picture did, its kept chunks too.
    TPngImage again;
    again.LoadFromSpan(stored);
    EXPECT_TRUE(PixelsOf(again) == PixelsOf(plain));
    EXPECT_TRUE(again.Chunks() == plain.Chunks());
  }
}

TEST(PngDecode, APictureWhosePixelsMayChangeNoLongerKeepsItsFile) {
  const Bytes file = FileOf(MakePixels(16, 4, 8, 2, 5), {3}, 1 << 20);
  struct Case {
    const char* Name;
    void (*Change)(TPngImage&);
  };
  const Case cases[] = {
      {"its rows written", [](TPngImage& p) { p.Scanline(1)[0] ^= 1; }},
      {"filled", [](TPngImage& p) { p.FillColor(1, 2, 3); }},
      {"its chunks set", [](TPngImage& p) { p.SetChunks({}); }},
      {"its transparency set", [](TPngImage& p) { p.SetTransparency({0, 1, 0, 2, 0, 3}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPngImage picture;
    picture.LoadKeepingFile(std::make_shared<const TBytes>(file.begin(), file.end()));
    ASSERT_TRUE(picture.KeepsFile());
    c.Change(picture);
    EXPECT_FALSE(picture.KeepsFile());
    EXPECT_TRUE(picture.TakeFile().empty());
    EXPECT_FALSE(picture.Empty());
  }
  // A copy keeps it as the original does; reading does not spend it.
  TPngImage picture;
  picture.LoadKeepingFile(std::make_shared<const TBytes>(file.begin(), file.end()));
  const TPngImage& shown = picture;
  EXPECT_EQ(shown.Scanline(0).size(), 48u);
  TPngImage copy;
  copy.Assign(picture);
  EXPECT_TRUE(copy.KeepsFile());
  EXPECT_TRUE(picture.KeepsFile());
}

}  // namespace
}  // namespace slabling
