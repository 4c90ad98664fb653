// Our libdeflate (its compressor changed to take runs of one byte whole) against Debian's: any
// input compresses to the same bytes at the level its first byte picks. The rest of the input
// describes the bytes to compress, so that short inputs reach long runs and the ends of the
// compressor's 32 KiB windows: each step is a byte c, then
//   c < 0x80:  the next c + 1 bytes as they are;
//   c < 0xF0:  a run of the next byte, (c - 0x7F) * 37 bytes long;
//   otherwise: a run of the next byte that ends as many bytes before a 32 KiB boundary as the
//              byte after says (where the next step's bytes then begin).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/DebianLibdeflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const slabling::test::TDebianLibdeflate debian;
  if (!debian.Loaded()) std::abort();
  if (size < 1) return 0;
  const int level = data[0] % 13;
  constexpr std::size_t kMostBytes = std::size_t(1) << 19;
  std::vector<std::uint8_t> in;
  for (std::size_t at = 1; at < size && in.size() < kMostBytes;) {
    const std::uint8_t step = data[at++];
    if (step < 0x80) {
      for (std::size_t i = 0; i <= step && at < size; ++i) in.push_back(data[at++]);
      continue;
    }
    if (at + (step >= 0xF0) >= size) break;
    const std::uint8_t b = data[at++];
    std::size_t length = std::size_t(step - 0x7F) * 37;
    if (step >= 0xF0) {
      // Up to `before` bytes short of the first 32 KiB boundary that leaves room for that.
      const std::size_t before = data[at++];
      const std::size_t boundary = ((in.size() + before) / 32768 + 1) * 32768;
      length = boundary - before - in.size();
    }
    in.insert(in.end(), length, b);
  }
  if (in.size() > kMostBytes) in.resize(kMostBytes);
  if (debian.Ours(level, in.data(), in.size()) != debian.Theirs(level, in.data(), in.size()))
    std::abort();
  return 0;
}
