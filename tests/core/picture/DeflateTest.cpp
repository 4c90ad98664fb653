// libdeflate's compressor from either build (UDeflate): the copy built for x86-64-v3 writes the
// very bytes the system's writes, at every level the PNG writer uses, on pictures' kinds of data.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <random>
#include <vector>

#include "picture/UDeflate.h"

namespace slabling {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Compressed(const Bytes& data, int level, bool fast) {
  deflate::SetFastCompressor(fast);
  const deflate::TCompressor compressor(level);
  Bytes out(compressor.ZlibCompressBound(data.size()));
  out.resize(compressor.ZlibCompress(data.data(), data.size(), out.data(), out.size()));
  deflate::SetFastCompressor(true);
  return out;
}

TEST(Deflate, BothBuildsWriteTheSameBytesAtEveryLevel) {
  if (!deflate::FastCompressorAvailable())
    GTEST_SKIP() << "no build for x86-64-v3 here, or a CPU without it: one build, nothing to compare";
  std::mt19937 random(5);
  Bytes noise(300000), photo(1 << 20), flat(3 << 20, 0);
  for (std::uint8_t& b : noise) b = std::uint8_t(random());
  for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = std::uint8_t(i / 4096 + random() % 7);
  // Flat colours with edges and transparent margins, filtered (mostly zeros): long matches.
  for (std::size_t i = 0; i < flat.size(); ++i)
    if (i % 16385 == 0 || (i / 4 % 700 < 3 && i % 16385 > 4000)) flat[i] = std::uint8_t(1 + i % 5);
  const struct {
    const char* Name;
    const Bytes& Data;
  } inputs[] = {{"noise", noise}, {"photo-like", photo}, {"flat", flat}};
  const Bytes empty, one = {7};
  for (int level : {1, 2, 6, 9, 12}) {
    for (const auto& input : inputs) {
      SCOPED_TRACE(std::string(input.Name) + " at level " + std::to_string(level));
      const Bytes fast = Compressed(input.Data, level, true);
      ASSERT_FALSE(fast.empty());
      EXPECT_TRUE(fast == Compressed(input.Data, level, false));
      // And it is a zlib stream of the data.
      Bytes back(input.Data.size());
      libdeflate_decompressor* d = libdeflate_alloc_decompressor();
      EXPECT_EQ(libdeflate_zlib_decompress(d, fast.data(), fast.size(), back.data(), back.size(),
                                           nullptr),
                LIBDEFLATE_SUCCESS);
      libdeflate_free_decompressor(d);
      EXPECT_TRUE(back == input.Data);
    }
    EXPECT_TRUE(Compressed(empty, level, true) == Compressed(empty, level, false));
    EXPECT_TRUE(Compressed(one, level, true) == Compressed(one, level, false));
  }
}

}  // namespace
}  // namespace slabling
