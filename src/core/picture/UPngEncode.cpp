// The PNG writer: rows filtered with Sub or Up, compressed with libdeflate in one piece or with
// zlib strip by strip for the largest pictures; photographs by the fast encoder (UFastDeflate).
#include <libdeflate.h>
#include <zlib.h>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/UThreads.h"
#include "picture/UFastDeflate.h"
#include "picture/UPngFormat.h"
#include "picture/UPngImage.h"

namespace slabling {

using png::Channels;
using png::IsOneOf;
using png::kBeforeData;
using png::kBeforePalette;
using png::kSignature;
using png::kText;
using png::WriteChunk;

namespace {

constexpr int kDeflateLevel = 6;

#if defined(__x86_64__)
// Each byte's difference's magnitude (FilterTypeOf), summed in four 64-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i MagnitudeSums(__m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_sad_epu8(_mm256_min_epu8(d, _mm256_sub_epi8(zero, d)), zero);
}
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t Total(__m256i sums) {
  const __m128i both =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return std::uint32_t(_mm_cvtsi128_si32(both) + _mm_cvtsi128_si32(_mm_srli_si128(both, 8)));
}

// The sums below, 32 bytes at a time, from byte `i` on: where the loop stopped.
[[gnu::target("avx2")]] std::size_t FilterSumsAvx2(const std::uint8_t* row,
                                                   const std::uint8_t* prior, std::size_t i,
                                                   std::size_t rowBytes, std::size_t pixelBytes,
                                                   std::uint32_t& subSum, std::uint32_t& upSum) {
  __m256i subSums = _mm256_setzero_si256(), upSums = _mm256_setzero_si256();
  for (; i + 32 <= rowBytes; i += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
    const __m256i left =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i - pixelBytes));
    const __m256i above = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prior + i));
    subSums = _mm256_add_epi64(subSums, MagnitudeSums(_mm256_sub_epi8(here, left)));
    upSums = _mm256_add_epi64(upSums, MagnitudeSums(_mm256_sub_epi8(here, above)));
  }
  subSum += Total(subSums);
  upSum += Total(upSums);
  return i;
}

// Read when the library's statics are made: the compiler's runtime has found the CPU's features
// by then (its constructor runs first).
const bool avx2FilterSums = __builtin_cpu_supports("avx2");
#endif

// The filter a row takes, given the row above it (null for the first row): Sub (1) or Up (2),
// whichever leaves the smaller sum of magnitudes (the bytes taken as signed).
int FilterTypeOf(const std::uint8_t* row, const std::uint8_t* prior, std::size_t rowBytes,
                 std::size_t pixelBytes) {
  // Up would leave a first row as it is; Sub is never worse there in practice.
  if (!prior) return 1;
  std::uint32_t subSum = 0, upSum = 0;
  const std::size_t first = std::min(pixelBytes, rowBytes);
  for (std::size_t i = 0; i < first; ++i) {
    subSum += std::uint32_t(std::abs(std::int8_t(row[i])));
    upSum += std::uint32_t(std::abs(std::int8_t(row[i] - prior[i])));
  }
  std::size_t i = first;
#if defined(__x86_64__)
  if (avx2FilterSums) i = FilterSumsAvx2(row, prior, i, rowBytes, pixelBytes, subSum, upSum);
#endif
#if defined(__SSE2__)
  // Sixteen bytes at a time: each difference's magnitude as an unsigned byte (-128 gives 128:
  // the smaller of d and -d as unsigned bytes), summed by psadbw; the same sums as the loop
  // below.
  const __m128i zero = _mm_setzero_si128();
  __m128i subSums = zero, upSums = zero;
  const auto magnitude = [zero](__m128i d) {
    return _mm_sad_epu8(_mm_min_epu8(d, _mm_sub_epi8(zero, d)), zero);
  };
  for (; i + 16 <= rowBytes; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - pixelBytes));
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    subSums = _mm_add_epi64(subSums, magnitude(_mm_sub_epi8(here, left)));
    upSums = _mm_add_epi64(upSums, magnitude(_mm_sub_epi8(here, above)));
  }
  subSum += std::uint32_t(_mm_cvtsi128_si32(subSums) + _mm_cvtsi128_si32(_mm_srli_si128(subSums, 8)));
  upSum += std::uint32_t(_mm_cvtsi128_si32(upSums) + _mm_cvtsi128_si32(_mm_srli_si128(upSums, 8)));
#endif
  // Apart from the first pixel's, without a branch, so that it is vectorised.
  for (; i < rowBytes; ++i) {
    subSum += std::uint32_t(std::abs(std::int8_t(row[i] - row[i - pixelBytes])));
    upSum += std::uint32_t(std::abs(std::int8_t(row[i] - prior[i])));
  }
  return upSum > subSum ? 1 : 2;
}

// Bytes [begin, end) of a row filtered with `type` (FilterTypeOf) into `out`.
void FilterBytes(int type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t begin,
                 std::size_t end, std::size_t pixelBytes, std::uint8_t* out) {
  if (type == 2) {
    for (std::size_t i = begin; i < end; ++i) out[i - begin] = std::uint8_t(row[i] - prior[i]);
    return;
  }
  std::size_t i = begin;
  for (; i < std::min(pixelBytes, end); ++i) out[i - begin] = row[i];
  for (; i < end; ++i) out[i - begin] = std::uint8_t(row[i] - row[i - pixelBytes]);
}

// Filters a row, given the row above it (null for the first row), into `out`: a filter type
// byte, then the filtered row.
void FilterRowOf(const std::uint8_t* row, const std::uint8_t* prior, std::size_t rowBytes,
                 std::size_t pixelBytes, std::uint8_t* out) {
  const int type = FilterTypeOf(row, prior, rowBytes, pixelBytes);
  out[0] = std::uint8_t(type);
  FilterBytes(type, row, prior, 0, rowBytes, pixelBytes, out + 1);
}

// Filters `height` rows of `rowBytes` bytes where they stand in `block` (room for a filter byte
// a row): filtered row y, its filter byte first, starts at y * (rowBytes + 1), at or after the
// end of row y - 1. So the rows go bottom-up, each written from its end back in parts that are
// read whole before they are written: what a part covers of its own row lies past the part's
// start, and the rows below are not reached.
void FilterRowsInPlace(std::uint8_t* block, std::uint32_t height, std::size_t rowBytes,
                       std::size_t pixelBytes) {
  constexpr std::size_t kPartBytes = 512;
  std::uint8_t part[kPartBytes];
  for (std::uint32_t y = height; y-- > 0;) {
    const std::uint8_t* row = block + std::size_t(y) * rowBytes;
    const std::uint8_t* prior = y == 0 ? nullptr : row - rowBytes;
    const int type = FilterTypeOf(row, prior, rowBytes, pixelBytes);
    std::uint8_t* out = block + std::size_t(y) * (rowBytes + 1);
    for (std::size_t end = rowBytes; end > 0;) {
      const std::size_t begin = end > kPartBytes ? end - kPartBytes : 0;
      FilterBytes(type, row, prior, begin, end, pixelBytes, part);
      std::memcpy(out + 1 + begin, part, end - begin);
      end = begin;
    }
    out[0] = std::uint8_t(type);
  }
}

// The same for row `y` of a picture's pixels.
void FilterRow(const std::uint8_t* pixels, std::uint32_t y, std::size_t rowBytes,
               std::size_t pixelBytes, std::uint8_t* out) {
  const std::uint8_t* row = pixels + std::size_t(y) * rowBytes;
  FilterRowOf(row, y == 0 ? nullptr : row - rowBytes, rowBytes, pixelBytes, out);
}

// Above this many bytes of filtered rows, a picture is compressed strip by strip with zlib
// rather than in one piece with libdeflate (which is faster, but needs the whole filtered copy
// in memory): the largest pictures then cost little more than their own pixels.
constexpr std::size_t kWholeEncodeBytes = std::size_t(128) << 20;
constexpr std::size_t kStripBytes = std::size_t(1) << 20;
constexpr std::size_t kStreamedChunkBytes = std::size_t(1) << 20;

struct TZlibDeleter {
  void operator()(z_stream* stream) const {
    deflateEnd(stream);
    delete stream;
  }
};

// Compresses the filtered rows strip by strip into IDAT chunks of kStreamedChunkBytes.
void WriteStreamedImageData(TStream& stream, const std::uint8_t* pixels, std::uint32_t height,
                            std::size_t rowBytes, std::size_t pixelBytes) {
  std::unique_ptr<z_stream, TZlibDeleter> zlib(new z_stream{});
  if (deflateInit(zlib.get(), kDeflateLevel) != Z_OK) {
    zlib.release();
    throw std::bad_alloc();
  }
  const std::size_t rowsPerStrip = std::max<std::size_t>(1, kStripBytes / (rowBytes + 1));
  TBytes strip, chunk;
  strip.resize(rowsPerStrip * (rowBytes + 1));
  chunk.resize(kStreamedChunkBytes);
  zlib->next_out = chunk.data();
  zlib->avail_out = uInt(chunk.size());
  for (std::uint32_t y = 0; y < height;) {
    const std::uint32_t rows = std::uint32_t(std::min<std::size_t>(rowsPerStrip, height - y));
    for (std::uint32_t i = 0; i < rows; ++i)
      FilterRow(pixels, y + i, rowBytes, pixelBytes, strip.data() + i * (rowBytes + 1));
    y += rows;
    const int flush = y == height ? Z_FINISH : Z_NO_FLUSH;
    zlib->next_in = strip.data();
    zlib->avail_in = uInt(std::size_t(rows) * (rowBytes + 1));
    int result = Z_OK;
    do {
      result = deflate(zlib.get(), flush);
      if (result == Z_STREAM_ERROR)
        throw EPictureError(TErrorKind::EncoderFailed, "The PNG encoder failed (zlib)",
                            {.Value = "zlib"});
      // A full chunk, or the end of the stream, goes out as one IDAT chunk.
      if (zlib->avail_out == 0 || result == Z_STREAM_END) {
        WriteChunk(stream, "IDAT",
                   std::span<const std::uint8_t>(chunk.data(), chunk.size() - zlib->avail_out));
        zlib->next_out = chunk.data();
        zlib->avail_out = uInt(chunk.size());
      }
    } while (zlib->avail_in > 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  }
}

// Whether the samples DeflateLevelFor takes of a picture's filtered rows show a photograph.
bool PhotoLike(const std::uint8_t* pixels, std::uint32_t height, std::size_t rowBytes,
               std::size_t pixelBytes);
// Compresses at `level` (a picture PhotoLike turned down takes the thorough level: its samples
// need not be compressed again).
std::size_t CompressAt(int level, const std::uint8_t* in, std::size_t bytes, std::uint8_t* out,
                       std::size_t room);

struct TCompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

}  // namespace

void TPngImage::SaveToStream(TStream& stream) const {
  SaveToStream(stream, TEncoding::Automatic);
}

void TPngImage::SaveToStream(TStream& stream, TEncoding encoding) const {
  if (Empty()) return;
  WriteHead(stream);

  const std::size_t rowBytes = RowBytes();
  const std::size_t pixelBytes =
      std::max<std::size_t>(1, std::size_t(Channels(FColorType) * FBitDepth / 8));
  const std::size_t filteredBytes = std::size_t(FHeight) * (rowBytes + 1);
  if (encoding == TEncoding::Strips ||
      (encoding == TEncoding::Automatic && filteredBytes > kWholeEncodeBytes)) {
    WriteStreamedImageData(stream, FPixels.data(), FHeight, rowBytes, pixelBytes);
    WriteChunk(stream, "IEND", {});
    return;
  }
  if (PhotoLike(FPixels.data(), FHeight, rowBytes, pixelBytes)) {
    const int pieces = FastPiecesFor(FHeight, rowBytes);
    TBytes data;
    data.resize(FastImageDataBound(FHeight, rowBytes, pieces));
    const TFastImageChunks chunks =
        WriteFastImageChunks(FPixels.data(), FHeight, rowBytes, pixelBytes, data.data(), pieces);
    stream.Write(chunks.First.data(), chunks.First.size());
    if (!chunks.Second.empty()) stream.Write(chunks.Second.data(), chunks.Second.size());
    WriteChunk(stream, "IEND", {});
    return;
  }
  TBytes filtered;
  filtered.resize(filteredBytes);
  for (std::uint32_t y = 0; y < FHeight; ++y)
    FilterRow(FPixels.data(), y, rowBytes, pixelBytes, filtered.data() + y * (rowBytes + 1));
  TBytes compressed;
  compressed.resize(CompressBound(filteredBytes));
  const std::size_t length = CompressAt(kDeflateLevel, filtered.data(), filteredBytes,
                                        compressed.data(), compressed.size());
  WriteChunk(stream, "IDAT", std::span<const std::uint8_t>(compressed.data(), length));
  WriteChunk(stream, "IEND", {});
}

void TPngImage::WriteHead(TStream& stream) const {
  stream.Write(kSignature, sizeof kSignature);

  std::uint8_t header[13];
  WriteUInt32BE(header, FWidth);
  WriteUInt32BE(header + 4, FHeight);
  header[8] = std::uint8_t(FBitDepth);
  header[9] = std::uint8_t(FColorType);
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, not interlaced
  WriteChunk(stream, "IHDR", header);

  auto writeChunks = [&](auto&& wanted) {
    for (const TPngChunk& chunk : FChunks)
      if (wanted(chunk.Type)) WriteChunk(stream, chunk.Type.c_str(), chunk.Data);
  };
  writeChunks([](const std::string& type) { return IsOneOf(type, kBeforePalette); });
  if (!FPalette.empty()) {
    TBytes plte;
    for (const auto& entry : FPalette) plte.insert(plte.end(), entry.begin(), entry.end());
    WriteChunk(stream, "PLTE", plte);
  }
  if (!FTransparency.empty()) WriteChunk(stream, "tRNS", FTransparency);
  writeChunks([](const std::string& type) { return IsOneOf(type, kBeforeData); });
  writeChunks([](const std::string& type) { return IsOneOf(type, kText); });
}

namespace {

struct TCompressor {
  std::unique_ptr<libdeflate_compressor, TCompressorDeleter> Handle;
  explicit TCompressor(int level = kDeflateLevel) : Handle(libdeflate_alloc_compressor(level)) {
    if (!Handle) throw std::bad_alloc();
  }
};

// Photographs gain next to nothing from the longer search for repeats, which costs them a third
// of the time; drawn pictures gain much. Three samples of a large picture tell which it is: where
// the quick search loses less than 0.2% on them, the whole picture takes it.
constexpr int kQuickDeflateLevel = 2;
constexpr std::size_t kSampleBytes = std::size_t(256) << 10;

int DeflateLevelForSamples(const std::uint8_t* const (&samples)[3]) {
  TCompressor thorough, quick(kQuickDeflateLevel);
  TBytes out(2 * libdeflate_zlib_compress_bound(thorough.Handle.get(), kSampleBytes));
  // The two levels on two threads, where there are threads.
  auto compressed = [&](const TCompressor& compressor, std::uint8_t* to) {
    std::size_t bytes = 0;
    for (const std::uint8_t* sample : samples)
      bytes += libdeflate_zlib_compress(compressor.Handle.get(), sample, kSampleBytes, to,
                                        out.size() / 2);
    return bytes;
  };
  const auto [thoroughBytes, quickBytes] =
      RunBoth([&] { return compressed(thorough, out.data()); },
              [&] { return compressed(quick, out.data() + out.size() / 2); });
  return quickBytes * 1000 <= thoroughBytes * 1002 ? kQuickDeflateLevel : kDeflateLevel;
}

// How many of `count` bytes repeat eight bytes or more from earlier in them: where each eight
// bytes were last seen is kept by a hash of them (the most recent only), and a repeat found is
// followed to its end.
std::size_t RepeatedBytes(const std::uint8_t* data, std::size_t count) {
  constexpr int kHashBits = 13;
  std::vector<std::uint32_t> lastSeen(std::size_t(1) << kHashBits, 0);  // position + 1
  auto word = [&](std::size_t at) {
    std::uint64_t value;
    std::memcpy(&value, data + at, 8);
    return value;
  };
  std::size_t repeated = 0;
  for (std::size_t i = 0; i + 8 <= count;) {
    const std::uint64_t here = word(i);
    const std::size_t hash = std::size_t((here * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
    const std::size_t seen = lastSeen[hash];
    lastSeen[hash] = std::uint32_t(i + 1);
    if (seen == 0 || word(seen - 1) != here) {
      ++i;
      continue;
    }
    const std::size_t distance = i - (seen - 1);
    std::size_t end = i + 8;
    while (end < count && data[end] == data[end - distance]) ++end;
    repeated += end - i;
    i = end;
  }
  return repeated;
}

// Photographs' filtered rows hold next to no repeats of eight bytes or more, which are what
// the thorough level gains on: samples with under 1% of such repeats are taken for a
// photograph at once, without compressing them. The first part of each sample tells.
constexpr std::size_t kGlanceBytes = std::size_t(64) << 10;

bool PlainlyPhoto(const std::uint8_t* const (&samples)[3]) {
  std::size_t repeated = 0;
  for (const std::uint8_t* sample : samples) repeated += RepeatedBytes(sample, kGlanceBytes);
  return repeated * 100 < 3 * kGlanceBytes;
}

int DeflateLevelFor(const std::uint8_t* in, std::size_t bytes) {
  if (bytes < 16 * kSampleBytes) return kDeflateLevel;
  const std::uint8_t* const samples[3] = {in + bytes / 4, in + bytes / 2, in + bytes / 4 * 3};
  if (PlainlyPhoto(samples)) return kQuickDeflateLevel;
  return DeflateLevelForSamples(samples);
}

// The same samples, of the rows that hold them filtered on their own (a row's filtering
// depends only on it and the row above).
bool PhotoLike(const std::uint8_t* pixels, std::uint32_t height, std::size_t rowBytes,
               std::size_t pixelBytes) {
  const std::size_t filteredRow = rowBytes + 1, bytes = std::size_t(height) * filteredRow;
  if (bytes < 16 * kSampleBytes) return false;
  TBytes rows[3];
  const std::uint8_t* samples[3];
  const std::size_t at[3] = {bytes / 4, bytes / 2, bytes / 4 * 3};
  // The glance first, from the rows that hold its bytes; the rest only when it is needed.
  auto filter = [&](std::size_t sampleBytes) {
    for (int i = 0; i < 3; ++i) {
      const std::size_t first = at[i] / filteredRow, end = (at[i] + sampleBytes) / filteredRow + 1;
      rows[i].resize((end - first) * filteredRow);
      for (std::size_t y = first; y < end; ++y)
        FilterRow(pixels, std::uint32_t(y), rowBytes, pixelBytes,
                  rows[i].data() + (y - first) * filteredRow);
      samples[i] = rows[i].data() + (at[i] - first * filteredRow);
    }
  };
  filter(kGlanceBytes);
  if (PlainlyPhoto({samples[0], samples[1], samples[2]})) return true;
  filter(kSampleBytes);
  return DeflateLevelForSamples({samples[0], samples[1], samples[2]}) == kQuickDeflateLevel;
}

}  // namespace

std::size_t TPngImage::CompressBound(std::size_t bytes) {
  // Without a compressor: the bound of any level, which needs none to be made.
  return libdeflate_zlib_compress_bound(nullptr, bytes);
}

std::size_t TPngImage::Compress(const std::uint8_t* in, std::size_t bytes, std::uint8_t* out,
                                std::size_t room) {
  return CompressAt(DeflateLevelFor(in, bytes), in, bytes, out, room);
}

namespace {
std::size_t CompressAt(int level, const std::uint8_t* in, std::size_t bytes, std::uint8_t* out,
                       std::size_t room) {
  const std::size_t length =
      libdeflate_zlib_compress(TCompressor(level).Handle.get(), in, bytes, out, room);
  if (length == 0)
    throw EPictureError(TErrorKind::EncoderFailed, "The PNG encoder could not compress the picture",
                        {.Value = "libdeflate"});
  return length;
}
}  // namespace

TBytes TPngImage::EncodeStored(bool consume) {
  const std::size_t rowBytes = RowBytes();
  const std::size_t pixelBytes =
      std::max<std::size_t>(1, std::size_t(Channels(FColorType) * FBitDepth / 8));
  const std::size_t filteredBytes = std::size_t(FHeight) * (rowBytes + 1);
  if (Empty() || (!consume && filteredBytes > kWholeEncodeBytes)) {
    // Strip by strip already costs little beyond the pixels.
    TMemoryStream stream;
    SaveToStream(stream);
    TBytes stored = stream.TakeMemory();
    if (consume) *this = TPngImage();
    return stored;
  }
  TMemoryStream head;
  WriteHead(head);
  const std::size_t headBytes = std::size_t(head.Size());
  static constexpr std::uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  auto endAndPad = [](TBytes& stored, std::size_t at) {
    std::memcpy(stored.data() + at, kEnd, sizeof kEnd);
    const std::size_t total = at + sizeof kEnd;
    const std::size_t padded = (total + TMemoryStream::kGrowStep - 1) / TMemoryStream::kGrowStep *
                               TMemoryStream::kGrowStep;
    std::memset(stored.data() + total, 0, padded - total);
    stored.resize(padded);
  };
  if (PhotoLike(FPixels.data(), FHeight, rowBytes, pixelBytes)) {
    // The first piece is written in the stored block and the second in a block of its own,
    // joined behind the first at the end: the stored block's pages hold its bytes and no room
    // left for the worst case. Pixels the picture gives up go back as they are read.
    const int pieces = FastPiecesFor(FHeight, rowBytes);
    const TFastImageRooms rooms = FastImageRooms(FHeight, rowBytes, pieces);
    TBytes stored, second;
    stored.resize(headBytes + rooms.First + rooms.Second + sizeof kEnd + TMemoryStream::kGrowStep);
    second.resize(rooms.Second);
    std::memcpy(stored.data(), head.Bytes().data(), headBytes);
    const TFastImageChunks chunks =
        WriteFastImagePieces(FPixels.data(), FHeight, rowBytes, pixelBytes,
                             stored.data() + headBytes, second.data(), pieces, consume);
    if (consume) *this = TPngImage();  // the pixels are spent
    const std::size_t length = chunks.First.size() + chunks.Second.size();
    if (!chunks.Second.empty())
      std::memcpy(stored.data() + headBytes + chunks.First.size(), chunks.Second.data(),
                  chunks.Second.size());
    second = TBytes();
    endAndPad(stored, headBytes + length);
    return stored;
  }

  // The filtered rows: in the picture's own block when it may be consumed, or in a copy.
  TBytes copy;
  const std::uint8_t* filtered = nullptr;
  if (consume) {
    FPixels.resize(filteredBytes);
    FilterRowsInPlace(FPixels.data(), FHeight, rowBytes, pixelBytes);
    filtered = FPixels.data();
  } else {
    copy.resize(filteredBytes);
    for (std::uint32_t y = 0; y < FHeight; ++y)
      FilterRow(FPixels.data(), y, rowBytes, pixelBytes, copy.data() + y * (rowBytes + 1));
    filtered = copy.data();
  }

  // Compressed straight into the stored block: the head, IDAT, IEND, zeros up to a multiple of
  // 8192 bytes, as the texture operations store a picture's encoding. Its bytes are not
  // initialised, so that the room left for the worst case costs nothing unless it is written.
  const std::size_t bound = CompressBound(filteredBytes);
  TBytes stored;
  stored.resize(headBytes + 12 + bound + 12 + TMemoryStream::kGrowStep);
  std::memcpy(stored.data(), head.Bytes().data(), headBytes);
  std::uint8_t* idat = stored.data() + headBytes;
  const std::size_t length = CompressAt(kDeflateLevel, filtered, filteredBytes, idat + 8, bound);
  if (consume) *this = TPngImage();  // the pixels are spent
  copy = TBytes();
  WriteUInt32BE(idat, std::uint32_t(length));
  std::memcpy(idat + 4, "IDAT", 4);
  WriteUInt32BE(idat + 8 + length, libdeflate_crc32(0, idat + 4, 4 + length));
  endAndPad(stored, headBytes + 12 + length);
  return stored;
}

}  // namespace slabling
