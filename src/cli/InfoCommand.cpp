// slabling-cli info: a JSON summary of a GLB or VRM file.
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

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

// Each entry of a glTF table, with the given integer members (null where one is missing).
std::unique_ptr<TJSONArray> TableSummary(TGlb& glb, const char* name,
                                         std::initializer_list<const char*> members) {
  auto summary = std::make_unique<TJSONArray>();
  TJSONArray* table = nullptr;
  if (glb.Json().TryGetValue(name, table))
    for (std::size_t i = 0; i < table->Count(); ++i) {
      auto entry = std::make_unique<TJSONObject>();
      for (const char* member : members) entry->AddPair(member, Member(table->Items(i), member));
      summary->Add(std::move(entry));
    }
  return summary;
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

std::unique_ptr<TJSONArray> Images(TGlb& glb) {
  auto images = std::make_unique<TJSONArray>();
  TJSONArray* table = nullptr;
  if (!glb.Json().TryGetValue("images", table)) return images;
  // Entries that name the same view (and MIME type) share one reading of its header.
  std::map<std::pair<std::int32_t, std::string>, std::optional<TPictureHeader>> headers;
  for (std::int32_t i = 0; std::size_t(i) < table->Count(); ++i) {
    std::string name, mimeType;
    std::int32_t bufferView = 0;
    if (!glb.TryGetImage(i, name, mimeType, bufferView)) {
      images->Add(Null());  // an entry without "bufferView"
      continue;
    }
    auto image = std::make_unique<TJSONObject>();
    image->AddPair("name", Text(name));
    image->AddPair("mimeType", Text(mimeType));
    image->AddPair("byteLength", Count(glb.BufferViewBytes(bufferView).size()));
    auto [known, fresh] = headers.try_emplace({bufferView, mimeType});
    if (fresh) {
      TPictureHeader header;
      if (glb.TryGetImageHeader(i, header)) known->second = header;
    }
    AddPictureFacts(*image, known->second ? &*known->second : nullptr);
    images->Add(std::move(image));
  }
  return images;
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

std::unique_ptr<TJSONArray> Bones(TVrm& vrm) {
  auto bones = std::make_unique<TJSONArray>();
  if (VrmFormatOf(vrm) == TVrmFormat::Vrm1) {
    for (const TVRMHumanBone& value : HumanBones(vrm)) {
      auto bone = std::make_unique<TJSONObject>();
      bone->AddPair("bone", Text(value.Bone));
      bone->AddPair("node", value.Node >= 0 ? std::make_unique<TJSONNumber>(value.Node) : Null());
      bones->Add(std::move(bone));
    }
    return bones;
  }
  for (std::int32_t i = 0; i < vrm.HumanBoneCount(); ++i) {
    auto bone = std::make_unique<TJSONObject>();
    try {
      const TVRMHumanBone value = vrm.GetHumanBone(i);
      bone->AddPair("bone", Text(value.Bone));
      bone->AddPair("node", std::make_unique<TJSONNumber>(value.Node));
    } catch (const Exception& e) {
      bone->AddPair("error", Text(e.what()));
    }
    bones->Add(std::move(bone));
  }
  return bones;
}

// VRM 1.0: the meta data as the file has them, the bones, the look-at offset, the thumbnail.
std::unique_ptr<TJSONValue> Vrm1(TVrm& vrm) {
  auto info = std::make_unique<TJSONObject>();
  std::string specVersion;
  vrm.Json().TryGetValue("extensions.VRMC_vrm.specVersion", specVersion);
  info->AddPair("specVersion", Text(specVersion));
  const TJSONValue* meta = vrm.Json().FindValue("extensions.VRMC_vrm.meta");
  info->AddPair("meta", meta ? ParseJSONValue(meta->ToString()) : Null());
  auto bones = Bones(vrm);
  info->AddPair("humanBoneCount", Count(bones->Count()));
  info->AddPair("humanBones", std::move(bones));
  auto offset = std::make_unique<TJSONArray>();
  for (double value : LookAtOffset(vrm)) offset->Add(std::make_unique<TJSONNumber>(value));
  info->AddPair("lookAtOffsetFromHeadBone", std::move(offset));
  info->AddPair("thumbnail", Thumbnail(vrm));
  return info;
}

std::unique_ptr<TJSONValue> Vrm(TVrm& vrm) {
  const TVrmFormat format = VrmFormatOf(vrm);
  if (format == TVrmFormat::Vrm1) return Vrm1(vrm);
  if (format != TVrmFormat::Vrm0) return Null();
  auto info = std::make_unique<TJSONObject>();
  info->AddPair("exporterVersion", Text(vrm.ExporterVersion()));
  for (const TMetaField& field : kMetaFields)
    info->AddPair(field.InfoKey, Text(vrm.MetaText(field)));
  info->AddPair("humanBoneCount", Count(std::uint64_t(vrm.HumanBoneCount())));
  info->AddPair("humanBones", Bones(vrm));
  info->AddPair("firstPersonBoneOffsetY",
                std::make_unique<TJSONNumber>(vrm.FirstPersonBoneOffsetY()));
  info->AddPair("thumbnail", Thumbnail(vrm));
  return info;
}

}  // namespace

int RunInfo(const std::string& fileName) {
  auto info = std::make_unique<TJSONObject>();
  OnFile(fileName, [&] {
    TVrm vrm;
    vrm.LoadFromFile(fileName);
    info->AddPair("file", Text(fileName));
    info->AddPair("fileSize", Count(std::filesystem::file_size(fileName)));
    AddChunkLengths(fileName, *info);
    info->AddPair("bufferViews", TableSummary(vrm, "bufferViews", {"byteOffset", "byteLength"}));
    info->AddPair("images", Images(vrm));
    info->AddPair("textures", TableSummary(vrm, "textures", {"sampler", "source"}));
    auto tables = std::make_unique<TJSONObject>();
    const TJSONObject& root = vrm.Json();
    for (std::size_t i = 0; i < root.Count(); ++i)
      if (const TJSONArray* table = root.Pairs(i).Value->AsArray())
        tables->AddPair(root.Pairs(i).Name, Count(table->Count()));
    info->AddPair("tables", std::move(tables));
    info->AddPair("vrm", Vrm(vrm));
  });
  std::cout << ToIndentedText(*info) << '\n';
  return 0;
}

}  // namespace slabling::cli
