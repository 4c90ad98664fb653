// TPngImage: a PNG picture that keeps what its file holds.
//
// The pixels stay in the file's own format (colour type, bit depth, palette, transparency),
// so a picture of any size and pixel format is stored again as it came. The ancillary chunks
// that describe how to show it (gAMA, cHRM, sRGB, iCCP, sBIT, bKGD, pHYs and the text chunks)
// are kept byte for byte and written back. Interlaced files are read; files are written
// without interlacing. The image data of a file without interlacing is inflated in one call and
// unfiltered in place (UPngDecode); libspng reads the chunks before it, interlaced files and
// whatever the quick way cannot vouch for, and its verdict on a damaged file stands.
//
// Encoding is deterministic and fast: each row is filtered with Sub or Up, whichever leaves
// the smaller sum of magnitudes, and the rows are compressed in one pass with libdeflate, at a
// quicker level where samples of a large picture show that the thorough one gains nothing (as
// in photographs); the largest pictures are compressed strip by strip, so that they cost little
// more than their pixels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "picture/UGraphics.h"
#include "picture/UPngDecode.h"

namespace slabling {

enum class TPngColorType : std::uint8_t { Gray = 0, RGB = 2, Palette = 3, GrayAlpha = 4, RGBA = 6 };

// An ancillary chunk as the file held it: its four-letter type and its data.
struct TPngChunk {
  std::string Type;
  TBytes Data;
  bool operator==(const TPngChunk& other) const { return Type == other.Type && Data == other.Data; }
};

class TPngImage : public TGraphic {
 public:
  TPngImage(TPngImage&&) = default;
  TPngImage& operator=(TPngImage&&) = default;

  // An empty picture (0 x 0).
  TPngImage();
  // A blank picture: every sample 0. Throws EPictureError (InvalidPicture) for a bit depth the
  // colour type does not allow, (PictureTooLarge) for a size beyond the picture limits.
  TPngImage(TPngColorType colorType, int bitDepth, std::uint32_t width, std::uint32_t height);
  // The same, its samples left as the memory comes (not filled): for a maker that writes every
  // row before anyone reads it, so that a large picture's memory is taken as it is written.
  struct TUnfilled {};
  TPngImage(TPngColorType colorType, int bitDepth, std::uint32_t width, std::uint32_t height,
            TUnfilled);

  // An 8-bit RGBA picture of `rgba`, rows top first (width * height * 4 bytes, taken over).
  // Throws EPictureError (InvalidPicture) when the bytes do not fill it, (PictureTooLarge) when
  // it is beyond the picture limits.
  static TPngImage FromRGBA8(std::uint32_t width, std::uint32_t height, TBytes rgba);

  // Makes this picture an independent copy of `source`.
  void Assign(const TPngImage& source) {
    if (&source != this) *this = TPngImage(source);
  }

  std::string ClassName() const override { return "TPngImage"; }
  std::string MimeType() const override { return "image/png"; }
  std::uint32_t Width() const override { return FWidth; }
  std::uint32_t Height() const override { return FHeight; }
  TPngColorType ColorType() const { return FColorType; }
  int BitDepth() const { return FBitDepth; }
  // Bytes per row of pixels, without the filter byte.
  std::size_t RowBytes() const;

  // The rows of pixels in the PNG's own layout: samples big-endian, depths below 8 packed.
  std::span<std::uint8_t> Scanline(std::uint32_t row);
  std::span<const std::uint8_t> Scanline(std::uint32_t row) const;

  // The palette (PLTE) and the transparency chunk's data (tRNS), empty when absent.
  const std::vector<std::array<std::uint8_t, 3>>& Palette() const { return FPalette; }
  void SetPalette(std::vector<std::array<std::uint8_t, 3>> palette) {
    FPalette = std::move(palette);
    FFile.reset();
  }
  const TBytes& Transparency() const { return FTransparency; }
  void SetTransparency(TBytes transparency) {
    FTransparency = std::move(transparency);
    FFile.reset();
  }
  const std::vector<TPngChunk>& Chunks() const { return FChunks; }
  void SetChunks(std::vector<TPngChunk> chunks) {
    FChunks = std::move(chunks);
    FFile.reset();
  }

  // Paints the colour channels of every pixel (red, green, blue; gray takes their luma) and
  // leaves alpha as it is. Palette pictures are not painted.
  void FillColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

  // Reads the size and pixel format from the signature and IHDR chunk of a PNG file: false
  // when they are missing or damaged.
  static bool TryReadHeader(std::span<const std::uint8_t> file, TPictureHeader& header);

  // The file's memory goes back to the system as its image data is read, where it can: a
  // large file and its picture are not held whole at once.
  void LoadFromBytes(TBytes file) override;
  // The same from bytes the caller keeps.
  void LoadFromSpan(std::span<const std::uint8_t> file);
  // The same, keeping the file where it can serve as the picture's stored encoding as it is:
  // 8 bits a sample, not interlaced, its image data intact and one whole zlib stream that the
  // decode checked to its end. The picture keeps it until its pixels or chunks may change
  // (the non-const Scanline, FillColor, the setters).
  void LoadKeepingFile(std::shared_ptr<const TBytes> file);
  bool KeepsFile() const { return FFile != nullptr; }
  // Lets the kept file go, where it will not be stored.
  void ForgetFile() { FFile.reset(); }
  // Checks a file that is to serve as its picture's stored encoding, where it can (what
  // LoadKeepingFile keeps), without holding its pixels: the decode tells `heard` of each band
  // of rows as it comes, with this picture, whose Scanline reads rows [first, end) then; their
  // memory goes back afterwards. Gives the stored encoding (TakeFile's, made in the file's own
  // memory) and leaves the picture empty. Where the file cannot serve as it is, gives nothing
  // and the picture is decoded whole, as LoadFromSpan decodes it (`heard` may have heard rows
  // of it before). Throws as LoadFromSpan does.
  using TRowsHeard =
      std::function<void(const TPngImage& picture, std::uint32_t first, std::uint32_t end)>;
  std::optional<TBytes> CheckToStore(TBytes file, const TRowsHeard& heard);
  // The kept file as the picture's stored encoding: its signature and chunks up to IEND, less
  // the ancillary chunks the picture does not keep (or damaged), and the image data's chunks
  // that follow other chunks. The picture is empty afterwards. Nothing when no file is kept.
  TBytes TakeFile();
  // The same, the pixels kept: a picture that is still to be read stores its file now, and
  // no longer holds it beside what comes next.
  TBytes TakeFileKeepingPixels();
  // Decodes a PNG file row by row, each row in 8-bit RGBA as RowToRGBA8 gives it, top row
  // first: `start` hears the picture's size before its first row, `row` each row as it is
  // decoded. The picture's own samples are held a row at a time (an interlaced picture's all at
  // once, since its rows come in passes). Throws as LoadFromSpan does.
  static void DecodeRgbaRows(
      std::span<const std::uint8_t> file,
      const std::function<void(std::uint32_t width, std::uint32_t height)>& start,
      const std::function<void(std::uint32_t y, const std::uint8_t* rgba)>& row);
  // An empty picture writes nothing.
  void SaveToStream(TStream& stream) const override;
  // How the image data is compressed: in one piece with libdeflate (fast; needs a filtered copy
  // of the whole picture), or strip by strip with zlib into IDAT chunks of 1 MiB (little memory
  // beyond the pixels). Automatic takes strips above 128 MiB of filtered rows.
  enum class TEncoding { Automatic, Whole, Strips };
  void SaveToStream(TStream& stream, TEncoding encoding) const;
  // The picture's encoding as the texture operations store it (followed by zero bytes up to a
  // multiple of 8192 bytes), the same bytes SaveToStream writes. With `consume`, the picture's
  // own memory holds the filtered rows and the picture is empty afterwards: encoding then costs
  // no copy of the pixels.
  TBytes EncodeStored(bool consume);

  TBytes ToRGBA8() const override;
  // Row `y` as 8-bit RGBA into `out` (Width() * 4 bytes): a large picture can be read row by
  // row without a second copy of it.
  void RowToRGBA8(std::uint32_t y, std::uint8_t* out) const;
  // The alpha of row `y` as RowToRGBA8 gives it, one byte per pixel into `out` (Width() bytes).
  void RowAlpha8(std::uint32_t y, std::uint8_t* out) const;

 protected:
  TPngImage(const TPngImage&) = default;

 private:
  // The signature and every chunk before the image data.
  void WriteHead(TStream& stream) const;
  // A decoder of `file` at its image data, and `shell`, this picture without its pixels: the
  // size, pixel format, palette and transparency the file's header and chunks give.
  struct TDecoder;
  static std::unique_ptr<TDecoder> OpenDecoder(std::span<const std::uint8_t> file,
                                               TPngImage& shell);
  // LoadFromSpan, telling how the image data was decoded (NotCovered: by libspng). With
  // `spend`, the file's memory may go as its image data is read (QuickDecodeImageData); with
  // `heard`, the rows go as they are heard (CheckToStore).
  png::TQuickDecode Decode(std::span<const std::uint8_t> file, bool spend,
                           const TRowsHeard* heard = nullptr);
  // The stored encoding TakeFile gives of a kept file.
  static TBytes StoredFileOf(std::span<const std::uint8_t> file);
  // The same into `out` (room for the file's size), which may be the file itself: its size.
  static std::size_t WriteStoredFile(std::span<const std::uint8_t> file, std::uint8_t* out);
  static std::size_t CompressBound(std::size_t bytes);
  static std::size_t Compress(const std::uint8_t* in, std::size_t bytes, std::uint8_t* out,
                              std::size_t room);

  std::uint32_t FWidth = 0;
  std::uint32_t FHeight = 0;
  TPngColorType FColorType = TPngColorType::RGBA;
  int FBitDepth = 8;
  TBytes FPixels;
  std::vector<std::array<std::uint8_t, 3>> FPalette;
  TBytes FTransparency;
  std::vector<TPngChunk> FChunks;
  std::shared_ptr<const TBytes> FFile;  // the file decoded, where it serves as it is
};

}  // namespace slabling
