// The whole export of two 4096 x 4096 RGBA photo-like pictures, as slabling-cli makes it: from
// the two PNG files to the VRM file on disk; as VRM 0.x and as VRM 1.0, which must cost no
// more. Beside them, in the same run: decoding and re-encoding the same two files with libpng
// at its default settings. Also reports each export's peak memory, measured in a fresh process.
// With an eyes-closed and a mouth-open picture of the same size (blocks of the front changed),
// the export must cost little more than without them. A blank back that shows the front
// mirrored stores nothing of its own: that export must cost no more than one with a back photo
// (whose two sides are encoded side by side) and write half its bytes.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "BenchSupport.h"
#include "Pictures.h"
#include "export/UExport.h"
#include "export/USides.h"

namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kSize = 4096;

const fs::path kDir = fs::temp_directory_path();
const fs::path kFront = kDir / "slabling-bench-front.png";
const fs::path kBack = kDir / "slabling-bench-back.png";
const fs::path kOut = kDir / "slabling-bench-export.vrm";
const fs::path kBlink = kDir / "slabling-bench-blink.png";
const fs::path kMouth = kDir / "slabling-bench-mouth.png";

// The front photo with a block painted over it, where eyes or a mouth would change.
void SaveChanged(const fs::path& file, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                 std::uint32_t height) {
  slabling::TPngImage picture = slabling::bench::PhotoPicture(kSize, 1);
  for (std::uint32_t y = y0; y < y0 + height; ++y)
    for (std::uint32_t x = x0; x < x0 + width; ++x)
      std::memset(picture.Scanline(y).data() + 4 * x, 40, 3);
  picture.SaveToFile(file);
}

void PreparePictures() {
  if (!fs::exists(kFront)) slabling::bench::PhotoPicture(kSize, 1).SaveToFile(kFront);
  if (!fs::exists(kBack)) slabling::bench::PhotoPicture(kSize, 2).SaveToFile(kBack);
  if (!fs::exists(kBlink)) SaveChanged(kBlink, 1200, 1300, 1700, 300);
  if (!fs::exists(kMouth)) SaveChanged(kMouth, 1700, 2300, 700, 450);
}

// As slabling-cli exports: each side decoded when the export comes to it.
void Export(slabling::TVrmFormat format = slabling::TVrmFormat::Vrm0, bool expressions = false,
            bool mirroredBack = false) {
  slabling::TExportOptions options;
  options.Format = format;
  options.MirrorBack = mirroredBack;
  if (expressions) {
    options.ExpressionSource(slabling::TExpressionPicture::Blink) = slabling::SidePictureSource(kBlink);
    options.ExpressionSource(slabling::TExpressionPicture::Mouth) = slabling::SidePictureSource(kMouth);
  }
  const slabling::TPictureSource blank{
      [] { return std::make_unique<slabling::TPngImage>(slabling::BlankSidePicture()); },
      std::uint64_t(slabling::kBlankSideSize) * slabling::kBlankSideSize * 4, {}, {}};
  const auto vrm = slabling::MakeAvatar(slabling::SidePictureSource(kFront),
                                        mirroredBack ? blank : slabling::SidePictureSource(kBack),
                                        512, 71, options);
  vrm->SaveToFile(kOut);
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void BM_Export_Slabling(benchmark::State& state) {
  for (auto _ : state) Export();
  state.counters["output_bytes"] = double(fs::file_size(kOut));
}
BENCHMARK(BM_Export_Slabling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Export_Vrm1_Slabling(benchmark::State& state) {
  for (auto _ : state) Export(slabling::TVrmFormat::Vrm1);
  state.counters["output_bytes"] = double(fs::file_size(kOut));
}
BENCHMARK(BM_Export_Vrm1_Slabling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Export_Expressions_Slabling(benchmark::State& state) {
  for (auto _ : state) Export(slabling::TVrmFormat::Vrm0, true);
  state.counters["output_bytes"] = double(fs::file_size(kOut));
}
BENCHMARK(BM_Export_Expressions_Slabling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Export_MirroredBack_Slabling(benchmark::State& state) {
  for (auto _ : state) Export(slabling::TVrmFormat::Vrm0, false, true);
  state.counters["output_bytes"] = double(fs::file_size(kOut));
}
BENCHMARK(BM_Export_MirroredBack_Slabling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Export_LibpngReencode(benchmark::State& state) {
  for (auto _ : state)
    for (const fs::path& file : {kFront, kBack}) {
      const std::vector<std::uint8_t> bytes = ReadFile(file);
      std::vector<std::uint8_t> rgba;
      std::uint32_t width = 0, height = 0;
      if (!slabling::bench::LibpngDecode(bytes.data(), bytes.size(), rgba, width, height))
        state.SkipWithError("libpng could not decode");
      benchmark::DoNotOptimize(slabling::bench::LibpngEncode(rgba.data(), width, height).size());
    }
}
BENCHMARK(BM_Export_LibpngReencode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "--peak", 6) == 0) {
    const long before = slabling::bench::StatusBytes("VmRSS");
    Export(argv[1][6] == '1' ? slabling::TVrmFormat::Vrm1 : slabling::TVrmFormat::Vrm0,
           argv[1][6] == 'e');
    std::printf("%ld\n", slabling::bench::StatusBytes("VmHWM") - before);
    return 0;
  }
  PreparePictures();
  benchmark::Initialize(&argc, argv);
  slabling::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
      {"BM_Export_Slabling", "BM_Export_LibpngReencode"},
      {"BM_Export_Vrm1_Slabling", "BM_Export_LibpngReencode"},
      {"BM_Export_Vrm1_Slabling", "BM_Export_Slabling"},
      {"BM_Export_Expressions_Slabling", "BM_Export_Slabling"},
      {"BM_Export_MirroredBack_Slabling", "BM_Export_Slabling"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const long peak = slabling::bench::RunSelf("--peak");
  const long peak1 = slabling::bench::RunSelf("--peak1");
  const long peakExpressions = slabling::bench::RunSelf("--peake");
  std::printf("export peak memory: VRM 0.x %.1f MB, VRM 1.0 %.1f MB, with expression pictures "
              "%.1f MB (the raw pixels of both pictures: %.1f MB)\n",
              double(peak) / 1e6, double(peak1) / 1e6, double(peakExpressions) / 1e6,
              2.0 * kSize * kSize * 4 / 1e6);
}
