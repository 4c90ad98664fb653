// What the commands of slabling-cli share: failures that name their file, and the JSON output
// helpers.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "json/UJSONHelper.h"

namespace slabling::cli {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A failure and the file it belongs to, carried to the one place that reports it.
struct TFileError {
  std::string FileName;
  std::string Message;
};

// Runs `action`; any exception it throws becomes a TFileError for the file the error names
// (a file it was writing, a picture it was reading), or else for `fileName`.
template <typename F>
auto OnFile(const std::string& fileName, F&& action) {
  try {
    return action();
  } catch (const std::bad_alloc&) {
    throw TFileError{fileName, "out of memory"};
  } catch (const Exception& e) {
    throw TFileError{e.Facts().File.empty() ? fileName : e.Facts().File, e.what()};
  } catch (const std::exception& e) {
    throw TFileError{fileName, e.what()};
  }
}

inline std::unique_ptr<TJSONValue> Null() {
  return std::make_unique<TJSONNull>();
}

}  // namespace slabling::cli
