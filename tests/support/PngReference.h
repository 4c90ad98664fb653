// libpng, used by the tests as an independent decoder: any PNG file to 8-bit RGBA with the
// same conversions our pictures apply (16-bit samples scaled with rounding, low depths scaled
// up, palettes and tRNS expanded to alpha).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace slabling::test {

struct ReferenceImage {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::vector<std::uint8_t> Rgba;
};

namespace detail {
struct ReadSource {
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t At;
};
inline void ReadFromSource(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (length > source->Size - source->At) png_error(png, "read past the end");
  std::memcpy(out, source->Data + source->At, length);
  source->At += length;
}
}  // namespace detail

// Returns false when libpng refuses the file. The longjmp of libpng's error handling stays
// within this function, which holds no C++ objects across it.
inline bool DecodeWithLibpng(const std::uint8_t* data, std::size_t size, ReferenceImage& image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  detail::ReadSource source{data, size, 0};
  png_bytep pixels = nullptr;
  png_bytepp rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    std::free(pixels);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, detail::ReadFromSource);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  pixels = static_cast<png_bytep>(std::malloc(rowBytes * height));
  rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  image.Width = width;
  image.Height = height;
  image.Rgba.assign(pixels, pixels + rowBytes * height);
  std::free(rows);
  std::free(pixels);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace slabling::test
