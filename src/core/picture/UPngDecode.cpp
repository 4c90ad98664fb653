#include "picture/UPngDecode.h"

#include <libdeflate.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/UBase.h"
#include "base/UStreams.h"
#include "picture/UGraphics.h"

#if defined(SLABLING_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace slabling::png {

namespace {

std::atomic<bool> quickDecodeOn{true};

enum : int { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The predictor of the Paeth filter: of the left, upper and upper-left bytes, the one nearest
// to left + upper - upper-left, ties going to left, then upper.
inline std::uint8_t Paeth(int a, int b, int c) {
  const int p = b - c, q = a - c;
  const int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
  return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One row unfiltered from `in` to `out`, which may lie up to a row before `in` in the same
// block: every byte is read before the bytes written over it. `prior` is the row above,
// unfiltered (zeros for the first row).
template <std::size_t Bpp>
void UnfilterPlain(int filter, const std::uint8_t* in, std::uint8_t* out,
                   const std::uint8_t* prior, std::size_t n) {
  switch (filter) {
    case kNone:
      std::memmove(out, in, n);
      break;
    case kSub:
      for (std::size_t i = 0; i < n && i < Bpp; ++i) out[i] = in[i];
      for (std::size_t i = Bpp; i < n; ++i) out[i] = std::uint8_t(in[i] + out[i - Bpp]);
      break;
    case kUp:
      for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t(in[i] + prior[i]);
      break;
    case kAverage:
      for (std::size_t i = 0; i < n && i < Bpp; ++i) out[i] = std::uint8_t(in[i] + (prior[i] >> 1));
      for (std::size_t i = Bpp; i < n; ++i)
        out[i] = std::uint8_t(in[i] + ((out[i - Bpp] + prior[i]) >> 1));
      break;
    case kPaeth:
      for (std::size_t i = 0; i < n && i < Bpp; ++i) out[i] = std::uint8_t(in[i] + prior[i]);
      for (std::size_t i = Bpp; i < n; ++i)
        out[i] = std::uint8_t(in[i] + Paeth(out[i - Bpp], prior[i], prior[i - Bpp]));
      break;
  }
}

void UnfilterPlainAny(int filter, const std::uint8_t* in, std::uint8_t* out,
                      const std::uint8_t* prior, std::size_t n, std::size_t bpp) {
  switch (bpp) {
    case 1:
      return UnfilterPlain<1>(filter, in, out, prior, n);
    case 2:
      return UnfilterPlain<2>(filter, in, out, prior, n);
    case 3:
      return UnfilterPlain<3>(filter, in, out, prior, n);
    case 4:
      return UnfilterPlain<4>(filter, in, out, prior, n);
    case 6:
      return UnfilterPlain<6>(filter, in, out, prior, n);
    default:
      return UnfilterPlain<8>(filter, in, out, prior, n);
  }
}

#if defined(__SSE2__)

// A pixel of 3 or 4 bytes into the low lanes of a register, and back.
template <std::size_t Bpp>
inline __m128i LoadPixel(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, Bpp);
  return _mm_cvtsi32_si128(int(v));
}
template <std::size_t Bpp>
inline void StorePixel(std::uint8_t* p, __m128i v) {
  const std::uint32_t bits = std::uint32_t(_mm_cvtsi128_si32(v));
  std::memcpy(p, &bits, Bpp);
}

void UpSse2(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
  }
  for (; i < n; ++i) out[i] = std::uint8_t(in[i] + prior[i]);
}

// Sub, Average and Paeth a pixel at a time, its 3 or 4 bytes side by side (as libpng's SSE2
// filters do); `n` is a whole number of pixels.
template <std::size_t Bpp>
void UnfilterSse2(int filter, const std::uint8_t* in, std::uint8_t* out,
                  const std::uint8_t* prior, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  switch (filter) {
    case kSub: {
      __m128i a = zero;
      for (std::size_t i = 0; i < n; i += Bpp) {
        a = _mm_add_epi8(a, LoadPixel<Bpp>(in + i));
        StorePixel<Bpp>(out + i, a);
      }
      break;
    }
    case kAverage: {
      const __m128i one = _mm_set1_epi8(1);
      __m128i a = zero;
      for (std::size_t i = 0; i < n; i += Bpp) {
        const __m128i b = LoadPixel<Bpp>(prior + i);
        // _mm_avg_epu8 rounds up: less the bit the halving drops.
        const __m128i average =
            _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(LoadPixel<Bpp>(in + i), average);
        StorePixel<Bpp>(out + i, a);
      }
      break;
    }
    case kPaeth: {
      // In 16-bit lanes: a left, b upper, c upper-left.
      __m128i a = zero, b = zero;
      for (std::size_t i = 0; i < n; i += Bpp) {
        const __m128i c = b;
        b = _mm_unpacklo_epi8(LoadPixel<Bpp>(prior + i), zero);
        const __m128i x = _mm_unpacklo_epi8(LoadPixel<Bpp>(in + i), zero);
        __m128i pa = _mm_sub_epi16(b, c);  // |p - a| before its magnitude
        __m128i pb = _mm_sub_epi16(a, c);  // |p - b|
        __m128i pc = _mm_add_epi16(pa, pb);  // |p - c|
        pa = _mm_max_epi16(pa, _mm_sub_epi16(zero, pa));
        pb = _mm_max_epi16(pb, _mm_sub_epi16(zero, pb));
        pc = _mm_max_epi16(pc, _mm_sub_epi16(zero, pc));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i takeA = _mm_cmpeq_epi16(pa, smallest);
        const __m128i takeB = _mm_cmpeq_epi16(pb, smallest);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
        const __m128i nearest =
            _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
        // Bytes added in 16-bit lanes: the carry out of each low byte is dropped.
        a = _mm_add_epi8(x, nearest);
        StorePixel<Bpp>(out + i, _mm_packus_epi16(a, a));
      }
      break;
    }
    default:
      break;
  }
}

#endif

void UnfilterRow(int filter, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prior,
                 std::size_t n, std::size_t bpp) {
#if defined(__SSE2__)
  if (filter == kUp) return UpSse2(in, out, prior, n);
  if (filter != kNone && n % bpp == 0) {
    if (bpp == 4) return UnfilterSse2<4>(filter, in, out, prior, n);
    if (bpp == 3) return UnfilterSse2<3>(filter, in, out, prior, n);
  }
#endif
  UnfilterPlainAny(filter, in, out, prior, n, bpp);
}

// Image data this many times smaller than its rows is inflated whole (QuickDecodeImageData).
constexpr std::size_t kWholeBelowRatio = 8;

struct TDecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The data of the IDAT chunks that follow one another from `firstChunk` on, each whole and
// intact; none where one is not.
std::vector<std::span<const std::uint8_t>> ImageDataParts(std::span<const std::uint8_t> file,
                                                          std::size_t firstChunk) {
  std::vector<std::span<const std::uint8_t>> parts;
  for (std::size_t at = firstChunk; at <= file.size() && file.size() - at >= 12;) {
    const std::uint32_t length = ReadUInt32BE(&file[at]);
    if (std::memcmp(&file[at + 4], "IDAT", 4) != 0) break;
    if (length > 0x7FFFFFFFu || length > file.size() - at - 12) return {};
    const std::uint32_t crc = libdeflate_crc32(0, &file[at + 4], 4 + std::size_t(length));
    if (crc != ReadUInt32BE(&file[at + 8 + length])) return {};
    if (length != 0) parts.push_back(file.subspan(at + 8, length));
    at += 12 + std::size_t(length);
  }
  return parts;
}

// The rows of a block of rows with their filter bytes unfiltered in place one after another, as
// far as they have come: each row moves up by a byte a row before it (UnfilterRows). Each
// batch is told to the reader (TReading::Rows).
class TRowUnfilter {
 public:
  TRowUnfilter(std::uint8_t* data, std::uint32_t height, std::size_t rowBytes,
               std::size_t pixelBytes, const TReading* reading = nullptr)
      : FData(data), FHeight(height), FRowBytes(rowBytes), FPixelBytes(pixelBytes),
        FReading(reading), FZeros(rowBytes, 0), FGivenBack(data) {}

  // Unfilters the rows whose bytes lie wholly below `end` (counted from the block's start).
  // False at a filter type beyond 4: the rows from there on are spoilt.
  bool UpTo(std::size_t end) {
    const std::uint32_t first = FDone;
    bool valid = true;
    for (; FDone < FHeight && std::size_t(FDone + 1) * (FRowBytes + 1) <= end; ++FDone) {
      const std::uint8_t* in = FData + std::size_t(FDone) * (FRowBytes + 1);
      // Read before the row written in front of it covers it.
      const int filter = in[0];
      if (filter > kPaeth) {
        valid = false;
        break;
      }
      std::uint8_t* out = FData + std::size_t(FDone) * FRowBytes;
      UnfilterRow(filter, in + 1, out, FDone == 0 ? FZeros.data() : out - FRowBytes, FRowBytes,
                  FPixelBytes);
    }
    if (FDone > first && FReading && FReading->Rows) {
      FReading->Rows(first, FDone);
      if (FReading->SpendRows)
        FGivenBack = GiveBackMemory(FGivenBack, FData + std::size_t(FDone - 1) * FRowBytes);
    }
    return valid;
  }

 private:
  std::uint8_t* FData;
  std::uint32_t FHeight;
  std::size_t FRowBytes, FPixelBytes;
  const TReading* FReading;
  std::vector<std::uint8_t> FZeros;
  std::uint32_t FDone = 0;
  const void* FGivenBack;
};

// The joined image data inflated in one call (libdeflate), then unfiltered.
TQuickDecode InflateWhole(const std::vector<std::span<const std::uint8_t>>& parts,
                          std::uint32_t height, std::size_t rowBytes, std::size_t pixelBytes,
                          std::uint8_t* out, const TReading& reading) {
  std::vector<std::uint8_t> joined;
  std::span<const std::uint8_t> data = parts.front();
  if (parts.size() > 1) {
    std::size_t total = 0;
    for (std::span<const std::uint8_t> part : parts) total += part.size();
    joined.reserve(total);
    for (std::span<const std::uint8_t> part : parts) joined.insert(joined.end(), part.begin(), part.end());
    data = joined;
  }
  const std::unique_ptr<libdeflate_decompressor, TDecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();
  // Without room for a byte more than the rows need, nor leave to give fewer.
  std::size_t used = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(decompressor.get(), data.data(), data.size(), out,
                                    std::size_t(height) * (rowBytes + 1), &used, nullptr);
  if (result != LIBDEFLATE_SUCCESS) return TQuickDecode::NotCovered;
  joined = std::vector<std::uint8_t>();
  TRowUnfilter unfilter(out, height, rowBytes, pixelBytes, &reading);
  if (!unfilter.UpTo(std::size_t(height) * (rowBytes + 1))) return TQuickDecode::NotCovered;
  return used == data.size() ? TQuickDecode::Exact : TQuickDecode::Decoded;
}

#if defined(SLABLING_HAVE_ISAL)

// The image data's parts handed to the inflater a piece at a time: a large part in slices,
// small ones (encoders write IDAT chunks of 8 KiB and less) gathered into one piece first,
// since each call of the inflater costs a copy of its window of history.
class TImageDataInput {
 public:
  static constexpr std::size_t kStep = std::size_t(1) << 20;

  explicit TImageDataInput(const std::vector<std::span<const std::uint8_t>>& parts)
      : FParts(parts) {}

  bool Ended() const { return FPart == FParts.size(); }
  // The next piece (empty once the data has run out).
  std::span<const std::uint8_t> Next() {
    if (Ended()) return {};
    constexpr std::size_t kGatherBelow = std::size_t(64) << 10;
    const std::size_t left = FParts[FPart].size() - FAt;
    if (left >= kGatherBelow) {
      const std::span<const std::uint8_t> slice = FParts[FPart].subspan(FAt, std::min(kStep, left));
      Advance(slice.size());
      FPieceStart = slice.data();
      FPieceEnd = slice.data() + slice.size();
      FGathered = false;
      return slice;
    }
    FGather.clear();
    FPieceStart = FParts[FPart].data() + FAt;
    while (!Ended() && FParts[FPart].size() - FAt < kGatherBelow &&
           FGather.size() + (FParts[FPart].size() - FAt) <= kStep) {
      const std::span<const std::uint8_t> rest = FParts[FPart].subspan(FAt);
      FGather.insert(FGather.end(), rest.begin(), rest.end());
      FPieceEnd = rest.data() + rest.size();
      Advance(rest.size());
    }
    FGathered = true;
    return FGather;
  }
  // The file's bytes below this are read for good, `unread` bytes of the last piece being
  // still to read.
  const std::uint8_t* ReadUpTo(std::size_t unread) const {
    if (!FPieceEnd) return nullptr;
    if (FGathered) return unread == 0 ? FPieceEnd : FPieceStart;
    return FPieceEnd - unread;
  }

 private:
  void Advance(std::size_t bytes) {
    FAt += bytes;
    if (FAt == FParts[FPart].size()) ++FPart, FAt = 0;
  }

  const std::vector<std::span<const std::uint8_t>>& FParts;
  std::size_t FPart = 0, FAt = 0;
  std::vector<std::uint8_t> FGather;
  const std::uint8_t *FPieceStart = nullptr, *FPieceEnd = nullptr;
  bool FGathered = false;
};

// ISA-L counts its output in 32 bits: the largest picture's rows, with a filter byte each and a
// row more, fit.
static_assert(kMaxPicturePixels * 8 + std::uint64_t(kMaxPictureSide) * 9 * 2 <
                  (std::uint64_t(1) << 32),
              "a picture's rows overflow the inflater's counts");

// The image data inflated as it is read, a piece at a time (ISA-L), each row unfiltered soon
// after it is whole, while it is still in the cache; the file's memory behind the reading is
// given back as it goes with SpendFile.
TQuickDecode InflateStreaming(const std::vector<std::span<const std::uint8_t>>& parts,
                              std::uint32_t height, std::size_t rowBytes, std::size_t pixelBytes,
                              std::uint8_t* out, const TReading& reading) {
  // Output per call: small enough to find the rows in the cache, large enough that a call's
  // own work stays small.
  constexpr std::size_t kOutputStep = std::size_t(1) << 20;
  // Rows this close to the end of what is inflated are left as they are, in case the inflater
  // looks back into them (its window is 32 KiB).
  constexpr std::size_t kWindow = std::size_t(32) << 10;
  const std::size_t rows = std::size_t(height) * (rowBytes + 1);
  const std::size_t room = rows + rowBytes + 1;

  const auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_ZLIB;
  state->next_out = out;
  TRowUnfilter unfilter(out, height, rowBytes, pixelBytes, &reading);
  TImageDataInput input(parts);
  const void* givenBack = parts.front().data();
  int result = ISAL_DECOMP_OK;
  bool filtersValid = true;
  for (;;) {
    if (state->avail_out == 0) {
      if (state->total_out == room) break;  // the stream goes on past the rows
      state->avail_out = std::uint32_t(std::min(kOutputStep, room - state->total_out));
    }
    if (state->avail_in == 0 && !input.Ended()) {
      const std::span<const std::uint8_t> piece = input.Next();
      state->next_in = const_cast<std::uint8_t*>(piece.data());
      state->avail_in = std::uint32_t(piece.size());
    }
    const std::uint32_t inputBefore = state->avail_in, outputBefore = state->total_out;
    result = isal_inflate(state.get());
    // A stream that wants a preset dictionary ends here as a fault would.
    if (result != ISAL_DECOMP_OK || state->block_state == ISAL_BLOCK_FINISH) break;
    if (state->avail_in == inputBefore && state->total_out == outputBefore) {
      // Nothing more comes of what the inflater holds: the input has run out (or, were any
      // left, the inflater could not go on with it, which is a fault).
      if (state->avail_in != 0 || !input.Ended()) result = ISAL_INVALID_BLOCK;
      break;
    }
    if (state->total_out > kWindow) filtersValid = unfilter.UpTo(state->total_out - kWindow);
    if (!filtersValid) break;
    if (reading.SpendFile) givenBack = GiveBackMemory(givenBack, input.ReadUpTo(state->avail_in));
  }
  const std::size_t produced = state->total_out;
  const bool spent = givenBack != parts.front().data();
  if (filtersValid) filtersValid = unfilter.UpTo(std::min(produced, rows));
  const bool finished = result == ISAL_DECOMP_OK && state->block_state == ISAL_BLOCK_FINISH;
  if (filtersValid && finished && produced == rows) {
    // What the inflater read ahead of the stream's end is still in hand (its bit buffer, which
    // holds whole bytes at the end) or not yet taken.
    const bool exact = input.Ended() && state->avail_in == 0 && state->read_in_length == 0;
    return exact ? TQuickDecode::Exact : TQuickDecode::Decoded;
  }
  // Anything else is libspng's to judge, unless the file is no longer there to judge it by:
  // then the verdict is the one libspng gives such a stream. It reads the rows one by one and
  // then the stream on to its end as far as the image data goes, refusing a fault it meets on
  // the way (the first filter type beyond 4 in a whole row, a stream broken before the rows
  // are whole or wrong at its end) and allowing one that goes on past the rows.
  if (!spent) return TQuickDecode::NotCovered;
  if (!filtersValid) return TQuickDecode::BadFilter;
  const bool broken = result != ISAL_DECOMP_OK;
  if (produced < rows) return broken ? TQuickDecode::DamagedStream : TQuickDecode::ShortStream;
  if (produced == rows && broken) return TQuickDecode::DamagedStream;
  return TQuickDecode::Decoded;
}

#endif

}  // namespace

bool UnfilterRows(std::uint8_t* data, std::uint32_t height, std::size_t rowBytes,
                  std::size_t pixelBytes) {
  TRowUnfilter unfilter(data, height, rowBytes, pixelBytes);
  return unfilter.UpTo(std::size_t(height) * (rowBytes + 1));
}

TQuickDecode QuickDecodeImageData(std::span<const std::uint8_t> file, std::size_t firstChunk,
                                  std::uint32_t height, std::size_t rowBytes,
                                  std::size_t pixelBytes, std::uint8_t* out,
                                  const TReading& reading) {
  const std::vector<std::span<const std::uint8_t>> parts = ImageDataParts(file, firstChunk);
  if (parts.empty()) return TQuickDecode::NotCovered;
#if defined(SLABLING_HAVE_ISAL)
  // Data that is small beside its rows (flat colours, drawn lines: long matches) libdeflate
  // inflates twice as fast as ISA-L, and holding it whole costs little; photos ISA-L inflates
  // nearly twice as fast, and their files are half their pixels.
  std::size_t total = 0;
  for (std::span<const std::uint8_t> part : parts) total += part.size();
  if (total >= std::size_t(height) * (rowBytes + 1) / kWholeBelowRatio)
    return InflateStreaming(parts, height, rowBytes, pixelBytes, out, reading);
#endif
  return InflateWhole(parts, height, rowBytes, pixelBytes, out, reading);
}

void SetQuickDecode(bool on) {
  quickDecodeOn = on;
}

bool QuickDecode() {
  return quickDecodeOn;
}

}  // namespace slabling::png
