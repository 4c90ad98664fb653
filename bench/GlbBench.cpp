// GLB load + save of a ~40 MB file (many buffer views, ~130 KB of JSON, two embedded PNGs):
// ours beside tinygltf loading and saving the same file, both from and to disk. Also reports
// each one's peak memory (measured in a fresh process) and whether the result is the input
// byte for byte; and a save whose size is known first, planned beside counted.
#include <tiny_gltf.h>
#include <zlib.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "BenchSupport.h"
#include "GltfJson.h"
#include "gltf/UGltf.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void PutUInt32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  Bytes chunk(type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  for (int i = 3; i >= 0; --i) png.push_back(std::uint8_t(data.size() >> (8 * i)));
  png.insert(png.end(), chunk.begin(), chunk.end());
  const std::uint32_t crc = std::uint32_t(::crc32(0, chunk.data(), uInt(chunk.size())));
  for (int i = 3; i >= 0; --i) png.push_back(std::uint8_t(crc >> (8 * i)));
}

// A photo-like RGBA picture as a PNG file.
Bytes MakePng(std::uint32_t size, std::uint32_t seed) {
  Bytes raw;
  raw.reserve(std::size_t(size) * (size * 4 + 1));
  std::uint32_t noise = seed;
  for (std::uint32_t y = 0; y < size; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < size; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const std::uint8_t grain = std::uint8_t(noise >> 28);
      raw.push_back(std::uint8_t((x * 255 / size) + grain));
      raw.push_back(std::uint8_t((y * 255 / size) + grain));
      raw.push_back(std::uint8_t(((x ^ y) & 0xFF) / 2 + grain));
      raw.push_back(255);
    }
  }
  uLongf length = compressBound(uLong(raw.size()));
  Bytes compressed(length);
  ::compress2(compressed.data(), &length, raw.data(), uLong(raw.size()), 6);
  compressed.resize(length);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  for (std::uint32_t v : {size, size})
    for (int i = 3; i >= 0; --i) header.push_back(std::uint8_t(v >> (8 * i)));
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", compressed);
  PutChunk(png, "IEND", {});
  return png;
}

// The test file: packed, so that a faithful load + save gives it back byte for byte.
const fs::path& TestFile() {
  static const fs::path path = [] {
    const std::size_t views = 500, viewLength = 72000;
    const Bytes pngs[2] = {MakePng(1400, 1), MakePng(1400, 2)};
    std::string json =
        slabling::bench::GltfJson(120 << 10, views, viewLength, {pngs[0].size(), pngs[1].size()});
    while (json.size() % 4) json += ' ';

    Bytes bin(views * viewLength);
    std::mt19937 random(3);
    for (auto& b : bin) b = std::uint8_t(random());
    for (const Bytes& png : pngs) bin.insert(bin.end(), png.begin(), png.end());
    while (bin.size() % 4) bin.push_back(0);

    Bytes glb = {'g', 'l', 'T', 'F'};
    PutUInt32(glb, 2);
    PutUInt32(glb, std::uint32_t(28 + json.size() + bin.size()));
    PutUInt32(glb, std::uint32_t(json.size()));
    glb.insert(glb.end(), {'J', 'S', 'O', 'N'});
    glb.insert(glb.end(), json.begin(), json.end());
    PutUInt32(glb, std::uint32_t(bin.size()));
    glb.insert(glb.end(), {'B', 'I', 'N', 0});
    glb.insert(glb.end(), bin.begin(), bin.end());

    const fs::path file = fs::temp_directory_path() / "slabling-bench-input.glb";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(glb.data()), std::streamsize(glb.size()));
    return file;
  }();
  return path;
}

fs::path OutputFile(const char* who) {
  return fs::temp_directory_path() / (std::string("slabling-bench-") + who + ".glb");
}

void SlablingLoadSave(const fs::path& in, const fs::path& out) {
  slabling::TGlb glb;
  glb.LoadFromFile(in);
  glb.SaveToFile(out);
}

bool TinyGltfLoadSave(const fs::path& in, const fs::path& out) {
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string error, warning;
  if (!loader.LoadBinaryFromFile(&model, &error, &warning, in.string())) return false;
  return loader.WriteGltfSceneToFile(&model, out.string(), true, true, false, true);
}

void BM_Glb_Slabling(benchmark::State& state) {
  const fs::path in = TestFile(), out = OutputFile("slabling");
  for (auto _ : state) SlablingLoadSave(in, out);
  state.SetBytesProcessed(std::int64_t(state.iterations() * fs::file_size(in)));
}
BENCHMARK(BM_Glb_Slabling)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Glb_TinyGltf(benchmark::State& state) {
  const fs::path in = TestFile(), out = OutputFile("tinygltf");
  for (auto _ : state)
    if (!TinyGltfLoadSave(in, out)) state.SkipWithError("tinygltf failed");
  state.SetBytesProcessed(std::int64_t(state.iterations() * fs::file_size(in)));
}
BENCHMARK(BM_Glb_TinyGltf)->Unit(benchmark::kMillisecond)->UseRealTime();

// What an export that reports the saved size does: the size first, then the file (here into
// memory, so that the disk does not hide the difference). Planned, the document is checked and
// serialised once; counted by a save into a counting stream, twice.
void BM_Glb_SizeThenSave_Planned(benchmark::State& state) {
  slabling::TGlb glb;
  glb.LoadFromFile(TestFile());
  std::uint64_t size = 0, written = 0;
  for (auto _ : state) {
    const slabling::TGlb::TSavePlan plan = glb.PlanSave();
    size = plan.Size();
    slabling::TMemoryStream stream;
    stream.Reserve(size);
    glb.WritePlan(plan, stream);
    written = stream.Size();
  }
  if (size != written) state.SkipWithError("the planned size is not the file's");
  state.SetBytesProcessed(std::int64_t(state.iterations() * size));
}
BENCHMARK(BM_Glb_SizeThenSave_Planned)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Glb_SizeThenSave_Counted(benchmark::State& state) {
  slabling::TGlb glb;
  glb.LoadFromFile(TestFile());
  std::uint64_t size = 0, written = 0;
  for (auto _ : state) {
    slabling::TCountingStream counter;
    glb.SaveToStream(counter);
    size = counter.Size();
    slabling::TMemoryStream stream;
    stream.Reserve(size);
    glb.SaveToStream(stream);
    written = stream.Size();
  }
  if (size != written) state.SkipWithError("the counted size is not the file's");
  state.SetBytesProcessed(std::int64_t(state.iterations() * size));
}
BENCHMARK(BM_Glb_SizeThenSave_Counted)->Unit(benchmark::kMillisecond)->UseRealTime();

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y), {});
}

}  // namespace

int main(int argc, char** argv) {
  // In a fresh process: one load + save, then the memory it took beyond the start.
  if (argc == 3 && (std::strcmp(argv[1], "--peak=slabling") == 0 ||
                    std::strcmp(argv[1], "--peak=tinygltf") == 0)) {
    const long before = slabling::bench::StatusBytes("VmRSS");
    if (std::strcmp(argv[1], "--peak=slabling") == 0)
      SlablingLoadSave(argv[2], OutputFile("slabling"));
    else
      TinyGltfLoadSave(argv[2], OutputFile("tinygltf"));
    std::printf("%ld\n", slabling::bench::StatusBytes("VmHWM") - before);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  const double size = double(fs::file_size(TestFile()));
  std::printf("GLB file: %.1f MB\n", size / 1e6);
  slabling::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
      {"BM_Glb_Slabling", "BM_Glb_TinyGltf"},
      {"BM_Glb_SizeThenSave_Planned", "BM_Glb_SizeThenSave_Counted"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (const char* who : {"slabling", "tinygltf"}) {
    const long peak =
        slabling::bench::RunSelf(std::string("--peak=") + who + " " + TestFile().string());
    std::printf("%-9s peak memory %.1f MB = %.2fx the file; output %s the input byte for byte\n",
                who, double(peak) / 1e6, double(peak) / size,
                SameBytes(TestFile(), OutputFile(who)) ? "is" : "is NOT");
  }
  return 0;
}
