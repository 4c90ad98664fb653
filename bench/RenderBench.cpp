// The renderer with two 4096 x 4096 photo-like pictures: one preview frame (what a slider move
// costs: a draw and the read-back of 512 x 512 pixels, the scene already uploaded), and
// `slabling-cli render` of the exported file at 512 px (load, decode, upload, draw). Beside
// them, in the same run: an empty frame of the same size, the floor of any frame. Mesa's
// software rasterizer through EGL, as on a machine without a GPU.
#include <filesystem>

#include "BenchSupport.h"
#include "Pictures.h"
#include "export/UExport.h"
#include "render/UOffscreen.h"

namespace {

namespace fs = std::filesystem;
const fs::path kFile = fs::temp_directory_path() / "slabling-bench-render.vrm";

slabling::TRgbaImage Rgba(const slabling::TPngImage& picture) {
  return {picture.Width(), picture.Height(), picture.ToRGBA8()};
}

void BM_PreviewFrame(benchmark::State& state) {
  const slabling::TPngImage front = slabling::bench::PhotoPicture(4096, 1);
  const slabling::TPngImage back = slabling::bench::PhotoPicture(4096, 2);
  const std::unique_ptr<slabling::TVrm> model =
      slabling::BuildAvatar(512, 71, slabling::TExportOptions());
  const slabling::TScene scene = slabling::BuildScene(*model, {{0, Rgba(front)}, {1, Rgba(back)}});
  slabling::TOffscreenContext context;
  slabling::TRenderer renderer(&slabling::TOffscreenContext::GetProcAddress);
  renderer.SetScene(scene);
  slabling::TOverlay overlay{true, true, scene.Viewpoint};
  for (auto _ : state) {
    overlay.MarkerAt[1] += 0.001;  // the slider moved
    benchmark::DoNotOptimize(
        renderer.Render(512, 512, slabling::TCamera::For(slabling::TCamera::TView::Front, -1), overlay));
  }
}
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_RenderCommand(benchmark::State& state) {
  if (!fs::exists(kFile))
    slabling::ExportAvatar(slabling::bench::PhotoPicture(4096, 1),
                           slabling::bench::PhotoPicture(4096, 2), 512, 71, kFile);
  for (auto _ : state) {
    slabling::TVrm model;
    model.LoadFromFile(kFile);
    benchmark::DoNotOptimize(slabling::RenderView(model, slabling::TCamera::TView::Front, 512));
  }
}
BENCHMARK(BM_RenderCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_EmptyFrameBaseline(benchmark::State& state) {
  slabling::TOffscreenContext context;
  slabling::TRenderer renderer(&slabling::TOffscreenContext::GetProcAddress);
  renderer.SetScene(slabling::TScene());
  for (auto _ : state)
    benchmark::DoNotOptimize(renderer.Render(512, 512, slabling::TCamera(), slabling::TOverlay()));
}
BENCHMARK(BM_EmptyFrameBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  slabling::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
      {"BM_PreviewFrame", "BM_EmptyFrameBaseline"}, {"BM_RenderCommand", "BM_EmptyFrameBaseline"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  fs::remove(kFile);
}
