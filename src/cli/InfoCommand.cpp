// slabling-cli info: a JSON summary of a GLB or VRM file.
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "CliSupport.h"
#include "gltf/UGlbLayout.h"
#include "picture/UPictureCodec.h"
#include "Commands.h"
#include "vrm/UVrm.h"
#include "vrm/UVrmFormat.h"

namespace slabling::cli {

namespace {

std::unique_ptr<TJSONValue> Count(std::uint64_t n) {
  return JSONCount(n);
}
std::unique_ptr<TJSONValue> Text(std::string text) {
  return JSONString(text);
}

// The chunk lengths as the file's headers state them.
void AddChunkLengths(const std::string& fileName, TJSONObject& info) {
  TFileStream stream(fileName, TFileStream::TMode::Read);
  std::uint8_t header[glb::kHeaderSize + glb::kChunkHeaderSize];
  stream.ReadBuffer(header, sizeof header);
  const std::uint32_t jsonLength = ReadUInt32LE(header + glb::kJsonChunkAt);
  info.AddPair("jsonChunkLength", Count(jsonLength));
  std::uint8_t binHeader[glb::kChunkHeaderSize];
  stream.SetPosition(glb::BinChunkAt(jsonLength));
  if (stream.Read(binHeader, sizeof binHeader) == sizeof binHeader)
    info.AddPair("binChunkLength", Count(ReadUInt32LE(binHeader)));
  else
    info.AddPair("binChunkLength", Null());
}

// An integer member of a table entry, or null.
std::unique_ptr<TJSONValue> Member(const TJSONValue& entry, const char* name) {
  std::int32_t value = 0;
  if (entry.TryGetValue(name, value)) return std::make_unique<TJSONNumber>(value);
  return Null();
}

// Writes the summary as it is made, a member at a time, indented as ToIndentedText indents:
// a file of a million entries costs no second copy of them in memory.
class TIndentedWriter {
 public:
  explicit TIndentedWriter(std::ostream& out) : FOut(out) {}

  void BeginObject(std::string_view key = {}) { Open(key, '{'); }
  void EndObject() { Close('}'); }
  void BeginArray(std::string_view key = {}) { Open(key, '['); }
  void EndArray() { Close(']'); }
  // A member of the object open now, or an element of the array (key empty).
  void Write(std::string_view key, const TJSONValue& value) {
    Next(key);
    AppendIndentedText(value, int(FFirst.size()), FText);
    if (FText.size() > kFlushBytes) Flush();
  }
  void Write(std::string_view key, std::unique_ptr<TJSONValue> value) { Write(key, *value); }
  void Write(std::string_view key, std::string_view text) {
    Next(key);
    AppendIndentedText(text, FText);
  }
  void Done() {
    FText += '\n';
    Flush();
  }

 private:
  static constexpr std::size_t kFlushBytes = 1 << 20;

  void Flush() {
    FOut.write(FText.data(), std::streamsize(FText.size()));
    FText.clear();
  }
  void Next(std::string_view key) {
    if (!FFirst.empty()) {
      if (!FFirst.back()) FText += ',';
      FFirst.back() = false;
      FText += '\n';
      FText.append(FFirst.size() * 2, ' ');
    }
    if (!key.empty()) {
      AppendIndentedText(key, FText);
      FText += ": ";
    }
  }
  void Open(std::string_view key, char bracket) {
    Next(key);
    FText += bracket;
    FFirst.push_back(true);
  }
  void Close(char bracket) {
    const bool empty = FFirst.back();
    FFirst.pop_back();
    if (!empty) {
      FText += '\n';
      FText.append(FFirst.size() * 2, ' ');
    }
    FText += bracket;
  }

  std::ostream& FOut;
  std::string FText;         // written, not yet flushed
  std::vector<bool> FFirst;  // per open object or array: nothing written in it yet
};

// Each entry of a glTF table, with the given integer members (null where one is missing).
void TableSummary(TIndentedWriter& out, TGlb& glb, const char* name,
                  std::initializer_list<const char*> members) {
  out.BeginArray(name);
  TJSONArray* table = nullptr;
  if (glb.Json().TryGetValue(name, table))
    for (std::size_t i = 0; i < table->Count(); ++i) {
      TJSONObject entry;
      for (const char* member : members) entry.AddPair(member, Member(table->Items(i), member));
      out.Write({}, entry);
    }
  out.EndArray();
}

// Size and pixel format from a picture's header, or nulls when there is none to read.
void AddPictureFacts(TJSONObject& out, const TPictureHeader* header) {
  if (header) {
    out.AddPair("size",
                Text(std::to_string(header->Width) + " x " + std::to_string(header->Height)));
    out.AddPair("pixelFormat", Text(PixelFormatName(*header)));
  } else {
    out.AddPair("size", Null());
    out.AddPair("pixelFormat", Null());
  }
}

void Images(TIndentedWriter& out, TGlb& glb) {
  out.BeginArray("images");
  TJSONArray* table = nullptr;
  if (glb.Json().TryGetValue("images", table)) {
    // Entries that name the same view (and MIME type) share one reading of its header.
    struct TKnownHeader : TPictureHeader {
      std::string PixelFormatText;
    };
    std::map<std::pair<std::int32_t, std::string>, std::optional<TKnownHeader>> headers;
    for (std::int32_t i = 0; std::size_t(i) < table->Count(); ++i) {
      std::string name, mimeType;
      std::int32_t bufferView = 0;
      if (!glb.TryGetImage(i, name, mimeType, bufferView)) {
        out.Write({}, TJSONNull());  // an entry without "bufferView"
        continue;
      }
      out.BeginObject();
      out.Write("name", name);
      out.Write("mimeType", mimeType);
      out.Write("byteLength", TJSONNumber(std::to_string(glb.BufferViewBytes(bufferView).size())));
      auto [known, fresh] = headers.try_emplace({bufferView, mimeType});
      if (fresh) {
        TPictureHeader header;
        if (glb.TryGetImageHeader(i, header)) known->second = TKnownHeader{header, {}};
        if (known->second)
          known->second->PixelFormatText = PixelFormatName(*known->second);
      }
      if (const auto& header = known->second) {
        out.Write("size", std::to_string(header->Width) + " x " + std::to_string(header->Height));
        out.Write("pixelFormat", header->PixelFormatText);
      } else {
        out.Write("size", TJSONNull());
        out.Write("pixelFormat", TJSONNull());
      }
      out.EndObject();
    }
  }
  out.EndArray();
}

// The thumbnail's picture: MIME type, length, size and pixel format; null without one.
std::unique_ptr<TJSONValue> Thumbnail(TVrm& vrm) {
  const std::int32_t image = ThumbnailImage(vrm);
  std::string name, mimeType;
  std::int32_t bufferView = 0;
  if (image < 0 || !vrm.TryGetImage(image, name, mimeType, bufferView)) return Null();
  auto thumbnail = std::make_unique<TJSONObject>();
  thumbnail->AddPair("image", std::make_unique<TJSONNumber>(image));
  thumbnail->AddPair("mimeType", Text(mimeType));
  thumbnail->AddPair("byteLength", Count(vrm.BufferViewBytes(bufferView).size()));
  TPictureHeader header;
  AddPictureFacts(*thumbnail, vrm.TryGetImageHeader(image, header) ? &header : nullptr);
  return thumbnail;
}

// The humanoid bones: their count, then each bone as it is read.
void Bones(TIndentedWriter& out, TVrm& vrm) {
  if (VrmFormatOf(vrm) == TVrmFormat::Vrm1) {
    const std::vector<TVRMHumanBone> bones = HumanBones(vrm);
    out.Write("humanBoneCount", Count(bones.size()));
    out.BeginArray("humanBones");
    for (const TVRMHumanBone& value : bones) {
      out.BeginObject();
      out.Write("bone", value.Bone);
      out.Write("node", value.Node >= 0 ? std::make_unique<TJSONNumber>(value.Node) : Null());
      out.EndObject();
    }
    out.EndArray();
    return;
  }
  out.Write("humanBoneCount", Count(std::uint64_t(vrm.HumanBoneCount())));
  out.BeginArray("humanBones");
  for (std::int32_t i = 0; i < vrm.HumanBoneCount(); ++i) {
    out.BeginObject();
    try {
      const TVRMHumanBone value = vrm.GetHumanBone(i);
      out.Write("bone", value.Bone);
      out.Write("node", TJSONNumber(value.Node));
    } catch (const Exception& e) {
      out.Write("error", e.what());
    }
    out.EndObject();
  }
  out.EndArray();
}

void Vrm(TIndentedWriter& out, TVrm& vrm) {
  const TVrmFormat format = VrmFormatOf(vrm);
  if (format == TVrmFormat::None) {
    out.Write("vrm", TJSONNull());
    return;
  }
  out.BeginObject("vrm");
  if (format == TVrmFormat::Vrm1) {
    // The meta data as the file has them, the bones, the look-at offset, the thumbnail.
    std::string specVersion;
    vrm.Json().TryGetValue("extensions.VRMC_vrm.specVersion", specVersion);
    out.Write("specVersion", Text(specVersion));
    const TJSONValue* meta = vrm.Json().FindValue("extensions.VRMC_vrm.meta");
    out.Write("meta", meta ? *meta : static_cast<const TJSONValue&>(TJSONNull()));
    Bones(out, vrm);
    TJSONArray offset;
    for (double value : LookAtOffset(vrm)) offset.Add(std::make_unique<TJSONNumber>(value));
    out.Write("lookAtOffsetFromHeadBone", offset);
  } else {
    out.Write("exporterVersion", Text(vrm.ExporterVersion()));
    for (const TMetaField& field : kMetaFields) out.Write(field.InfoKey, Text(vrm.MetaText(field)));
    Bones(out, vrm);
    out.Write("firstPersonBoneOffsetY", TJSONNumber(vrm.FirstPersonBoneOffsetY()));
  }
  out.Write("thumbnail", Thumbnail(vrm));
  out.EndObject();
}

}  // namespace

int RunInfo(const std::string& fileName) {
  TVrm vrm;
  OnFile(fileName, [&] { vrm.LoadFromFile(fileName); });
  TJSONObject chunks;
  OnFile(fileName, [&] { AddChunkLengths(fileName, chunks); });
  // A picture that cannot be read as the file's (one outside the BIN chunk) is the file's
  // fault; what was written up to it stays unflushed unless the summary is very long.
  OnFile(fileName, [&] {
    TIndentedWriter out(std::cout);
    out.BeginObject();
    out.Write("file", Text(fileName));
    out.Write("fileSize", Count(std::filesystem::file_size(fileName)));
    for (std::size_t i = 0; i < chunks.Count(); ++i)
      out.Write(chunks.Pairs(i).Name, *chunks.Pairs(i).Value);
    TableSummary(out, vrm, "bufferViews", {"byteOffset", "byteLength"});
    Images(out, vrm);
    TableSummary(out, vrm, "textures", {"sampler", "source"});
    TJSONObject tables;
    const TJSONObject& root = vrm.Json();
    for (std::size_t i = 0; i < root.Count(); ++i)
      if (const TJSONArray* table = root.Pairs(i).Value->AsArray())
        tables.AddPair(root.Pairs(i).Name, Count(table->Count()));
    out.Write("tables", tables);
    Vrm(out, vrm);
    out.EndObject();
    out.Done();
  });
  return 0;
}

}  // namespace slabling::cli
