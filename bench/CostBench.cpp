// What the largest inputs cost `slabling-cli`, measured in child processes of the real command
// (their peak resident memory from wait4, their wall time), each beside a baseline of the same
// run: exporting one 16-bit side with a blank back.
//
//   three 16-bit pictures: a 16384 x 4096 RGBA 16-bit front with its eyes-closed and mouth-open
//     pictures, exported to VRM 0.x (the front stored as it is, the others compared with it);
//   a side beside a chunk of a gigabyte: the 16-bit front with an unknown ancillary chunk that
//     takes its file to the largest a picture file may be (1 GiB), exported;
//   render of two: `render` of the VRM 0.x export with the 16-bit front on both sides;
//   JPEG scans: a 192 KB progressive JPEG of 16384 x 4096 with 499 scans (and one with 40),
//     exported: refused; beside them a noisy 16384 x 4096 JPEG as libjpeg writes progressive
//     files (10 scans, 77 MB), exported.
// The numbers are printed as counters: "peak_MiB" and "seconds" of the one child run.
//
// `cost_bench --write-files DIR` writes the inputs, for measuring the command by hand.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Pictures.h"
#include "HostileJpeg.h"
#include "base/UStreams.h"
#include "picture/UPngImage.h"

namespace {

namespace fs = std::filesystem;
using namespace slabling;

constexpr std::uint32_t kWidth = 16384, kHeight = 4096;

// The front: smooth 16-bit colour all over; `which` 1 closes its eyes (a band redrawn), 2 opens
// its mouth (another), as an artist redraws a picture.
TPngImage Front16(int which) {
  TPngImage picture(TPngColorType::RGBA, 16, kWidth, kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    std::uint8_t* row = picture.Scanline(y).data();
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint16_t v[4] = {std::uint16_t(x * 4), std::uint16_t(y * 16), std::uint16_t((x + y) * 3),
                            65535};
      const bool eyes = which == 1 && y >= 1200 && y < 1400 && x >= 6000 && x < 10000;
      const bool mouth = which == 2 && y >= 2600 && y < 2900 && x >= 7000 && x < 9000;
      if (eyes || mouth) v[0] = v[1] = v[2] = 2000;
      for (int c = 0; c < 4; ++c) {
        row[8 * x + 2 * c] = std::uint8_t(v[c] >> 8);
        row[8 * x + 2 * c + 1] = std::uint8_t(v[c]);
      }
    }
  }
  return picture;
}

// A noisy picture as a progressive JPEG of libjpeg's 10 scans, 4:4:4.
void WriteProgressiveJpeg(const fs::path& file) {
  std::vector<unsigned char> rgb(std::size_t(kWidth) * kHeight * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = std::uint8_t(((i * 2654435761u) >> 13) / 2 + ((i / 3) % kWidth) / 128);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long length = 0;
  tjCompress2(handle, rgb.data(), int(kWidth), 0, int(kHeight), TJPF_RGB, &out, &length, TJSAMP_444,
              90, TJFLAG_PROGRESSIVE);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<char*>(out), std::streamsize(length));
  tjFree(out);
  tjDestroy(handle);
}

void WriteFiles(const fs::path& dir) {
  fs::create_directories(dir);
  for (int which = 0; which < 3; ++which) {
    static const char* const kNames[] = {"front16.png", "blink16.png", "mouth16.png"};
    if (!fs::exists(dir / kNames[which])) Front16(which).SaveToFile(dir / kNames[which]);
  }
  if (!fs::exists(dir / "chunk16.png"))
    slabling::bench::WriteWithHugeChunk(dir / "front16.png", dir / "chunk16.png");
  const auto jpeg = [&](const char* name, std::uint32_t scans) {
    const std::vector<std::uint8_t> bytes = test::ManyScanJpeg(kWidth, kHeight, scans);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  jpeg("scans499.jpg", 499);
  jpeg("scans40.jpg", 40);
  if (!fs::exists(dir / "photo.jpg")) WriteProgressiveJpeg(dir / "photo.jpg");
}

fs::path Dir() {
  static const fs::path dir = fs::temp_directory_path() / "slabling-cost-bench";
  return dir;
}

struct TRun {
  int Status = -1;
  double PeakMiB = 0, Seconds = 0;
};

// Runs slabling-cli with `arguments` (its output thrown away) and measures it.
TRun RunCli(const std::vector<std::string>& arguments) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    std::string cli = SLABLING_CLI;
    argv.push_back(cli.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  TRun run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.PeakMiB = double(usage.ru_maxrss) / 1024;  // KiB
  return run;
}

void Measure(benchmark::State& state, const std::vector<std::string>& arguments, int status) {
  WriteFiles(Dir());
  TRun run;
  for (auto _ : state) {
    run = RunCli(arguments);
    state.SetIterationTime(run.Seconds);
  }
  if (run.Status != status)
    state.SkipWithError(("exit status " + std::to_string(run.Status)).c_str());
  state.counters["peak_MiB"] = run.PeakMiB;
  state.counters["seconds"] = run.Seconds;
}

std::string In(const char* name) {
  return (Dir() / name).string();
}

void BM_ThreeSixteenBitPictures(benchmark::State& state) {
  Measure(state,
          {"export", In("front16.png"), "-", "--blink", In("blink16.png"), "--mouth",
           In("mouth16.png"), "-o", In("three.vrm")},
          0);
}
BENCHMARK(BM_ThreeSixteenBitPictures)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_SideBesideAGigabyteChunk(benchmark::State& state) {
  Measure(state, {"export", In("chunk16.png"), "-", "-o", In("chunk.vrm")}, 0);
}
BENCHMARK(BM_SideBesideAGigabyteChunk)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_RenderOfTwo(benchmark::State& state) {
  WriteFiles(Dir());
  if (!fs::exists(Dir() / "two.vrm"))
    RunCli({"export", In("front16.png"), In("front16.png"), "-o", In("two.vrm")});
  Measure(state, {"render", In("two.vrm"), "-o", In("two.png")}, 0);
}
BENCHMARK(BM_RenderOfTwo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_JpegOf499Scans(benchmark::State& state) {
  Measure(state, {"export", In("scans499.jpg"), "-", "-o", In("scans.vrm")}, 1);
}
BENCHMARK(BM_JpegOf499Scans)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_JpegOf40Scans(benchmark::State& state) {
  Measure(state, {"export", In("scans40.jpg"), "-", "-o", In("scans.vrm")}, 1);
}
BENCHMARK(BM_JpegOf40Scans)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ProgressivePhoto(benchmark::State& state) {
  Measure(state, {"export", In("photo.jpg"), "-", "-o", In("photo.vrm")}, 0);
}
BENCHMARK(BM_ProgressivePhoto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_OneSixteenBitSideBaseline(benchmark::State& state) {
  Measure(state, {"export", In("front16.png"), "-", "-o", In("one.vrm")}, 0);
}
BENCHMARK(BM_OneSixteenBitSideBaseline)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-files") {
    WriteFiles(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  const char* const baseline = "BM_OneSixteenBitSideBaseline";
  slabling::bench::RatioReporter reporter({{"BM_ThreeSixteenBitPictures", baseline},
                                           {"BM_SideBesideAGigabyteChunk", baseline},
                                           {"BM_RenderOfTwo", baseline},
                                           {"BM_JpegOf499Scans", baseline},
                                           {"BM_JpegOf40Scans", baseline},
                                           {"BM_ProgressivePhoto", baseline}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fs::remove_all(Dir());
  return 0;
}
