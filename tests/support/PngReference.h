// libpng, used by the tests as an independent decoder: any PNG file to 8-bit RGBA with the
// same conversions our pictures apply (16-bit samples scaled with rounding, low depths scaled
// up, palettes and tRNS expanded to alpha); and as an independent encoder, of interlaced files
// too, which our encoder never writes.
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

// What EncodeWithLibpng writes: samples in the PNG's own row layout (big-endian, low depths
// packed), and optionally a palette, a tRNS chunk's data and Adam7 interlacing.
struct ReferencePicture {
  int ColorType = PNG_COLOR_TYPE_RGBA;
  int Depth = 8;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::vector<std::uint8_t> Rows;  // Height rows of RowBytes() each
  std::vector<png_color> Palette;
  std::vector<std::uint8_t> Transparency;  // the tRNS chunk's data, as in the file
  bool Interlaced = false;

  int Channels() const {
    return ColorType == PNG_COLOR_TYPE_RGB          ? 3
           : ColorType == PNG_COLOR_TYPE_RGBA       ? 4
           : ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                    : 1;
  }
  std::size_t RowBytes() const {
    return (std::size_t(Width) * std::size_t(Channels()) * std::size_t(Depth) + 7) / 8;
  }
};

namespace detail {
inline void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
inline void FlushNothing(png_structp) {}
}  // namespace detail

// Encodes `picture` with libpng; false when libpng refuses it.
inline bool EncodeWithLibpng(const ReferencePicture& picture, std::vector<std::uint8_t>& file) {
  file.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_bytepp rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(rows);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &file, detail::WriteToVector, detail::FlushNothing);
  png_set_IHDR(png, info, picture.Width, picture.Height, picture.Depth, picture.ColorType,
               picture.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.Palette.empty())
    png_set_PLTE(png, info, picture.Palette.data(), int(picture.Palette.size()));
  if (!picture.Transparency.empty()) {
    const std::vector<std::uint8_t>& t = picture.Transparency;
    auto at = [&](std::size_t i) { return png_uint_16(t[2 * i] << 8 | t[2 * i + 1]); };
    png_color_16 key{};
    if (picture.ColorType == PNG_COLOR_TYPE_GRAY) key.gray = at(0);
    if (picture.ColorType == PNG_COLOR_TYPE_RGB) {
      key.red = at(0);
      key.green = at(1);
      key.blue = at(2);
    }
    png_set_tRNS(png, info, t.data(), int(t.size()), &key);
  }
  png_write_info(png, info);
  rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * picture.Height));
  for (png_uint_32 y = 0; y < picture.Height; ++y)
    rows[y] = const_cast<png_bytep>(picture.Rows.data()) + y * picture.RowBytes();
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  std::free(rows);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace slabling::test
