// A glTF-like JSON text of a given size, deterministic: nodes with names, translations and
// rotations, accessors with min and max, buffer views, meshes and materials.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace slabling::bench {

// With `bufferViewCount` views of `viewLength` bytes, each used by one float accessor, and one
// image view per entry of `imageLengths` after them, laid end to end as a packed GLB has them.
inline std::string GltfJson(std::size_t targetBytes, std::size_t bufferViewCount = 0,
                            std::size_t viewLength = 0,
                            const std::vector<std::size_t>& imageLengths = {}) {
  // The fixed seed makes each call start the same number sequence, so repeated calls with the same
  // arguments give the same text.
  std::mt19937 random(42);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  auto f = [&](float scale = 1.0f) {
    char text[32];
    // Nine significant digits are enough to bring any float back exactly from its decimal text.
    std::snprintf(text, sizeof text, "%.9g", double(unit(random) * scale));
    return std::string(text);
  };
  std::string json = R"({"asset":{"generator":"Slabling bench","version":"2.0"},"scene":0,)";
  json += R"("scenes":[{"nodes":[0]}],"extensionsUsed":["KHR_materials_unlit"],)";
  std::size_t views = bufferViewCount;
  // Without views the text has no buffers, images, textures or accessors, and `imageLengths` is
  // ignored.
  if (views > 0) {
    std::size_t total = views * viewLength;
    for (std::size_t length : imageLengths) total += length;
    json += R"("buffers":[{"byteLength":)" + std::to_string(total) + "}],";
    json += R"("bufferViews":[)";
    for (std::size_t i = 0; i < views; ++i) {
      if (i) json += ',';
      json += R"({"buffer":0,"byteOffset":)" + std::to_string(i * viewLength) +
              R"(,"byteLength":)" + std::to_string(viewLength) + R"(,"target":34962})";
    }
    // Image views start where the equal-sized views end: 500 views of 72000 bytes put the first
    // image at 36000000. The leading comma below is valid because at least one view precedes it.
    std::size_t offset = views * viewLength;
    for (std::size_t length : imageLengths) {
      json += R"(,{"buffer":0,"byteOffset":)" + std::to_string(offset) + R"(,"byteLength":)" +
              std::to_string(length) + "}";
      offset += length;
    }
    json += "],";
    if (!imageLengths.empty()) {
      std::string images = R"("images":[)", textures = R"("textures":[)";
      for (std::size_t i = 0; i < imageLengths.size(); ++i) {
        // Image views are numbered after the others, so with 500 views image 0 uses view 500. The
        // `\/` reaches the JSON as written, an escape that a parser reads as a plain slash.
        images += std::string(i ? "," : "") + R"({"name":"image)" + std::to_string(i) +
                  R"(","bufferView":)" + std::to_string(views + i) + R"(,"mimeType":"image\/png"})";
        textures += std::string(i ? "," : "") + R"({"source":)" + std::to_string(i) + "}";
      }
      json += images + "]," + textures + "],";
    }
    json += R"("accessors":[)";
    for (std::size_t i = 0; i < views; ++i) {
      if (i) json += ',';
      // A VEC3 of 32-bit floats takes 12 bytes, so a 72000-byte view counts 6000 elements; the
      // division drops any remainder.
      json += R"({"bufferView":)" + std::to_string(i) +
              R"(,"byteOffset":0,"type":"VEC3","componentType":5126,"count":)" +
              std::to_string(viewLength / 12) + R"(,"max":[)" + f() + "," + f() + "," + f() +
              R"(],"min":[)" + f() + "," + f() + "," + f() + R"(],"normalized":false})";
    }
    json += "],";
  }
  json +=
      R"("materials":[{"name":"front\/back","pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1],)"
      R"("metallicFactor":0,"roughnessFactor":0.9},"alphaMode":"BLEND","doubleSided":false,)"
      R"("extensions":{"KHR_materials_unlit":{}}}],)";
  json += R"("nodes":[)";
  std::size_t node = 0;
  // The 400 bytes kept free leave room for one more node and the closing text. At a target of
  // 122880, a length of 122479 still adds a node and 122480 stops. The first node is written even
  // when the text is already past the target, since the comma before the last node needs one ahead
  // of it.
  while (json.size() + 400 < targetBytes || node == 0) {
    if (node) json += ',';
    // Each node's only child is the next index, making one deep chain from the scene's root, node
    // 0. After three rounds it runs 0, 1, 2, 3, where 3 is the childless node added after the
    // loop.
    json += R"({"name":"bone_)" + std::to_string(node) + R"(.L_end","children":[)" +
            std::to_string(node + 1) + R"(],"translation":[)" + f() + "," + f(2) + "," + f(0.1f) +
            R"(],"rotation":[)" + f() + "," + f() + "," + f() + "," + f() +
            R"(],"scale":[1,1,1],"mesh":)" + std::to_string(node % 7) +
            R"(,"extras":{"note":"front\/back node"}})";
    ++node;
  }
  json += R"(,{"name":"last"}]})";
  return json;
}

}  // namespace slabling::bench
