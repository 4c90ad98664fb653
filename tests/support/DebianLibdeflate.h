// Debian's libdeflate.so.0, loaded beside the libdeflate this build links (ours, built from its
// Debian source with a change to its compressor): what the tests and the deflate fuzz target
// compare our compressed bytes with.
#pragma once

#include <dlfcn.h>
#include <libdeflate.h>

#include <cstdint>
#include <vector>

namespace slabling::test {

class TDebianLibdeflate {
 public:
  TDebianLibdeflate() : FHandle(::dlopen("libdeflate.so.0", RTLD_NOW | RTLD_LOCAL)) {
    if (!FHandle) return;
    FAlloc = reinterpret_cast<decltype(FAlloc)>(::dlsym(FHandle, "libdeflate_alloc_compressor"));
    FCompress = reinterpret_cast<decltype(FCompress)>(::dlsym(FHandle, "libdeflate_deflate_compress"));
    FBound = reinterpret_cast<decltype(FBound)>(::dlsym(FHandle, "libdeflate_deflate_compress_bound"));
    FFree = reinterpret_cast<decltype(FFree)>(::dlsym(FHandle, "libdeflate_free_compressor"));
  }
  ~TDebianLibdeflate() {
    if (FHandle) ::dlclose(FHandle);
  }
  TDebianLibdeflate(const TDebianLibdeflate&) = delete;
  TDebianLibdeflate& operator=(const TDebianLibdeflate&) = delete;

  // Whether the library was found, with all it is asked for.
  bool Loaded() const { return FAlloc && FCompress && FBound && FFree; }
  // Whether it is another build than the one linked here, not the same library found twice.
  bool IsAnotherBuild() const {
    return Loaded() && reinterpret_cast<void*>(FCompress) != reinterpret_cast<void*>(&libdeflate_deflate_compress);
  }

  // `in` compressed as raw deflate at `level` by Debian's library, and by the one linked here.
  std::vector<std::uint8_t> Theirs(int level, const std::uint8_t* in, std::size_t size) const {
    return Compress(FAlloc, FCompress, FBound, FFree, level, in, size);
  }
  static std::vector<std::uint8_t> Ours(int level, const std::uint8_t* in, std::size_t size) {
    return Compress(libdeflate_alloc_compressor, libdeflate_deflate_compress,
                    libdeflate_deflate_compress_bound, libdeflate_free_compressor, level, in, size);
  }

 private:
  template <typename Alloc, typename CompressF, typename Bound, typename Free>
  static std::vector<std::uint8_t> Compress(Alloc alloc, CompressF compress, Bound bound, Free free,
                                            int level, const std::uint8_t* in, std::size_t size) {
    libdeflate_compressor* compressor = alloc(level);
    if (!compressor) return {};
    std::vector<std::uint8_t> out(bound(compressor, size));
    out.resize(compress(compressor, in, size, out.data(), out.size()));
    free(compressor);
    return out;
  }

  void* FHandle;
  decltype(&libdeflate_alloc_compressor) FAlloc = nullptr;
  decltype(&libdeflate_deflate_compress) FCompress = nullptr;
  decltype(&libdeflate_deflate_compress_bound) FBound = nullptr;
  decltype(&libdeflate_free_compressor) FFree = nullptr;
};

}  // namespace slabling::test
