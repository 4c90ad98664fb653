// Writes the benchmarks' pictures as PNG files, for the benchmarks that time whole programs on
// files (the web page against slabling-cli):
//   make-photos SIZE FOLDER   writes FOLDER/front.png and FOLDER/back.png (photo-like) and
//                             FOLDER/drawn.png (a flat illustration), SIZE x SIZE each
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "Pictures.h"
#include "picture/UPictureCodec.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-photos SIZE FOLDER\n";
    return 2;
  }
  const auto size = std::uint32_t(std::strtoul(argv[1], nullptr, 10));
  const std::filesystem::path folder = argv[2];
  std::filesystem::create_directories(folder);
  slabling::SavePictureFile(slabling::bench::PhotoPicture(size, 1), folder / "front.png");
  slabling::SavePictureFile(slabling::bench::PhotoPicture(size, 2), folder / "back.png");
  slabling::SavePictureFile(slabling::bench::FlatPicture(size), folder / "drawn.png");
  return 0;
}
