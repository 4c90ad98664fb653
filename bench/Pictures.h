// Deterministic test pictures for the picture benchmarks, and libpng at its default settings
// as the peer encoder and decoder.
#pragma once

#include <libdeflate.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "picture/UPngImage.h"

namespace slabling::bench {

// A photo-like RGBA picture: smooth shapes of light and colour with sensor grain, opaque.
inline TPngImage PhotoPicture(std::uint32_t size, std::uint32_t seed = 1) {
  TPngImage picture(TPngColorType::RGBA, 8, size, size);
  // One generator runs through the whole picture in row order, so size and seed together fix every
  // pixel. The normal distribution's algorithm is left to the standard library, so another library
  // may give different grain.
  std::mt19937 random(seed);
  std::normal_distribution<float> grain(0.0f, 3.0f);
  const float s = float(size);
  for (std::uint32_t y = 0; y < size; ++y) {
    std::uint8_t* row = picture.Scanline(y).data();
    for (std::uint32_t x = 0; x < size; ++x) {
      const float u = float(x) / s, v = float(y) / s;
      // The waves keep light between 0.15 and 0.85. The seed also shifts the phase, so two seeds
      // differ in their shapes as well as in their grain.
      const float light = 0.5f + 0.35f * std::sin(6.0f * u + 2.0f * v + float(seed)) *
                                     std::cos(5.0f * v - 3.0f * u);
      const float base[3] = {light * (0.8f + 0.2f * u), light * (0.6f + 0.4f * v),
                             light * (0.9f - 0.3f * u * v)};
      // Each channel draws its own grain. The clamp comes before the cast because converting an
      // out-of-range float to a byte is undefined.
      for (int c = 0; c < 3; ++c)
        row[4 * x + std::uint32_t(c)] =
            std::uint8_t(std::clamp(base[c] * 255.0f + grain(random), 0.0f, 255.0f));
      row[4 * x + 3] = 255;
    }
  }
  return picture;
}

// A flat illustration: a few shapes in a few colours with soft edges on a transparent ground.
inline TPngImage FlatPicture(std::uint32_t size) {
  TPngImage picture(TPngColorType::RGBA, 8, size, size);
  const std::uint8_t colours[5][3] = {
      {240, 200, 160}, {40, 40, 60}, {220, 60, 80}, {250, 250, 250}, {90, 160, 220}};
  // Centre and radius are fractions of the picture's side, so the drawing scales with size; Colour
  // indexes the table above.
  struct Circle {
    float X, Y, R;
    int Colour;
  };
  const float s = float(size);
  // The order matters: later circles paint over earlier ones, so the small colour 3 spots must
  // follow the colour 1 circles they lie on. The circle at 0.9 reaches past the bottom edge and is
  // cut off there.
  const Circle circles[] = {{0.5f, 0.45f, 0.3f, 0},   {0.4f, 0.4f, 0.04f, 1},
                            {0.6f, 0.4f, 0.04f, 1},   {0.5f, 0.58f, 0.08f, 2},
                            {0.5f, 0.9f, 0.25f, 4},   {0.41f, 0.39f, 0.015f, 3},
                            {0.61f, 0.39f, 0.015f, 3}};
  for (std::uint32_t y = 0; y < size; ++y) {
    std::uint8_t* row = picture.Scanline(y).data();
    for (std::uint32_t x = 0; x < size; ++x) {
      float rgba[4] = {0, 0, 0, 0};
      for (const Circle& circle : circles) {
        const float dx = float(x) - circle.X * s, dy = float(y) - circle.Y * s;
        // The signed distance to the rim in pixels, positive inside. Cover rises over one pixel:
        // -0.5 gives 0, 0 gives 0.5, and 0.5 gives 1.
        const float edge = circle.R * s - std::sqrt(dx * dx + dy * dy);
        const float cover = std::clamp(edge + 0.5f, 0.0f, 1.0f);
        if (cover <= 0) continue;
        for (int c = 0; c < 3; ++c)
          rgba[c] = rgba[c] * (1 - cover) + float(colours[circle.Colour][c]) * cover;
        // Alpha mixes as the colours do, from zero. A pixel half covered by the first circle alone
        // holds 120, 100, 80 with alpha 127.5, stored as 128.
        rgba[3] = rgba[3] * (1 - cover) + 255.0f * cover;
      }
      for (int c = 0; c < 4; ++c) row[4 * x + std::uint32_t(c)] = std::uint8_t(rgba[c] + 0.5f);
    }
  }
  return picture;
}

namespace detail {
// libpng calls this with successive pieces of the file; the io pointer is the vector LibpngEncode
// registered.
inline void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
}  // namespace detail

// libpng at its default settings: 8-bit RGBA rows in, a PNG file out. Returns an empty
// vector on failure.
inline std::vector<std::uint8_t> LibpngEncode(const std::uint8_t* rgba, std::uint32_t width,
                                              std::uint32_t height) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows(height);
  // The cast only satisfies libpng's pointer type, since writing does not change the rows.
  // Widening y first keeps offsets beyond 4 GiB from wrapping.
  for (std::uint32_t y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(rgba + std::size_t(y) * width * 4);
  // libpng reports errors by jumping back here. Both vectors are built before this point, so the
  // jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, detail::AppendToVector, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Only the row pointers are handed over, so rows and the pixels must live until png_write_png
  // returns.
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// libpng decoding a PNG file to 8-bit RGBA. Returns false on failure.
inline bool LibpngDecode(const std::uint8_t* file, std::size_t size,
                         std::vector<std::uint8_t>& rgba, std::uint32_t& width,
                         std::uint32_t& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file, size)) return false;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it.
  image.format = PNG_FORMAT_RGBA;
  rgba.resize(PNG_IMAGE_SIZE(image));
  width = image.width;
  height = image.height;
  // A row stride of 0 means tightly packed rows. If this step fails, rgba, width and height have
  // already been changed.
  return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

inline void PutUInt32BE(std::ofstream& out, std::uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.write(bytes, 4);
}

// The picture file with an unknown ancillary chunk of zeros after its header, its CRC right,
// that makes the file exactly 1 GiB; the zeros are a hole of the file, not written.
inline void WriteWithHugeChunk(const std::filesystem::path& picture,
                               const std::filesystem::path& file) {
  std::ifstream in(picture, std::ios::binary);
  std::vector<char> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::uint64_t length = (std::uint64_t(1) << 30) - png.size() - 12;
  std::vector<std::uint8_t> zeros(std::size_t(1) << 20, 0);
  std::uint32_t crc = libdeflate_crc32(0, "zzZz", 4);
  for (std::uint64_t left = length; left > 0;) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(left, zeros.size()));
    crc = libdeflate_crc32(crc, zeros.data(), n);
    left -= n;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(png.data(), 33);  // the signature and IHDR
  PutUInt32BE(out, std::uint32_t(length));
  out.write("zzZz", 4);
  out.seekp(std::streamoff(length), std::ios::cur);
  PutUInt32BE(out, crc);
  out.write(png.data() + 33, std::streamsize(png.size() - 33));
}

}  // namespace slabling::bench
