// Our build of libdeflate, whose compressor takes a run of one byte that a match skips whole
// (cmake/libdeflate-runs.patch), against Debian's libdeflate.so.0 loaded beside it: at every
// level each case compresses to the very same bytes. The cases are what the change touches:
// runs of every short length and of the lengths around its edges, runs that reach the end of
// the matchfinder's 32 KiB window at each offset, runs that reach the end of the input, runs of
// the bytes whose repeated words have the top bit set, alternating bytes and noise that it must
// leave to the byte-by-byte path, the filtered rows of a flat-coloured picture, and runs broken
// by a byte or a few.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/DebianLibdeflate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Noise from a seeded generator: the cases are the same in every run.
struct TNoise {
  std::mt19937 Generator{20270102};
  void Append(Bytes& to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) to.push_back(std::uint8_t(Generator() >> 24));
  }
};

std::vector<std::pair<std::string, Bytes>> Cases() {
  std::vector<std::pair<std::string, Bytes>> cases;
  TNoise noise;
  {
    // Every run length up to 300, of zeros and of another byte, a noise byte between.
    Bytes in;
    for (std::size_t length = 1; length <= 300; ++length) {
      in.insert(in.end(), length, length % 3 == 0 ? 0x00 : 0xAB);
      noise.Append(in, 1 + length % 3);
    }
    cases.emplace_back("every run length to 300", in);
  }
  {
    // A run that starts k bytes before each end of the window (noise up to it, then a run
    // longer than a match), for k from 0 to 40.
    Bytes in;
    for (std::size_t k = 0; k <= 40; ++k) {
      const std::size_t end = (k + 1) * 32768;
      noise.Append(in, end - k - in.size());
      in.insert(in.end(), 600, std::uint8_t(k * 37));
    }
    cases.emplace_back("runs at each offset before the window's end", in);
  }
  cases.emplace_back("one long run across many windows", Bytes(300000, 0));
  {
    Bytes in;
    noise.Append(in, 1000);
    in.insert(in.end(), 5000, 0xFF);
    cases.emplace_back("a run to the end of the input", in);
  }
  for (std::size_t tail = 0; tail <= 24; tail += 3) {
    // Runs that end 0 to 24 bytes before the input does.
    Bytes in;
    noise.Append(in, 700);
    in.insert(in.end(), 900, 0x80);
    noise.Append(in, tail);
    cases.emplace_back("a run ending " + std::to_string(tail) + " bytes before the end", in);
  }
  for (std::size_t size : {0, 1, 5, 16, 17, 21, 22, 64, 300})
    cases.emplace_back(std::to_string(size) + " zeros", Bytes(size, 0));
  {
    // Bytes whose repeated words have the top bit set, and runs of four and five bytes (at the
    // edge of what is taken as a run).
    Bytes in;
    for (int round = 0; round < 400; ++round) {
      for (std::uint8_t b : {0x80, 0xFE, 0xFF, 0x7F, 0x01}) in.insert(in.end(), 4 + round % 9, b);
      noise.Append(in, round % 2);
    }
    cases.emplace_back("short runs of high bytes", in);
  }
  {
    Bytes in;
    for (int i = 0; i < 60000; ++i) in.push_back(i % 2 ? 0x00 : 0x11);
    cases.emplace_back("two bytes alternating", in);
  }
  {
    Bytes in;
    noise.Append(in, 100000);
    cases.emplace_back("noise", in);
  }
  {
    // The filtered rows of a flat-coloured 256 x 256 RGBA picture: a filter byte (Sub), the
    // first pixel, zeros, and the odd edge where the colour changes.
    Bytes in;
    for (int y = 0; y < 256; ++y) {
      in.push_back(1);
      for (int x = 0; x < 256; ++x) {
        const bool edge = x == 0 || (x == 80 + y % 40) || (y > 100 && y < 140 && x == 200);
        for (int c = 0; c < 4; ++c) in.push_back(edge ? std::uint8_t(y * 7 + c * 50 + x) : 0);
      }
    }
    cases.emplace_back("a flat-coloured picture's filtered rows", in);
  }
  {
    // Runs broken by one to four other bytes, each piece three times over so that a match
    // covers the break (a picture whose colour changes in one channel only filters to zeros
    // with a lone byte among them): a run's end taken a byte late changes the bytes here.
    Bytes in;
    for (std::size_t before = 1; before <= 70; ++before) {
      const std::uint8_t b = before % 2 ? 0x00 : 0xC3;
      Bytes piece(before, b);
      piece.push_back(std::uint8_t(b + 1));
      noise.Append(piece, before % 4);
      piece.insert(piece.end(), 12 + before % 23, b);
      for (int copy = 0; copy < 3; ++copy) in.insert(in.end(), piece.begin(), piece.end());
      noise.Append(in, 2);
    }
    cases.emplace_back("runs broken by a few other bytes", in);
  }
  return cases;
}

TEST(Libdeflate, CompressesEveryCaseAtEveryLevelToTheBytesOfDebiansLibrary) {
  const slabling::test::TDebianLibdeflate debian;
  ASSERT_TRUE(debian.Loaded()) << "Debian's libdeflate.so.0 (libdeflate0): " << ::dlerror();
#ifdef SLABLING_DEFLATE_FROM_SOURCE
  ASSERT_TRUE(debian.IsAnotherBuild());
#else
  GTEST_SKIP() << "this build links Debian's libdeflate itself";
#endif
  const auto cases = Cases();
  for (int level = 0; level <= 12; ++level)
    for (const auto& [name, in] : cases) {
      const Bytes theirs = debian.Theirs(level, in.data(), in.size());
      ASSERT_FALSE(theirs.empty()) << name << ", level " << level;
      const Bytes ours = debian.Ours(level, in.data(), in.size());
      EXPECT_TRUE(ours == theirs) << name << ", level " << level << ": " << ours.size()
                                  << " bytes against " << theirs.size();
    }
}

}  // namespace
