// PNG encoding of 4096 x 4096 RGBA pictures, a photo-like one and a flat illustration with
// transparency: ours beside libpng at its default settings, in MB/s of raw pixels, with the
// output sizes side by side. For the photo also: the encoding as the export stores it, the
// fast encoder alone in one piece and in two, and libdeflate's quickest levels on the same rows
// Sub-filtered (what the fast encoder was measured against).
#include <libdeflate.h>

#include <cstdio>

#include "picture/UFastDeflate.h"

#include "BenchSupport.h"
#include "Pictures.h"

namespace {

constexpr std::uint32_t kSize = 4096;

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

void Ours(benchmark::State& state, const slabling::TPngImage& picture) {
  std::size_t size = 0;
  for (auto _ : state) {
    slabling::TMemoryStream stream;
    picture.SaveToStream(stream);
    size = stream.Size();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize * kSize * 4);
  state.counters["output_bytes"] = double(size);
}

void Libpng(benchmark::State& state, const slabling::TPngImage& picture) {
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

void BM_PngEncode_Photo_Libdeflate(benchmark::State& state) {
  const slabling::TPngImage& picture = Photo();
  const std::size_t rowBytes = picture.RowBytes();
  slabling::TBytes filtered(kSize * (rowBytes + 1));
  for (std::uint32_t y = 0; y < kSize; ++y) {
    const std::uint8_t* row = picture.Scanline(y).data();
    std::uint8_t* out = filtered.data() + y * (rowBytes + 1);
    out[0] = 1;
    for (std::size_t i = 0; i < rowBytes; ++i)
      out[1 + i] = std::uint8_t(row[i] - (i >= 4 ? row[i - 4] : 0));
  }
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
BENCHMARK(BM_PngEncode_Photo_Libdeflate)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PngEncode_Photo_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PngEncode_Flat_Slabling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncode_Flat_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  slabling::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
      {"BM_PngEncode_Photo_Slabling", "BM_PngEncode_Photo_Libpng"},
      {"BM_PngEncode_Flat_Slabling", "BM_PngEncode_Flat_Libpng"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& [name, picture] : {std::pair{"photo", &Photo()}, std::pair{"flat", &Flat()}}) {
    const std::size_t ours = OurSize(*picture);
    const slabling::TBytes rgba = picture->ToRGBA8();
    const std::size_t theirs = slabling::bench::LibpngEncode(rgba.data(), kSize, kSize).size();
    std::printf("%-6s output: ours %zu bytes, libpng %zu bytes (%+.1f%%)\n", name, ours, theirs,
                100.0 * (double(ours) - double(theirs)) / double(theirs));
  }
}
