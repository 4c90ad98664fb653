// slabling-cli's commands that read a file and write one: repack, texture, meta, thumbnail.
#include "Commands.h"

#include <filesystem>
#include <iostream>

#include "CliSupport.h"
#include "export/UExport.h"
#include "render/UOffscreen.h"
#include "vrm/UVrm.h"
#include "vrm/UVrmFormat.h"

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
std::optional<E> Enumerator(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  E value{};
  TryParseEnum(*text, value);  // the command line has checked the name already
  return value;
}

}  // namespace

TVRMMetaChanges ToMetaChanges(const TMetaChanges& changes) {
  TVRMMetaChanges meta;
  meta.Title = changes.Title;
  meta.Author = changes.Author;
  meta.Version = changes.Version;
  meta.ContactInformation = changes.ContactInformation;
  meta.Reference = changes.Reference;
  meta.AllowedUser = Enumerator<TVRMAllowedUser>(changes.AllowedUser);
  meta.ViolentUsage = Enumerator<TVRMUsageLicense>(changes.ViolentUsage);
  meta.SexualUsage = Enumerator<TVRMUsageLicense>(changes.SexualUsage);
  meta.CommercialUsage = Enumerator<TVRMUsageLicense>(changes.CommercialUsage);
  meta.OtherPermissionUrl = changes.OtherPermissionUrl;
  meta.License = Enumerator<TVRMLicenseType>(changes.License);
  meta.OtherLicenseUrl = changes.OtherLicenseUrl;
  return meta;
}

std::string MetaOptionName(const std::string& field) {
  static const std::pair<const char*, const char*> kOptions[] = {
      {"title", "--title"},
      {"author", "--author"},
      {"version", "--version"},
      {"contactInformation", "--contact"},
      {"reference", "--reference"},
      {"allowedUserName", "--allowed-user"},
      {"violentUssageName", "--violent"},
      {"sexualUssageName", "--sexual"},
      {"commercialUssageName", "--commercial"},
      {"otherPermissionUrl", "--other-permission-url"},
      {"licenseName", "--license"},
      {"otherLicenseUrl", "--other-license-url"}};
  for (const auto& [key, option] : kOptions)
    if (field == key) return option;
  return field;
}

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
  const TVRMMetaChanges meta = ToMetaChanges(changes);
  // A field that the file's format cannot hold is a fault of the command line.
  if (const auto problems = MetaProblems(meta, VrmFormatOf(vrm)); !problems.empty()) {
    std::cerr << "slabling-cli: " << MetaOptionName(problems.front().Field) << ": "
              << problems.front().Message << '\n';
    return kExitUsage;
  }
  OnFile(fileName, [&] { ApplyMetaChanges(vrm, meta); });
  Save(vrm, fileName, output);
  return 0;
}

int RunThumbnailSet(const std::string& fileName, const std::string& pictureFile,
                    const std::string& output) {
  TVrm vrm;
  Load(vrm, fileName);
  const std::unique_ptr<TGraphic> picture =
      OnFile(pictureFile, [&] { return LoadPicture(pictureFile); });
  OnFile(fileName, [&] { SetThumbnail(vrm, *picture); });
  Save(vrm, fileName, output);
  return 0;
}

int RunThumbnailExtract(const std::string& fileName, const std::string& output) {
  TVrm vrm;
  Load(vrm, fileName);
  const std::unique_ptr<TGraphic> picture = OnFile(fileName, [&] { return ReadThumbnail(vrm); });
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

int RunExport(const TExportArguments& options) {
  const std::int32_t position = options.EyeHeight
                                    ? PositionForHeight(options.Max, *options.EyeHeight)
                                    : options.Position.value_or(DefaultPosition(options.Max));
  TExportOptions settings;
  settings.Format = options.Format == 1 ? TVrmFormat::Vrm1 : TVrmFormat::Vrm0;
  settings.Fit = options.Fit == "contain" ? TFit::Contain : TFit::Stretch;
  settings.Meta = ToMetaChanges(options.Meta);
  if (options.Thumbnail == "auto") {
    settings.Thumbnail = TExportOptions::TThumbnail::Auto;
  } else if (options.Thumbnail != "none") {
    settings.Thumbnail = TExportOptions::TThumbnail::Picture;
    settings.ThumbnailPicture = OnFile(options.Thumbnail, [&] {
      std::shared_ptr<const TGraphic> picture = LoadPicture(options.Thumbnail);
      if (settings.Format == TVrmFormat::Vrm1 && picture->Width() != picture->Height())
        throw Exception("a VRM 1.0 thumbnail must be square; the picture is " +
                        std::to_string(picture->Width()) + " x " +
                        std::to_string(picture->Height()));
      return picture;
    });
  }
  const std::unique_ptr<TPngImage> front = LoadSide(options.Front);
  const std::unique_ptr<TPngImage> back = LoadSide(options.Back);
  OnFile(options.Output,
         [&] { ExportAvatar(*front, *back, options.Max, position, options.Output, settings); });
  return 0;
}

int RunRender(const std::string& fileName, const std::string& output, const std::string& view,
              int size) {
  TVrm model;
  Load(model, fileName);
  const TCamera::TView side = view == "back"    ? TCamera::TView::Back
                              : view == "left"  ? TCamera::TView::Left
                              : view == "right" ? TCamera::TView::Right
                                                : TCamera::TView::Front;
  const TRgbaImage image = OnFile(fileName, [&] { return RenderView(model, side, size); });
  TPngImage picture(TPngColorType::RGBA, 8, image.Width, image.Height);
  for (std::uint32_t y = 0; y < image.Height; ++y)
    std::copy_n(image.Pixels.begin() + std::ptrdiff_t(std::size_t(y) * image.Width * 4),
                std::size_t(image.Width) * 4, picture.Scanline(y).begin());
  OnFile(output, [&] { picture.SaveToFile(output); });
  return 0;
}

}  // namespace slabling::cli
