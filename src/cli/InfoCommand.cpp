// slabling-cli info: a JSON summary of a GLB or VRM file.
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "CliSupport.h"
#include "Commands.h"
#include "vrm/UVrm.h"

namespace slabling::cli {

namespace {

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

std::unique_ptr<TJSONValue> Vrm(TVrm& vrm) {
  if (!vrm.Json().FindValue("extensions.VRM")) return Null();
  auto info = std::make_unique<TJSONObject>();
  info->AddPair("exporterVersion", Text(vrm.ExporterVersion()));
  info->AddPair("title", Text(vrm.Title()));
  info->AddPair("version", Text(vrm.Version()));
  info->AddPair("author", Text(vrm.Author()));
  info->AddPair("contactInformation", Text(vrm.ContactInformation()));
  info->AddPair("reference", Text(vrm.Reference()));
  info->AddPair("allowedUser", Text(std::string(EnumName(vrm.AllowedUser()))));
  info->AddPair("violentUsage", Text(std::string(EnumName(vrm.ViolentUsage()))));
  info->AddPair("sexualUsage", Text(std::string(EnumName(vrm.SexualUsage()))));
  info->AddPair("commercialUsage", Text(std::string(EnumName(vrm.CommercialUsage()))));
  info->AddPair("otherPermissionUrl", Text(vrm.OtherPermissionUrl()));
  info->AddPair("license", Text(std::string(EnumName(vrm.License()))));
  info->AddPair("otherLicenseUrl", Text(vrm.OtherLicenseUrl()));

  const std::int32_t boneCount = vrm.HumanBoneCount();
  info->AddPair("humanBoneCount", Count(std::uint64_t(boneCount)));
  auto bones = std::make_unique<TJSONArray>();
  for (std::int32_t i = 0; i < boneCount; ++i) {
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
  info->AddPair("humanBones", std::move(bones));
  info->AddPair("firstPersonBoneOffsetY",
                std::make_unique<TJSONNumber>(vrm.FirstPersonBoneOffsetY()));

  const std::string mimeType = vrm.GetThumbnailTextureMimeType();
  const TBytes bytes = vrm.GetThumbnailTextureBytes();
  if (mimeType.empty() && bytes.empty()) {
    info->AddPair("thumbnail", Null());
  } else {
    auto thumbnail = std::make_unique<TJSONObject>();
    thumbnail->AddPair("mimeType", Text(mimeType));
    thumbnail->AddPair("byteLength", Count(bytes.size()));
    std::int32_t texture = 0, sampler = 0, source = 0;
    TPictureHeader header;
    const bool known = vrm.Json().TryGetValue("extensions.VRM.meta.texture", texture) &&
                       vrm.TryGetTexture(texture, sampler, source) &&
                       vrm.TryGetImageHeader(source, header);
    AddPictureFacts(*thumbnail, known ? &header : nullptr);
    info->AddPair("thumbnail", std::move(thumbnail));
  }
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
