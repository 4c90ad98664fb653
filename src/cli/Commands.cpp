// slabling-cli's commands that read a file and write one: repack, texture, meta, thumbnail.
#include "Commands.h"

#include <filesystem>

#include "CliSupport.h"
#include "export/UExport.h"
#include "vrm/UVrm.h"

namespace slabling::cli {

namespace {

void Load(TGlb& glb, const std::string& fileName) {
  OnFile(fileName, [&] { glb.LoadFromFile(fileName); });
}

// Saves to `output`, or over the file it came from when no output is named. A failure to
// write names the file written; a fault of the document (found before anything is written)
// names the file it came from.
void Save(TGlb& glb, const std::string& fileName, const std::string& output) {
  const std::string target = output.empty() ? fileName : output;
  try {
    glb.SaveToFile(target);
  } catch (const EStreamError& e) {
    throw TFileError{target, e.what()};
  } catch (const std::bad_alloc&) {
    throw TFileError{target, "out of memory"};
  } catch (const std::exception& e) {
    throw TFileError{fileName, e.what()};
  }
}

template <typename E>
E Enumerator(const std::string& text) {
  E value{};
  TryParseEnum(text, value);  // the command line has checked the name already
  return value;
}

}  // namespace

int RunRepack(const std::string& input, const std::string& output) {
  TGlb glb;
  Load(glb, input);
  Save(glb, input, output);
  return 0;
}

int RunTextureExtract(const std::string& fileName, std::int32_t index, const std::string& output) {
  TGlb glb;
  Load(glb, fileName);
  std::unique_ptr<TGraphic> picture;
  if (!OnFile(fileName, [&] { return glb.TryGetTexture(index, picture); }))
    throw TFileError{fileName,
                     "texture " + std::to_string(index) + " has no picture that can be read"};
  OnFile(output, [&] { WritePicture(*picture, output); });
  return 0;
}

int RunTextureReplace(const std::string& fileName, std::int32_t index,
                      const std::string& pictureFile, const std::string& output) {
  TGlb glb;
  Load(glb, fileName);
  std::int32_t sampler = 0, source = 0, bufferView = 0;
  std::string name, mimeType;
  if (!glb.TryGetTexture(index, sampler, source) ||
      !glb.TryGetImage(source, name, mimeType, bufferView) || bufferView < 0 ||
      std::size_t(bufferView) >= glb.BufferViewCount())
    throw TFileError{fileName, "texture " + std::to_string(index) + " has no picture to replace"};
  const std::unique_ptr<TGraphic> picture =
      OnFile(pictureFile, [&] { return LoadPicture(pictureFile); });
  OnFile(fileName, [&] { glb.ReplaceTexture(index, *picture); });
  Save(glb, fileName, output);
  return 0;
}

int RunMeta(const std::string& fileName, const TMetaChanges& changes, const std::string& output) {
  TVrm vrm;
  Load(vrm, fileName);
  OnFile(fileName, [&] {
    if (changes.Title) vrm.SetTitle(*changes.Title);
    if (changes.Author) vrm.SetAuthor(*changes.Author);
    if (changes.Version) vrm.SetVersion(*changes.Version);
    if (changes.ContactInformation) vrm.SetContactInformation(*changes.ContactInformation);
    if (changes.Reference) vrm.SetReference(*changes.Reference);
    if (changes.AllowedUser) vrm.SetAllowedUser(Enumerator<TVRMAllowedUser>(*changes.AllowedUser));
    if (changes.ViolentUsage)
      vrm.SetViolentUsage(Enumerator<TVRMUsageLicense>(*changes.ViolentUsage));
    if (changes.SexualUsage) vrm.SetSexualUsage(Enumerator<TVRMUsageLicense>(*changes.SexualUsage));
    if (changes.CommercialUsage)
      vrm.SetCommercialUsage(Enumerator<TVRMUsageLicense>(*changes.CommercialUsage));
    if (changes.OtherPermissionUrl) vrm.SetOtherPermissionUrl(*changes.OtherPermissionUrl);
    if (changes.License) vrm.SetLicense(Enumerator<TVRMLicenseType>(*changes.License));
    if (changes.OtherLicenseUrl) vrm.SetOtherLicenseUrl(*changes.OtherLicenseUrl);
  });
  Save(vrm, fileName, output);
  return 0;
}

int RunThumbnailSet(const std::string& fileName, const std::string& pictureFile,
                    const std::string& output) {
  TVrm vrm;
  Load(vrm, fileName);
  const std::unique_ptr<TGraphic> picture =
      OnFile(pictureFile, [&] { return LoadPicture(pictureFile); });
  OnFile(fileName, [&] { vrm.AddOrSetThumbnail(*picture); });
  Save(vrm, fileName, output);
  return 0;
}

int RunThumbnailExtract(const std::string& fileName, const std::string& output) {
  TVrm vrm;
  Load(vrm, fileName);
  const std::unique_ptr<TGraphic> picture = OnFile(fileName, [&] { return vrm.ReadTexture(); });
  if (!picture) throw TFileError{fileName, "the file has no thumbnail that can be read"};
  OnFile(output, [&] { WritePicture(*picture, output); });
  return 0;
}

namespace {

// A picture as the window takes it: an existing file named ".png" in any letter case that
// loads as a PNG; "-" is the blank picture, white and fully transparent.
std::unique_ptr<TPngImage> LoadSide(const std::string& fileName) {
  if (fileName == "-") {
    auto blank = std::make_unique<TPngImage>(TPngColorType::RGBA, 8, 512, 512);
    blank->FillColor(255, 255, 255);
    return blank;
  }
  return OnFile(fileName, [&] {
    std::string extension = std::filesystem::path(fileName).extension().string();
    for (char& ch : extension)
      if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    if (std::filesystem::is_directory(fileName)) throw Exception("it is a folder, not a PNG file");
    if (extension != ".png") throw Exception("the file's name does not end in .png");
    auto picture = std::make_unique<TPngImage>();
    picture->LoadFromFile(fileName);
    return picture;
  });
}

}  // namespace

int RunExport(const TExportOptions& options) {
  const std::int32_t position = options.EyeHeight
                                    ? PositionForHeight(options.Max, *options.EyeHeight)
                                    : options.Position.value_or(DefaultPosition(options.Max));
  const std::unique_ptr<TPngImage> front = LoadSide(options.Front);
  const std::unique_ptr<TPngImage> back = LoadSide(options.Back);
  OnFile(options.Output,
         [&] { ExportAvatar(*front, *back, options.Max, position, options.Output); });
  return 0;
}

}  // namespace slabling::cli
