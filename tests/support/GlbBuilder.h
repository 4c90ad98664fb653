// Builds GLB bytes in tests: a header, a JSON chunk and an optional BIN chunk, with every
// field open to being set wrong on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace slabling::test {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first whatever the host's byte order, as GLB stores its integers: 0x12345678
// becomes 78 56 34 12.
inline void PutUInt32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

inline void PutText(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

struct GlbBuilder {
  std::string Magic = "glTF";
  std::uint32_t Version = 2;
  std::string Json = "{}";
  std::string JsonType = std::string("JSON", 4);
  bool PadJson = true;  // pad the JSON text with spaces to a multiple of 4
  bool WithBin = true;
  Bytes Bin;
  // The explicit length keeps the closing NUL, which a plain C string conversion would drop,
  // leaving a type of three bytes.
  std::string BinType = std::string("BIN\0", 4);
  bool PadBin = true;

  // The defaults give 32 bytes: a 12-byte header, 8 + 4 for "{}" padded with two spaces, and 8 for
  // an empty BIN chunk.
  Bytes Build() const {
    Bytes out;
    PutText(out, Magic);
    PutUInt32(out, Version);
    PutUInt32(out, 0);  // total length, patched below
    std::string json = Json;
    if (PadJson)
      while (json.size() % 4) json += ' ';
    // Taken after padding, so the length counts the spaces; with PadJson off it is the raw text's
    // length.
    PutUInt32(out, std::uint32_t(json.size()));
    PutText(out, JsonType);
    PutText(out, json);
    if (WithBin) {
      Bytes bin = Bin;
      if (PadBin)
        while (bin.size() % 4) bin.push_back(0);
      PutUInt32(out, std::uint32_t(bin.size()));
      PutText(out, BinType);
      out.insert(out.end(), bin.begin(), bin.end());
    }
    const std::uint32_t total = std::uint32_t(out.size());
    // Offset 8 is the total's place only while Magic has four characters.
    std::memcpy(out.data() + 8, &total, 4);
    return out;
  }
};

// A file that can't be opened gives an empty vector, not an error.
inline Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The caller keeps at + 3 within bytes, since operator[] checks nothing. Each byte is widened
// before its shift, so a high top byte doesn't overflow a signed int.
inline std::uint32_t ReadUInt32(const Bytes& bytes, std::size_t at) {
  return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
         std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

inline std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A fresh, empty directory under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    // The process id separates test programs running at once, the counter the objects within one.
    Path = std::filesystem::temp_directory_path() /
           ("slabling-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears what an earlier process with the same id may have left.
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~TempDir() {
    std::error_code ignored;
    // Gives the owner's rights back first, as a test may have taken them from the folder, which
    // would block removal. The error codes keep the destructor from throwing.
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Path, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return Path / name; }
  std::filesystem::path Path;
};

}  // namespace slabling::test
