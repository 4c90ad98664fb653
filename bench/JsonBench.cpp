// JSON parse + write + free of a 52 MB glTF JSON text: ours, which keeps every byte (member
// order, duplicate names, number texts), beside RapidJSON, which keeps numbers as binary values.
//
// A parse checks the text and makes containers' parts only when they are asked for: the round
// trip writes untouched containers straight from their text. Beside it, each parse followed by
// a walk that reads every value, as a program using the whole document does.
//
// Warm: many parses in one process, as Google Benchmark runs them. Cold: one parse + write per
// fresh process (this program again, reading the text from a file), as a command-line run does
// it; the child's CPU time comes from wait4, its peak resident memory from the child itself.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "GltfJson.h"
#include "json/UJSON.h"

namespace {

constexpr std::size_t kTextBytes = 52'000'000;
constexpr int kColdRuns = 5;

const std::string& Text() {
  static const std::string text = slabling::bench::GltfJson(kTextBytes);
  return text;
}

void BM_Json_Slabling(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    auto document = slabling::ParseJSONValue(text);
    slabling::TBytes written = document->ToBytes();
    benchmark::DoNotOptimize(written.data());
    if (written.size() != text.size() || std::memcmp(written.data(), text.data(), text.size()) != 0)
      state.SkipWithError("not byte for byte");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_Json_Slabling)->Unit(benchmark::kMillisecond);

void BM_Json_RapidJSON(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_Json_RapidJSON)->Unit(benchmark::kMillisecond);

// Every value read: each container opened, each string's and number's text looked at.
std::size_t WalkOurs(const slabling::TJSONValue& value) {
  if (const auto* array = value.AsArray()) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < array->Count(); ++i) sum += WalkOurs(array->Items(i));
    return sum;
  }
  if (const auto* object = value.AsObject()) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < object->Count(); ++i)
      sum += object->Pairs(i).Name.size() + WalkOurs(*object->Pairs(i).Value);
    return sum;
  }
  if (const auto* string = value.AsString()) return string->Text().size();
  return 1;
}

std::size_t WalkRapidJSON(const rapidjson::Value& value) {
  if (value.IsArray()) {
    std::size_t sum = 0;
    for (const auto& element : value.GetArray()) sum += WalkRapidJSON(element);
    return sum;
  }
  if (value.IsObject()) {
    std::size_t sum = 0;
    for (const auto& member : value.GetObject())
      sum += member.name.GetStringLength() + WalkRapidJSON(member.value);
    return sum;
  }
  if (value.IsString()) return value.GetStringLength();
  if (value.IsNumber()) return std::size_t(value.GetDouble() != 0) + 1;
  return 1;
}

void BM_Json_Walk_Slabling(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    auto document = slabling::ParseJSONValue(text);
    benchmark::DoNotOptimize(WalkOurs(*document));
    slabling::TBytes written = document->ToBytes();
    benchmark::DoNotOptimize(written.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_Json_Walk_Slabling)->Unit(benchmark::kMillisecond);

void BM_Json_Walk_RapidJSON(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(WalkRapidJSON(document));
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_Json_Walk_RapidJSON)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Cold runs

slabling::TBytes ReadFile(const char* path) {
  slabling::TBytes bytes;
  FILE* file = std::fopen(path, "rb");
  if (!file) return bytes;
  std::fseek(file, 0, SEEK_END);
  bytes.resize(std::size_t(std::ftell(file)));
  std::fseek(file, 0, SEEK_SET);
  if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  std::fclose(file);
  return bytes;
}

int ColdRun(const std::string& which, const char* path);

// The child: one parse + write of the file, then its peak memory on standard output. The exit
// status says whether the text came back (ours: byte for byte; RapidJSON: at all).
int ColdChild(const std::string& which, const char* path) {
  const int status = ColdRun(which, path);
  // Its own high-water mark, which begins at its exec: the rusage a parent reads would count
  // the memory the parent had when it forked the child.
  std::printf("%ld\n", slabling::bench::StatusBytes("VmHWM"));
  return status;
}

int ColdRun(const std::string& which, const char* path) {
  const slabling::TBytes text = ReadFile(path);
  if (text.empty()) return 2;
  if (which == "slabling") {
    auto document = slabling::ParseJSONValue(text);
    if (!document) return 3;
    const slabling::TBytes written = document->ToBytes();
    return written == text ? 0 : 4;
  }
  rapidjson::Document document;
  document.Parse(reinterpret_cast<const char*>(text.data()), text.size());
  if (document.HasParseError()) return 3;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return buffer.GetSize() > 0 ? 0 : 4;
}

struct TColdRun {
  double CpuSeconds = 0;
  double WallSeconds = 0;
  long MaxRssBytes = 0;
};

bool RunCold(const std::string& which, const std::string& path, TColdRun& run) {
  const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
  const std::string argument = "--cold=" + which;
  int output[2];
  if (::pipe(output) != 0) return false;
  timespec start{}, end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    ::close(output[0]);
    ::close(output[1]);
    ::execl(self.c_str(), self.c_str(), argument.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  char reported[64] = {};
  std::size_t got = 0;
  for (ssize_t n; got + 1 < sizeof reported &&
                  (n = ::read(output[0], reported + got, sizeof reported - 1 - got)) > 0;)
    got += std::size_t(n);
  ::close(output[0]);
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return false;
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("cold %s: the child failed (status %d)\n", which.c_str(), status);
    return false;
  }
  run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.WallSeconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
  run.MaxRssBytes = std::atol(reported);
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs ours and RapidJSON in turn, kColdRuns times each, and prints the medians.
void ReportColdRuns() {
  char path[] = "/tmp/slabling-json-bench-XXXXXX";
  const int descriptor = ::mkstemp(path);
  if (descriptor < 0) return;
  const std::string& text = Text();
  const bool written = ::write(descriptor, text.data(), text.size()) == ssize_t(text.size());
  ::close(descriptor);
  if (written) {
    const char* names[] = {"slabling", "rapidjson"};
    std::vector<double> cpu[2], wall[2], rss[2];
    for (int round = 0; round < kColdRuns; ++round)
      for (int i = 0; i < 2; ++i) {
        TColdRun run;
        if (!RunCold(names[i], path, run)) continue;
        cpu[i].push_back(run.CpuSeconds);
        wall[i].push_back(run.WallSeconds);
        rss[i].push_back(double(run.MaxRssBytes));
      }
    std::printf("\nCold, one parse + write per process (median of %d; the child reads the file "
                "itself):\n", kColdRuns);
    for (int i = 0; i < 2; ++i) {
      if (cpu[i].empty()) continue;
      std::printf("  %-10s %7.0f ms CPU %7.0f ms wall %7.0f MB peak (%.1fx the text)\n", names[i],
                  Median(cpu[i]) * 1e3, Median(wall[i]) * 1e3, Median(rss[i]) / 1e6,
                  Median(rss[i]) / double(text.size()));
    }
    if (!cpu[0].empty() && !cpu[1].empty())
      std::printf("  %-10s %7.2fx the CPU time of rapidjson, %.2fx its peak memory\n", "slabling",
                  Median(cpu[0]) / Median(cpu[1]), Median(rss[0]) / Median(rss[1]));
  }
  ::unlink(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strncmp(argv[1], "--cold=", 7) == 0) return ColdChild(argv[1] + 7, argv[2]);
  bool cold = true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--no-cold") == 0) cold = false;
  argc = int(std::remove_if(argv + 1, argv + argc,
                            [](const char* a) { return std::strcmp(a, "--no-cold") == 0; }) -
             argv);
  benchmark::Initialize(&argc, argv);
  std::printf("JSON text: %zu bytes\n", Text().size());
  slabling::bench::RatioReporter reporter(
      std::vector<std::pair<std::string, std::string>>{
          {"BM_Json_Slabling", "BM_Json_RapidJSON"},
          {"BM_Json_Walk_Slabling", "BM_Json_Walk_RapidJSON"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (cold) ReportColdRuns();
}
