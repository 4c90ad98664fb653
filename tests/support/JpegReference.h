// libjpeg, used by the tests as an independent encoder of the JPEG colour spaces that TurboJPEG's
// own compressor does not write from RGB: CMYK and YCCK files as print and photo tools make
// them (with Adobe's marker, samples stored inverted: 255 is no ink).
#pragma once

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace slabling::test {

namespace detail {
struct JpegErrorManager {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};
inline void JumpOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->Jump, 1);
}
}  // namespace detail

// Encodes 4-byte CMYK pixels as a CMYK file, or a YCCK file when `ycck` is set. Returns false
// when libjpeg refuses. The longjmp of libjpeg's error handling stays within this function,
// which holds no C++ objects across it.
inline bool EncodeCmykWithLibjpeg(std::uint32_t width, std::uint32_t height,
                                  const std::vector<std::uint8_t>& cmyk, bool ycck,
                                  std::vector<std::uint8_t>& file) {
  jpeg_compress_struct info{};
  detail::JpegErrorManager error{};
  info.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = detail::JumpOnError;
  unsigned char* out = nullptr;
  unsigned long length = 0;
  if (setjmp(error.Jump)) {
    jpeg_destroy_compress(&info);
    std::free(out);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &length);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, ycck ? JCS_YCCK : JCS_CMYK);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < height) {
    JSAMPROW row = const_cast<JSAMPROW>(&cmyk[std::size_t(info.next_scanline) * width * 4]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  file.assign(out, out + length);
  std::free(out);
  return true;
}

}  // namespace slabling::test
