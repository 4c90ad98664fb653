// The fast photo encoder: row filters with SIMD where the CPU has it (AVX2 where it is there at
// run time, else SSE2 on x86-64, SIMD128 in WebAssembly) and plain C++ elsewhere, then one
// dynamic-Huffman deflate block per block of rows, with runs of a repeated byte as matches at
// distance 1. The Huffman passes are compiled twice, for any CPU and for AVX2 with BMI2.
//
// The file is long because each step (the filters, the Huffman code, the bit writer, the pieces
// for two cores) comes in its SIMD and portable forms side by side, so that they stay alike.
#include "picture/UFastDeflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/UThreads.h"

// Pixels spent can be handed back to the system page by page on Linux; never in WebAssembly,
// whose memory is never given back.
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define SLABLING_FAST_RELEASE 1
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#define SLABLING_FAST_SSE2 1
// AVX2 where the CPU has it, asked at run time; never in WebAssembly.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#define SLABLING_FAST_AVX2 1
#endif
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define SLABLING_FAST_WASM 1
#endif

namespace slabling {

namespace {

// The widest path this CPU can take, and the one in use.
TFastPath WidestPathOfTheCpu() {
#if defined(SLABLING_FAST_AVX2)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return TFastPath::Avx2;
#endif
#if defined(SLABLING_FAST_SSE2) || defined(SLABLING_FAST_WASM)
  return TFastPath::Vector128;
#else
  return TFastPath::Portable;
#endif
}

std::atomic<TFastPath> gPathInUse{WidestPathOfTheCpu()};

// About how many bytes of filtered rows make one deflate block: enough that its code costs
// little, few enough that they stay in the cache from filtering to writing.
constexpr std::size_t kBlockBytes = std::size_t(256) << 10;

constexpr int kLiteralSymbols = 286;  // 256 bytes, the end of a block, 29 lengths
constexpr int kEndOfBlock = 256;
constexpr int kDistanceSymbols = 2;  // distance 1, and a second code to complete the code
constexpr int kLengthCodeSymbols = 19;
// Literal codes are kept to 14 bits so that four of them fit the bit buffer between flushes.
constexpr int kMaxLiteralBits = 14;
constexpr int kMaxLengthCodeBits = 7;
constexpr std::size_t kMaxRun = 258;
constexpr std::size_t kMaxStored = 65535;

// The order in which the code lengths of the code-length code are written.
constexpr std::uint8_t kLengthCodeOrder[kLengthCodeSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// Each match length (3 to 258): its length symbol less 257, its extra bits and their value.
struct TLengthCode {
  std::uint8_t Symbol, ExtraBits;
  std::uint8_t Extra;
};
constexpr auto kLengthCodes = [] {
  constexpr std::uint16_t base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr std::uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<TLengthCode, kMaxRun + 1> codes{};
  // Symbol 27's extra bits would reach 258 too, which has a symbol of its own.
  for (int symbol = 0; symbol < 29; ++symbol) {
    const std::size_t end = symbol == 28 ? kMaxRun + 1 : base[symbol + 1];
    for (std::size_t length = base[symbol]; length < end; ++length)
      codes[length] = {std::uint8_t(symbol), extra[symbol], std::uint8_t(length - base[symbol])};
  }
  return codes;
}();

void StoreLE64(std::uint8_t* at, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, 8);
  } else {
    for (int i = 0; i < 8; ++i) at[i] = std::uint8_t(value >> (8 * i));
  }
}

// Eight bytes as one word, only ever compared with a byte repeated eight times.
std::uint64_t LoadWord(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, 8);
  return value;
}

// Bits written least significant first, as deflate packs them. Each flush stores eight bytes,
// so the output needs eight bytes of room past its end.
class TBitWriter {
 public:
  explicit TBitWriter(std::uint8_t* out) : FOut(out) {}
  // `count` bits; the buffer must have room (FCount + count <= 63).
  void Add(std::uint64_t bits, unsigned count) {
    FBits |= bits << FCount;
    FCount += count;
  }
  void Flush() {
    StoreLE64(FOut, FBits);
    FOut += FCount >> 3;
    FBits >>= FCount & ~7u;
    FCount &= 7;
  }
  // Up to 32 bits, flushing first where needed.
  void Put(std::uint32_t bits, unsigned count) {
    if (FCount + count > 63) Flush();
    Add(bits, count);
  }
  // Pads with zero bits to a byte boundary.
  void Align() {
    Flush();
    if (FCount != 0) {
      FCount = 8;
      Flush();
    }
  }
  // Bytes as they are; the writer must be on a byte boundary.
  void Bytes(const std::uint8_t* bytes, std::size_t count) {
    assert(FCount == 0);
    std::memcpy(FOut, bytes, count);
    FOut += count;
  }
  std::uint8_t* End() const {
    assert(FCount == 0);
    return FOut;
  }

 private:
  std::uint8_t* FOut;
  std::uint64_t FBits = 0;
  unsigned FCount = 0;
};

// Code lengths of at most `maxBits` bits for the `count` symbols of `frequencies`: a Huffman
// code, its deepest leaves moved up where it is too deep. Symbols of frequency 0 get none; at
// least two symbols must have one.
void BuildLengths(const std::uint32_t* frequencies, int count, int maxBits, std::uint8_t* lengths) {
  std::fill(lengths, lengths + count, 0);
  struct TLeaf {
    std::uint32_t Frequency;
    int Symbol;
  };
  std::vector<TLeaf> leaves;
  for (int s = 0; s < count; ++s)
    if (frequencies[s] != 0) leaves.push_back({frequencies[s], s});
  const int n = int(leaves.size());
  assert(n >= 2);
  std::sort(leaves.begin(), leaves.end(), [](const TLeaf& a, const TLeaf& b) {
    return a.Frequency != b.Frequency ? a.Frequency < b.Frequency : a.Symbol < b.Symbol;
  });
  // Two queues: the leaves in order, and the inner nodes, made in order of weight.
  std::vector<std::uint64_t> weight(std::size_t(2 * n));
  std::vector<int> parent(std::size_t(2 * n), 0);
  for (int i = 0; i < n; ++i) weight[std::size_t(i)] = leaves[std::size_t(i)].Frequency;
  int nextLeaf = 0, nextInner = n;
  auto take = [&](int made) {
    if (nextLeaf < n &&
        (nextInner >= made || weight[std::size_t(nextLeaf)] <= weight[std::size_t(nextInner)]))
      return nextLeaf++;
    return nextInner++;
  };
  for (int made = n; made < 2 * n - 1; ++made) {
    const int a = take(made), b = take(made);
    weight[std::size_t(made)] = weight[std::size_t(a)] + weight[std::size_t(b)];
    parent[std::size_t(a)] = parent[std::size_t(b)] = made;
  }
  // Depths from the root (the last node) down; then how many leaves each depth holds.
  std::vector<int> depth(std::size_t(2 * n - 1), 0);
  std::vector<int> perDepth(std::size_t(2 * n), 0);
  for (int node = 2 * n - 3; node >= 0; --node)
    depth[std::size_t(node)] = depth[std::size_t(parent[std::size_t(node)])] + 1;
  int deepest = 0;
  for (int i = 0; i < n; ++i) {
    ++perDepth[std::size_t(depth[std::size_t(i)])];
    deepest = std::max(deepest, depth[std::size_t(i)]);
  }
  // Too deep: two leaves of the deepest level become one a level up, and a shallower leaf
  // becomes the parent of it and the other (the tree stays full).
  for (int d = deepest; d > maxBits; --d) {
    while (perDepth[std::size_t(d)] > 0) {
      int j = d - 2;
      while (perDepth[std::size_t(j)] == 0) --j;
      perDepth[std::size_t(d)] -= 2;
      perDepth[std::size_t(d - 1)] += 1;
      perDepth[std::size_t(j + 1)] += 2;
      perDepth[std::size_t(j)] -= 1;
    }
  }
  // The most frequent symbols take the shortest codes.
  int leaf = n - 1;
  for (int d = 1; d <= std::min(deepest, maxBits); ++d)
    for (int k = 0; k < perDepth[std::size_t(d)]; ++k)
      lengths[leaves[std::size_t(leaf--)].Symbol] = std::uint8_t(d);
}

// Canonical codes of `lengths`, bit-reversed for writing least significant bit first.
void BuildCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
  int perLength[16] = {};
  for (int s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  int next[16] = {};
  for (int bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int length = lengths[s];
    if (length == 0) {
      codes[s] = 0;
      continue;
    }
    const unsigned code = unsigned(next[length]++);
    unsigned reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    codes[s] = std::uint16_t(reversed);
  }
}

// Splits a block's bytes into literals and runs: a byte repeated at least eight times after
// itself (found eight bytes at a time) becomes matches at distance 1. The sink sees
// Literals8(bytes), Literal(byte) and Run(length, 3 to 258).
template <typename TSink>
[[gnu::always_inline]] inline void Tokenize(const std::uint8_t* data, std::size_t count, TSink& sink) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::size_t i = 0;
  if (count >= 8) {
    sink.Literals8(data);
    i = 8;
  }
  while (count - i >= 8) {
    const std::uint64_t repeated = kOnes * data[i - 1];
    if (LoadWord(data + i) != repeated) {
      sink.Literals8(data + i);
      i += 8;
      continue;
    }
    std::size_t end = i + 8;
    while (count - end >= 8 && LoadWord(data + end) == repeated) end += 8;
    while (end < count && data[end] == data[i - 1]) ++end;
    std::size_t run = end - i;
    for (; run >= 3; run -= std::min(run, kMaxRun)) sink.Run(std::min(run, kMaxRun));
    for (; run > 0; --run) sink.Literal(data[end - run]);
    i = end;
  }
  for (; i < count; ++i) sink.Literal(data[i]);
}

// Bytes of -16 to 15 plus 16, eight at a time, with no carry from byte to byte: each of them
// is below 32 where all eight are in range.
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
std::uint64_t Biased(std::uint64_t word) {
  return ((word & kLow7) + 0x1010101010101010ull) ^ (word & ~kLow7);
}
bool InRange(std::uint64_t biased) {
  return (biased & 0xE0E0E0E0E0E0E0E0ull) == 0;
}
constexpr std::size_t kPairEntries = 0x1F1F + 1;

// The symbols' frequencies, estimated: runs and single literals are counted, and of the
// literals that come eight at a time one eight in four (by its place in the block), four times
// over, in four tables so that repeated bytes do not wait on each other. An eight left out holds
// only bytes of -16 to 15 taken as signed, which then all count once; an eight with any other
// byte is counted as well. A quarter of a photograph's literals shape its code as well as all
// of them would.
struct THistogram {
  std::uint32_t Counts[4][kLiteralSymbols] = {};
  std::uint32_t Exact[kLiteralSymbols] = {};
  const std::uint8_t* Start = nullptr;  // of the block
  std::size_t RunBytes = 0;
  bool Skipped = false;  // whether an eight may have been left out
  [[gnu::always_inline]] void Literals8(const std::uint8_t* bytes) {
    if (std::size_t(bytes - Start) & 24) {
      if (InRange(Biased(LoadWord(bytes)))) return;
      for (int k = 0; k < 8; ++k) ++Exact[bytes[k]];
      return;
    }
    ++Counts[0][bytes[0]];
    ++Counts[1][bytes[1]];
    ++Counts[2][bytes[2]];
    ++Counts[3][bytes[3]];
    ++Counts[0][bytes[4]];
    ++Counts[1][bytes[5]];
    ++Counts[2][bytes[6]];
    ++Counts[3][bytes[7]];
  }
  [[gnu::always_inline]] void Literal(std::uint8_t byte) { ++Exact[byte]; }
  [[gnu::always_inline]] void Run(std::size_t length) {
    ++Exact[257 + kLengthCodes[length].Symbol];
    RunBytes += length;
  }
  bool HasRuns() const {
    return std::any_of(Exact + 257, Exact + kLiteralSymbols, [](std::uint32_t n) { return n != 0; });
  }
  // The frequencies the code is made for.
  void Frequencies(std::uint32_t (&frequencies)[kLiteralSymbols]) const {
    for (int s = 0; s < kLiteralSymbols; ++s)
      frequencies[s] =
          4 * (Counts[0][s] + Counts[1][s] + Counts[2][s] + Counts[3][s]) + Exact[s];
    if (Skipped) {
      for (int s = 0; s < 16; ++s) frequencies[s] |= 1;
      for (int s = 240; s < 256; ++s) frequencies[s] |= 1;
    }
  }
};

// A block's codes as the writer takes them: each literal's code and length in one word, each
// run's length code and extra bits and then the distance code, and their lengths.
struct TBlockCodes {
  std::uint32_t Literals[256];  // code << 8 | length
  std::uint32_t RunCode[kMaxRun + 1];
  std::uint8_t RunBits[kMaxRun + 1];
  // Two bytes of -16 to 15 (taken as signed) at once, each plus 16, the first in the low byte
  // of the index: their codes joined, code << 6 | length. Of its kPairEntries entries, the
  // 1024 whose index has both bytes below 32 are made and read.
  std::uint64_t* Pairs = nullptr;
};


// Writes the tokens with a block's codes. The bit writer is held by value, so that its few
// words stay in registers while the bytes go out.
struct TSymbolWriter {
  TBitWriter Bits;
  const TBlockCodes& Codes;
  // Four codes joined in pairs, then the pairs, apart from the buffer: only the joined word
  // waits on the bits before it. An entry's low byte is its length, and so is a sum's: the
  // lengths are short enough never to carry into the codes above them.
  [[gnu::always_inline]] void Literals4(const std::uint8_t* bytes) {
    const std::uint64_t e0 = Codes.Literals[bytes[0]], e1 = Codes.Literals[bytes[1]],
                        e2 = Codes.Literals[bytes[2]], e3 = Codes.Literals[bytes[3]];
    const std::uint64_t first = e0 >> 8 | (e1 >> 8) << (e0 & 63);
    const std::uint64_t second = e2 >> 8 | (e3 >> 8) << (e2 & 63);
    const std::uint64_t firstBits = e0 + e1, secondBits = e2 + e3;
    Bits.Flush();
    Bits.Add(first | second << (firstBits & 63), unsigned((firstBits + secondBits) & 0xFF));
  }
  [[gnu::always_inline]] void Literals8(const std::uint8_t* bytes) {
    const std::uint64_t biased = Biased(LoadWord(bytes));
    if (Codes.Pairs && InRange(biased)) {
      // A photograph's bytes nearly always: four pairs, two lookups for each four codes.
      const std::uint64_t* pairs = Codes.Pairs;
      const std::uint64_t e0 = pairs[std::uint16_t(biased)], e1 = pairs[std::uint16_t(biased >> 16)],
                          e2 = pairs[std::uint16_t(biased >> 32)], e3 = pairs[biased >> 48];
      Bits.Flush();
      Bits.Add(e0 >> 6 | (e1 >> 6) << (e0 & 63), unsigned((e0 + e1) & 63));
      Bits.Flush();
      Bits.Add(e2 >> 6 | (e3 >> 6) << (e2 & 63), unsigned((e2 + e3) & 63));
      return;
    }
    Literals4(bytes);
    Literals4(bytes + 4);
  }
  [[gnu::always_inline]] void Literal(std::uint8_t byte) {
    const std::uint32_t entry = Codes.Literals[byte];
    Bits.Put(entry >> 8, entry & 0xFF);
  }
  [[gnu::always_inline]] void Run(std::size_t length) {
    Bits.Put(Codes.RunCode[length], Codes.RunBits[length]);
  }
};

// The two passes over a block's bytes, compiled for any CPU and for those with AVX2 and BMI2
// (whose shifts by a register's count take one instruction).
void CountSymbols(const std::uint8_t* data, std::size_t count, THistogram& histogram) {
  histogram.Start = data;
  histogram.Skipped = count >= 16;
  Tokenize(data, count, histogram);
}
void WriteSymbols(const std::uint8_t* data, std::size_t count, const TBlockCodes& codes,
                  TBitWriter& bits) {
  TSymbolWriter writer{bits, codes};
  Tokenize(data, count, writer);
  bits = writer.Bits;
}
#if defined(SLABLING_FAST_AVX2)
[[gnu::target("avx2,bmi2")]] void CountSymbolsAvx2(const std::uint8_t* data, std::size_t count,
                                                   THistogram& histogram) {
  histogram.Start = data;
  histogram.Skipped = count >= 16;
  Tokenize(data, count, histogram);
}
[[gnu::target("avx2,bmi2")]] void WriteSymbolsAvx2(const std::uint8_t* data, std::size_t count,
                                                   const TBlockCodes& codes, TBitWriter& bits) {
  TSymbolWriter writer{bits, codes};
  Tokenize(data, count, writer);
  bits = writer.Bits;
}
#endif

// One block's bytes as stored blocks (no more than 65535 bytes each), none of them final.
void WriteStored(TBitWriter& bits, const std::uint8_t* data, std::size_t count) {
  do {
    const std::size_t part = std::min(count, kMaxStored);
    bits.Put(0, 3);
    bits.Align();
    const std::uint8_t lengths[4] = {std::uint8_t(part), std::uint8_t(part >> 8),
                                     std::uint8_t(~part), std::uint8_t(~part >> 8)};
    bits.Bytes(lengths, 4);
    bits.Bytes(data, part);
    data += part;
    count -= part;
  } while (count > 0);
}

std::uint64_t StoredBits(std::size_t count) {
  return 8 * (std::uint64_t(count) + 5 * (count / kMaxStored + 1)) + 8;
}

// Writes `count` bytes (at least 1) as one non-final block: dynamic Huffman, or stored where
// that is no larger.
// `pairs` is room for kPairEntries entries.
void WriteBlock(TBitWriter& out, const std::uint8_t* data, std::size_t count,
                std::uint64_t* pairs) {
  // The writer in a local of its own, so that it stays in registers while bytes are stored.
  TBitWriter bits = out;
  struct TWriteBack {
    TBitWriter& To;
    TBitWriter& From;
    ~TWriteBack() { To = From; }
  } writeBack{out, bits};
#if defined(SLABLING_FAST_AVX2)
  const bool wide = gPathInUse.load(std::memory_order_relaxed) == TFastPath::Avx2;
#endif
  THistogram histogram;
#if defined(SLABLING_FAST_AVX2)
  if (wide)
    CountSymbolsAvx2(data, count, histogram);
  else
#endif
    CountSymbols(data, count, histogram);
  std::uint32_t frequencies[kLiteralSymbols];
  histogram.Frequencies(frequencies);
  frequencies[kEndOfBlock] = 1;
  // The first byte is a literal, so with the end of the block there are two symbols at least.
  std::uint8_t literalLengths[kLiteralSymbols];
  BuildLengths(frequencies, kLiteralSymbols, kMaxLiteralBits, literalLengths);

  // The code lengths as the code-length code writes them: lengths, and repeats of a length
  // (16: 3-6 times the last one) or of zero (17: 3-10 times, 18: 11-138 times).
  int literalCount = kLiteralSymbols;
  while (literalLengths[literalCount - 1] == 0) --literalCount;
  std::uint8_t all[kLiteralSymbols + kDistanceSymbols];
  std::memcpy(all, literalLengths, std::size_t(literalCount));
  all[literalCount] = all[literalCount + 1] = 1;
  const int allCount = literalCount + kDistanceSymbols;
  struct TItem {
    std::uint8_t Symbol, Extra;
  };
  TItem items[kLiteralSymbols + kDistanceSymbols];
  int itemCount = 0;
  std::uint32_t lengthFrequencies[kLengthCodeSymbols] = {};
  for (int i = 0; i < allCount;) {
    const std::uint8_t length = all[i];
    int run = 1;
    while (i + run < allCount && all[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      while (run >= 11) {
        const int part = std::min(run, 138);
        items[itemCount++] = {18, std::uint8_t(part - 11)};
        run -= part;
      }
      if (run >= 3) {
        items[itemCount++] = {17, std::uint8_t(run - 3)};
        run = 0;
      }
    } else {
      items[itemCount++] = {length, 0};
      --run;
      while (run >= 3) {
        const int part = std::min(run, 6);
        items[itemCount++] = {16, std::uint8_t(part - 3)};
        run -= part;
      }
    }
    for (; run > 0; --run) items[itemCount++] = {length, 0};
  }
  for (int i = 0; i < itemCount; ++i) ++lengthFrequencies[items[i].Symbol];
  if (std::count_if(lengthFrequencies, lengthFrequencies + kLengthCodeSymbols,
                    [](std::uint32_t f) { return f != 0; }) < 2)
    lengthFrequencies[items[0].Symbol == 0 ? 1 : 0] |= 1;
  std::uint8_t lengthLengths[kLengthCodeSymbols];
  BuildLengths(lengthFrequencies, kLengthCodeSymbols, kMaxLengthCodeBits, lengthLengths);
  int lengthCount = kLengthCodeSymbols;
  while (lengthCount > 4 && lengthLengths[kLengthCodeOrder[lengthCount - 1]] == 0) --lengthCount;

  // The block's size either way.
  constexpr std::uint8_t kItemExtraBits[kLengthCodeSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                               0, 0, 0, 0, 0, 0, 2, 3, 7};
  std::uint64_t huffmanBits = 3 + 5 + 5 + 4 + 3 * std::uint64_t(lengthCount);
  for (int i = 0; i < itemCount; ++i)
    huffmanBits += lengthLengths[items[i].Symbol] + kItemExtraBits[items[i].Symbol];
  // The literals' bits as counted, scaled to the literals there are (counting some twice, and
  // others not at all, is for the shape of the code).
  std::uint64_t literalBits = 0, counted = 0;
  for (int s = 0; s < 256; ++s) {
    literalBits += std::uint64_t(frequencies[s]) * literalLengths[s];
    counted += frequencies[s];
  }
  const std::uint64_t literals = count - histogram.RunBytes;
  if (counted != 0) huffmanBits += literalBits * literals / counted;
  huffmanBits += literalLengths[kEndOfBlock];
  constexpr std::uint8_t kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  for (int s = 0; s < 29; ++s)
    huffmanBits +=
        std::uint64_t(frequencies[257 + s]) * (literalLengths[257 + s] + kLengthExtraBits[s] + 1u);
  if (huffmanBits >= StoredBits(count)) return WriteStored(bits, data, count);

  // The header: not final, dynamic codes; the counts; the code-length code; the code lengths.
  bits.Put(2u << 1, 3);
  bits.Put(std::uint32_t(literalCount - 257), 5);
  bits.Put(kDistanceSymbols - 1, 5);
  bits.Put(std::uint32_t(lengthCount - 4), 4);
  for (int i = 0; i < lengthCount; ++i) bits.Put(lengthLengths[kLengthCodeOrder[i]], 3);
  std::uint16_t lengthCodes[kLengthCodeSymbols];
  BuildCodes(lengthLengths, kLengthCodeSymbols, lengthCodes);
  for (int i = 0; i < itemCount; ++i) {
    const TItem item = items[i];
    bits.Put(lengthCodes[item.Symbol], lengthLengths[item.Symbol]);
    if (kItemExtraBits[item.Symbol] != 0) bits.Put(item.Extra, kItemExtraBits[item.Symbol]);
  }

  std::uint16_t literalCodes[kLiteralSymbols];
  BuildCodes(literalLengths, kLiteralSymbols, literalCodes);
  TBlockCodes codes;
  for (int s = 0; s < 256; ++s)
    codes.Literals[s] = std::uint32_t(literalCodes[s]) << 8 | literalLengths[s];
  if (histogram.HasRuns()) {
    // Distance 1 is distance code 0, whose code is the single bit 0.
    for (std::size_t length = 3; length <= kMaxRun; ++length) {
      const TLengthCode code = kLengthCodes[length];
      const int symbol = 257 + code.Symbol;
      codes.RunCode[length] = literalCodes[symbol] | std::uint32_t(code.Extra)
                                                         << literalLengths[symbol];
      codes.RunBits[length] = std::uint8_t(literalLengths[symbol] + code.ExtraBits + 1);
    }
  }
  codes.Pairs = pairs;
  for (std::uint32_t second = 0; second < 32; ++second) {
    const std::uint32_t s1 = (second - 16) & 0xFF;
    for (std::uint32_t first = 0; first < 32; ++first) {
      const std::uint32_t s0 = (first - 16) & 0xFF;
      const std::uint64_t code = std::uint64_t(literalCodes[s0]) |
                                 std::uint64_t(literalCodes[s1]) << literalLengths[s0];
      pairs[first | second << 8] = code << 6 | std::uint64_t(literalLengths[s0] + literalLengths[s1]);
    }
  }
  bits.Flush();
#if defined(SLABLING_FAST_AVX2)
  if (wide)
    WriteSymbolsAvx2(data, count, codes, bits);
  else
#endif
    WriteSymbols(data, count, codes, bits);
  bits.Put(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
}

// Ends a piece on a byte boundary: the last piece with an empty final block (fixed codes, the
// end-of-block code alone), the others with an empty stored block that is not final.
void EndPiece(TBitWriter& bits, bool last) {
  if (last) {
    bits.Put(1u | 1u << 1, 3);
    bits.Put(0, 7);
    bits.Align();
  } else {
    bits.Put(0, 3);
    bits.Align();
    static constexpr std::uint8_t kEmpty[4] = {0, 0, 0xFF, 0xFF};
    bits.Bytes(kEmpty, 4);
  }
}

std::size_t PieceBound(std::size_t bytes) {
  return bytes + bytes / 8192 + 64;
}

// ---- Row filters -----------------------------------------------------------------------
//
// Each filter type's cost is the sum of the magnitudes it leaves over half the row: the first
// pixel, then the first 32 of every 64 bytes, then all the bytes past the last whole 64. Vectors
// of 16 and of 32 bytes cover those bytes alike, so every path chooses the same filters and
// writes the same bytes.

constexpr std::size_t kCostStride = 64;
constexpr std::size_t kCostTaken = 32;

int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

std::uint8_t Filtered(int type, std::uint8_t x, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  switch (type) {
    case 1:
      return std::uint8_t(x - a);
    case 2:
      return std::uint8_t(x - b);
    case 3:
      return std::uint8_t(x - ((a + b) >> 1));
    case 4:
      return std::uint8_t(x - PaethPredictor(a, b, c));
    default:
      return x;
  }
}

std::uint32_t Magnitude(std::uint8_t filtered) {
  return std::uint32_t(std::abs(int(std::int8_t(filtered))));
}

// The costs of bytes [from, to) of a row, from >= pixelBytes, added to `costs`.
void AddCostsOf(const std::uint8_t* row, const std::uint8_t* prior, std::size_t from,
                std::size_t to, std::size_t pixelBytes, std::uint64_t costs[5]) {
  std::uint64_t none = 0, sub = 0, up = 0, average = 0, paeth = 0;
  for (std::size_t i = from; i < to; ++i) {
    const std::uint8_t x = row[i], a = row[i - pixelBytes], b = prior[i], c = prior[i - pixelBytes];
    none += Magnitude(x);
    sub += Magnitude(std::uint8_t(x - a));
    up += Magnitude(std::uint8_t(x - b));
    average += Magnitude(std::uint8_t(x - ((a + b) >> 1)));
    paeth += Magnitude(std::uint8_t(x - PaethPredictor(a, b, c)));
  }
  costs[0] += none;
  costs[1] += sub;
  costs[2] += up;
  costs[3] += average;
  costs[4] += paeth;
}

// The costs of a row's first pixel, which has no pixel before it; gives where the rest starts.
std::size_t FirstPixelCosts(const std::uint8_t* row, const std::uint8_t* prior,
                            std::size_t rowBytes, std::size_t pixelBytes, std::uint64_t costs[5]) {
  const std::size_t first = std::min(pixelBytes, rowBytes);
  for (int type = 0; type < 5; ++type) costs[type] = 0;
  for (std::size_t i = 0; i < first; ++i)
    for (int type = 0; type < 5; ++type)
      costs[type] += Magnitude(Filtered(type, row[i], 0, prior[i], 0));
  return first;
}

// The portable path: one byte at a time.
void FilterCostsPortable(const std::uint8_t* row, const std::uint8_t* prior, std::size_t rowBytes,
                         std::size_t pixelBytes, std::uint64_t costs[5]) {
  std::size_t i = FirstPixelCosts(row, prior, rowBytes, pixelBytes, costs);
  for (; rowBytes - i >= kCostStride; i += kCostStride)
    AddCostsOf(row, prior, i, i + kCostTaken, pixelBytes, costs);
  AddCostsOf(row, prior, i, rowBytes, pixelBytes, costs);
}

void FilterWithPortable(int type, const std::uint8_t* row, const std::uint8_t* prior,
                        std::size_t rowBytes, std::size_t pixelBytes, std::uint8_t* out) {
  const std::size_t first = std::min(pixelBytes, rowBytes);
  for (std::size_t i = 0; i < first; ++i) out[i] = Filtered(type, row[i], 0, prior[i], 0);
  // One loop for each type, so that each is a loop of its own for the compiler.
  auto each = [&](auto predict) {
    for (std::size_t i = first; i < rowBytes; ++i)
      out[i] = std::uint8_t(row[i] - predict(row[i - pixelBytes], prior[i], prior[i - pixelBytes]));
  };
  switch (type) {
    case 0:
      std::memcpy(out + first, row + first, rowBytes - first);
      break;
    case 1:
      each([](int a, int, int) { return a; });
      break;
    case 2:
      each([](int, int b, int) { return b; });
      break;
    case 3:
      each([](int a, int b, int) { return (a + b) >> 1; });
      break;
    default:
      each([](int a, int b, int c) { return PaethPredictor(a, b, c); });
      break;
  }
}

#if defined(SLABLING_FAST_SSE2) || defined(SLABLING_FAST_WASM)
// Sixteen bytes at a time: the four predictions and the magnitudes of what they leave.
#if defined(SLABLING_FAST_SSE2)
using TVector = __m128i;
TVector Load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
void Store(std::uint8_t* at, TVector v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}
TVector Sub8(TVector a, TVector b) {
  return _mm_sub_epi8(a, b);
}
// floor((a + b) / 2): the rounding-up average less the bit it rounded.
TVector Average(TVector a, TVector b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
[[gnu::always_inline]] inline TVector Paeth(TVector a, TVector b, TVector c) {
  const __m128i zero = _mm_setzero_si128();
  auto masks = [&](__m128i a16, __m128i b16, __m128i c16, __m128i& notA, __m128i& notB) {
    const __m128i toB = _mm_sub_epi16(b16, c16), toA = _mm_sub_epi16(a16, c16);
    const __m128i pa = _mm_max_epi16(toB, _mm_sub_epi16(zero, toB));
    const __m128i pb = _mm_max_epi16(toA, _mm_sub_epi16(zero, toA));
    const __m128i sum = _mm_add_epi16(toA, toB);
    const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    notB = _mm_cmpgt_epi16(pb, pc);
  };
  __m128i notALow, notBLow, notAHigh, notBHigh;
  masks(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero), notALow,
        notBLow);
  masks(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero),
        notAHigh, notBHigh);
  const __m128i notA = _mm_packs_epi16(notALow, notAHigh),
                notB = _mm_packs_epi16(notBLow, notBHigh);
  const __m128i bc = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
  return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bc));
}
// The magnitudes of sixteen filtered bytes, added into two 64-bit lanes of `sum`.
void AddMagnitudes(TVector& sum, TVector filtered) {
  const __m128i magnitude = _mm_min_epu8(filtered, _mm_sub_epi8(_mm_setzero_si128(), filtered));
  sum = _mm_add_epi64(sum, _mm_sad_epu8(magnitude, _mm_setzero_si128()));
}
TVector Zero() {
  return _mm_setzero_si128();
}
std::uint64_t Total(TVector sum) {
  return std::uint64_t(_mm_cvtsi128_si64(sum)) +
         std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
}
#else
using TVector = v128_t;
TVector Load(const std::uint8_t* at) {
  return wasm_v128_load(at);
}
void Store(std::uint8_t* at, TVector v) {
  wasm_v128_store(at, v);
}
TVector Sub8(TVector a, TVector b) {
  return wasm_i8x16_sub(a, b);
}
TVector Average(TVector a, TVector b) {
  return wasm_i8x16_sub(wasm_u8x16_avgr(a, b),
                        wasm_v128_and(wasm_v128_xor(a, b), wasm_i8x16_splat(1)));
}
[[gnu::always_inline]] inline TVector Paeth(TVector a, TVector b, TVector c) {
  auto masks = [](v128_t a16, v128_t b16, v128_t c16, v128_t& notA, v128_t& notB) {
    const v128_t toB = wasm_i16x8_sub(b16, c16), toA = wasm_i16x8_sub(a16, c16);
    const v128_t pa = wasm_i16x8_abs(toB), pb = wasm_i16x8_abs(toA);
    const v128_t pc = wasm_i16x8_abs(wasm_i16x8_add(toA, toB));
    notA = wasm_v128_or(wasm_i16x8_gt(pa, pb), wasm_i16x8_gt(pa, pc));
    notB = wasm_i16x8_gt(pb, pc);
  };
  v128_t notALow, notBLow, notAHigh, notBHigh;
  masks(wasm_u16x8_extend_low_u8x16(a), wasm_u16x8_extend_low_u8x16(b),
        wasm_u16x8_extend_low_u8x16(c), notALow, notBLow);
  masks(wasm_u16x8_extend_high_u8x16(a), wasm_u16x8_extend_high_u8x16(b),
        wasm_u16x8_extend_high_u8x16(c), notAHigh, notBHigh);
  const v128_t notA = wasm_i8x16_narrow_i16x8(notALow, notAHigh);
  const v128_t notB = wasm_i8x16_narrow_i16x8(notBLow, notBHigh);
  return wasm_v128_bitselect(wasm_v128_bitselect(c, b, notB), a, notA);
}
void AddMagnitudes(TVector& sum, TVector filtered) {
  const v128_t magnitude = wasm_u8x16_min(filtered, wasm_i8x16_neg(filtered));
  sum = wasm_i32x4_add(
      sum, wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(magnitude)));
}
TVector Zero() {
  return wasm_i32x4_splat(0);
}
std::uint64_t Total(TVector sum) {
  return std::uint64_t(wasm_u32x4_extract_lane(sum, 0)) + wasm_u32x4_extract_lane(sum, 1) +
         wasm_u32x4_extract_lane(sum, 2) + wasm_u32x4_extract_lane(sum, 3);
}
#endif
constexpr std::size_t kVectorBytes = 16;

void FilterCosts128(const std::uint8_t* row, const std::uint8_t* prior, std::size_t rowBytes,
                    std::size_t pixelBytes, std::uint64_t costs[5]) {
  std::size_t i = FirstPixelCosts(row, prior, rowBytes, pixelBytes, costs);
  TVector none = Zero(), sub = Zero(), up = Zero(), average = Zero(), paeth = Zero();
  for (; rowBytes - i >= kCostStride; i += kCostStride) {
    for (std::size_t k = 0; k < kCostTaken; k += kVectorBytes) {
      const TVector x = Load(row + i + k), a = Load(row + i + k - pixelBytes),
                    b = Load(prior + i + k), c = Load(prior + i + k - pixelBytes);
      AddMagnitudes(none, x);
      AddMagnitudes(sub, Sub8(x, a));
      AddMagnitudes(up, Sub8(x, b));
      AddMagnitudes(average, Sub8(x, Average(a, b)));
      AddMagnitudes(paeth, Sub8(x, Paeth(a, b, c)));
    }
  }
  costs[0] += Total(none);
  costs[1] += Total(sub);
  costs[2] += Total(up);
  costs[3] += Total(average);
  costs[4] += Total(paeth);
  AddCostsOf(row, prior, i, rowBytes, pixelBytes, costs);
}

void FilterWith128(int type, const std::uint8_t* row, const std::uint8_t* prior,
                   std::size_t rowBytes, std::size_t pixelBytes, std::uint8_t* out) {
  const std::size_t first = std::min(pixelBytes, rowBytes);
  for (std::size_t i = 0; i < first; ++i) out[i] = Filtered(type, row[i], 0, prior[i], 0);
  std::size_t i = first;
  auto each = [&](auto filter) {
    for (; rowBytes - i >= kVectorBytes; i += kVectorBytes)
      Store(out + i, filter(Load(row + i), Load(row + i - pixelBytes), Load(prior + i),
                            Load(prior + i - pixelBytes)));
  };
  switch (type) {
    case 0:
      std::memcpy(out + i, row + i, rowBytes - i);
      return;
    case 1:
      each([](TVector x, TVector a, TVector, TVector) { return Sub8(x, a); });
      break;
    case 2:
      each([](TVector x, TVector, TVector b, TVector) { return Sub8(x, b); });
      break;
    case 3:
      each([](TVector x, TVector a, TVector b, TVector) { return Sub8(x, Average(a, b)); });
      break;
    default:
      each([](TVector x, TVector a, TVector b, TVector c) { return Sub8(x, Paeth(a, b, c)); });
      break;
  }
  for (; i < rowBytes; ++i)
    out[i] = Filtered(type, row[i], row[i - pixelBytes], prior[i], prior[i - pixelBytes]);
}
#endif

#if defined(SLABLING_FAST_AVX2)
// Thirty-two bytes at a time, for CPUs that have AVX2 (asked at run time). The byte lanes of
// unpack and pack stay within each 16-byte half, so Paeth's widening to 16 bits round trips.
#define SLABLING_AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline
SLABLING_AVX2 __m256i Load256(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
SLABLING_AVX2 __m256i Average256(__m256i a, __m256i b) {
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                         _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}
SLABLING_AVX2 void PaethMasks256(__m256i a16, __m256i b16, __m256i c16, __m256i& notA,
                                 __m256i& notB) {
  const __m256i toB = _mm256_sub_epi16(b16, c16), toA = _mm256_sub_epi16(a16, c16);
  const __m256i pa = _mm256_abs_epi16(toB), pb = _mm256_abs_epi16(toA);
  const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(toA, toB));
  notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
  notB = _mm256_cmpgt_epi16(pb, pc);
}
SLABLING_AVX2 __m256i Paeth256(__m256i a, __m256i b, __m256i c) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i notALow, notBLow, notAHigh, notBHigh;
  PaethMasks256(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                _mm256_unpacklo_epi8(c, zero), notALow, notBLow);
  PaethMasks256(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                _mm256_unpackhi_epi8(c, zero), notAHigh, notBHigh);
  const __m256i notA = _mm256_packs_epi16(notALow, notAHigh),
                notB = _mm256_packs_epi16(notBLow, notBHigh);
  return _mm256_blendv_epi8(a, _mm256_blendv_epi8(b, c, notB), notA);
}
SLABLING_AVX2 void AddMagnitudes256(__m256i& sum, __m256i filtered) {
  const __m256i magnitude =
      _mm256_min_epu8(filtered, _mm256_sub_epi8(_mm256_setzero_si256(), filtered));
  sum = _mm256_add_epi64(sum, _mm256_sad_epu8(magnitude, _mm256_setzero_si256()));
}
SLABLING_AVX2 std::uint64_t Total256(__m256i sum) {
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  return std::uint64_t(_mm_cvtsi128_si64(half)) +
         std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}
#undef SLABLING_AVX2

static_assert(kCostTaken == 32, "one AVX2 vector takes the bytes of a stride");

[[gnu::target("avx2")]] void FilterCostsAvx2(const std::uint8_t* row, const std::uint8_t* prior,
                                             std::size_t rowBytes, std::size_t pixelBytes,
                                             std::uint64_t costs[5]) {
  std::size_t i = FirstPixelCosts(row, prior, rowBytes, pixelBytes, costs);
  __m256i none = _mm256_setzero_si256(), sub = none, up = none, average = none, paeth = none;
  for (; rowBytes - i >= kCostStride; i += kCostStride) {
    const __m256i x = Load256(row + i), a = Load256(row + i - pixelBytes), b = Load256(prior + i),
                  c = Load256(prior + i - pixelBytes);
    AddMagnitudes256(none, x);
    AddMagnitudes256(sub, _mm256_sub_epi8(x, a));
    AddMagnitudes256(up, _mm256_sub_epi8(x, b));
    AddMagnitudes256(average, _mm256_sub_epi8(x, Average256(a, b)));
    AddMagnitudes256(paeth, _mm256_sub_epi8(x, Paeth256(a, b, c)));
  }
  costs[0] += Total256(none);
  costs[1] += Total256(sub);
  costs[2] += Total256(up);
  costs[3] += Total256(average);
  costs[4] += Total256(paeth);
  AddCostsOf(row, prior, i, rowBytes, pixelBytes, costs);
}

// Bytes [i, ...) of a row filtered with filter type `kType`, 32 at a time; gives where they end.
template <int kType>
[[gnu::target("avx2")]] std::size_t FilterEachAvx2(const std::uint8_t* row, const std::uint8_t* prior,
                                                   std::size_t i, std::size_t rowBytes,
                                                   std::size_t pixelBytes, std::uint8_t* out) {
  for (; rowBytes - i >= 32; i += 32) {
    const __m256i x = Load256(row + i), a = Load256(row + i - pixelBytes);
    const __m256i b = Load256(prior + i);
    __m256i prediction;
    if constexpr (kType == 1)
      prediction = a;
    else if constexpr (kType == 2)
      prediction = b;
    else if constexpr (kType == 3)
      prediction = Average256(a, b);
    else
      prediction = Paeth256(a, b, Load256(prior + i - pixelBytes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_sub_epi8(x, prediction));
  }
  return i;
}

[[gnu::target("avx2")]] void FilterWithAvx2(int type, const std::uint8_t* row,
                                            const std::uint8_t* prior, std::size_t rowBytes,
                                            std::size_t pixelBytes, std::uint8_t* out) {
  const std::size_t first = std::min(pixelBytes, rowBytes);
  for (std::size_t i = 0; i < first; ++i) out[i] = Filtered(type, row[i], 0, prior[i], 0);
  std::size_t i = first;
  switch (type) {
    case 0:
      std::memcpy(out + i, row + i, rowBytes - i);
      return;
    case 1:
      i = FilterEachAvx2<1>(row, prior, i, rowBytes, pixelBytes, out);
      break;
    case 2:
      i = FilterEachAvx2<2>(row, prior, i, rowBytes, pixelBytes, out);
      break;
    case 3:
      i = FilterEachAvx2<3>(row, prior, i, rowBytes, pixelBytes, out);
      break;
    default:
      i = FilterEachAvx2<4>(row, prior, i, rowBytes, pixelBytes, out);
      break;
  }
  for (; i < rowBytes; ++i)
    out[i] = Filtered(type, row[i], row[i - pixelBytes], prior[i], prior[i - pixelBytes]);
}
#endif

// The filter functions of each path, and the path in use.
struct TFilterPath {
  void (*Costs)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t,
                std::uint64_t[5]);
  void (*With)(int, const std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t,
               std::uint8_t*);
};

TFilterPath FilterPathOf(TFastPath filters) {
  switch (filters) {
#if defined(SLABLING_FAST_AVX2)
    case TFastPath::Avx2:
      return {FilterCostsAvx2, FilterWithAvx2};
#endif
#if defined(SLABLING_FAST_SSE2) || defined(SLABLING_FAST_WASM)
    case TFastPath::Vector128:
      return {FilterCosts128, FilterWith128};
#endif
    default:
      return {FilterCostsPortable, FilterWithPortable};
  }
}

// Filters rows [first, end) of `pixels` into `out`, each after its filter type byte.
void FilterRows(const std::uint8_t* pixels, std::uint32_t first, std::uint32_t end,
                std::size_t rowBytes, std::size_t pixelBytes, const std::uint8_t* zeros,
                std::uint8_t* out) {
  const TFilterPath path = FilterPathOf(gPathInUse.load(std::memory_order_relaxed));
  for (std::uint32_t y = first; y < end; ++y) {
    const std::uint8_t* row = pixels + std::size_t(y) * rowBytes;
    const std::uint8_t* prior = y == 0 ? zeros : row - rowBytes;
    std::uint64_t costs[5];
    path.Costs(row, prior, rowBytes, pixelBytes, costs);
    const int type = int(std::min_element(costs, costs + 5) - costs);
    *out++ = std::uint8_t(type);
    path.With(type, row, prior, rowBytes, pixelBytes, out);
    out += rowBytes;
  }
}

// The rows of a picture whose memory may be handed back once they have been filtered, and how
// far it has been: for a caller that will not read the pixels again. Memory goes back in whole
// steps of kReleaseBytes (aligned, so that large pages are not split), so that the calls are few.
struct TPixelRelease {
  const std::uint8_t* Pixels = nullptr;  // null: nothing is handed back
  std::size_t End = 0;                   // the bytes this piece may hand back end here
  std::uintptr_t Done = 0;               // handed back up to this address
  static constexpr std::uintptr_t kReleaseBytes = std::uintptr_t(2) << 20;

  TPixelRelease() = default;
  // Rows [first, end) of `pixels` (`rowBytes` bytes each), or nothing without `release`.
  TPixelRelease(const std::uint8_t* pixels, bool release, std::uint32_t first, std::uint32_t end,
                std::size_t rowBytes) {
#if defined(SLABLING_FAST_RELEASE)
    if (!release || end <= first) return;
    Pixels = pixels;
    End = std::size_t(end) * rowBytes;
    Done = RoundUp(std::uintptr_t(pixels + std::size_t(first) * rowBytes));
#else
    (void)pixels, (void)release, (void)first, (void)end, (void)rowBytes;
#endif
  }
  static std::uintptr_t RoundUp(std::uintptr_t at) {
    return (at + kReleaseBytes - 1) / kReleaseBytes * kReleaseBytes;
  }
  // Hands back the whole steps below row `row` (and within this piece's rows).
  void Below(std::uint32_t row, std::size_t rowBytes) {
#if defined(SLABLING_FAST_RELEASE)
    if (!Pixels) return;
    const std::uintptr_t limit =
        std::uintptr_t(Pixels + std::min(End, std::size_t(row) * rowBytes)) / kReleaseBytes *
        kReleaseBytes;
    if (limit <= Done) return;
    // The caller gave the pixels up: they read as zeros from now on.
    madvise(reinterpret_cast<void*>(Done), limit - Done, MADV_DONTNEED);
    Done = limit;
#else
    (void)row, (void)rowBytes;
#endif
  }
};

// One piece of image data: rows [first, end) filtered block by block and compressed at `out`.
// Gives the end of its output and the Adler-32 checksum of its filtered rows.
std::pair<std::uint8_t*, std::uint32_t> ImagePiece(const std::uint8_t* pixels, std::uint32_t first,
                                                   std::uint32_t end, std::size_t rowBytes,
                                                   std::size_t pixelBytes, std::uint8_t* out,
                                                   bool last, TPixelRelease release) {
  const std::size_t filteredRow = rowBytes + 1;
  const std::uint32_t rowsPerBlock = std::uint32_t(
      std::max<std::size_t>(1, std::min<std::size_t>(kBlockBytes / filteredRow, end - first)));
  std::vector<std::uint8_t> block(rowsPerBlock * filteredRow), zeros(first == 0 ? rowBytes : 0);
  std::vector<std::uint64_t> pairs(kPairEntries);
  TBitWriter bits(out);
  std::uint32_t adler = 1;
  for (std::uint32_t y = first; y < end;) {
    const std::uint32_t rows = std::min(rowsPerBlock, end - y);
    FilterRows(pixels, y, y + rows, rowBytes, pixelBytes, zeros.data(), block.data());
    y += rows;
    // The last row filtered is the next one's prior.
    release.Below(y - 1, rowBytes);
    const std::size_t bytes = rows * filteredRow;
    adler = libdeflate_adler32(adler, block.data(), bytes);
    WriteBlock(bits, block.data(), bytes, pairs.data());
  }
  EndPiece(bits, last);
  return {bits.End(), adler};
}

// One piece of `in`, block by block.
std::pair<std::uint8_t*, std::uint32_t> BytesPiece(std::span<const std::uint8_t> in,
                                                   std::uint8_t* out, bool last) {
  std::vector<std::uint64_t> pairs(kPairEntries);
  TBitWriter bits(out);
  for (std::size_t at = 0; at < in.size(); at += kBlockBytes)
    WriteBlock(bits, in.data() + at, std::min(kBlockBytes, in.size() - at), pairs.data());
  EndPiece(bits, last);
  return {bits.End(), libdeflate_adler32(1, in.data(), in.size())};
}

void WriteBE32(std::uint8_t* at, std::uint32_t value) {
  at[0] = std::uint8_t(value >> 24);
  at[1] = std::uint8_t(value >> 16);
  at[2] = std::uint8_t(value >> 8);
  at[3] = std::uint8_t(value);
}

constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest

}  // namespace

TFastPath FastPathInUse() {
  return gPathInUse.load();
}

TFastPath LimitFastPath(TFastPath widest) {
  return gPathInUse.exchange(std::min(widest, WidestPathOfTheCpu()));
}

std::uint32_t CombineAdler32(std::uint32_t first, std::uint32_t second, std::size_t secondBytes) {
  constexpr std::uint64_t kBase = 65521;
  const std::uint64_t length = secondBytes % kBase;
  const std::uint64_t a1 = first & 0xFFFF, b1 = first >> 16, a2 = second & 0xFFFF,
                      b2 = second >> 16;
  const std::uint64_t a = (a1 + a2 + kBase - 1) % kBase;
  const std::uint64_t b = (b1 + b2 + length * ((a1 + kBase - 1) % kBase)) % kBase;
  return std::uint32_t(b << 16 | a);
}

int FastPiecesFor(std::uint32_t height, std::size_t rowBytes) {
  // Below this many bytes of filtered rows, a second thread costs more than it saves. The
  // pieces do not depend on the threads there are: a build of one thread (the web page) makes
  // them one after the other, and writes the same bytes.
  constexpr std::size_t kTwoPieceBytes = std::size_t(4) << 20;
  return height >= 2 && std::size_t(height) * (rowBytes + 1) >= kTwoPieceBytes ? 2 : 1;
}

std::size_t FastZlibBound(std::size_t bytes, int pieces) {
  return sizeof kZlibHeader + std::size_t(pieces) * PieceBound(bytes) + 4;
}

std::size_t FastZlibCompress(std::span<const std::uint8_t> in, std::uint8_t* out, int pieces) {
  assert(pieces == 1 || pieces == 2);
  std::memcpy(out, kZlibHeader, sizeof kZlibHeader);
  std::uint8_t* at = out + sizeof kZlibHeader;
  std::uint32_t adler = 0;
  if (pieces == 1) {
    std::tie(at, adler) = BytesPiece(in, at, true);
  } else {
    const std::size_t half = in.size() / 2;
    std::uint8_t* second = at + PieceBound(half);
    const auto [a, b] = RunBoth([&] { return BytesPiece(in.first(half), at, false); },
                                [&] { return BytesPiece(in.subspan(half), second, true); });
    const std::size_t secondBytes = std::size_t(b.first - second);
    std::memmove(a.first, second, secondBytes);
    at = a.first + secondBytes;
    adler = CombineAdler32(a.second, b.second, in.size() - half);
  }
  WriteBE32(at, adler);
  return std::size_t(at + 4 - out);
}

TFastImageRooms FastImageRooms(std::uint32_t height, std::size_t rowBytes, int pieces) {
  assert(pieces == 1 || pieces == 2);
  const std::size_t filteredRow = rowBytes + 1;
  // Each piece is a chunk (length, type, data, CRC); the first holds the zlib header, the last
  // the checksum.
  if (pieces == 1 || height < 2)
    return {12 + sizeof kZlibHeader + PieceBound(std::size_t(height) * filteredRow) + 4, 0};
  const std::uint32_t split = height / 2;
  return {12 + sizeof kZlibHeader + PieceBound(std::size_t(split) * filteredRow),
          12 + PieceBound(std::size_t(height - split) * filteredRow) + 4};
}

std::size_t FastImageDataBound(std::uint32_t height, std::size_t rowBytes, int pieces) {
  const TFastImageRooms rooms = FastImageRooms(height, rowBytes, pieces);
  return rooms.First + rooms.Second;
}

TFastImageChunks WriteFastImagePieces(const std::uint8_t* pixels, std::uint32_t height,
                                      std::size_t rowBytes, std::size_t pixelBytes,
                                      std::uint8_t* first, std::uint8_t* second, int pieces,
                                      bool releasePixels) {
  assert(pieces == 1 || pieces == 2);
  if (height < 2) pieces = 1;
  const std::size_t filteredRow = rowBytes + 1;
  // Piece k at its own place: chunk header, (zlib header,) data; the CRC and the checksum later.
  struct TPiece {
    std::uint8_t* Chunk;
    std::uint8_t* End = nullptr;
    std::uint32_t Adler = 1;
    std::uint32_t Crc = 0;
  };
  const std::uint32_t split = pieces == 2 ? height / 2 : height;
  auto encode = [&](TPiece& piece, std::uint32_t from, std::uint32_t end, bool last,
                    TPixelRelease release) {
    std::memcpy(piece.Chunk + 4, "IDAT", 4);
    std::uint8_t* data = piece.Chunk + 8;
    if (from == 0) {
      std::memcpy(data, kZlibHeader, sizeof kZlibHeader);
      data += sizeof kZlibHeader;
    }
    std::tie(piece.End, piece.Adler) =
        ImagePiece(pixels, from, end, rowBytes, pixelBytes, data, last, release);
    piece.Crc = libdeflate_crc32(0, piece.Chunk + 4, std::size_t(piece.End - piece.Chunk - 4));
    return 0;
  };
  TPiece one{first}, two{second};
  if (pieces == 1) {
    encode(one, 0, height, true, TPixelRelease(pixels, releasePixels, 0, height, rowBytes));
  } else {
    // The second piece's first row is filtered against the last row of the first piece, which
    // the first piece therefore keeps.
    RunBoth(
        [&] {
          return encode(one, 0, split, false,
                        TPixelRelease(pixels, releasePixels, 0, split - 1, rowBytes));
        },
        [&] {
          return encode(two, split, height, true,
                        TPixelRelease(pixels, releasePixels, split, height, rowBytes));
        });
  }
  // The checksum at the end of the last chunk; each chunk's length and CRC.
  TPiece& last = pieces == 1 ? one : two;
  std::uint8_t adler[4];
  WriteBE32(adler, pieces == 1
                       ? one.Adler
                       : CombineAdler32(one.Adler, two.Adler, (height - split) * filteredRow));
  std::memcpy(last.End, adler, 4);
  last.End += 4;
  last.Crc = libdeflate_crc32(last.Crc, adler, 4);
  auto finish = [](TPiece& piece) {
    const std::size_t chunkBytes = std::size_t(piece.End - piece.Chunk);
    assert(chunkBytes - 8 <= 0x7FFFFFFF);
    WriteBE32(piece.Chunk, std::uint32_t(chunkBytes - 8));
    WriteBE32(piece.End, piece.Crc);
    return std::span<const std::uint8_t>(piece.Chunk, chunkBytes + 4);
  };
  TFastImageChunks chunks;
  chunks.First = finish(one);
  if (pieces == 2) chunks.Second = finish(two);
  return chunks;
}

TFastImageChunks WriteFastImageChunks(const std::uint8_t* pixels, std::uint32_t height,
                                      std::size_t rowBytes, std::size_t pixelBytes,
                                      std::uint8_t* out, int pieces) {
  return WriteFastImagePieces(pixels, height, rowBytes, pixelBytes, out,
                              out + FastImageRooms(height, rowBytes, pieces).First, pieces, false);
}

std::size_t WriteFastImageData(const std::uint8_t* pixels, std::uint32_t height,
                               std::size_t rowBytes, std::size_t pixelBytes, std::uint8_t* out,
                               int pieces) {
  const TFastImageChunks chunks =
      WriteFastImageChunks(pixels, height, rowBytes, pixelBytes, out, pieces);
  // The second chunk moved up behind the first.
  if (!chunks.Second.empty())
    std::memmove(out + chunks.First.size(), chunks.Second.data(), chunks.Second.size());
  return chunks.First.size() + chunks.Second.size();
}

}  // namespace slabling
