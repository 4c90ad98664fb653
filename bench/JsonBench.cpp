// JSON parse + write + free of a ~5 MB glTF JSON text: ours, which keeps every byte (member
// order, duplicate names, number texts), beside RapidJSON, which keeps numbers as binary values.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "BenchSupport.h"
#include "GltfJson.h"
#include "json/UJSON.h"

namespace {

const std::string& Text() {
  static const std::string text = slabling::bench::GltfJson(5 << 20);
  return text;
}

void BM_Json_Slabling(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    auto document = slabling::ParseJSONValue(text);
    slabling::TBytes written = document->ToBytes();
    benchmark::DoNotOptimize(written.data());
    if (written.size() != text.size()) state.SkipWithError("not byte for byte");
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("JSON text: %zu bytes\n", Text().size());
  slabling::bench::RatioReporter reporter(
      std::vector<std::pair<std::string, std::string>>{{"BM_Json_Slabling", "BM_Json_RapidJSON"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
