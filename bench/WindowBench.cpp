// How soon a dropped 4096 x 4096 picture is on screen: the window's drop handler (read, decode,
// keep the picture) and the first paint of its panel (scaled to the panel), on Qt's offscreen
// platform. Beside it, in the same run: Qt's own PNG reader loading and scaling the same file.
// The bound is half a second.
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

void BM_DropToScreen_Slabling(benchmark::State& state) {
  QTemporaryDir settings;
  slabling::TMainWindow window(
      std::make_unique<QSettings>(settings.filePath("s.ini"), QSettings::IniFormat));
  window.show();
  const QString file = PictureFile();
  for (auto _ : state) {
    window.Form->ddFront->DropFiles({file});
    window.Form->pbFront->repaint();  // paints now, as the event loop would next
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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  slabling::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
      {"BM_DropToScreen_Slabling", "BM_DropToScreen_QtReader"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
