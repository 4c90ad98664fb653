// slabling-cli: the Slabling library on the command line.
//
//   slabling-cli info FILE                       a JSON summary of a GLB/VRM file
//   slabling-cli repack IN OUT                   load and save again, repacking the data
//   slabling-cli texture FILE INDEX OUT          write a texture's picture to a file
//   slabling-cli texture FILE INDEX --replace PICTURE [-o OUT]
//                                                replace a texture's picture
//
// Errors go to stderr as "slabling-cli: FILE: message"; the exit status is 1 for a failure and
// 2 for a command line that does not parse.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "base/UStreams.h"
#include "gltf/UGltf.h"
#include "json/UJSON.h"
#include "json/UJSONHelper.h"
#include "picture/UJPEGImage.h"
#include "picture/UPngImage.h"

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

std::unique_ptr<TJSONValue> Text(std::string text) {
  return std::make_unique<TJSONString>(std::move(text));
}

std::string FormatName(const TGraphic& picture) {
  const auto* png = dynamic_cast<const TPngImage*>(&picture);
  if (!png) return "JPEG";
  static const char* const kColourTypes[] = {"gray", "", "RGB", "palette", "gray+alpha", "", "RGBA"};
  return std::string("PNG ") + kColourTypes[int(png->ColorType())] + " " +
         std::to_string(png->BitDepth()) + "-bit";
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) != suffix[i])
      return false;
  return true;
}

// A PNG or JPEG file, told apart by its first bytes.
std::unique_ptr<TGraphic> LoadPicture(const std::string& fileName) {
  const TBytes bytes = ReadFileBytes(fileName);
  std::unique_ptr<TGraphic> picture;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
    picture = std::make_unique<TJPEGImage>();
  else
    picture = std::make_unique<TPngImage>();
  TSpanStream stream(bytes);
  picture->LoadFromStream(stream);
  return picture;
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

    auto images = std::make_unique<TJSONArray>();
    for (std::int32_t i = 0;; ++i) {
      std::string name, mimeType;
      std::int32_t bufferView = 0;
      if (!glb.TryGetImage(i, name, mimeType, bufferView)) {
        TJSONArray* table = nullptr;
        if (glb.Json().TryGetValue("images", table) && std::size_t(i) < table->Count()) {
          images->Add(std::make_unique<TJSONNull>());  // an entry without "bufferView"
          continue;
        }
        break;
      }
      auto image = std::make_unique<TJSONObject>();
      image->AddPair("name", Text(name));
      image->AddPair("mimeType", Text(mimeType));
      TBytes block;
      glb.TryGetBufferView(bufferView, block);
      image->AddPair("byteLength", Count(block.size()));
      std::unique_ptr<TGraphic> picture;
      bool decoded = false;
      try {
        decoded = glb.TryGetImageGraphic(i, picture);
      } catch (const EInvalidImageTypeException&) {
      }
      if (decoded) {
        image->AddPair("size", Text(std::to_string(picture->Width()) + " x " +
                                    std::to_string(picture->Height())));
        image->AddPair("pixelFormat", Text(FormatName(*picture)));
      } else {
        image->AddPair("size", std::make_unique<TJSONNull>());
        image->AddPair("pixelFormat", std::make_unique<TJSONNull>());
      }
      images->Add(std::move(image));
    }
    info->AddPair("images", std::move(images));

    auto textures = std::make_unique<TJSONArray>();
    TJSONArray* textureTable = nullptr;
    if (glb.Json().TryGetValue("textures", textureTable)) {
      for (std::size_t i = 0; i < textureTable->Count(); ++i) {
        auto texture = std::make_unique<TJSONObject>();
        std::int32_t value = 0;
        const TJSONValue& entry = textureTable->Items(i);
        for (const char* member : {"sampler", "source"})
          texture->AddPair(member, entry.TryGetValue(member, value)
                                       ? std::unique_ptr<TJSONValue>(std::make_unique<TJSONNumber>(value))
                                       : std::make_unique<TJSONNull>());
        textures->Add(std::move(texture));
      }
    }
    info->AddPair("textures", std::move(textures));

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

// Writes a texture's picture: in the format the file name asks for (.png or .jpg/.jpeg),
// otherwise in the texture's own.
int RunTextureExtract(const std::string& fileName, std::int32_t index, const std::string& out) {
  TGlb glb;
  OnFile(fileName, [&] { glb.LoadFromFile(fileName); });
  std::unique_ptr<TGraphic> picture;
  const bool found = OnFile(fileName, [&] { return glb.TryGetTexture(index, picture); });
  if (!found)
    throw TFileError{fileName, "texture " + std::to_string(index) +
                                   " has no picture that can be read"};
  OnFile(out, [&] {
    const bool isPng = dynamic_cast<const TPngImage*>(picture.get()) != nullptr;
    if (!isPng && EndsWithIgnoringCase(out, ".png")) {
      TPngImage png(TPngColorType::RGBA, 8, picture->Width(), picture->Height());
      const TBytes rgba = picture->ToRGBA8();
      for (std::uint32_t y = 0; y < png.Height(); ++y)
        std::copy_n(rgba.data() + std::size_t(y) * png.RowBytes(), png.RowBytes(),
                    png.Scanline(y).data());
      png.SaveToFile(out);
    } else if (isPng && (EndsWithIgnoringCase(out, ".jpg") || EndsWithIgnoringCase(out, ".jpeg"))) {
      TJPEGImage(picture->Width(), picture->Height(), picture->ToRGBA8()).SaveToFile(out);
    } else {
      picture->SaveToFile(out);
    }
  });
  return 0;
}

int RunTextureReplace(const std::string& fileName, std::int32_t index, const std::string& pictureFile,
                      const std::string& out) {
  TGlb glb;
  OnFile(fileName, [&] { glb.LoadFromFile(fileName); });
  std::int32_t sampler = 0, source = 0, bufferView = 0;
  std::string name, mimeType;
  if (!glb.TryGetTexture(index, sampler, source) || !glb.TryGetImage(source, name, mimeType, bufferView) ||
      bufferView < 0 || std::size_t(bufferView) >= glb.BufferViewCount())
    throw TFileError{fileName, "texture " + std::to_string(index) + " has no picture to replace"};
  const std::unique_ptr<TGraphic> picture = OnFile(pictureFile, [&] { return LoadPicture(pictureFile); });
  OnFile(fileName, [&] { glb.ReplaceTexture(index, *picture); });
  const std::string target = out.empty() ? fileName : out;
  OnFile(target, [&] { glb.SaveToFile(target); });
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

  std::string textureFile, textureOut, textureReplace, textureOutput;
  std::int32_t textureIndex = 0;
  CLI::App* texture = app.add_subcommand(
      "texture", "Write a texture's picture to a file, or replace it (--replace)");
  texture->add_option("FILE", textureFile, "The GLB or VRM file")->required();
  texture->add_option("INDEX", textureIndex, "The texture's index")->required();
  texture->add_option("OUT", textureOut,
                      "The picture file to write (.png or .jpg; otherwise the texture's own format)");
  texture->add_option("--replace", textureReplace, "The PNG or JPEG picture that replaces the texture's");
  texture->add_option("-o,--output", textureOutput,
                      "With --replace: the file to write (default: FILE itself)");
  texture->callback([&] {
    if (textureReplace.empty() == textureOut.empty())
      throw CLI::ValidationError("texture", "give either OUT or --replace PICTURE");
    if (!textureOutput.empty() && textureReplace.empty())
      throw CLI::ValidationError("-o", "only goes with --replace");
  });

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
    if (*texture)
      return textureReplace.empty()
                 ? RunTextureExtract(textureFile, textureIndex, textureOut)
                 : RunTextureReplace(textureFile, textureIndex, textureReplace, textureOutput);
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
