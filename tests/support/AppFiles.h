// The files a window test works with: a folder of its own, removed afterwards, and small PNG
// pictures of one colour written into it.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include "picture/UPngImage.h"

namespace slabling::test {

class TAppFiles {
 public:
  QString Folder() const { return FDir.path(); }
  QString Path(const QString& name) const { return FDir.filePath(name); }

  // An 8-bit RGB picture of one colour (red, 10, blue), written as `name`; gives its path.
  QString WritePng(const QString& name, std::uint32_t width, std::uint32_t height,
                   std::uint8_t red, std::uint8_t blue = 20) const {
    TPngImage picture(TPngColorType::RGB, 8, width, height);
    picture.FillColor(red, 10, blue);
    picture.SaveToFile(Path(name).toStdString());
    return Path(name);
  }

 private:
  QTemporaryDir FDir;
};

}  // namespace slabling::test
