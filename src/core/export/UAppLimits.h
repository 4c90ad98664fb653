// What VRM apps look at when they take an avatar, and the limits they commonly enforce.
//
// InspectAvatar reads the facts of a VRM (or any GLB) file that upload pages and apps check:
// its format, file size, textures, triangles, vertices, materials, bones and thumbnail.
// CheckAppLimits holds them against kAppLimits, a table of limits that VRM apps and events state
// in their own documents (each row names who and where; the README lists them), and says what
// is over which and how to bring it down. CheckLoadedFile finds what is wrong with the layout
// of a file that was read, which readers other than ours may stumble on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vrm/UVrmFormat.h"

namespace slabling {

class TGlb;

enum class TLimitKind { FileBytes, TextureSide, Triangles, Vertices, Materials, Nodes, Bones };

// What each kind of limit measures, one row a kind: its name, how its values are written, (for
// the kinds that count what a model has) the count it reads from an avatar's facts, the English
// noun of it and the library's advice, and the user's sentence of the catalogue: %1 the amount,
// %2 the limits passed, %3 where the front end chooses the texture size, %4 the texture.
struct TAvatarFacts;
struct TLimitKindRow {
  TLimitKind Kind;
  const char* Name;  // "Triangles"
  enum class TUnit { Bytes, Side, Count } Unit;
  std::uint64_t (*Count)(const TAvatarFacts&);  // null for the file and the textures
  const char* Noun;                             // "triangles"
  const char* Fix;                              // "use a model with fewer triangles"
  const char* Sentence;                         // Japanese source text (UWords.h)
};
extern const std::array<TLimitKindRow, 7> kLimitKinds;
const TLimitKindRow& LimitKindRow(TLimitKind kind);
// A limit's value as the apps state it: "8 MB", "2048 x 2048", "20000".
std::string LimitValueText(TLimitKind kind, std::uint64_t value);

struct TAppLimit {
  TLimitKind Kind;
  std::uint64_t Value;  // the most allowed
  const char* Who;      // the app or event that states it
  const char* Source;   // where it is stated
};

extern const std::array<TAppLimit, 11> kAppLimits;

struct TTextureFacts {
  std::int32_t Index = 0;
  std::string Name;
  std::uint32_t Width = 0, Height = 0;  // 0 x 0 when its picture's header cannot be read
  std::string PixelFormat;
  std::uint64_t StoredBytes = 0;
};

struct TAvatarFacts {
  TVrmFormat Format = TVrmFormat::None;
  std::uint64_t FileBytes = 0;
  std::vector<TTextureFacts> Textures;
  std::uint64_t Triangles = 0, Vertices = 0;
  std::uint32_t Meshes = 0, Materials = 0;
  // The humanoid's bones (entries of its table), the skins' joints (the most that one skin
  // names, or the distinct nodes that all of them name, whichever is more), and the nodes.
  std::uint32_t Bones = 0, Joints = 0, Nodes = 0;
  std::optional<TTextureFacts> Thumbnail;  // its image's facts, when there is one
};

// The facts of a loaded file that is `fileBytes` long.
TAvatarFacts InspectAvatar(const TVrm& vrm, std::uint64_t fileBytes);

// One thing over one or more limits: what it is, how much, the limits it passes, and how to
// bring it under them.
struct TLimitWarning {
  TLimitKind Kind;
  std::uint64_t Amount = 0;
  std::int32_t Texture = -1;  // for TextureSide: which texture
  std::vector<const TAppLimit*> Limits;
  std::string Message;  // "the file is 65.0 MB, over 8 MB (oncyber), ..."
  std::string Fix;      // "export with --max-texture-size 2048 (or a smaller picture)"
};
std::vector<TLimitWarning> CheckAppLimits(const TAvatarFacts& facts);

// "65.0 MB": bytes in SI megabytes, as the limits state them.
std::string MegabytesText(std::uint64_t bytes);

// A fault in the layout of a file that was read: the header of a GLB states a total length
// that is not the file's. Our reader goes by the chunks and never uses it, but readers that go
// by the header stop short or run past the end.
struct TFileFault {
  enum class TKind { HeaderLength };
  TKind Kind;
  std::uint64_t Stated = 0, Actual = 0;  // HeaderLength: what the header says, the file's length
  std::string Message;  // "the GLB header gives the file's length as 4294967295 bytes, ..."
  std::string Fix;      // "readers that go by the header misread it; write it again ..."
};
// The faults of the file that `glb` was loaded from, which is `fileBytes` long; none for a
// container that was not loaded.
std::vector<TFileFault> CheckLoadedFile(const TGlb& glb, std::uint64_t fileBytes);

}  // namespace slabling
