// What a picture costs as it comes in, each beside a baseline run next to it:
//
//   PNG of many chunks: a 4096 x 4096 photo as libpng writes it (IDAT chunks of 8 KiB), read
//     from its file as far as its IEND chunk; baseline: reading the whole file in one piece.
//   PNG before 600 MB: a small PNG file followed by 600 MB (a sparse file), read; baseline: the
//     same PNG file alone. Peak memory is measured too, in a fresh process.
//   turned JPEG: a 4096 x 3072 photo whose EXIF Orientation is 6 (as phones store it), decoded
//     as a side takes it; baseline: the same file with Orientation 1. Peak memory of both.
//   WebP: a 4096 x 4096 lossy WebP photo decoded as a side takes it; baseline: the same photo
//     as a JPEG file of about the same size.
#include <benchmark/benchmark.h>
#include <webp/encode.h>

#include <filesystem>
#include <fstream>

#include "BenchSupport.h"
#include "Pictures.h"
#include "picture/UJPEGImage.h"
#include "picture/UPictureCodec.h"

namespace {

namespace fs = std::filesystem;
using namespace slabling;

fs::path Folder() {
  return fs::temp_directory_path() / ("slabling-picture-read-" + std::to_string(::getpid()));
}

void Write(const fs::path& file, std::span<const std::uint8_t> bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

const TPngImage& Photo() {
  static const TPngImage picture = bench::PhotoPicture(4096);
  return picture;
}

// A JPEG file with an APP1 "Exif" segment whose Orientation is `orientation`, after its SOI.
TBytes TaggedJpeg(const TBytes& jpeg, std::uint8_t orientation) {
  const std::uint8_t segment[] = {
      0xFF, 0xE1, 0,    34,   'E', 'x', 'i', 'f', 0, 0, 'I',         'I', 42, 0, 8, 0, 0, 0,
      1,    0,    0x12, 0x01, 3,   0,   1,   0,   0, 0, orientation, 0,   0,  0, 0, 0, 0, 0};
  TBytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), std::begin(segment), std::end(segment));
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

const TBytes& PhotoJpeg() {
  static const TBytes file = [] {
    const TBytes rgba = Photo().ToRGBA8();
    // The top 3072 rows: a landscape photo, as a phone's sensor stores a portrait one.
    TJPEGImage picture(4096, 3072, TBytes(rgba.begin(), rgba.begin() + 4096 * 3072 * 4));
    return EncodePicture(picture).Bytes;
  }();
  return file;
}

fs::path TurnedJpegFile(std::uint8_t orientation) {
  const fs::path file = Folder() / ("photo-" + std::to_string(orientation) + ".jpg");
  if (!fs::exists(file)) Write(file, TaggedJpeg(PhotoJpeg(), orientation));
  return file;
}

fs::path ManyChunksFile() {
  const fs::path file = Folder() / "many-chunks.png";
  if (!fs::exists(file)) {
    const TBytes rgba = Photo().ToRGBA8();
    Write(file, bench::LibpngEncode(rgba.data(), 4096, 4096));
  }
  return file;
}

fs::path SmallPngFile(bool hugeTail) {
  const fs::path file = Folder() / (hugeTail ? "small-then-600MB.png" : "small.png");
  if (!fs::exists(file)) {
    Write(file, EncodePicture(bench::PhotoPicture(64)).Bytes);
    if (hugeTail) fs::resize_file(file, std::uintmax_t(600) << 20);
  }
  return file;
}

void BM_ReadPngOfManyChunks(benchmark::State& state) {
  const fs::path file = ManyChunksFile();
  for (auto _ : state) benchmark::DoNotOptimize(ReadPictureFile(file).data());
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(file)));
}
BENCHMARK(BM_ReadPngOfManyChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadWholeFileBaseline(benchmark::State& state) {
  const fs::path file = ManyChunksFile();
  for (auto _ : state) {
    TFileStream stream(file, TFileStream::TMode::Read);
    TBytes bytes;
    bytes.resize(std::size_t(stream.Size()));
    stream.ReadBuffer(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(file)));
}
BENCHMARK(BM_ReadWholeFileBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadPngBefore600MB(benchmark::State& state) {
  const fs::path file = SmallPngFile(true);
  std::size_t read = 0;
  for (auto _ : state) read = ReadPictureFile(file).size();
  state.counters["read"] = double(read);
  state.counters["file"] = double(fs::file_size(file));
  state.counters["peak"] = double(bench::RunSelf("--peak-read " + file.string()));
}
BENCHMARK(BM_ReadPngBefore600MB)->Unit(benchmark::kMicrosecond);

void BM_ReadPngAloneBaseline(benchmark::State& state) {
  const fs::path file = SmallPngFile(false);
  for (auto _ : state) benchmark::DoNotOptimize(ReadPictureFile(file).data());
  state.counters["peak"] = double(bench::RunSelf("--peak-read " + file.string()));
}
BENCHMARK(BM_ReadPngAloneBaseline)->Unit(benchmark::kMicrosecond);

void DecodeSide(benchmark::State& state, std::uint8_t orientation) {
  const fs::path file = TurnedJpegFile(orientation);
  for (auto _ : state) {
    const TPngImage picture = LoadPngPictureFile(file);
    benchmark::DoNotOptimize(picture.Width());
  }
  state.counters["peak"] = double(bench::RunSelf("--peak-side " + file.string()));
  state.counters["decoded"] = 4096.0 * 3072 * 3;
}

void BM_DecodeTurnedJpeg(benchmark::State& state) {
  DecodeSide(state, 6);
}
BENCHMARK(BM_DecodeTurnedJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeUprightJpegBaseline(benchmark::State& state) {
  DecodeSide(state, 1);
}
BENCHMARK(BM_DecodeUprightJpegBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

const TBytes& PhotoWebP() {
  static const TBytes file = [] {
    const TBytes rgba = Photo().ToRGBA8();
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeRGBA(rgba.data(), 4096, 4096, 4096 * 4, 85, &out);
    TBytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
  }();
  return file;
}

void BM_DecodeWebP(benchmark::State& state) {
  const TBytes& file = PhotoWebP();
  for (auto _ : state) benchmark::DoNotOptimize(DecodePngPicture(file).Width());
  state.counters["file"] = double(file.size());
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 4096 * 4096 * 3);
}
BENCHMARK(BM_DecodeWebP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeJpegOfTheSamePhotoBaseline(benchmark::State& state) {
  static const TBytes file = [] {
    TJPEGImage picture(4096, 4096, Photo().ToRGBA8());
    picture.SetQuality(85);
    return EncodePicture(picture).Bytes;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(DecodePngPicture(file).Width());
  state.counters["file"] = double(file.size());
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 4096 * 4096 * 3);
}
BENCHMARK(BM_DecodeJpegOfTheSamePhotoBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The children that measure peak memory: one operation, then the rise of the high-water mark
  // over what was resident before it.
  if (argc == 3 && std::string(argv[1]).rfind("--peak-", 0) == 0) {
    const std::string what = argv[1];
    bench::ResetPeak();
    const long before = bench::StatusBytes("VmRSS");
    if (what == "--peak-read") benchmark::DoNotOptimize(ReadPictureFile(argv[2]).data());
    if (what == "--peak-side") benchmark::DoNotOptimize(LoadPngPictureFile(argv[2]).Width());
    std::printf("%ld\n", bench::StatusBytes("VmHWM") - before);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter({{"BM_ReadPngOfManyChunks", "BM_ReadWholeFileBaseline"},
                                 {"BM_ReadPngBefore600MB", "BM_ReadPngAloneBaseline"},
                                 {"BM_DecodeTurnedJpeg", "BM_DecodeUprightJpegBaseline"},
                                 {"BM_DecodeWebP", "BM_DecodeJpegOfTheSamePhotoBaseline"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::remove_all(Folder());
  return 0;
}
