// What the commands of slabling-cli share: failures that name their file, the output file
// (or standard output), and the JSON output helpers.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "base/UStreams.h"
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

// The output name that stands for standard output.
inline constexpr std::string_view kStandardOutput = "-";

// Writes the output `output` through `write`: for "-", to standard output as it is (and
// nothing else goes there); otherwise to the file, saved atomically. A failure to write names
// the file, or "standard output".
void WriteOutput(const std::string& output, const std::function<void(TStream&)>& write);

inline std::unique_ptr<TJSONValue> Null() {
  return std::make_unique<TJSONNull>();
}

}  // namespace slabling::cli
