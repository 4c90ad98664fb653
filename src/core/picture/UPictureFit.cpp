#include "picture/UPictureFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/UBase.h"
#include "base/UStreams.h"
#include "picture/UJPEGImage.h"

namespace slabling {

namespace {

// Calls `visit` with each row of the picture as 8-bit RGBA, top row first.
void ForEachRgbaRow(const TPngImage& picture,
                    const std::function<bool(std::uint32_t y, const std::uint8_t* row)>& visit) {
  std::vector<std::uint8_t> row(std::size_t(picture.Width()) * 4);
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    picture.RowToRGBA8(y, row.data());
    if (!visit(y, row.data())) return;
  }
}

// Rows of 8-bit RGBA of a picture that is not a TPngImage: its pixels, read once.
void ForEachRgbaRow(const TGraphic& picture,
                    const std::function<bool(std::uint32_t y, const std::uint8_t* row)>& visit) {
  if (const auto* png = dynamic_cast<const TPngImage*>(&picture))
    return ForEachRgbaRow(*png, visit);
  const TBytes rgba = picture.ToRGBA8();
  for (std::uint32_t y = 0; y < picture.Height(); ++y)
    if (!visit(y, rgba.data() + std::size_t(y) * picture.Width() * 4)) return;
}

// The weights by which each output sample along one axis averages the input samples: output
// i covers input [i * n / m, (i + 1) * n / m).
struct TSpan {
  std::uint32_t First = 0;
  std::vector<float> Weights;
};

std::vector<TSpan> AreaWeights(std::uint32_t n, std::uint32_t m) {
  std::vector<TSpan> spans(m);
  const double scale = double(n) / m;
  for (std::uint32_t i = 0; i < m; ++i) {
    const double from = i * scale, to = (i + 1) * scale;
    TSpan& span = spans[i];
    span.First = std::uint32_t(std::floor(from));
    const std::uint32_t last = std::min(n, std::uint32_t(std::ceil(to)));
    for (std::uint32_t k = span.First; k < last; ++k) {
      const double covered = std::min(to, double(k + 1)) - std::max(from, double(k));
      span.Weights.push_back(float(covered / scale));
    }
  }
  return spans;
}

// A non-negative value rounded half away from zero, as std::lround does, and kept within a byte;
// inline, where std::lround is a call.
inline std::uint8_t RoundToByte(float value) {
  const double rounded = double(value) + 0.5;  // exact: a float and a half fit a double
  return rounded >= 255.0 ? 255 : rounded <= 0.0 ? 0 : std::uint8_t(rounded);
}

// The picture averaged down to outWidth x outHeight, row by row: each output row is written
// by `emit` (8-bit RGBA, not premultiplied) as soon as the input rows it covers are read.
// The rows of a picture of width x height, as 8-bit RGBA, from wherever they come.
using TRowFeed =
    std::function<void(const std::function<bool(std::uint32_t y, const std::uint8_t* row)>&)>;

void AreaAverage(std::uint32_t width, std::uint32_t height, const TRowFeed& feed,
                 std::uint32_t outWidth, std::uint32_t outHeight,
                 const std::function<void(std::uint32_t y, const std::uint8_t* row)>& emit) {
  const std::vector<TSpan> columns = AreaWeights(width, outWidth);
  const std::vector<TSpan> rows = AreaWeights(height, outHeight);
  // An input row adds to at most two output rows when shrinking: the one it is in and, at a
  // boundary, the next. Each has an accumulator of premultiplied sums.
  std::vector<float> narrow(std::size_t(outWidth) * 4);
  std::vector<float> sums[2] = {std::vector<float>(narrow.size()),
                                std::vector<float>(narrow.size())};
  std::vector<std::uint8_t> out(std::size_t(outWidth) * 4);
  std::uint32_t next = 0;  // the first output row not yet emitted
  // The column weights in one block: column x takes `counts[x]` of them from `starts[x]`.
  std::vector<float> weights;
  std::vector<std::uint32_t> starts(outWidth), counts(outWidth);
  for (std::uint32_t x = 0; x < outWidth; ++x) {
    starts[x] = std::uint32_t(weights.size());
    counts[x] = std::uint32_t(columns[x].Weights.size());
    weights.insert(weights.end(), columns[x].Weights.begin(), columns[x].Weights.end());
  }
  feed([&](std::uint32_t y, const std::uint8_t* in) {
    // Horizontal pass: premultiplied sums across each output column.
    for (std::uint32_t x = 0; x < outWidth; ++x) {
      const float* weight = &weights[starts[x]];
      const std::uint8_t* p = in + std::size_t(columns[x].First) * 4;
#if defined(__SSE2__)
      // The four sums side by side, each lane rounded as the plain loop below rounds it: the
      // colours times alpha * weight, alpha times the weight (which is alpha * weight).
      const __m128i zero = _mm_setzero_si128();
      __m128 sum = _mm_setzero_ps();
      for (std::uint32_t k = 0; k < counts[x]; ++k, p += 4) {
        std::int32_t bits;
        std::memcpy(&bits, p, 4);
        const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero);
        const __m128 samples = _mm_cvtepi32_ps(_mm_unpacklo_epi16(bytes, zero));
        const float alpha = p[3] * weight[k];
        sum = _mm_add_ps(sum, _mm_mul_ps(samples, _mm_setr_ps(alpha, alpha, alpha, weight[k])));
      }
      _mm_storeu_ps(&narrow[std::size_t(x) * 4], sum);
#else
      float sum[4] = {0, 0, 0, 0};
      for (std::uint32_t k = 0; k < counts[x]; ++k, p += 4) {
        const float alpha = p[3] * weight[k];
        for (int c = 0; c < 3; ++c) sum[c] += p[c] * alpha;
        sum[3] += alpha;
      }
      std::memcpy(&narrow[std::size_t(x) * 4], sum, sizeof sum);
#endif
    }
    // Vertical pass into the output rows this row lies in.
    for (std::uint32_t oy = next; oy < outHeight && rows[oy].First <= y; ++oy) {
      const TSpan& span = rows[oy];
      if (y >= span.First + span.Weights.size()) continue;
      std::vector<float>& sum = sums[oy % 2];
      const float weight = span.Weights[y - span.First];
      for (std::size_t i = 0; i < narrow.size(); ++i) sum[i] += narrow[i] * weight;
    }
    // Output rows whose last input row this was are complete.
    while (next < outHeight && rows[next].First + rows[next].Weights.size() == y + 1) {
      std::vector<float>& sum = sums[next % 2];
      for (std::uint32_t x = 0; x < outWidth; ++x) {
        const float* s = &sum[std::size_t(x) * 4];
        std::uint8_t* o = &out[std::size_t(x) * 4];
        const float alpha = s[3];
        for (int c = 0; c < 3; ++c) o[c] = alpha > 0 ? RoundToByte(s[c] / alpha) : 0;
        o[3] = RoundToByte(alpha);
      }
      emit(next, out.data());
      std::fill(sum.begin(), sum.end(), 0.0f);
      ++next;
    }
    return true;
  });
}

void AreaAverage(const TGraphic& picture, std::uint32_t outWidth, std::uint32_t outHeight,
                 const std::function<void(std::uint32_t y, const std::uint8_t* row)>& emit) {
  AreaAverage(
      picture.Width(), picture.Height(), [&](const auto& visit) { ForEachRgbaRow(picture, visit); },
      outWidth, outHeight, emit);
}

// The size of `width` x `height` scaled so that its longer side is `side`.
std::pair<std::uint32_t, std::uint32_t> ScaledSize(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t side) {
  const std::uint32_t longer = std::max(width, height);
  const double scale = double(side) / longer;
  const auto scaled = [&](std::uint32_t length) {
    return std::clamp<std::uint32_t>(std::uint32_t(std::lround(length * scale)), 1, side);
  };
  return {scaled(width), scaled(height)};
}

}  // namespace

TAlphaFacts AlphaFactsOf(const TPngImage& picture) {
  if (picture.Empty()) return {TAlphaKind::Opaque, true};
  return AlphaFactsOf(picture, 0, picture.Height());
}

TAlphaFacts Combined(TAlphaFacts above, TAlphaFacts below) {
  return {std::max(above.Kind, below.Kind), above.FullyTransparent && below.FullyTransparent};
}

TAlphaFacts AlphaFactsOf(const TPngImage& picture, std::uint32_t first, std::uint32_t end) {
  const bool hasAlpha = picture.ColorType() == TPngColorType::RGBA ||
                        picture.ColorType() == TPngColorType::GrayAlpha ||
                        !picture.Transparency().empty();
  if (!hasAlpha) return {TAlphaKind::Opaque, false};
  // Which alpha values were seen: 0, 255, anything between.
  bool clear = false, solid = false, partial = false;
  if (picture.BitDepth() == 8 && picture.ColorType() != TPngColorType::Palette &&
      picture.Transparency().empty()) {
    // 8-bit samples, alpha last: read in place, a row's lowest and highest alpha at a time.
    // Alpha less one, wrapping, is below 254 exactly for the values between 0 and 255.
    const std::size_t channels = picture.ColorType() == TPngColorType::RGBA ? 4 : 2;
    const std::uint32_t width = picture.Width();
    for (std::uint32_t y = first; y < end && !partial; ++y) {
      const std::uint8_t* alpha = picture.Scanline(y).data() + channels - 1;
      std::uint8_t lowest = 255, highest = 0, between = 255;
      std::uint32_t x = 0;
#if defined(__SSE2__)
      if (channels == 4) {
        // Four pixels at a time; the colour bytes are masked out of each comparison.
        const __m128i alphas = _mm_set1_epi32(std::int32_t(0xFF000000u));
        const __m128i colours = _mm_set1_epi32(0x00FFFFFF), one = _mm_set1_epi8(1);
        __m128i low = _mm_set1_epi8(-1), high = _mm_setzero_si128(), mid = low;
        const std::uint8_t* row = alpha - 3;
        for (; x + 4 <= width; x += 4) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
          low = _mm_min_epu8(low, _mm_or_si128(v, colours));
          high = _mm_max_epu8(high, _mm_and_si128(v, alphas));
          mid = _mm_min_epu8(mid, _mm_or_si128(_mm_sub_epi8(v, one), colours));
        }
        alignas(16) std::uint8_t lows[16], highs[16], mids[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
        _mm_store_si128(reinterpret_cast<__m128i*>(mids), mid);
        for (int k = 3; k < 16; k += 4) {
          lowest = std::min(lowest, lows[k]);
          highest = std::max(highest, highs[k]);
          between = std::min(between, mids[k]);
        }
      }
#endif
      for (; x < width; ++x) {
        const std::uint8_t a = alpha[channels * x];
        lowest = std::min(lowest, a);
        highest = std::max(highest, a);
        between = std::min(between, std::uint8_t(a - 1));
      }
      clear |= lowest == 0;
      solid |= highest == 255;
      partial |= between < 254;
    }
    return {partial ? TAlphaKind::Blend : clear ? TAlphaKind::Mask : TAlphaKind::Opaque,
            !solid && !partial};
  }
  std::vector<std::uint8_t> alpha(picture.Width());
  for (std::uint32_t y = first; y < end && !partial; ++y) {
    picture.RowAlpha8(y, alpha.data());
    for (const std::uint8_t a : alpha) {
      clear |= a == 0;
      solid |= a == 255;
      partial |= a != 0 && a != 255;
    }
  }
  const TAlphaKind kind = partial ? TAlphaKind::Blend
                          : clear ? TAlphaKind::Mask
                                  : TAlphaKind::Opaque;
  return {kind, !solid && !partial};
}

TAlphaKind AlphaKindOf(const TPngImage& picture) {
  return picture.Empty() ? TAlphaKind::Opaque : AlphaFactsOf(picture).Kind;
}

bool IsFullyTransparent(const TPngImage& picture) {
  return AlphaFactsOf(picture).FullyTransparent;
}

namespace {

// ShrinkToFit of a large picture; with `spend`, the picture's memory goes back behind the rows
// read.
TPngImage Shrunk(const TPngImage& picture, std::uint32_t maxSide, bool spend) {
  const std::uint32_t width = picture.Width(), height = picture.Height();
  const auto size = ScaledSize(width, height, maxSide);
  const std::uint32_t outWidth = size.first, outHeight = size.second;
  const bool alpha = AlphaKindOf(picture) != TAlphaKind::Opaque;
  TPngImage result(alpha ? TPngColorType::RGBA : TPngColorType::RGB, 8, outWidth, outHeight,
                   TPngImage::TUnfilled{});
  const void* givenBack = picture.Scanline(0).data();
  const TRowFeed rows = [&](const auto& visit) {
    ForEachRgbaRow(picture, [&](std::uint32_t y, const std::uint8_t* row) {
      const bool more = visit(y, row);
      // The rows above this one are read for the last time.
      if (spend) givenBack = GiveBackMemory(givenBack, picture.Scanline(y).data());
      return more;
    });
  };
  AreaAverage(width, height, rows, outWidth, outHeight,
              [&](std::uint32_t y, const std::uint8_t* row) {
                std::uint8_t* out = result.Scanline(y).data();
                if (alpha) {
                  std::memcpy(out, row, std::size_t(outWidth) * 4);
                  return;
                }
                for (std::uint32_t x = 0; x < outWidth; ++x)
                  std::memcpy(out + 3 * x, row + 4 * x, 3);
              });
  return result;
}

}  // namespace

TPngImage ShrinkToFit(const TPngImage& picture, std::uint32_t maxSide) {
  if (maxSide == 0 || std::max(picture.Width(), picture.Height()) <= maxSide) {
    TPngImage result;
    result.Assign(picture);
    return result;
  }
  return Shrunk(picture, maxSide, false);
}

TPngImage ShrinkToFitSpending(TPngImage& picture, std::uint32_t maxSide) {
  TPngImage result = maxSide == 0 || std::max(picture.Width(), picture.Height()) <= maxSide
                         ? std::move(picture)
                         : Shrunk(picture, maxSide, true);
  picture = TPngImage();
  return result;
}

std::pair<std::uint32_t, std::uint32_t> FittedSize(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t maxSide) {
  if (maxSide == 0 || std::max(width, height) <= maxSide) return {width, height};
  return ScaledSize(width, height, maxSide);
}

TPngImage ShrinkRowsToFit(std::uint32_t width, std::uint32_t height, const TRgbaRowFeed& feed,
                          std::uint32_t maxSide) {
  if (maxSide == 0 || std::max(width, height) <= maxSide) {
    CheckPictureSize(width, height);
    TPngImage result(TPngColorType::RGBA, 8, width, height);
    feed([&](std::uint32_t y, const std::uint8_t* row) {
      std::memcpy(result.Scanline(y).data(), row, std::size_t(width) * 4);
      return true;
    });
    return result;
  }
  // Plain names, not a structured binding: the lambdas below capture them, which clang 14
  // (emscripten's) does not allow of a binding.
  const std::pair<std::uint32_t, std::uint32_t> outSize = ScaledSize(width, height, maxSide);
  const std::uint32_t outWidth = outSize.first, outHeight = outSize.second;
  // Whether the picture is opaque is known once its last row is read: the rows are averaged
  // into RGBA, which becomes RGB then where every pixel was opaque, as ShrinkToFit makes it.
  TPngImage result(TPngColorType::RGBA, 8, outWidth, outHeight);
  bool opaque = true;
  AreaAverage(
      width, height,
      [&](const auto& visit) {
        feed([&](std::uint32_t y, const std::uint8_t* row) {
          for (std::uint32_t x = 0; x < width && opaque; ++x) opaque = row[4 * x + 3] == 255;
          return visit(y, row);
        });
      },
      outWidth, outHeight,
      [&](std::uint32_t y, const std::uint8_t* row) {
        std::memcpy(result.Scanline(y).data(), row, std::size_t(outWidth) * 4);
      });
  if (!opaque) return result;
  TPngImage rgb(TPngColorType::RGB, 8, outWidth, outHeight);
  for (std::uint32_t y = 0; y < outHeight; ++y) {
    const std::uint8_t* in = result.Scanline(y).data();
    std::uint8_t* out = rgb.Scanline(y).data();
    for (std::uint32_t x = 0; x < outWidth; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
  }
  return rgb;
}

TPngImage Mirrored(const TPngImage& picture) {
  TPngImage result;
  result.Assign(picture);
  const std::uint32_t width = picture.Width();
  const int bits = int(picture.RowBytes() * 8 / std::max<std::uint32_t>(width, 1));
  if (picture.BitDepth() >= 8) {
    const std::size_t pixelBytes = std::size_t(bits / 8);
    std::vector<std::uint8_t> pixel(pixelBytes);
    for (std::uint32_t y = 0; y < picture.Height(); ++y) {
      std::uint8_t* row = result.Scanline(y).data();
      for (std::uint32_t x = 0; x < width / 2; ++x) {
        std::uint8_t* a = row + x * pixelBytes;
        std::uint8_t* b = row + (width - 1 - x) * pixelBytes;
        std::swap_ranges(a, a + pixelBytes, b);
      }
    }
    return result;
  }
  // Pixels below a byte: one sample each (grey or palette), moved bit by bit.
  const int depth = picture.BitDepth();
  const unsigned mask = (1u << depth) - 1;
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* in = picture.Scanline(y).data();
    std::uint8_t* out = result.Scanline(y).data();
    std::fill(out, out + result.RowBytes(), 0);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t from = std::size_t(x) * depth, to = std::size_t(width - 1 - x) * depth;
      const unsigned sample = (in[from / 8] >> (8 - depth - from % 8)) & mask;
      out[to / 8] = std::uint8_t(out[to / 8] | sample << (8 - depth - to % 8));
    }
  }
  return result;
}

TPngImage MakeThumbnail(const TGraphic& picture, std::uint32_t maxSide) {
  const std::uint32_t width = picture.Width(), height = picture.Height();
  if (width == 0 || height == 0) return TPngImage();
  const std::uint32_t side = std::min(std::max(width, height), std::max<std::uint32_t>(maxSide, 1));
  CheckPictureSize(side, side);
  const auto size = ScaledSize(width, height, side);
  const std::uint32_t outWidth = size.first, outHeight = size.second;
  TPngImage thumbnail(TPngColorType::RGBA, 8, side, side);
  const std::uint32_t left = (side - outWidth) / 2, top = side - outHeight;
  AreaAverage(picture, outWidth, outHeight, [&](std::uint32_t y, const std::uint8_t* row) {
    std::memcpy(thumbnail.Scanline(top + y).data() + std::size_t(left) * 4, row,
                std::size_t(outWidth) * 4);
  });
  return thumbnail;
}

namespace {

std::uint64_t EncodedBytes(const TGraphic& picture) {
  TMemoryStream stream;
  picture.SaveToStream(stream);
  return stream.Size();
}

// The picture as a PNG palette of `colours` (8-bit RGBA packed as 0xRRGGBBAA, the transparent
// ones first, so that tRNS lists only them), `index` giving each colour's entry.
TPngImage PaletteOf(const TPngImage& picture, const std::vector<std::uint32_t>& colours,
                    const std::unordered_map<std::uint32_t, std::uint8_t>& index) {
  const std::size_t count = colours.size();
  const int depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
  const std::uint32_t width = picture.Width();
  TPngImage result(TPngColorType::Palette, depth, width, picture.Height());
  std::vector<std::array<std::uint8_t, 3>> palette;
  TBytes transparency;
  for (const std::uint32_t colour : colours) {
    palette.push_back(
        {std::uint8_t(colour >> 24), std::uint8_t(colour >> 16), std::uint8_t(colour >> 8)});
    if ((colour & 0xFF) != 0xFF) transparency.push_back(std::uint8_t(colour));
  }
  result.SetPalette(std::move(palette));
  result.SetTransparency(std::move(transparency));
  std::vector<std::uint8_t> row(std::size_t(width) * 4);
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    picture.RowToRGBA8(y, row.data());
    std::uint8_t* out = result.Scanline(y).data();
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row.data() + std::size_t(x) * 4;
      const std::uint32_t colour =
          std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
      const std::size_t bit = std::size_t(x) * std::size_t(depth);
      out[bit / 8] = std::uint8_t(out[bit / 8] | index.at(colour) << (8 - depth - int(bit % 8)));
    }
  }
  return result;
}

// The picture in 8-bit samples of `colorType`: RGB, RGBA or grey and alpha.
TPngImage ConvertedTo(const TPngImage& picture, TPngColorType colorType) {
  const std::uint32_t width = picture.Width();
  TPngImage result(colorType, 8, width, picture.Height());
  std::vector<std::uint8_t> row(std::size_t(width) * 4);
  for (std::uint32_t y = 0; y < picture.Height(); ++y) {
    picture.RowToRGBA8(y, row.data());
    std::uint8_t* out = result.Scanline(y).data();
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row.data() + std::size_t(x) * 4;
      if (colorType == TPngColorType::RGB) {
        std::memcpy(out + 3 * std::size_t(x), p, 3);
      } else if (colorType == TPngColorType::GrayAlpha) {
        out[2 * std::size_t(x)] = p[0];
        out[2 * std::size_t(x) + 1] = p[3];
      } else {
        std::memcpy(out + 4 * std::size_t(x), p, 4);
      }
    }
  }
  return result;
}

}  // namespace

std::unique_ptr<TGraphic> CompactThumbnail(const TPngImage& thumbnail) {
  const std::uint32_t width = thumbnail.Width(), height = thumbnail.Height();
  if (width == 0 || height == 0) return std::make_unique<TPngImage>();
  // One reading: the colours while 256 hold them, whether every pixel is opaque, and grey.
  std::vector<std::uint32_t> colours;
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  bool fewColours = true, opaque = true, grey = true;
  std::vector<std::uint8_t> row(std::size_t(width) * 4);
  std::uint32_t last = 0;
  bool seen = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    thumbnail.RowToRGBA8(y, row.data());
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row.data() + std::size_t(x) * 4;
      opaque &= p[3] == 255;
      grey &= p[0] == p[1] && p[1] == p[2];
      const std::uint32_t colour =
          std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
      if (!fewColours || (seen && colour == last)) continue;
      seen = true;
      last = colour;
      if (index.count(colour)) continue;
      if (colours.size() == 256) {
        fewColours = false;
      } else {
        colours.push_back(colour);
        index.emplace(colour, 0);
      }
    }
  }
  if (fewColours) {
    std::stable_partition(colours.begin(), colours.end(),
                          [](std::uint32_t colour) { return (colour & 0xFF) != 0xFF; });
    for (std::size_t i = 0; i < colours.size(); ++i) index[colours[i]] = std::uint8_t(i);
    return std::make_unique<TPngImage>(PaletteOf(thumbnail, colours, index));
  }
  if (!opaque)
    return std::make_unique<TPngImage>(
        ConvertedTo(thumbnail, grey ? TPngColorType::GrayAlpha : TPngColorType::RGBA));
  auto png = std::make_unique<TPngImage>(ConvertedTo(thumbnail, TPngColorType::RGB));
  // The JPEG is kept as it was encoded: the bytes weighed are the bytes stored.
  TMemoryStream jpeg;
  TJPEGImage(width, height, thumbnail.ToRGBA8()).SaveToStream(jpeg);
  const std::uint64_t jpegBytes = jpeg.Size();
  if (jpegBytes * 2 >= EncodedBytes(*png)) return png;
  auto stored = std::make_unique<TJPEGImage>();
  TBytes bytes = jpeg.TakeMemory();
  bytes.resize(std::size_t(jpegBytes));
  stored->LoadFromBytes(std::move(bytes));
  return stored;
}

}  // namespace slabling
