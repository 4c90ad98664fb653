// Progressive JPEG files written marker by marker: a gray frame of any size whose picture is all
// mid-grey, with as many scans as asked. The first scan codes every block's DC coefficient (one
// bit a block); each scan after it codes one AC coefficient of every block as zero, at first
// (point transform 13) or as a refinement (13 down to 0), in runs of up to 32767 empty blocks:
// a few bytes a scan, however large the frame. Such a file is valid: a decoder reads it without
// a warning, visiting every block once a scan.
#pragma once

#include <cstdint>
#include <vector>

namespace slabling::test {

namespace detail {

// Bits written most significant first, into bytes with 0xFF stuffed as JPEG's entropy-coded
// data needs; the last byte is padded with ones.
class TJpegBits {
 public:
  void Put(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      FByte = std::uint8_t(FByte << 1 | ((bits >> i) & 1));
      if (++FCount == 8) Flush();
    }
  }
  std::vector<std::uint8_t> Take() {
    if (FCount) {
      const int rest = 8 - FCount;
      Put((1u << rest) - 1, rest);
    }
    return std::move(FOut);
  }

 private:
  void Flush() {
    FOut.push_back(FByte);
    if (FByte == 0xFF) FOut.push_back(0);
    FByte = 0;
    FCount = 0;
  }
  std::vector<std::uint8_t> FOut;
  std::uint8_t FByte = 0;
  int FCount = 0;
};

inline void Segment(std::vector<std::uint8_t>& out, std::uint8_t marker,
                    const std::vector<std::uint8_t>& data) {
  out.push_back(0xFF);
  out.push_back(marker);
  out.push_back(std::uint8_t((data.size() + 2) >> 8));
  out.push_back(std::uint8_t(data.size() + 2));
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace detail

// A progressive gray JPEG of `width` x `height` with `scans` scans (1 to 883).
inline std::vector<std::uint8_t> ManyScanJpeg(std::uint32_t width, std::uint32_t height,
                                              std::uint32_t scans) {
  using detail::Segment;
  std::vector<std::uint8_t> out = {0xFF, 0xD8};
  std::vector<std::uint8_t> table = {0};  // quantization table 0, 8-bit, all ones
  table.resize(65, 1);
  Segment(out, 0xDB, table);
  Segment(out, 0xC2,
          {8, std::uint8_t(height >> 8), std::uint8_t(height), std::uint8_t(width >> 8),
           std::uint8_t(width), 1, 1, 0x11, 0});
  // DC table 0: the one symbol 0 (no difference), coded as a single 0 bit. AC table 0: the 15
  // end-of-band runs EOB0 to EOB14 (symbols 0x00 to 0xE0), each coded in 4 bits.
  std::vector<std::uint8_t> dc = {0x00, 1};
  dc.resize(17, 0);
  dc.push_back(0);
  Segment(out, 0xC4, dc);
  std::vector<std::uint8_t> ac = {0x10, 0, 0, 0, 15};
  ac.resize(17, 0);
  for (std::uint8_t r = 0; r < 15; ++r) ac.push_back(std::uint8_t(r << 4));
  Segment(out, 0xC4, ac);

  const std::uint64_t blocks = std::uint64_t((width + 7) / 8) * ((height + 7) / 8);
  const auto scan = [&](std::uint8_t first, std::uint8_t last, std::uint8_t high, std::uint8_t low,
                        const std::vector<std::uint8_t>& data) {
    Segment(out, 0xDA, {1, 1, 0x00, first, last, std::uint8_t(high << 4 | low)});
    out.insert(out.end(), data.begin(), data.end());
  };
  detail::TJpegBits dcBits;
  for (std::uint64_t i = 0; i < blocks; ++i) dcBits.Put(0, 1);
  scan(0, 0, 0, 0, dcBits.Take());
  // Every block empty: runs of up to 32767 blocks, each symbol r with r extra bits.
  detail::TJpegBits runBits;
  for (std::uint64_t left = blocks; left > 0;) {
    const std::uint32_t run = std::uint32_t(left > 32767 ? 32767 : left);
    int r = 0;
    while ((run >> (r + 1)) != 0) ++r;
    runBits.Put(std::uint32_t(r), 4);
    runBits.Put(run - (1u << r), r);
    left -= run;
  }
  const std::vector<std::uint8_t> empty = runBits.Take();
  std::uint32_t made = 1;
  for (std::uint8_t k = 1; k <= 63 && made < scans; ++k)
    for (int low = 13; low >= 0 && made < scans; --low, ++made)
      scan(k, k, low == 13 ? 0 : std::uint8_t(low + 1), std::uint8_t(low), empty);
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace slabling::test
