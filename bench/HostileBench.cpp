// What a hostile file may cost: small files built to make the work quadratic or the memory
// explode, each measured beside a baseline of the same run that an honest file of the same
// kind costs.
//
//   root members: a GLB with 100,000 root members before 100,000 buffer views, loaded, its
//     views and images walked and saved; baseline: the same views with the 100,000 values in
//     one array member instead (the same bytes of JSON, one root member).
//   shared image: 200 image entries naming one view that holds an all-zero 8192 x 8192 PNG;
//     the size and pixel format of every entry, as `info` reads them; baseline: decoding the
//     picture once.
//   JSON bomb: a JSON chunk just under 128 MiB of zeros, refused; baseline: copying its text.
//   largest 16-bit picture: a 16384 x 4096 RGBA 16-bit PNG exported from its file, as the
//     front with a blank back (peak memory also on both sides, VRM 1.0 with the automatic
//     thumbnail and no texture limit); baseline: decoding it.
// Peak memory is measured in a fresh process and printed as a counter ("peak"), with the
// decoded size or the file size it is to be compared with.
//
// `hostile_bench --write-files DIR` writes the crafted files, for measuring the command-line
// tool on them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "BenchSupport.h"
#include "export/UExport.h"
#include "export/USides.h"
#include "gltf/UGltf.h"
#include "picture/UPngImage.h"

namespace {

namespace fs = std::filesystem;
using namespace slabling;

constexpr std::size_t kMembers = 100000;

void PutUInt32(TBytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// A GLB of the given JSON text and BIN chunk.
TBytes Glb(const std::string& json, const TBytes& bin) {
  TBytes out = {'g', 'l', 'T', 'F'};
  PutUInt32(out, 2);
  PutUInt32(out, 0);
  std::string text = json;
  while (text.size() % 4) text += ' ';
  PutUInt32(out, std::uint32_t(text.size()));
  out.insert(out.end(), {'J', 'S', 'O', 'N'});
  out.insert(out.end(), text.begin(), text.end());
  PutUInt32(out, std::uint32_t(bin.size()));
  out.insert(out.end(), {'B', 'I', 'N', 0});
  out.insert(out.end(), bin.begin(), bin.end());
  const std::uint32_t total = std::uint32_t(out.size());
  std::memcpy(out.data() + 8, &total, 4);
  return out;
}

// 100,000 buffer views of 4 bytes and 1,000 images, after 100,000 root members (hostile) or
// after one member holding the same 100,000 values (honest).
TBytes ManyViews(bool hostile) {
  std::string json = "{";
  if (hostile) {
    for (std::size_t i = 0; i < kMembers; ++i) json += "\"x" + std::to_string(i) + "\":0,";
  } else {
    json += "\"x\":[";
    for (std::size_t i = 0; i < kMembers; ++i)
      json += (i ? ",\"" : "\"") + std::string("x") + std::to_string(i) + "\"";
    json += "],";
  }
  json += "\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":400000}],\"bufferViews\":[";
  for (std::size_t i = 0; i < kMembers; ++i)
    json += (i ? "," : "") + std::string("{\"buffer\":0,\"byteOffset\":") + std::to_string(4 * i) +
            ",\"byteLength\":4}";
  json += "],\"images\":[";
  for (std::size_t i = 0; i < 1000; ++i)
    json += (i ? "," : "") + std::string("{\"bufferView\":") + std::to_string(i) +
            ",\"mimeType\":\"image/png\"}";
  json += "]}";
  return Glb(json, TBytes(4 * kMembers, 0));
}

TBytes Encoded(const TGraphic& picture) {
  TMemoryStream stream;
  picture.SaveToStream(stream);
  return TBytes(stream.Bytes().begin(), stream.Bytes().end());
}

// 200 image entries naming the one view that holds an all-zero 8192 x 8192 RGBA PNG.
TBytes SharedImage() {
  const TBytes png = Encoded(TPngImage(TPngColorType::RGBA, 8, 8192, 8192));
  std::string json = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" +
                     std::to_string(png.size()) +
                     "}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" +
                     std::to_string(png.size()) + "}],\"images\":[";
  for (int i = 0; i < 200; ++i)
    json += (i ? "," : "") + std::string("{\"bufferView\":0,\"mimeType\":\"image/png\"}");
  return Glb(json + "]}", png);
}

// A JSON chunk just under 128 MiB: one array of zeros.
TBytes JsonBomb() {
  std::string json = "{\"a\":[0";
  json.reserve(128u << 20);
  while (json.size() < (128u << 20) - 16) json += ",0";
  return Glb(json + "]}", {});
}

// The largest picture of 16-bit samples: 16384 x 4096 RGBA, all zero, as a PNG file.
TBytes Largest16() {
  return Encoded(TPngImage(TPngColorType::RGBA, 16, 16384, 4096));
}

fs::path Folder() {
  static const fs::path folder = [] {
    const fs::path path =
        fs::temp_directory_path() / ("slabling-hostile-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

void Write(const fs::path& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Loads a GLB, walks what `info` walks (every view's block, every image entry's picture
// header) and saves it again.
void WalkAndSave(const TBytes& file) {
  TGlb glb;
  TSpanStream in(file);
  glb.LoadFromStream(in);
  std::size_t total = 0;
  for (std::int32_t i = 0; std::size_t(i) < glb.BufferViewCount(); ++i)
    total += glb.BufferViewBytes(i).size();
  TPictureHeader header;
  for (std::int32_t i = 0; glb.TryGetImageHeader(i, header) || i < 1000; ++i) total += header.Width;
  benchmark::DoNotOptimize(total);
  TMemoryStream out;
  glb.SaveToStream(out);
}

void BM_RootMembers(benchmark::State& state) {
  const TBytes file = ManyViews(true);
  for (auto _ : state) WalkAndSave(file);
}
BENCHMARK(BM_RootMembers)->Unit(benchmark::kMillisecond);

void BM_OneMemberBaseline(benchmark::State& state) {
  const TBytes file = ManyViews(false);
  for (auto _ : state) WalkAndSave(file);
}
BENCHMARK(BM_OneMemberBaseline)->Unit(benchmark::kMillisecond);

// The picture facts of every image entry, read as `info` reads them.
std::size_t SharedImageFacts(const TBytes& file) {
  TGlb glb;
  TSpanStream in(file);
  glb.LoadFromStream(in);
  std::size_t total = 0;
  TPictureHeader header;
  for (std::int32_t i = 0; glb.TryGetImageHeader(i, header); ++i) total += header.Width;
  return total;
}

void BM_SharedImageHeaders(benchmark::State& state) {
  const TBytes file = SharedImage();
  for (auto _ : state) benchmark::DoNotOptimize(SharedImageFacts(file));
  state.counters["peak"] = double(bench::RunSelf("--peak-shared-image"));
}
BENCHMARK(BM_SharedImageHeaders)->Unit(benchmark::kMillisecond);

void BM_DecodeOnceBaseline(benchmark::State& state) {
  const TBytes file = SharedImage();
  TGlb glb;
  TSpanStream in(file);
  glb.LoadFromStream(in);
  for (auto _ : state) {
    std::unique_ptr<TGraphic> picture;
    glb.TryGetImageGraphic(0, picture);
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_DecodeOnceBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

bool LoadBomb(const TBytes& file) {
  TGlb glb;
  TSpanStream in(file);
  try {
    glb.LoadFromStream(in);
    return true;
  } catch (const EInvalidGLBException&) {
    return false;
  }
}

void BM_JsonBombRefused(benchmark::State& state) {
  const TBytes file = JsonBomb();
  for (auto _ : state)
    if (LoadBomb(file)) state.SkipWithError("the bomb was loaded");
  state.counters["peak"] = double(bench::RunSelf("--peak-json-bomb"));
  state.counters["file"] = double(file.size());
}
BENCHMARK(BM_JsonBombRefused)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyTextBaseline(benchmark::State& state) {
  const TBytes file = JsonBomb();
  for (auto _ : state) {
    TBytes copy(file.begin(), file.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyTextBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

// As slabling-cli exports: the picture as the front and a blank back, in VRM 0.x; or the
// picture on both sides, in VRM 1.0 with the automatic thumbnail and no texture limit.
void ExportLargest16(bool bothSides = false) {
  const fs::path picture = Folder() / "largest16.png";
  TExportOptions options;
  if (bothSides) {
    options.Format = TVrmFormat::Vrm1;
    options.Thumbnail = TExportOptions::TThumbnail::Auto;
    options.MaxTextureSize = 0;
  }
  MakeAvatar(SidePictureSource(picture), SidePictureSource(bothSides ? picture : "-"), 512, 71,
             options)
      ->SaveToFile(Folder() / "largest16.vrm");
}

void BM_ExportLargest16(benchmark::State& state) {
  Write(Folder() / "largest16.png", Largest16());
  for (auto _ : state) ExportLargest16();
  state.counters["peak"] = double(bench::RunSelf("--peak-export-largest16"));
  state.counters["peak_both_sides"] = double(bench::RunSelf("--peak-export-largest16-twice"));
  state.counters["decoded"] = 16384.0 * 4096 * 8;
}
BENCHMARK(BM_ExportLargest16)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DecodeLargest16Baseline(benchmark::State& state) {
  Write(Folder() / "largest16.png", Largest16());
  for (auto _ : state) {
    TPngImage picture;
    picture.LoadFromFile(Folder() / "largest16.png");
    benchmark::DoNotOptimize(picture.Width());
  }
}
BENCHMARK(BM_DecodeLargest16Baseline)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  // The children that measure peak memory: one operation, then the rise of the high-water mark
  // over what was resident before it (the crafted file, built beforehand, is not counted).
  if (argc == 3 && std::string(argv[1]) == "--write-files") {
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    Write(folder / "root-members.glb", ManyViews(true));
    Write(folder / "one-member.glb", ManyViews(false));
    Write(folder / "shared-image.glb", SharedImage());
    Write(folder / "json-bomb.glb", JsonBomb());
    Write(folder / "largest16.png", Largest16());
    return 0;
  }
  if (argc == 2 && std::string(argv[1]).rfind("--peak-", 0) == 0) {
    const std::string what = argv[1];
    if (what == "--peak-shared-image") {
      const TBytes file = SharedImage();
      bench::ResetPeak();
      const long before = bench::StatusBytes("VmRSS");
      benchmark::DoNotOptimize(SharedImageFacts(file));
      std::printf("%ld\n", bench::StatusBytes("VmHWM") - before);
    } else if (what == "--peak-json-bomb") {
      const TBytes file = JsonBomb();
      bench::ResetPeak();
      const long before = bench::StatusBytes("VmRSS");
      benchmark::DoNotOptimize(LoadBomb(file));
      std::printf("%ld\n", bench::StatusBytes("VmHWM") - before);
    } else if (what.rfind("--peak-export-largest16", 0) == 0) {
      Write(Folder() / "largest16.png", Largest16());  // this process's own folder
      bench::ResetPeak();
      const long before = bench::StatusBytes("VmRSS");
      ExportLargest16(what.ends_with("-twice"));
      std::printf("%ld\n", bench::StatusBytes("VmHWM") - before);
      fs::remove_all(Folder());
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  slabling::bench::RatioReporter reporter({{"BM_RootMembers", "BM_OneMemberBaseline"},
                                           {"BM_SharedImageHeaders", "BM_DecodeOnceBaseline"},
                                           {"BM_JsonBombRefused", "BM_CopyTextBaseline"},
                                           {"BM_ExportLargest16", "BM_DecodeLargest16Baseline"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::remove_all(Folder());
  return 0;
}
