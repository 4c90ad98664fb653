// The whole export of two 4096 x 4096 RGBA photo-like pictures, as slabling-cli makes it: from
// the two PNG files to the VRM file on disk; as VRM 0.x and as VRM 1.0, which must cost no
// more. Beside them, in the same run: decoding and re-encoding the same two files with libpng
// at its default settings. Also reports each export's peak memory, measured in a fresh process.
// With an eyes-closed and a mouth-open picture of the same size (blocks of the front changed),
// the export must cost little more than without them. A blank back that shows the front
// mirrored stores nothing of its own: that export must cost no more than one with a back photo
// (whose two sides are encoded side by side) and write half its bytes. An export whose bytes are
// not laid out as always (here: with a thumbnail) stores each photo's file as it is, after the
// decode that checks it; beside it the same export decoded by libspng alone (the quick decode
// off), and the I/O floor: both files read, the result written and synced.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "BenchSupport.h"
#include "Pictures.h"
#include "export/UExport.h"
#include "export/USides.h"
#include "picture/UPngDecode.h"

namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kSize = 4096;

const fs::path kDir = fs::temp_directory_path();
const fs::path kFront = kDir / "slabling-bench-front.png";
const fs::path kBack = kDir / "slabling-bench-back.png";
const fs::path kOut = kDir / "slabling-bench-export.vrm";
const fs::path kBlink = kDir / "slabling-bench-blink.png";
const fs::path kMouth = kDir / "slabling-bench-mouth.png";
const fs::path kDrawn = kDir / "slabling-bench-drawn.png";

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
  if (!fs::exists(kDrawn)) slabling::bench::FlatPicture(kSize).SaveToFile(kDrawn);
}

// As slabling-cli exports: each side decoded when the export comes to it.
void Export(slabling::TVrmFormat format = slabling::TVrmFormat::Vrm0, bool expressions = false,
            bool mirroredBack = false, bool thumbnail = false, bool drawn = false) {
  slabling::TExportOptions options;
  options.Format = format;
  options.MirrorBack = mirroredBack;
  if (thumbnail) options.Thumbnail = slabling::TExportOptions::TThumbnail::Auto;
  if (expressions) {
    options.ExpressionSource(slabling::TExpressionPicture::Blink) = slabling::SidePictureSource(kBlink);
    options.ExpressionSource(slabling::TExpressionPicture::Mouth) = slabling::SidePictureSource(kMouth);
  }
  const slabling::TPictureSource blank{
      [] { return std::make_unique<slabling::TPngImage>(slabling::BlankSidePicture()); },
      std::uint64_t(slabling::kBlankSideSize) * slabling::kBlankSideSize * 4, {}, {}};
  const auto vrm = slabling::MakeAvatar(slabling::SidePictureSource(drawn ? kDrawn : kFront),
                                        mirroredBack ? blank
                                                     : slabling::SidePictureSource(drawn ? kDrawn : kBack),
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

void BM_Export_AsItIs_Slabling(benchmark::State& state) {
  for (auto _ : state) Export(slabling::TVrmFormat::Vrm0, false, false, true);
  state.counters["output_bytes"] = double(fs::file_size(kOut));
}
BENCHMARK(BM_Export_AsItIs_Slabling)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void BM_Export_AsItIs_Libspng(benchmark::State& state) {
  for (auto _ : state) {
    slabling::png::SetQuickDecode(false);
    Export(slabling::TVrmFormat::Vrm0, false, false, true);
    slabling::png::SetQuickDecode(true);
  }
  state.counters["output_bytes"] = double(fs::file_size(kOut));
}
BENCHMARK(BM_Export_AsItIs_Libspng)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

// Two drawn pictures (flat colours, transparency): as always, and stored as they are. Each
// exports once before it is timed: the first large export of a process costs more (the system
// finds it fresh large pages), which would fall on whichever runs first alone.
void ExportDrawn(benchmark::State& state, bool asItIs) {
  Export(slabling::TVrmFormat::Vrm0, false, false, asItIs, true);
  for (auto _ : state) Export(slabling::TVrmFormat::Vrm0, false, false, asItIs, true);
  state.counters["output_bytes"] = double(fs::file_size(kOut));
}
void BM_Export_Drawn_Slabling(benchmark::State& state) {
  ExportDrawn(state, false);
}
BENCHMARK(BM_Export_Drawn_Slabling)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void BM_Export_DrawnAsItIs_Slabling(benchmark::State& state) {
  ExportDrawn(state, true);
}
BENCHMARK(BM_Export_DrawnAsItIs_Slabling)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

void BM_Export_IoFloor(benchmark::State& state) {
  Export(slabling::TVrmFormat::Vrm0, false, false, true);
  const std::uintmax_t bytes = fs::file_size(kOut);
  for (auto _ : state) {
    slabling::TBytes out;
    out.reserve(bytes);
    for (const fs::path& file : {kFront, kBack}) {
      const slabling::TBytes in = slabling::ReadFileBytes(file);
      out.insert(out.end(), in.begin(), in.end());
    }
    out.resize(bytes);
    const int fd = ::open(kOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, out.data(), out.size()) != ssize_t(out.size()) || ::fsync(fd) != 0)
      state.SkipWithError("could not write");
    if (fd >= 0) ::close(fd);
  }
}
BENCHMARK(BM_Export_IoFloor)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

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
           argv[1][6] == 'e', false, argv[1][6] == 'a');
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
      {"BM_Export_MirroredBack_Slabling", "BM_Export_Slabling"},
      {"BM_Export_AsItIs_Slabling", "BM_Export_LibpngReencode"},
      {"BM_Export_AsItIs_Slabling", "BM_Export_AsItIs_Libspng"},
      {"BM_Export_AsItIs_Slabling", "BM_Export_IoFloor"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const long peak = slabling::bench::RunSelf("--peak");
  const long peak1 = slabling::bench::RunSelf("--peak1");
  const long peakExpressions = slabling::bench::RunSelf("--peake");
  const long peakAsItIs = slabling::bench::RunSelf("--peaka");
  std::printf("export peak memory: VRM 0.x %.1f MB, VRM 1.0 %.1f MB, with expression pictures "
              "%.1f MB, photos stored as they are %.1f MB (the raw pixels of both pictures: "
              "%.1f MB)\n",
              double(peak) / 1e6, double(peak1) / 1e6, double(peakExpressions) / 1e6,
              double(peakAsItIs) / 1e6, 2.0 * kSize * kSize * 4 / 1e6);
}
