// libdeflate's compressor, as the PNG writer uses it: the system's, or on a CPU of x86-64-v3
// (AVX2, BMI2) the same version of it built for such CPUs, where the build has it. Both write
// the same bytes; the second takes about 9 % less time, which is most of what exporting drawn
// pictures costs (their level-6 deflate, whose bytes are fixed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct libdeflate_compressor;

namespace slabling::deflate {

// Frees a compressor with the build that made it.
struct TCompressorDeleter {
  bool Fast = false;
  void operator()(libdeflate_compressor* compressor) const;
};
// A compressor at `level` (1 to 12), from the build chosen when it was made.
class TCompressor {
 public:
  explicit TCompressor(int level);
  // The zlib stream of `bytes` bytes at `out` (`room` bytes), its size: 0 where it does not fit.
  std::size_t ZlibCompress(const void* in, std::size_t bytes, void* out, std::size_t room) const;
  std::size_t ZlibCompressBound(std::size_t bytes) const;

 private:
  std::unique_ptr<libdeflate_compressor, TCompressorDeleter> FHandle;
};

// Whether compressors come from the build for x86-64-v3: where it is built in and the CPU has
// what it needs, unless turned off (for the whole program: the tests and benchmarks compare the
// two).
bool FastCompressor();
void SetFastCompressor(bool on);
// Whether this program has the build for x86-64-v3 and this CPU can run it.
bool FastCompressorAvailable();

}  // namespace slabling::deflate
