// The house reads one way: base, then json and picture, then gltf, vrm, export, then render,
// then the command line and the window. Every include of the sources is checked against that
// order; the glTF layer knows pictures only as the abstract picture; a long file says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;

// The folders each folder's files may include from.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"base", {"base"}},
    {"json", {"base", "json"}},
    {"picture", {"base", "picture"}},
    {"gltf", {"base", "json", "picture", "gltf"}},
    {"vrm", {"base", "json", "picture", "gltf", "vrm"}},
    {"export", {"base", "json", "picture", "gltf", "vrm", "export"}},
    {"render", {"base", "json", "picture", "gltf", "vrm", "render"}},
    {"cli", {"base", "json", "picture", "gltf", "vrm", "export", "render", "cli"}},
    {"app", {"base", "json", "picture", "gltf", "vrm", "export", "render", "app"}},
    // The web page's entry points: the library, without the renderer (the page draws itself).
    {"web", {"base", "json", "picture", "gltf", "vrm", "export", "web"}},
};

// The picture classes and the codec; below the export only the picture layer knows them.
const std::set<std::string> kConcretePictures = {"picture/UPngImage.h", "picture/UJPEGImage.h",
                                                 "picture/UPictureCodec.h",
                                                 "picture/UPictureFit.h"};

struct TSource {
  fs::path Path;
  std::string Folder;  // base, json, ..., cli, app
};

std::vector<TSource> Sources() {
  std::vector<TSource> sources;
  const fs::path src = fs::path(SLABLING_SOURCE_DIR) / "src";
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp") continue;
    const fs::path relative = fs::relative(entry.path(), src);
    auto part = relative.begin();
    std::string folder = part->string();
    if (folder == "core") folder = (++part)->string();
    sources.push_back({entry.path(), folder});
  }
  return sources;
}

TEST(Layers, IncludesRunOneWay) {
  const std::regex include(R"re(^\s*#\s*include\s+"(\w+)/([\w.]+)")re");
  const std::vector<TSource> sources = Sources();
  ASSERT_GT(sources.size(), 50u);
  std::size_t checked = 0;
  for (const TSource& source : sources) {
    SCOPED_TRACE(source.Path.string());
    ASSERT_TRUE(kMayInclude.count(source.Folder)) << "a folder of no layer: " << source.Folder;
    std::ifstream in(source.Path);
    std::string line;
    while (std::getline(in, line)) {
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      const std::string folder = match[1];
      if (!kMayInclude.count(folder)) continue;  // a library's own folder ("CLI/CLI.hpp", ...)
      ++checked;
      EXPECT_TRUE(kMayInclude.at(source.Folder).count(folder))
          << source.Folder << " includes " << match[0];
      const bool belowExport =
          source.Folder == "gltf" || source.Folder == "vrm" || source.Folder == "json";
      EXPECT_FALSE(belowExport && kConcretePictures.count(folder + "/" + match[2].str()))
          << source.Folder << " includes a picture class: " << match[0];
    }
  }
  EXPECT_GT(checked, 100u);
}

TEST(Layers, ALongFileSaysWhy) {
  for (const TSource& source : Sources()) {
    std::ifstream in(source.Path);
    std::string line, head;
    std::size_t lines = 0;
    while (std::getline(in, line))
      if (++lines <= 20) head += line + "\n";
    if (lines > 600) {
      EXPECT_NE(head.find("is long because"), std::string::npos)
          << source.Path.string() << " has " << lines << " lines and does not say why";
    }
  }
}

}  // namespace
