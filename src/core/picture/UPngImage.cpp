// TPngImage: a PNG picture in its own pixel format, read (libspng, or the quick decode of
// UPngDecode) and written (UPngEncode). The file is long because the reading keeps every
// verdict libspng gives while it decodes the quick way, keeps a file that can serve as it is,
// and lets a large file or its rows go back to the system as they are read.
#include "picture/UPngImage.h"

#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/UBase.h"
#include "picture/UPngDecode.h"
#include "picture/UPngFormat.h"

namespace slabling {

using png::Channels;
using png::kSignature;

namespace {

// A colour type outside the enumeration falls past the switch and gives false, so a number cast
// from a file can be passed in.
bool IsValidDepth(TPngColorType colorType, int depth) {
  switch (colorType) {
    case TPngColorType::Gray:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case TPngColorType::Palette:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case TPngColorType::RGB:
    case TPngColorType::GrayAlpha:
    case TPngColorType::RGBA:
      return depth == 8 || depth == 16;
  }
  return false;
}

// Rows start on a byte boundary, so the bits are rounded up: 10 gray pixels of depth 1 take (10 +
// 7) / 8 = 2 bytes, and 3 RGB pixels of depth 16 take (144 + 7) / 8 = 18.
std::size_t RowBytesOf(TPngColorType colorType, int depth, std::uint32_t width) {
  return (std::size_t(width) * std::size_t(Channels(colorType)) * std::size_t(depth) + 7) / 8;
}

// The bytes a filter steps back by: a pixel's, at least 1.
std::size_t PixelBytesOf(TPngColorType colorType, int depth) {
  return std::max<std::size_t>(1, std::size_t(Channels(colorType) * depth / 8));
}

// The reason goes into the message and also, on its own, into the error's Value.
[[noreturn]] void ThrowDamaged(const std::string& reason) {
  throw EPictureError(TErrorKind::DamagedPicture, "Invalid PNG file (" + reason + ")",
                      {.Value = reason});
}

// Walks the chunks up to IEND: gives the ancillary chunks worth keeping, as the file has them,
// and checks every CRC. A critical chunk (IHDR, PLTE, IDAT, IEND: its type starts with a
// capital) whose CRC does not match its bytes makes the file invalid; a damaged ancillary chunk
// is dropped rather than written back under a fresh CRC that would vouch for it, and so are
// chunks beyond what a picture keeps (TKeptChunkBudget).
std::vector<TPngChunk> ReadKeptChunks(std::span<const std::uint8_t> file) {
  std::vector<TPngChunk> chunks;
  png::TKeptChunkBudget budget;
  std::size_t at = sizeof kSignature;
  while (file.size() - at >= 12) {
    const std::uint32_t length = ReadUInt32BE(&file[at]);
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (length > file.size() - at - 12) break;
    const std::uint32_t crc = libdeflate_crc32(0, &file[at + 4], 4 + std::size_t(length));
    const bool intact = crc == ReadUInt32BE(&file[at + 8 + length]);
    const bool critical = type[0] >= 'A' && type[0] <= 'Z';
    if (critical && !intact) ThrowDamaged("invalid chunk checksum of " + type);
    if (type == "IEND") break;
    if (budget.Keeps(type, length) && intact)
      chunks.push_back(TPngChunk{type, TBytes(file.begin() + std::ptrdiff_t(at + 8),
                                              file.begin() + std::ptrdiff_t(at + 8 + length))});
    at += 12 + std::size_t(length);
  }
  return chunks;
}

// libspng refuses a file with two eXIf chunks, or with one that holds no TIFF block. An eXIf
// chunk only tells how the picture is to be turned, which a damaged one cannot tell: such a
// file is read without its eXIf chunks, as a damaged ancillary chunk is dropped.
bool HasExifLibspngRefuses(std::span<const std::uint8_t> file) {
  int found = 0;
  for (std::size_t at = sizeof kSignature; file.size() - at >= 12;) {
    const std::uint32_t length = ReadUInt32BE(&file[at]);
    const std::uint8_t* type = &file[at + 4];
    if (std::memcmp(type, "IEND", 4) == 0 || length > file.size() - at - 12) break;
    if (std::memcmp(type, "eXIf", 4) == 0) {
      const std::uint8_t* data = type + 4;
      const bool tiff =
          length >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0);
      if (!tiff || ++found > 1) return true;
    }
    at += 12 + std::size_t(length);
  }
  return false;
}

TBytes WithoutExif(std::span<const std::uint8_t> file) {
  TBytes out(file.begin(), file.begin() + sizeof kSignature);
  std::size_t at = sizeof kSignature;
  for (; file.size() - at >= 12;) {
    const std::uint32_t length = ReadUInt32BE(&file[at]);
    if (length > file.size() - at - 12) break;
    const std::size_t end = at + 12 + std::size_t(length);
    if (std::memcmp(&file[at + 4], "eXIf", 4) != 0)
      out.insert(out.end(), file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(end));
    at = end;
  }
  out.insert(out.end(), file.begin() + std::ptrdiff_t(at), file.end());
  return out;
}

// Frees the context on every way out of the loader, including the throws between its steps.
struct TSpngDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

[[noreturn]] void ThrowSpng(int error) {
  ThrowDamaged(spng_strerror(error));
}

// A sample of a row at depth 1 to 16, as a number.
inline unsigned Sample(const std::uint8_t* row, std::size_t index, int depth) {
  switch (depth) {
    case 16:
      // Samples of 16 bits are stored high byte first, as in the file.
      return unsigned(row[2 * index]) << 8 | row[2 * index + 1];
    case 8:
      return row[index];
    default: {
      // Pixels are packed from the high bits down. At depth 2, index 5 starts at bit 10: byte 1,
      // shift 6 - 2 = 4, so bits 5 and 4 of that byte are the sample.
      const std::size_t bit = index * std::size_t(depth);
      const unsigned shift = unsigned(8 - depth) - unsigned(bit % 8);
      return (row[bit / 8] >> shift) & ((1u << depth) - 1);
    }
  }
}

// Scales a sample so that its maximum becomes 255.
inline std::uint8_t To8(unsigned sample, int depth) {
  if (depth == 8) return std::uint8_t(sample);
  // Half the divisor is added to round to the nearest: 32767 gives 127 and 32768 gives 128. The
  // product stays below 2^32.
  if (depth == 16) return std::uint8_t((sample * 255 + 32767) / 65535);
  // For depths 1, 2 and 4 the maximum divides 255 exactly (255, 85 and 17 per step), so no
  // rounding is needed: 2 at depth 2 becomes 170.
  return std::uint8_t(sample * 255 / ((1u << depth) - 1));
}

}  // namespace

TPngImage::TPngImage() = default;

TPngImage::TPngImage(TPngColorType colorType, int bitDepth, std::uint32_t width,
                     std::uint32_t height)
    : TPngImage(colorType, bitDepth, width, height, TUnfilled{}) {
  std::fill(FPixels.begin(), FPixels.end(), std::uint8_t(0));
}

TPngImage::TPngImage(TPngColorType colorType, int bitDepth, std::uint32_t width,
                     std::uint32_t height, TUnfilled)
    : FWidth(width), FHeight(height), FColorType(colorType), FBitDepth(bitDepth) {
  if (!IsValidDepth(colorType, bitDepth))
    throw EPictureError(TErrorKind::InvalidPicture,
                        "A PNG picture of colour type " + std::to_string(int(colorType)) +
                            " cannot have bit depth " + std::to_string(bitDepth),
                        {.Value = std::to_string(bitDepth), .Width = width, .Height = height});
  CheckPictureSize(width, height);
  // Room for a filter byte per row, so that the picture can be encoded in its own memory.
  FPixels.reserve(RowBytes() * height + height);
  FPixels.resize(RowBytes() * height);
}

std::size_t TPngImage::RowBytes() const {
  return RowBytesOf(FColorType, FBitDepth, FWidth);
}

std::span<std::uint8_t> TPngImage::Scanline(std::uint32_t row) {
  if (FFile) FFile.reset();  // pixels that may change are no longer the file's
  return {FPixels.data() + std::size_t(row) * RowBytes(), RowBytes()};
}

std::span<const std::uint8_t> TPngImage::Scanline(std::uint32_t row) const {
  return {FPixels.data() + std::size_t(row) * RowBytes(), RowBytes()};
}

TPngImage TPngImage::FromRGBA8(std::uint32_t width, std::uint32_t height, TBytes rgba) {
  CheckPictureSize(width, height);
  if (rgba.size() != std::size_t(width) * height * 4)
    throw EPictureError(
        TErrorKind::InvalidPicture,
        "The pixels do not fill a " + std::to_string(width) + " x " + std::to_string(height) +
            " RGBA picture",
        {.Value = std::to_string(rgba.size()) + " bytes", .Width = width, .Height = height});
  TPngImage picture;
  picture.FWidth = width;
  picture.FHeight = height;
  picture.FColorType = TPngColorType::RGBA;
  picture.FBitDepth = 8;
  picture.FPixels = std::move(rgba);
  return picture;
}

void TPngImage::FillColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  if (FColorType == TPngColorType::Palette || Empty()) return;
  FFile.reset();
  const unsigned maximum = (1u << FBitDepth) - 1;
  auto scale = [&](std::uint8_t v) { return (unsigned(v) * maximum + 127) / 255; };
  const std::uint8_t luma = std::uint8_t((299 * red + 587 * green + 114 * blue + 500) / 1000);
  const bool gray = FColorType == TPngColorType::Gray || FColorType == TPngColorType::GrayAlpha;
  const unsigned colour[3] = {scale(gray ? luma : red), scale(green), scale(blue)};
  const int colourChannels = gray ? 1 : 3;
  const int channels = Channels(FColorType);
  for (std::uint32_t y = 0; y < FHeight; ++y) {
    std::uint8_t* row = Scanline(y).data();
    for (std::uint32_t x = 0; x < FWidth; ++x) {
      for (int c = 0; c < colourChannels; ++c) {
        const std::size_t index = std::size_t(x) * std::size_t(channels) + std::size_t(c);
        if (FBitDepth == 16) {
          row[2 * index] = std::uint8_t(colour[c] >> 8);
          row[2 * index + 1] = std::uint8_t(colour[c]);
        } else if (FBitDepth == 8) {
          row[index] = std::uint8_t(colour[c]);
        } else {
          const std::size_t bit = index * std::size_t(FBitDepth);
          const unsigned shift = unsigned(8 - FBitDepth) - unsigned(bit % 8);
          const unsigned mask = maximum << shift;
          row[bit / 8] = std::uint8_t((row[bit / 8] & ~mask) | (colour[c] << shift));
        }
      }
    }
  }
}

// Reads the size and format from the first 33 bytes without decoding anything. Failure is reported
// by false rather than an exception, and `header` is then left untouched.
bool TPngImage::TryReadHeader(std::span<const std::uint8_t> file, TPictureHeader& header) {
  // The signature, then IHDR: length 13, type, width, height, depth, colour type, compression,
  // filter, interlace, CRC.
  constexpr std::size_t kHeaderEnd = sizeof kSignature + 8 + 13 + 4;
  if (file.size() < kHeaderEnd || std::memcmp(file.data(), kSignature, 8) != 0) return false;
  const std::uint8_t* ihdr = file.data() + 8;
  if (ReadUInt32BE(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return false;
  // The CRC covers the 4 type bytes and 13 data bytes, and stands right after them at 4 + 17 = 21.
  if (libdeflate_crc32(0, ihdr + 4, 17) != ReadUInt32BE(ihdr + 21)) return false;
  const std::uint32_t width = ReadUInt32BE(ihdr + 8), height = ReadUInt32BE(ihdr + 12);
  const int depth = ihdr[16], colorType = ihdr[17];
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  if (colorType > 6 || colorType == 1 || colorType == 5 ||
      !IsValidDepth(TPngColorType(colorType), depth))
    return false;
  header = {TPictureHeader::TFormat::Png, width, height, colorType, depth};
  return true;
}

void TPngImage::LoadFromBytes(TBytes file) {
  Decode(file, true);
}

struct TPngImage::TDecoder {
  TBytes Copy;  // the file without its eXIf chunks, where libspng would refuse them
  std::unique_ptr<spng_ctx, TSpngDeleter> Context;
  std::size_t Size = 0;  // of the decoded samples
  bool Interlaced = false;
};

std::unique_ptr<TPngImage::TDecoder> TPngImage::OpenDecoder(std::span<const std::uint8_t> file,
                                                            TPngImage& shell) {
  if (file.size() < sizeof kSignature || std::memcmp(file.data(), kSignature, 8) != 0)
    throw EPictureError(TErrorKind::NotAPicture,
                        "Not a PNG file (its first bytes are not the PNG signature)");
  auto decoder = std::make_unique<TDecoder>();
  if (HasExifLibspngRefuses(file)) {
    decoder->Copy = WithoutExif(file);
    file = decoder->Copy;
  }

  decoder->Context.reset(spng_ctx_new(0));
  spng_ctx* context = decoder->Context.get();
  if (!context) throw std::bad_alloc();
  spng_set_image_limits(context, kMaxPictureSide, kMaxPictureSide);
  spng_set_chunk_limits(context, std::size_t(1) << 26, std::size_t(1) << 28);
  if (int error = spng_set_png_buffer(context, file.data(), file.size())) ThrowSpng(error);

  spng_ihdr header{};
  if (int error = spng_get_ihdr(context, &header)) {
    if (error == SPNG_EWIDTH || error == SPNG_EHEIGHT || error == SPNG_EUSER_WIDTH ||
        error == SPNG_EUSER_HEIGHT) {
      const std::uint32_t width = ReadUInt32BE(file.data() + 16);
      const std::uint32_t height = ReadUInt32BE(file.data() + 20);
      CheckPictureSize(width, height);
    }
    ThrowSpng(error);
  }
  CheckPictureSize(header.width, header.height);
  const auto colorType = TPngColorType(header.color_type);

  std::vector<std::array<std::uint8_t, 3>> palette;
  spng_plte plte{};
  // The chunks before the image data are read before it is decoded: afterwards libspng
  // reports the end of a file without IEND rather than what it has read.
  if (int error = spng_get_plte(context, &plte); error != 0 && error != SPNG_ECHUNKAVAIL)
    ThrowSpng(error);
  else if (error == 0)
    for (std::uint32_t i = 0; i < plte.n_entries; ++i)
      palette.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});

  TBytes transparency;
  spng_trns trns{};
  const int trnsError = spng_get_trns(context, &trns);
  if (trnsError != 0 && trnsError != SPNG_ECHUNKAVAIL) ThrowSpng(trnsError);
  if (trnsError == 0) {
    auto put16 = [&](std::uint16_t v) {
      transparency.push_back(std::uint8_t(v >> 8));
      transparency.push_back(std::uint8_t(v));
    };
    if (colorType == TPngColorType::Gray) {
      put16(trns.gray);
    } else if (colorType == TPngColorType::RGB) {
      put16(trns.red);
      put16(trns.green);
      put16(trns.blue);
    } else if (colorType == TPngColorType::Palette) {
      transparency.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
    }
  }

  if (colorType == TPngColorType::Palette && palette.empty())
    ThrowDamaged("an indexed picture without a palette");

  if (int error = spng_decoded_image_size(context, SPNG_FMT_RAW, &decoder->Size)) ThrowSpng(error);
  if (decoder->Size != RowBytesOf(colorType, header.bit_depth, header.width) * header.height)
    ThrowDamaged("unexpected decoded size");
  decoder->Interlaced = header.interlace_method != 0;

  shell = TPngImage();
  shell.FWidth = header.width;
  shell.FHeight = header.height;
  shell.FColorType = colorType;
  shell.FBitDepth = header.bit_depth;
  shell.FPalette = std::move(palette);
  shell.FTransparency = std::move(transparency);
  return decoder;
}

void TPngImage::LoadFromSpan(std::span<const std::uint8_t> file) {
  Decode(file, false);
}

png::TQuickDecode TPngImage::Decode(std::span<const std::uint8_t> file, bool spend,
                                    const TRowsHeard* heard) {
  TPngImage picture;
  const std::unique_ptr<TDecoder> decoder = OpenDecoder(file, picture);
  const std::span<const std::uint8_t> read = decoder->Copy.empty() ? file : decoder->Copy;
  // A file given up that is read through its copy without eXIf chunks goes now.
  if (spend && !decoder->Copy.empty()) GiveBackMemory(file.data(), file.data() + file.size());
  // The block has room for a filter byte a row: the quick way inflates the rows with them, and
  // the picture can be encoded in its own memory (EncodeStored). It is the picture's own from
  // the start, so that a listener reads the rows through it as they come.
  TBytes& pixels = picture.FPixels;
  const std::size_t room = decoder->Size + picture.FHeight + picture.RowBytes() + 1;
  pixels.reserve(room);
  png::TQuickDecode quick = png::TQuickDecode::NotCovered;
  // A file whose image data may go as it is read has its other chunks read first; a fault in
  // them is told after the image data's, as when they are read afterwards.
  std::exception_ptr chunkFault;
  if (spend) try {
      picture.FChunks = ReadKeptChunks(read);
    } catch (const Exception&) {
      chunkFault = std::current_exception();
    }
  if (!decoder->Interlaced && png::QuickDecode()) {
    // libspng has read every chunk before the image data and found them sound.
    std::size_t at = sizeof kSignature;
    while (read.size() - at >= 12 && std::memcmp(&read[at + 4], "IDAT", 4) != 0 &&
           ReadUInt32BE(&read[at]) <= read.size() - at - 12)
      at += 12 + std::size_t(ReadUInt32BE(&read[at]));
    pixels.resize(room);
    png::TReading reading{.SpendFile = spend};
    if (heard) {
      reading.Rows = [&](std::uint32_t first, std::uint32_t end) { (*heard)(picture, first, end); };
      reading.SpendRows = true;
    }
    quick = png::QuickDecodeImageData(read, at, picture.FHeight, picture.RowBytes(),
                                      PixelBytesOf(picture.FColorType, picture.FBitDepth),
                                      pixels.data(), reading);
  }
  switch (quick) {
    case png::TQuickDecode::BadFilter:
      ThrowSpng(SPNG_EFILTER);
    case png::TQuickDecode::DamagedStream:
      ThrowSpng(SPNG_EIDAT_STREAM);
    case png::TQuickDecode::ShortStream:
      ThrowSpng(SPNG_EIDAT_TOO_SHORT);
    case png::TQuickDecode::NotCovered:
      if (decoder->Interlaced && picture.FBitDepth < 8) {
        // libspng merges the samples of interlaced pictures below 8 bits into the bytes that
        // are there: they must start as zeros.
        pixels.assign(decoder->Size, 0);
      } else {
        pixels.resize(decoder->Size);
      }
      if (int error = spng_decode_image(decoder->Context.get(), pixels.data(), decoder->Size,
                                        SPNG_FMT_RAW, 0))
        ThrowSpng(error);
      break;
    case png::TQuickDecode::Decoded:
    case png::TQuickDecode::Exact:
      pixels.resize(decoder->Size);
      break;
  }
  if (chunkFault) std::rethrow_exception(chunkFault);
  if (!spend) picture.FChunks = ReadKeptChunks(read);
  *this = std::move(picture);
  return quick;
}

std::optional<TBytes> TPngImage::CheckToStore(TBytes file, const TRowsHeard& heard) {
  const png::TQuickDecode quick = Decode(file, false, &heard);
  if (quick == png::TQuickDecode::Exact && FBitDepth == 8) {
    *this = TPngImage();
    // The stored encoding in the file's own memory: the chunks it keeps move down over those
    // it drops.
    file.resize(WriteStoredFile(file, file.data()));
    return file;
  }
  // libspng decoded the picture whole, after the rows heard; otherwise they are spent and the
  // file is decoded again.
  if (quick != png::TQuickDecode::NotCovered) Decode(file, false);
  return std::nullopt;
}

void TPngImage::LoadKeepingFile(std::shared_ptr<const TBytes> file) {
  const png::TQuickDecode quick = Decode(*file, false);
  if (quick == png::TQuickDecode::Exact && FBitDepth == 8) FFile = std::move(file);
}

TBytes TPngImage::TakeFile() {
  if (!FFile) return {};
  const std::shared_ptr<const TBytes> file = std::move(FFile);
  *this = TPngImage();  // the pixels are spent before the copy is made
  return StoredFileOf(*file);
}

TBytes TPngImage::TakeFileKeepingPixels() {
  if (!FFile) return {};
  const std::shared_ptr<const TBytes> file = std::move(FFile);
  return StoredFileOf(*file);
}

TBytes TPngImage::StoredFileOf(std::span<const std::uint8_t> bytes) {
  TBytes stored(bytes.size());
  stored.resize(WriteStoredFile(bytes, stored.data()));
  return stored;
}

std::size_t TPngImage::WriteStoredFile(std::span<const std::uint8_t> bytes, std::uint8_t* out) {
  // The signature and the chunks a picture needs or keeps, intact, up to IEND; the kept
  // ancillary chunks are those this picture would write back (ReadKeptChunks). Each goes to
  // `out` after the last, which stays at or before where it came from.
  std::size_t written = sizeof kSignature;
  std::memmove(out, bytes.data(), sizeof kSignature);
  png::TKeptChunkBudget budget;
  bool seenData = false, dataEnded = false;
  for (std::size_t at = sizeof kSignature; bytes.size() - at >= 12;) {
    const std::uint32_t length = ReadUInt32BE(&bytes[at]);
    if (length > bytes.size() - at - 12) break;
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    const std::size_t end = at + 12 + std::size_t(length);
    const bool critical = type[0] >= 'A' && type[0] <= 'Z';
    const bool data = type == "IDAT";
    // Image data after other chunks was never read: the stream ended before them.
    bool keep = critical && !(data && dataEnded);
    dataEnded = dataEnded || (seenData && !data);
    seenData = seenData || data;
    if (!critical && (type == "tRNS" || budget.Keeps(type, length)))
      keep = libdeflate_crc32(0, &bytes[at + 4], 4 + std::size_t(length)) ==
             ReadUInt32BE(&bytes[at + 8 + length]);
    if (keep) {
      std::memmove(out + written, &bytes[at], end - at);
      written += end - at;
    }
    if (type == "IEND") break;
    at = end;
  }
  return written;
}

void TPngImage::DecodeRgbaRows(
    std::span<const std::uint8_t> file,
    const std::function<void(std::uint32_t width, std::uint32_t height)>& start,
    const std::function<void(std::uint32_t y, const std::uint8_t* rgba)>& row) {
  TPngImage picture;
  std::unique_ptr<TDecoder> decoder = OpenDecoder(file, picture);
  if (decoder->Interlaced) {
    decoder.reset();
    picture.LoadFromSpan(file);
    start(picture.FWidth, picture.FHeight);
    std::vector<std::uint8_t> rgba(std::size_t(picture.FWidth) * 4);
    for (std::uint32_t y = 0; y < picture.FHeight; ++y) {
      picture.RowToRGBA8(y, rgba.data());
      row(y, rgba.data());
    }
    return;
  }
  // Each row is decoded into a picture one row high of the file's own format, and read from it
  // as every picture's rows are.
  const std::uint32_t height = picture.FHeight;
  picture.FHeight = 1;
  picture.FPixels.resize(picture.RowBytes());
  std::vector<std::uint8_t> rgba(std::size_t(picture.FWidth) * 4);
  spng_ctx* context = decoder->Context.get();
  if (int error = spng_decode_image(context, nullptr, 0, SPNG_FMT_RAW, SPNG_DECODE_PROGRESSIVE))
    ThrowSpng(error);
  start(picture.FWidth, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const int error = spng_decode_row(context, picture.FPixels.data(), picture.FPixels.size());
    if (error != 0 && !(error == SPNG_EOI && y + 1 == height)) ThrowSpng(error);
    picture.RowToRGBA8(0, rgba.data());
    row(y, rgba.data());
  }
  // What decoding the whole picture checks besides: the checksums of the chunks after it.
  ReadKeptChunks(decoder->Copy.empty() ? file : decoder->Copy);
}

TBytes TPngImage::ToRGBA8() const {
  TBytes out;
  out.resize(std::size_t(FWidth) * FHeight * 4);
  for (std::uint32_t y = 0; y < FHeight; ++y)
    RowToRGBA8(y, out.data() + std::size_t(y) * FWidth * 4);
  return out;
}

// Writes FWidth * 4 bytes at `o`, with colours not multiplied by alpha. `y` must be a valid row.
void TPngImage::RowToRGBA8(std::uint32_t y, std::uint8_t* o) const {
  const int depth = FBitDepth;
  const int channels = Channels(FColorType);
  // A colour key of tRNS for gray and RGB pictures, at the picture's own depth.
  const bool keyed = !FTransparency.empty() &&
                     (FColorType == TPngColorType::Gray || FColorType == TPngColorType::RGB);
  // The key is compared with samples before they are reduced to 8 bits: at depth 16, 0x1234 and
  // 0x1235 both become 18, yet only the one equal to the key is transparent.
  unsigned key[3] = {0, 0, 0};
  if (keyed)
    for (std::size_t i = 0; i < FTransparency.size() / 2 && i < 3; ++i)
      key[i] = unsigned(FTransparency[2 * i]) << 8 | FTransparency[2 * i + 1];

  const std::uint8_t* row = Scanline(y).data();
  // The common formats, without the general loop's cost per sample.
  if (FColorType == TPngColorType::RGBA && depth == 8) {
    std::memcpy(o, row, std::size_t(FWidth) * 4);
    return;
  }
  if (FColorType == TPngColorType::RGBA && depth == 16) {
    for (std::size_t i = 0; i < std::size_t(FWidth) * 4; ++i)
      o[i] = To8(unsigned(row[2 * i]) << 8 | row[2 * i + 1], 16);
    return;
  }
  if (FColorType == TPngColorType::RGB && !keyed && (depth == 8 || depth == 16)) {
    for (std::uint32_t x = 0; x < FWidth; ++x, o += 4) {
      for (std::size_t c = 0; c < 3; ++c)
        o[c] = depth == 8 ? row[3 * x + c]
                          : To8(unsigned(row[6 * x + 2 * c]) << 8 | row[6 * x + 2 * c + 1], 16);
      o[3] = 255;
    }
    return;
  }
  for (std::uint32_t x = 0; x < FWidth; ++x, o += 4) {
    const std::size_t first = std::size_t(x) * std::size_t(channels);
    switch (FColorType) {
      case TPngColorType::Gray: {
        const unsigned v = Sample(row, first, depth);
        o[0] = o[1] = o[2] = To8(v, depth);
        o[3] = keyed && v == key[0] ? 0 : 255;
        break;
      }
      case TPngColorType::GrayAlpha:
        o[0] = o[1] = o[2] = To8(Sample(row, first, depth), depth);
        o[3] = To8(Sample(row, first + 1, depth), depth);
        break;
      case TPngColorType::RGB: {
        const unsigned r = Sample(row, first, depth), g = Sample(row, first + 1, depth),
                       b = Sample(row, first + 2, depth);
        o[0] = To8(r, depth);
        o[1] = To8(g, depth);
        o[2] = To8(b, depth);
        o[3] = keyed && r == key[0] && g == key[1] && b == key[2] ? 0 : 255;
        break;
      }
      case TPngColorType::RGBA:
        for (int c = 0; c < 4; ++c) o[c] = To8(Sample(row, first + std::size_t(c), depth), depth);
        break;
      case TPngColorType::Palette: {
        const unsigned index = Sample(row, first, depth);
        // An index beyond the palette is drawn black instead of reading past its end.
        if (index < FPalette.size()) {
          o[0] = FPalette[index][0];
          o[1] = FPalette[index][1];
          o[2] = FPalette[index][2];
        } else {
          o[0] = o[1] = o[2] = 0;
        }
        // The alpha list may be shorter than the palette: with 3 alphas, index 5 is opaque.
        o[3] = index < FTransparency.size() ? FTransparency[index] : 255;
        break;
      }
    }
  }
}

void TPngImage::RowAlpha8(std::uint32_t y, std::uint8_t* out) const {
  const std::uint8_t* row = Scanline(y).data();
  const bool alphaChannel =
      FColorType == TPngColorType::RGBA || FColorType == TPngColorType::GrayAlpha;
  if (alphaChannel && (FBitDepth == 8 || FBitDepth == 16)) {
    const std::size_t channels = std::size_t(Channels(FColorType));
    if (FBitDepth == 8) {
      for (std::uint32_t x = 0; x < FWidth; ++x) out[x] = row[channels * x + channels - 1];
    } else {
      for (std::uint32_t x = 0; x < FWidth; ++x) {
        const std::uint8_t* sample = row + 2 * (channels * x + channels - 1);
        out[x] = To8(unsigned(sample[0]) << 8 | sample[1], 16);
      }
    }
    return;
  }
  if (!alphaChannel && FColorType != TPngColorType::Palette && FTransparency.empty()) {
    std::memset(out, 255, FWidth);
    return;
  }
  // Palettes and colour keys: rare enough to go through the whole conversion.
  std::vector<std::uint8_t> rgba(std::size_t(FWidth) * 4);
  RowToRGBA8(y, rgba.data());
  for (std::uint32_t x = 0; x < FWidth; ++x) out[x] = rgba[std::size_t(x) * 4 + 3];
}

}  // namespace slabling
