// PNG encoding of 4096 x 4096 RGBA pictures, a photo-like one and a flat illustration with
// transparency: ours beside libpng at its default settings, in MB/s of raw pixels, with the
// output sizes side by side. For both also: the encoding as the export stores it. For the photo:
// the fast encoder alone in one piece and in two, and libdeflate's quickest levels on the same
// rows Sub-filtered (what the fast encoder was measured against), and the fast encoder in two
// pieces on each of its paths (AVX2, 128-bit vectors, portable) where this CPU has them. The
// flat picture's rows at level 6 (how drawn pictures are compressed) by our build of libdeflate
// and by Debian's, whose bytes ours must equal.
// Decoding the same two pictures, from our files and from libpng's (whose image data comes in
// chunks of 8 KiB): ours (the quick decode), ours with libspng alone (the quick decode off) and
// libpng. Last, in a fresh process, the memory the photo's encoding as the export stores it
// takes beyond the picture's own, its pixels spent: the pages already read go back as it goes.
#include <libdeflate.h>

#include <cstdio>
#include <map>
#include <string_view>

#include "picture/UFastDeflate.h"
#include "picture/UPngDecode.h"

#include "BenchSupport.h"
#include "Pictures.h"
#include "support/DebianLibdeflate.h"

namespace {

constexpr std::uint32_t kSize = 4096;

// Built on first use and then shared. The benchmarks call this before their timed loops, so making
// the picture is not measured.
const slabling::TPngImage& Photo() {
  static const slabling::TPngImage picture = slabling::bench::PhotoPicture(kSize);
  return picture;
}

const slabling::TPngImage& Flat() {
  static const slabling::TPngImage picture = slabling::bench::FlatPicture(kSize);
  return picture;
}

std::size_t OurSize(const slabling::TPngImage& picture) {
  slabling::TMemoryStream stream;
  picture.SaveToStream(stream);
  return stream.Size();
}

// Each pass starts with an empty stream, so growing the output buffer is part of the measured
// time.
void Ours(benchmark::State& state, const slabling::TPngImage& picture) {
  std::size_t size = 0;
  for (auto _ : state) {
    slabling::TMemoryStream stream;
    picture.SaveToStream(stream);
    size = stream.Size();
  }
  // Counts raw pixels, 67,108,864 bytes a pass, not the compressed output. The product is 64-bit
  // because 32 passes would already exceed a 32-bit int.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["output_bytes"] = double(size);
}

void Libpng(benchmark::State& state, const slabling::TPngImage& picture) {
  // Converted once outside the loop, so only libpng's encoding is timed. A failed encode would
  // show as an output size of 0.
  const slabling::TBytes rgba = picture.ToRGBA8();
  std::size_t size = 0;
  for (auto _ : state) size = slabling::bench::LibpngEncode(rgba.data(), kSize, kSize).size();
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["output_bytes"] = double(size);
}

void BM_PngEncode_Photo_SlablingStored(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    slabling::TPngImage copy;
    copy.Assign(Photo());
    state.ResumeTiming();
    size = copy.EncodeStored(true).size();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["output_bytes"] = double(size);
}

void BM_PngEncode_Photo_FastEncoder(benchmark::State& state) {
  const slabling::TPngImage& picture = Photo();
  const int pieces = int(state.range(0));
  slabling::TBytes out;
  out.resize(slabling::FastImageDataBound(kSize, picture.RowBytes(), pieces));
  std::size_t size = 0;
  for (auto _ : state)
    size = slabling::WriteFastImageData(picture.Scanline(0).data(), kSize, picture.RowBytes(), 4,
                                        out.data(), pieces);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["output_bytes"] = double(size);
}

// The fast encoder in two pieces, no wider than path state.range(0) (a TFastPath).
void BM_PngEncode_Photo_FastEncoderPath(benchmark::State& state) {
  const slabling::TFastPath path = slabling::TFastPath(state.range(0));
  const slabling::TFastPath before = slabling::LimitFastPath(path);
  if (slabling::FastPathInUse() != path) {
    slabling::LimitFastPath(before);
    state.SkipWithError("this CPU does not have the path");
    return;
  }
  const slabling::TPngImage& picture = Photo();
  slabling::TBytes out;
  out.resize(slabling::FastImageDataBound(kSize, picture.RowBytes(), 2));
  std::size_t size = 0;
  for (auto _ : state)
    size = slabling::WriteFastImageData(picture.Scanline(0).data(), kSize, picture.RowBytes(), 4,
                                        out.data(), 2);
  slabling::LimitFastPath(before);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["output_bytes"] = double(size);
}

// A picture's rows Sub-filtered, a filter byte before each.
slabling::TBytes SubFiltered(const slabling::TPngImage& picture) {
  const std::size_t rowBytes = picture.RowBytes();
  slabling::TBytes filtered(kSize * (rowBytes + 1));
  for (std::uint32_t y = 0; y < kSize; ++y) {
    const std::uint8_t* row = picture.Scanline(y).data();
    std::uint8_t* out = filtered.data() + y * (rowBytes + 1);
    out[0] = 1;
    for (std::size_t i = 0; i < rowBytes; ++i)
      out[1 + i] = std::uint8_t(row[i] - (i >= 4 ? row[i - 4] : 0));
  }
  return filtered;
}

void BM_PngEncode_Photo_Libdeflate(benchmark::State& state) {
  const slabling::TBytes filtered = SubFiltered(Photo());
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(int(state.range(0)));
  slabling::TBytes out(libdeflate_zlib_compress_bound(compressor, filtered.size()));
  std::size_t size = 0;
  for (auto _ : state)
    size = libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), out.data(),
                                    out.size());
  libdeflate_free_compressor(compressor);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["output_bytes"] = double(size);
}

void BM_PngEncode_Photo_Slabling(benchmark::State& state) {
  Ours(state, Photo());
}
void BM_PngEncode_Photo_Libpng(benchmark::State& state) {
  Libpng(state, Photo());
}
void BM_PngEncode_Flat_Slabling(benchmark::State& state) {
  Ours(state, Flat());
}
void BM_PngEncode_Flat_Libpng(benchmark::State& state) {
  Libpng(state, Flat());
}
BENCHMARK(BM_PngEncode_Photo_Slabling)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_PngEncode_Photo_SlablingStored)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_PngEncode_Photo_FastEncoder)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_PngEncode_Photo_FastEncoderPath)
    ->ArgName("path")
    ->Arg(int(slabling::TFastPath::Avx2))
    ->Arg(int(slabling::TFastPath::Vector128))
    ->Arg(int(slabling::TFastPath::Portable))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_PngEncode_Photo_Libdeflate)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PngEncode_Photo_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PngEncode_Flat_Slabling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncode_Flat_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The picture's file as our encoder writes it, or as libpng does.
const slabling::TBytes& FileOf(const slabling::TPngImage& picture, bool libpng) {
  static std::map<std::pair<const slabling::TPngImage*, bool>, slabling::TBytes> files;
  slabling::TBytes& file = files[{&picture, libpng}];
  if (file.empty()) {
    if (libpng) {
      const slabling::TBytes rgba = picture.ToRGBA8();
      const auto encoded = slabling::bench::LibpngEncode(rgba.data(), kSize, kSize);
      file.assign(encoded.begin(), encoded.end());
    } else {
      slabling::TMemoryStream stream;
      picture.SaveToStream(stream);
      file = stream.TakeMemory();
    }
  }
  return file;
}

// The flat picture encoded as the export stores it, decoded from its file first as the export
// has it (the picture's block with room for the filter bytes), its pixels spent.
void BM_PngEncode_Flat_SlablingStored(benchmark::State& state) {
  const slabling::TBytes& file = FileOf(Flat(), false);
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    slabling::TPngImage copy;
    copy.LoadFromSpan(file);
    state.ResumeTiming();
    size = copy.EncodeStored(true).size();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["output_bytes"] = double(size);
}
BENCHMARK(BM_PngEncode_Flat_SlablingStored)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The flat picture's filtered rows at level 6, as drawn pictures are compressed: by our build of
// libdeflate (its compressor takes a run of one byte whole) and by Debian's, the same bytes.
void Level6(benchmark::State& state, bool debian) {
  static const slabling::TBytes filtered = SubFiltered(Flat());
  static const slabling::test::TDebianLibdeflate library;
  if (!library.Loaded()) return state.SkipWithError("Debian's libdeflate.so.0 is not installed");
  std::size_t size = 0;
  for (auto _ : state)
    size = (debian ? library.Theirs(6, filtered.data(), filtered.size())
                   : library.Ours(6, filtered.data(), filtered.size()))
               .size();
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["output_bytes"] = double(size);
}
void BM_PngEncode_FlatLevel6_OurLibdeflate(benchmark::State& state) {
  Level6(state, false);
}
void BM_PngEncode_FlatLevel6_DebianLibdeflate(benchmark::State& state) {
  Level6(state, true);
}
BENCHMARK(BM_PngEncode_FlatLevel6_OurLibdeflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncode_FlatLevel6_DebianLibdeflate)->Unit(benchmark::kMillisecond)->UseRealTime();

enum class TDecoder { Slabling, Libspng, Libpng };
void Decode(benchmark::State& state, const slabling::TPngImage& picture, bool libpngFile,
            TDecoder decoder) {
  const slabling::TBytes& file = FileOf(picture, libpngFile);
  slabling::png::SetQuickDecode(decoder == TDecoder::Slabling);
  for (auto _ : state) {
    if (decoder == TDecoder::Libpng) {
      std::vector<std::uint8_t> rgba;
      std::uint32_t width = 0, height = 0;
      if (!slabling::bench::LibpngDecode(file.data(), file.size(), rgba, width, height))
        state.SkipWithError("libpng could not decode");
      benchmark::DoNotOptimize(rgba.data());
    } else {
      slabling::TPngImage decoded;
      decoded.LoadFromSpan(file);
      benchmark::DoNotOptimize(decoded.Scanline(0).data());
    }
  }
  slabling::png::SetQuickDecode(true);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["file_bytes"] = double(file.size());
}
#define SLABLING_DECODE_BENCH(picture, file, decoder)                                        \
  void BM_PngDecode_##picture##file##_##decoder(benchmark::State& state) {                  \
    Decode(state, picture(), std::string_view(#file) == "LibpngFile", TDecoder::decoder);   \
  }                                                                                          \
  BENCHMARK(BM_PngDecode_##picture##file##_##decoder)                                        \
      ->Unit(benchmark::kMillisecond)                                                        \
      ->MeasureProcessCPUTime()                                                              \
      ->UseRealTime();
SLABLING_DECODE_BENCH(Photo, , Slabling)
SLABLING_DECODE_BENCH(Photo, , Libspng)
SLABLING_DECODE_BENCH(Photo, , Libpng)
SLABLING_DECODE_BENCH(Photo, LibpngFile, Slabling)
SLABLING_DECODE_BENCH(Photo, LibpngFile, Libspng)
SLABLING_DECODE_BENCH(Photo, LibpngFile, Libpng)
SLABLING_DECODE_BENCH(Flat, , Slabling)
SLABLING_DECODE_BENCH(Flat, , Libspng)
SLABLING_DECODE_BENCH(Flat, , Libpng)
SLABLING_DECODE_BENCH(Flat, LibpngFile, Slabling)
SLABLING_DECODE_BENCH(Flat, LibpngFile, Libspng)
SLABLING_DECODE_BENCH(Flat, LibpngFile, Libpng)

// In a fresh process: the peak memory of encoding the photo as the export stores it (its pixels
// spent) beyond what the picture held before, and the encoding's size.
int StoredPeak() {
  slabling::TPngImage picture = slabling::bench::PhotoPicture(kSize);
  slabling::bench::ResetPeak();
  const long before = slabling::bench::StatusBytes("VmRSS");
  const std::size_t stored = picture.EncodeStored(true).size();
  std::printf("%ld %zu\n", slabling::bench::StatusBytes("VmHWM") - before, stored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--stored-peak") return StoredPeak();
  benchmark::Initialize(&argc, argv);
  slabling::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
      {"BM_PngEncode_Photo_Slabling", "BM_PngEncode_Photo_Libpng"},
      {"BM_PngEncode_Flat_Slabling", "BM_PngEncode_Flat_Libpng"},
      {"BM_PngEncode_FlatLevel6_OurLibdeflate", "BM_PngEncode_FlatLevel6_DebianLibdeflate"},
      {"BM_PngDecode_Photo_Slabling", "BM_PngDecode_Photo_Libspng"},
      {"BM_PngDecode_Photo_Slabling", "BM_PngDecode_Photo_Libpng"},
      {"BM_PngDecode_PhotoLibpngFile_Slabling", "BM_PngDecode_PhotoLibpngFile_Libspng"},
      {"BM_PngDecode_PhotoLibpngFile_Slabling", "BM_PngDecode_PhotoLibpngFile_Libpng"},
      {"BM_PngDecode_Flat_Slabling", "BM_PngDecode_Flat_Libspng"},
      {"BM_PngDecode_Flat_Slabling", "BM_PngDecode_Flat_Libpng"},
      {"BM_PngDecode_FlatLibpngFile_Slabling", "BM_PngDecode_FlatLibpngFile_Libspng"},
      {"BM_PngDecode_FlatLibpngFile_Slabling", "BM_PngDecode_FlatLibpngFile_Libpng"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& [name, picture] : {std::pair{"photo", &Photo()}, std::pair{"flat", &Flat()}}) {
    const std::size_t ours = OurSize(*picture);
    const slabling::TBytes rgba = picture->ToRGBA8();
    const std::size_t theirs = slabling::bench::LibpngEncode(rgba.data(), kSize, kSize).size();
    std::printf("%-6s output: ours %zu bytes, libpng %zu bytes (%+.1f%%)\n", name, ours, theirs,
                100.0 * (double(ours) - double(theirs)) / double(theirs));
  }
  const long peak = slabling::bench::RunSelf("--stored-peak");
  std::printf(
      "photo encoded as stored, its pixels spent: peak memory %.1f MB beyond the picture's "
      "(its pixels: %.1f MB)\n",
      double(peak) / 1e6, double(kSize) * kSize * 4 / 1e6);
}
