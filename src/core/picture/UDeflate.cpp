/*
 * Makes zlib streams through libdeflate, choosing for each compressor between the ordinary library
 * and a copy built for x86-64-v3. A program-wide flag is read once, at construction, and the
 * answer is kept in the handle's deleter, which then steers compressing, bounding and freeing.
 * Changing the flag therefore affects only compressors made later.
 */
#include "picture/UDeflate.h"

#include <libdeflate.h>

#include <atomic>
#include <new>

#if defined(SLABLING_HAVE_DEFLATE_V3)
// The copy built for x86-64-v3 (cmake/libdeflate-x86-64-v3-names.h gives its names).
extern "C" {
libdeflate_compressor* slabling_v3_libdeflate_alloc_compressor(int level);
std::size_t slabling_v3_libdeflate_zlib_compress(libdeflate_compressor* compressor, const void* in,
                                                 std::size_t bytes, void* out, std::size_t room);
std::size_t slabling_v3_libdeflate_zlib_compress_bound(libdeflate_compressor* compressor,
                                                       std::size_t bytes);
void slabling_v3_libdeflate_free_compressor(libdeflate_compressor* compressor);
}
#endif

namespace slabling::deflate {

namespace {

bool CpuRunsFastBuild() {
#if defined(SLABLING_HAVE_DEFLATE_V3)
  return __builtin_cpu_supports("x86-64-v3");
#else
  return false;
#endif
}

std::atomic<bool> fastOn{CpuRunsFastBuild()};

// Without the v3 copy built in, `fast` has no effect. A null result is passed on for the
// constructor to check.
libdeflate_compressor* Alloc(int level, bool fast) {
#if defined(SLABLING_HAVE_DEFLATE_V3)
  if (fast) return slabling_v3_libdeflate_alloc_compressor(level);
#endif
  (void)fast;
  return libdeflate_alloc_compressor(level);
}

}  // namespace

void TCompressorDeleter::operator()(libdeflate_compressor* compressor) const {
#if defined(SLABLING_HAVE_DEFLATE_V3)
  if (Fast) return slabling_v3_libdeflate_free_compressor(compressor);
#endif
  libdeflate_free_compressor(compressor);
}

TCompressor::TCompressor(int level) {
  // Read once into a local: with two reads, a SetFastCompressor between them could pair one
  // build's handle with the other's free.
  const bool fast = FastCompressor();
  FHandle = std::unique_ptr<libdeflate_compressor, TCompressorDeleter>(Alloc(level, fast),
                                                                       TCompressorDeleter{fast});
  // libdeflate gives null for a level out of its range as well as for lack of memory, so both end
  // here.
  if (!FHandle) throw std::bad_alloc();
}

std::size_t TCompressor::ZlibCompress(const void* in, std::size_t bytes, void* out,
                                      std::size_t room) const {
#if defined(SLABLING_HAVE_DEFLATE_V3)
  if (FHandle.get_deleter().Fast) return slabling_v3_libdeflate_zlib_compress(FHandle.get(), in, bytes, out, room);
#endif
  return libdeflate_zlib_compress(FHandle.get(), in, bytes, out, room);
}

std::size_t TCompressor::ZlibCompressBound(std::size_t bytes) const {
#if defined(SLABLING_HAVE_DEFLATE_V3)
  if (FHandle.get_deleter().Fast) return slabling_v3_libdeflate_zlib_compress_bound(FHandle.get(), bytes);
#endif
  return libdeflate_zlib_compress_bound(FHandle.get(), bytes);
}

bool FastCompressor() {
  return fastOn;
}

void SetFastCompressor(bool on) {
  // Asking for the v3 build on a CPU without it leaves the flag false, since its instructions
  // would fault there.
  fastOn = on && CpuRunsFastBuild();
}

bool FastCompressorAvailable() {
  // Asks the CPU, not the flag, so the answer stays the same after SetFastCompressor(false).
  return CpuRunsFastBuild();
}

}  // namespace slabling::deflate
