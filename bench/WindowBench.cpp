// How soon a dropped 4096 x 4096 picture is on screen, on Qt's offscreen platform: the window's
// drop handler (which only starts the reading), and the whole way to the first paint of its
// panel (read, decode, shrink to what the window draws, scaled to the panel). Beside them, in
// the same run: Qt's own PNG reader loading and scaling the same file. The bound is half a
// second to the screen, and no wait at all in the handler.
//
// Also the window's memory with the largest pictures (16384 x 4096, 16-bit RGBA) on both sides,
// each measured in a fresh process: what it holds while idle, and its peak through an export
// in VRM 1.0 with the automatic thumbnail and no texture limit; and the same with each picture
// in a file of 1 GiB (an unknown chunk beside the picture).
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstring>

#include "BenchSupport.h"
#include "Pictures.h"
#include "UMainWindow.h"

namespace {

QString PictureFile() {
  static QTemporaryDir dir;
  static const QString file = [] {
    const QString name = dir.filePath("photo-4096.png");
    slabling::bench::PhotoPicture(4096, 3).SaveToFile(name.toStdString());
    return name;
  }();
  return file;
}

struct TWindow {
  QTemporaryDir Settings;
  slabling::TMainWindow Window{
      std::make_unique<QSettings>(Settings.filePath("s.ini"), QSettings::IniFormat)};
};

void BM_DropHandler_Slabling(benchmark::State& state) {
  TWindow window;
  window.Window.show();
  const QString file = PictureFile();
  for (auto _ : state) {
    window.Window.Form->ddFront->DropFiles({file});
    state.PauseTiming();
    window.Window.Form->WaitForPictures();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DropHandler_Slabling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DropToScreen_Slabling(benchmark::State& state) {
  TWindow window;
  window.Window.show();
  const QString file = PictureFile();
  for (auto _ : state) {
    window.Window.Form->ddFront->DropFiles({file});
    window.Window.Form->WaitForPictures();
    window.Window.Form->pbFront->repaint();  // paints now, as the event loop would next
  }
}
BENCHMARK(BM_DropToScreen_Slabling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_DropToScreen_QtReader(benchmark::State& state) {
  const QString file = PictureFile();
  for (auto _ : state) {
    const QImage image(file);
    benchmark::DoNotOptimize(
        image.scaled(512, 512, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).width());
  }
}
BENCHMARK(BM_DropToScreen_QtReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The window with the largest pictures on both sides: what it holds once they are shown, or
// its peak through an export.
long LargestPicturesMemory(bool exportToo, bool hugeChunk) {
  QTemporaryDir dir;
  QString picture = dir.filePath("largest16.png");
  slabling::TPngImage(slabling::TPngColorType::RGBA, 16, 16384, 4096)
      .SaveToFile(picture.toStdString());
  if (hugeChunk) {
    // The same picture in a file of 1 GiB: an unknown chunk the window has no need of.
    const QString large = dir.filePath("chunk16.png");
    slabling::bench::WriteWithHugeChunk(picture.toStdString(), large.toStdString());
    picture = large;
  }
  TWindow window;
  window.Window.show();
  QApplication::processEvents();
  slabling::bench::ResetPeak();
  const long before = slabling::bench::StatusBytes("VmRSS");
  window.Window.OpenPictures({picture, picture});
  window.Window.Form->WaitForPictures();
  window.Window.Form->pbFront->repaint();
  window.Window.Form->pbBack->repaint();
  if (!exportToo) return slabling::bench::StatusBytes("VmRSS") - before;
  slabling::TExportOptions options = window.Window.Form->ExportOptions();
  options.Format = slabling::TVrmFormat::Vrm1;
  options.Thumbnail = slabling::TExportOptions::TThumbnail::Auto;
  options.MaxTextureSize = 0;
  window.Window.Form->SetExportOptions(options);
  window.Window.ExecuteFirstExport = [](slabling::TFirstExportDialog& dialog) {
    dialog.edTitle->setText("Largest");
    dialog.edAuthor->setText("Bench");
    return true;
  };
  window.Window.ExecuteExportCheck = [](slabling::TExportCheckDialog& check) {
    check.WriteButton()->click();
  };
  window.Window.Form->sd.Executor = [&](QWidget*, const slabling::TFileDialog&) {
    return std::optional<QString>(dir.filePath("largest.vrm"));
  };
  window.Window.Form->Export();
  window.Window.WaitForExport();
  return slabling::bench::StatusBytes("VmHWM") - before;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc == 2 && std::strncmp(argv[1], "--peak-", 7) == 0) {
    const bool exportToo = std::strncmp(argv[1], "--peak-export", 13) == 0;
    const bool hugeChunk = std::strstr(argv[1], "-chunk") != nullptr;
    std::printf("%ld\n", LargestPicturesMemory(exportToo, hugeChunk));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  slabling::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
      {"BM_DropToScreen_Slabling", "BM_DropToScreen_QtReader"},
      {"BM_DropHandler_Slabling", "BM_DropToScreen_QtReader"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("window memory with two 16384 x 4096 16-bit pictures: %.1f MB idle, %.1f MB at the "
              "peak of a VRM 1.0 export without texture limit (decoded: %.1f MB each)\n",
              double(slabling::bench::RunSelf("--peak-idle")) / 1e6,
              double(slabling::bench::RunSelf("--peak-export")) / 1e6, 16384.0 * 4096 * 8 / 1e6);
  std::printf("the same pictures in files of 1 GiB (an unknown chunk beside each): %.1f MB idle, "
              "%.1f MB at the peak of the export\n",
              double(slabling::bench::RunSelf("--peak-idle-chunk")) / 1e6,
              double(slabling::bench::RunSelf("--peak-export-chunk")) / 1e6);
}
