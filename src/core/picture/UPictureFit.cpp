#include "picture/UPictureFit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace slabling {

namespace {

// Ancillary chunks that describe samples of the old colour type (significant bits, the
// background colour) do not carry over to a canvas of another type; an ICC profile carries
// over while the picture stays grey or stays colour.
std::vector<TPngChunk> ChunksFor(const TPngImage& picture, TPngColorType canvasType) {
  const auto grey = [](TPngColorType type) {
    return type == TPngColorType::Gray || type == TPngColorType::GrayAlpha;
  };
  std::vector<TPngChunk> chunks;
  for (const TPngChunk& chunk : picture.Chunks()) {
    if (canvasType != picture.ColorType() && (chunk.Type == "sBIT" || chunk.Type == "bKGD"))
      continue;
    if (chunk.Type == "iCCP" && grey(canvasType) != grey(picture.ColorType())) continue;
    chunks.push_back(chunk);
  }
  return chunks;
}

// Gives the transparent margin of a canvas the colours of the picture's nearest edge pixels,
// alpha kept at 0: a renderer that filters linearly across the edge then blends the picture's
// own colour in, not a dark fringe of transparent black.
void ExtendEdges(TPngImage& canvas, std::uint32_t left, std::uint32_t top, std::uint32_t width) {
  const std::uint32_t side = canvas.Width();
  const std::size_t pixelBytes = canvas.RowBytes() / side;
  const std::size_t alphaBytes = std::size_t(canvas.BitDepth() / 8);
  for (std::uint32_t y = 0; y < side; ++y) {
    std::uint8_t* row = canvas.Scanline(y).data();
    const std::uint8_t* source = canvas.Scanline(std::max(y, top)).data();
    for (std::uint32_t x = 0; x < side; ++x) {
      if (y >= top && x >= left && x < left + width) continue;
      const std::uint32_t nearest = std::clamp(x, left, left + width - 1);
      std::uint8_t* pixel = row + x * pixelBytes;
      std::memcpy(pixel, source + nearest * pixelBytes, pixelBytes - alphaBytes);
      std::memset(pixel + pixelBytes - alphaBytes, 0, alphaBytes);
    }
  }
}

}  // namespace

TPngImage ContainOnSquare(const TPngImage& picture) {
  const std::uint32_t width = picture.Width(), height = picture.Height();
  TPngImage canvas;
  if (width == height) {
    canvas.Assign(picture);
    return canvas;
  }
  const std::uint32_t side = std::max(width, height);
  CheckPictureSize(side, side);
  const std::uint32_t left = (side - width) / 2, top = side - height;
  const TPngColorType type = picture.ColorType();
  const int depth = picture.BitDepth();
  const bool keyed = !picture.Transparency().empty();

  if (type == TPngColorType::RGBA || type == TPngColorType::GrayAlpha) {
    // The canvas is zero: transparent. The rows are copied as they are.
    canvas = TPngImage(type, depth, side, side);
    const std::size_t pixelBytes = picture.RowBytes() / width;
    for (std::uint32_t y = 0; y < height; ++y) {
      const auto row = picture.Scanline(y);
      std::memcpy(canvas.Scanline(top + y).data() + left * pixelBytes, row.data(), row.size());
    }
  } else if ((type == TPngColorType::RGB || type == TPngColorType::Gray) && depth >= 8 && !keyed) {
    // Each pixel gains an opaque alpha sample of the picture's depth.
    const TPngColorType canvasType =
        type == TPngColorType::RGB ? TPngColorType::RGBA : TPngColorType::GrayAlpha;
    canvas = TPngImage(canvasType, depth, side, side);
    const std::size_t sampleBytes = std::size_t(depth / 8);
    const std::size_t colourBytes = (type == TPngColorType::RGB ? 3 : 1) * sampleBytes;
    for (std::uint32_t y = 0; y < height; ++y) {
      const std::uint8_t* in = picture.Scanline(y).data();
      std::uint8_t* out =
          canvas.Scanline(top + y).data() + std::size_t(left) * (colourBytes + sampleBytes);
      for (std::uint32_t x = 0; x < width; ++x) {
        std::memcpy(out, in, colourBytes);
        std::memset(out + colourBytes, 0xFF, sampleBytes);
        in += colourBytes;
        out += colourBytes + sampleBytes;
      }
    }
  } else {
    canvas = TPngImage(TPngColorType::RGBA, 8, side, side);
    const TBytes rgba = picture.ToRGBA8();
    for (std::uint32_t y = 0; y < height; ++y)
      std::memcpy(canvas.Scanline(top + y).data() + std::size_t(left) * 4,
                  rgba.data() + std::size_t(y) * width * 4, std::size_t(width) * 4);
  }
  ExtendEdges(canvas, left, top, width);
  canvas.SetChunks(ChunksFor(picture, canvas.ColorType()));
  return canvas;
}

namespace {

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

}  // namespace

TPngImage MakeThumbnail(const TGraphic& picture, std::uint32_t maxSide) {
  const std::uint32_t width = picture.Width(), height = picture.Height();
  if (width == 0 || height == 0) return TPngImage();
  const std::uint32_t longer = std::max(width, height);
  const std::uint32_t side = std::min(longer, std::max<std::uint32_t>(maxSide, 1));
  CheckPictureSize(side, side);
  const double scale = double(side) / longer;
  const auto scaled = [&](std::uint32_t length) {
    return std::clamp<std::uint32_t>(std::uint32_t(std::lround(length * scale)), 1, side);
  };
  const std::uint32_t outWidth = scaled(width), outHeight = scaled(height);
  const TBytes rgba = picture.ToRGBA8();

  // Horizontal pass into premultiplied floats, then the vertical pass into the canvas.
  const std::vector<TSpan> columns = AreaWeights(width, outWidth);
  const std::vector<TSpan> rows = AreaWeights(height, outHeight);
  std::vector<float> narrow(std::size_t(height) * outWidth * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = rgba.data() + std::size_t(y) * width * 4;
    float* out = narrow.data() + std::size_t(y) * outWidth * 4;
    for (std::uint32_t x = 0; x < outWidth; ++x, out += 4) {
      float sum[4] = {0, 0, 0, 0};
      const TSpan& span = columns[x];
      for (std::size_t k = 0; k < span.Weights.size(); ++k) {
        const std::uint8_t* p = in + std::size_t(span.First + k) * 4;
        const float weight = span.Weights[k], alpha = p[3] * weight;
        for (int c = 0; c < 3; ++c) sum[c] += p[c] * alpha;
        sum[3] += alpha;
      }
      std::memcpy(out, sum, sizeof sum);
    }
  }
  TPngImage thumbnail(TPngColorType::RGBA, 8, side, side);
  const std::uint32_t left = (side - outWidth) / 2, top = side - outHeight;
  for (std::uint32_t y = 0; y < outHeight; ++y) {
    std::uint8_t* out = thumbnail.Scanline(top + y).data() + std::size_t(left) * 4;
    const TSpan& span = rows[y];
    for (std::uint32_t x = 0; x < outWidth; ++x, out += 4) {
      float sum[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < span.Weights.size(); ++k) {
        const float* p = narrow.data() + (std::size_t(span.First + k) * outWidth + x) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += p[c] * span.Weights[k];
      }
      const float alpha = sum[3];
      for (int c = 0; c < 3; ++c)
        out[c] = alpha > 0 ? std::uint8_t(std::clamp(std::lround(sum[c] / alpha), 0L, 255L)) : 0;
      out[3] = std::uint8_t(std::clamp(std::lround(alpha), 0L, 255L));
    }
  }
  return thumbnail;
}

}  // namespace slabling
