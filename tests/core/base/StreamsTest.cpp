#include <gtest/gtest.h>

#include <random>

#include "base/UStreams.h"
#include "support/GlbBuilder.h"

namespace slabling {
namespace {

TEST(Streams, FileStreamReadsWhatItWroteAcrossItsBuffer) {
  test::TempDir dir;
  std::mt19937 random(1);
  test::Bytes data(3 * TFileStream::kBufferSize + 123);
  for (auto& b : data) b = std::uint8_t(random());
  {
    TFileStream out(dir / "f", TFileStream::TMode::Create);
    // Small writes, a large one, and a patch behind the position.
    out.Write(data.data(), 10);
    out.Write(data.data() + 10, 2 * TFileStream::kBufferSize);
    out.Write(data.data() + 10 + 2 * TFileStream::kBufferSize,
              data.size() - 10 - 2 * TFileStream::kBufferSize);
    const std::uint8_t patch[4] = {1, 2, 3, 4};
    out.SetPosition(5);
    out.Write(patch, 4);
    std::copy(patch, patch + 4, data.begin() + 5);
    EXPECT_EQ(out.Size(), data.size());
    out.Flush();
  }
  TFileStream in(dir / "f", TFileStream::TMode::Read);
  EXPECT_EQ(in.Size(), data.size());
  test::Bytes back(data.size());
  std::size_t at = 0;
  for (std::size_t step : {1ul, 7ul, 40000ul, 100ul, 200000ul}) {
    const std::size_t n = in.Read(back.data() + at, std::min(step, back.size() - at));
    at += n;
  }
  EXPECT_EQ(at, data.size());
  EXPECT_EQ(back, data);
  std::uint8_t byte;
  EXPECT_EQ(in.Read(&byte, 1), 0u);
  in.SetPosition(6);
  in.ReadBuffer(&byte, 1);
  EXPECT_EQ(byte, 2);
}

TEST(Streams, ReadBufferNamesWhatIsMissing) {
  const std::uint8_t bytes[3] = {1, 2, 3};
  TSpanStream stream(bytes);
  std::uint8_t out[8];
  try {
    stream.ReadBuffer(out, 8);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "unexpected end of stream: 8 bytes wanted, 3 left");
  }
  EXPECT_THROW(stream.Write(out, 1), EStreamError);
}

TEST(Streams, MemoryStreamGrowsInStepsOfZeros) {
  struct Case {
    std::size_t Written;
    std::size_t Capacity;
  };
  const Case cases[] = {{0, 0},       {1, 8192},     {2130, 8192},
                        {8192, 8192}, {8193, 16384}, {20000, 24576}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Written);
    TMemoryStream stream;
    const test::Bytes data(c.Written, 0xAB);
    // Written in two pieces, so the buffer grows more than once.
    stream.Write(data.data(), c.Written / 2);
    stream.Write(data.data(), c.Written - c.Written / 2);
    EXPECT_EQ(stream.Size(), c.Written);
    ASSERT_EQ(stream.Memory().size(), c.Capacity);
    for (std::size_t i = c.Written; i < c.Capacity; ++i) ASSERT_EQ(stream.Memory()[i], 0) << i;
  }
}

TEST(Streams, OpeningAMissingFileNamesItAndTheReason) {
  try {
    TFileStream stream("/nonexistent/x.glb", TFileStream::TMode::Read);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "cannot open '/nonexistent/x.glb': No such file or directory");
  }
}

TEST(Streams, AtomicSaveKeepsThePermissionsOfTheFileItReplaces) {
  test::TempDir dir;
  test::WriteAll(dir / "a.vrm", {'o', 'l', 'd'});
  std::filesystem::permissions(dir / "a.vrm", std::filesystem::perms(0640));
  SaveFileAtomically(dir / "a.vrm", [](TStream& s) { s.Write("new", 3); });
  EXPECT_EQ(std::filesystem::status(dir / "a.vrm").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(test::Text(test::ReadAll(dir / "a.vrm")), "new");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path), {}), 1);
}

TEST(Streams, AtomicSaveWritesThroughALink) {
  test::TempDir dir;
  test::WriteAll(dir / "real.vrm", {'o', 'l', 'd'});
  std::filesystem::create_symlink("real.vrm", dir / "link.vrm");
  SaveFileAtomically(dir / "link.vrm", [](TStream& s) { s.Write("new", 3); });
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.vrm"));
  EXPECT_EQ(test::Text(test::ReadAll(dir / "real.vrm")), "new");
}

}  // namespace
}  // namespace slabling
