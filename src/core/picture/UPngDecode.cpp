#include "picture/UPngDecode.h"

#include <libdeflate.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/UStreams.h"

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

struct TDecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

bool UnfilterRows(std::uint8_t* data, std::uint32_t height, std::size_t rowBytes,
                  std::size_t pixelBytes) {
  const std::vector<std::uint8_t> zeros(rowBytes, 0);
  const std::uint8_t* prior = zeros.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = data + std::size_t(y) * (rowBytes + 1);
    // Read before the row written in front of it covers it.
    const int filter = in[0];
    if (filter > kPaeth) return false;
    std::uint8_t* out = data + std::size_t(y) * rowBytes;
    UnfilterRow(filter, in + 1, out, prior, rowBytes, pixelBytes);
    prior = out;
  }
  return true;
}

TQuickDecode QuickDecodeImageData(std::span<const std::uint8_t> file, std::size_t firstChunk,
                                  std::uint32_t height, std::size_t rowBytes,
                                  std::size_t pixelBytes, std::uint8_t* out) {
  // The IDAT chunks that follow one another from the first on, each whole and intact.
  std::vector<std::span<const std::uint8_t>> parts;
  std::size_t total = 0;
  for (std::size_t at = firstChunk; at <= file.size() && file.size() - at >= 12;) {
    const std::uint32_t length = ReadUInt32BE(&file[at]);
    if (std::memcmp(&file[at + 4], "IDAT", 4) != 0) break;
    if (length > 0x7FFFFFFFu || length > file.size() - at - 12) return TQuickDecode::NotCovered;
    const std::uint32_t crc = libdeflate_crc32(0, &file[at + 4], 4 + std::size_t(length));
    if (crc != ReadUInt32BE(&file[at + 8 + length])) return TQuickDecode::NotCovered;
    parts.push_back(file.subspan(at + 8, length));
    total += length;
    at += 12 + std::size_t(length);
  }
  if (total == 0) return TQuickDecode::NotCovered;
  std::vector<std::uint8_t> joined;
  std::span<const std::uint8_t> data = parts.front();
  if (parts.size() > 1) {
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
  if (!UnfilterRows(out, height, rowBytes, pixelBytes)) return TQuickDecode::NotCovered;
  return used == data.size() ? TQuickDecode::Exact : TQuickDecode::Decoded;
}

void SetQuickDecode(bool on) {
  quickDecodeOn = on;
}

bool QuickDecode() {
  return quickDecodeOn;
}

}  // namespace slabling::png
