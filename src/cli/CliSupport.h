// What the commands of slabling-cli share: failures that name their file, JSON output helpers,
// and reading and writing picture files.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "json/UJSON.h"
#include "picture/UGraphics.h"

namespace slabling::cli {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A failure and the file it belongs to, carried to the one place that reports it.
struct TFileError {
  std::string FileName;
  std::string Message;
};

// Runs `action`; any exception it throws becomes a TFileError for `fileName`.
template <typename F>
auto OnFile(const std::string& fileName, F&& action) {
  try {
    return action();
  } catch (const std::bad_alloc&) {
    throw TFileError{fileName, "out of memory"};
  } catch (const std::exception& e) {
    throw TFileError{fileName, e.what()};
  }
}

inline std::unique_ptr<TJSONValue> Count(std::uint64_t n) {
  return std::make_unique<TJSONNumber>(std::to_string(n));
}
inline std::unique_ptr<TJSONValue> Text(std::string text) {
  return std::make_unique<TJSONString>(std::move(text));
}
inline std::unique_ptr<TJSONValue> Null() {
  return std::make_unique<TJSONNull>();
}

// "PNG RGBA 8-bit", "PNG palette 4-bit", "JPEG".
std::string PixelFormatName(const TPictureHeader& header);

// A PNG or JPEG file, told apart by its first bytes.
std::unique_ptr<TGraphic> LoadPicture(const std::string& fileName);

// Writes a picture as PNG when the name ends in ".png", as JPEG when it ends in ".jpg" or
// ".jpeg", and in its own format otherwise; atomically.
void WritePicture(const TGraphic& picture, const std::string& fileName);

}  // namespace slabling::cli
