// slabling-cli: the Slabling library on the command line.
//
//   slabling-cli info FILE         a JSON summary of a GLB/VRM file
//   slabling-cli repack IN OUT     load a GLB and save it again, repacking its buffer views
//
// Errors go to stderr as "slabling-cli: FILE: message"; the exit status is 1 for a failure and
// 2 for a command line that does not parse.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "base/UStreams.h"
#include "gltf/UGltf.h"
#include "json/UJSON.h"
#include "json/UJSONHelper.h"

namespace slabling {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The file a failure belongs to, carried to the one place that reports it.
struct TFileError {
  std::string FileName;
  std::string Message;
};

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

std::unique_ptr<TJSONValue> Count(std::uint64_t n) {
  return std::make_unique<TJSONNumber>(std::to_string(n));
}

// The chunk lengths as the file's headers state them.
void AddChunkLengths(const std::string& fileName, TJSONObject& info) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  std::uint8_t header[20];
  stream.ReadBuffer(header, sizeof header);
  const std::uint32_t jsonLength = ReadUInt32LE(header + 12);
  info.AddPair("jsonChunkLength", Count(jsonLength));
  std::uint8_t binHeader[8];
  stream.SetPosition(20 + std::uint64_t(jsonLength));
  if (stream.Read(binHeader, sizeof binHeader) == sizeof binHeader)
    info.AddPair("binChunkLength", Count(ReadUInt32LE(binHeader)));
  else
    info.AddPair("binChunkLength", std::make_unique<TJSONNull>());
}

int RunInfo(const std::string& fileName) {
  auto info = std::make_unique<TJSONObject>();
  OnFile(fileName, [&] {
    TGlb glb;
    glb.LoadFromFile(fileName);
    info->AddPair("file", std::make_unique<TJSONString>(fileName));
    info->AddPair("fileSize", Count(std::filesystem::file_size(fileName)));
    AddChunkLengths(fileName, *info);

    auto views = std::make_unique<TJSONArray>();
    TJSONArray* entries = nullptr;
    if (glb.Json().TryGetValue("bufferViews", entries)) {
      for (std::size_t i = 0; i < entries->Count(); ++i) {
        auto view = std::make_unique<TJSONObject>();
        std::int32_t value = 0;
        const TJSONValue& entry = entries->Items(i);
        view->AddPair("byteOffset",
                      entry.TryGetValue("byteOffset", value)
                          ? std::unique_ptr<TJSONValue>(std::make_unique<TJSONNumber>(value))
                          : std::make_unique<TJSONNull>());
        view->AddPair("byteLength",
                      entry.TryGetValue("byteLength", value)
                          ? std::unique_ptr<TJSONValue>(std::make_unique<TJSONNumber>(value))
                          : std::make_unique<TJSONNull>());
        views->Add(std::move(view));
      }
    }
    info->AddPair("bufferViews", std::move(views));

    auto tables = std::make_unique<TJSONObject>();
    const TJSONObject& root = glb.Json();
    for (std::size_t i = 0; i < root.Count(); ++i)
      if (const TJSONArray* table = root.Pairs(i).Value->AsArray())
        tables->AddPair(root.Pairs(i).Name, Count(table->Count()));
    info->AddPair("tables", std::move(tables));
  });
  std::cout << ToIndentedText(*info) << '\n';
  return 0;
}

int RunRepack(const std::string& input, const std::string& output) {
  TGlb glb;
  OnFile(input, [&] { glb.LoadFromFile(input); });
  OnFile(output, [&] { glb.SaveToFile(output); });
  return 0;
}

int Main(int argc, char** argv) {
  CLI::App app{"Slabling: GLB and VRM files on the command line", "slabling-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "slabling-cli 0.1.0");

  std::string infoFile;
  CLI::App* info = app.add_subcommand("info", "Print a JSON summary of a GLB or VRM file");
  info->add_option("FILE", infoFile, "The GLB or VRM file")->required();

  std::string repackIn, repackOut;
  CLI::App* repack =
      app.add_subcommand("repack", "Load a GLB or VRM file and save it again, repacking its data");
  repack->add_option("IN", repackIn, "The file to read")->required();
  repack->add_option("OUT", repackOut, "The file to write (may be IN itself)")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      app.exit(e);
      return 0;
    }
    std::cerr << "slabling-cli: " << e.what() << "\n"
              << "Run 'slabling-cli --help' for the commands and their options.\n";
    return kExitUsage;
  }

  try {
    if (*info) return RunInfo(infoFile);
    if (*repack) return RunRepack(repackIn, repackOut);
  } catch (const TFileError& e) {
    std::cerr << "slabling-cli: " << e.FileName << ": " << e.Message << '\n';
    return kExitFailure;
  } catch (const std::exception& e) {
    std::cerr << "slabling-cli: " << e.what() << '\n';
    return kExitFailure;
  }
  return kExitUsage;
}

}  // namespace
}  // namespace slabling

int main(int argc, char** argv) {
  return slabling::Main(argc, argv);
}
