// slabling-cli's commands that read a file and write one: repack, texture, meta, thumbnail.
#include "Commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>

#include "CliSupport.h"
#include "export/UExport.h"
#include "export/UAppLimits.h"
#include "export/USides.h"
#include "picture/UPictureCodec.h"
#include "render/UOffscreen.h"
#include "vrm/UVrm.h"
#include "vrm/UVrmFormat.h"

namespace slabling::cli {

// The named file goes through SaveFileAtomically. Standard output has no such step: bytes already
// sent stay sent when `write` fails halfway.
void WriteOutput(const std::string& output, const std::function<void(TStream&)>& write) {
  if (output != kStandardOutput) {
    SaveFileAtomically(output, write);
    return;
  }
  static const std::filesystem::path kName = "standard output";
  // Text still buffered in std::cout has to leave first, because the stream below writes to the
  // descriptor directly and would overtake it.
  std::cout.flush();
  // A pipe or a terminal takes the bytes in order, and a file from where the shell left it.
  const int handle = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  // The stream works on a duplicate descriptor, so closing that one leaves standard output itself
  // open for the rest of the program.
  if (handle < 0) ThrowFileError(kName, "cannot write", errno, true);
  TFileStream stream(handle, kName, TFileStream::TAccess::Sequential);
  write(stream);
  // Flushed here, inside the caller's OnFile, because a destructor is a poor place to report a
  // failed write.
  stream.Flush();
}

namespace {

// Takes the base type, so the commands that work on a TVrm load through it too. Whatever the
// loading throws leaves as a TFileError.
void Load(TGlb& glb, const std::string& fileName) {
  OnFile(fileName, [&] { glb.LoadFromFile(fileName); });
}

// Saves to `output`, or over the file it came from when no output is named. A failure to
// write names the file written; a fault of the document (found before anything is written)
// names the file it came from.
void Save(TGlb& glb, const std::string& fileName, const std::string& output) {
  OnFile(fileName, [&] {
    // With `output` empty the input file itself is replaced, through the atomic save. For input
    // a.vrm and output b.vrm, an error that carries b.vrm as its file is reported for b.vrm, and
    // one that carries no file for a.vrm.
    WriteOutput(output.empty() ? fileName : output,
                [&](TStream& stream) { glb.SaveToStream(stream); });
  });
}

// A picture in the format the output's name asks for (.png, .jpg), in its own otherwise (and
// on standard output).
void SavePicture(const TGraphic& picture, const std::string& output) {
  OnFile(output, [&] {
    if (output != kStandardOutput) return SavePictureFile(picture, output);
    // Encoded in full before the output is opened, so a picture that cannot be encoded leaves
    // standard output without a single byte.
    const TEncodedPicture encoded = EncodePicture(picture);
    WriteOutput(output, [&](TStream& stream) {
      stream.Write(encoded.Bytes.data(), encoded.Bytes.size());
    });
  });
}

}  // namespace

// Entry i of `changes` belongs to row i of kMetaFields, so both must keep the same order. A field
// that was not given stays unset in the result, while one given as an empty string is still set,
// to that empty string.
TVRMMetaChanges ToMetaChanges(const TMetaChanges& changes) {
  TVRMMetaChanges meta;
  for (std::size_t i = 0; i < kMetaFields.size(); ++i)
    if (changes[i]) kMetaFields[i].Set(meta, *changes[i]);  // the names are checked already
  return meta;
}

// A field without a row is returned as it came, so that a message about it still has a name to
// show.
std::string MetaOptionName(const std::string& field) {
  const TMetaField* row = FindMetaField(field);
  return row ? row->Option : field;
}

// Nothing is changed between loading and saving, so any difference in the output comes from the
// way TGlb writes a document.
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
  // There are two ways to fail: an exception is converted by OnFile, and a plain false gets its
  // own message. Past this point `picture` is taken to be set.
  if (!OnFile(fileName, [&] { return glb.TryGetTexture(index, picture); }))
    throw TFileError{fileName,
                     "texture " + std::to_string(index) + " has no picture that can be read"};
  SavePicture(*picture, output);
  return 0;
}

int RunTextureReplace(const std::string& fileName, std::int32_t index,
                      const std::string& pictureFile, const std::string& output) {
  TGlb glb;
  Load(glb, fileName);
  std::int32_t sampler = 0, source = 0, bufferView = 0;
  std::string name, mimeType;
  // Follows the texture to its image and on to the buffer view before the new picture is even
  // read. The view must exist: in a file of 12 views, numbered 0 to 11, an image naming view 12 is
  // refused, as 12 >= 12.
  if (!glb.TryGetTexture(index, sampler, source) ||
      !glb.TryGetImage(source, name, mimeType, bufferView) || bufferView < 0 ||
      std::size_t(bufferView) >= glb.BufferViewCount())
    throw TFileError{fileName, "texture " + std::to_string(index) + " has no picture to replace"};
  const std::unique_ptr<TGraphic> picture =
      OnFile(pictureFile, [&] { return LoadPictureFile(pictureFile); });
  // Errors are now charged to the document, no longer to the picture file, which has been decoded
  // by here. The change is made in memory and reaches the disk in Save.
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
    // The first problem alone is reported, under its option's name. Returning here comes before
    // ApplyMetaChanges and Save, so no file is written.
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
  // The picture has its own OnFile, so an unreadable picture is blamed on `pictureFile` and not on
  // the model.
  const std::unique_ptr<TGraphic> picture =
      OnFile(pictureFile, [&] { return LoadPictureFile(pictureFile); });
  OnFile(fileName, [&] { SetThumbnail(vrm, *picture); });
  Save(vrm, fileName, output);
  return 0;
}

int RunThumbnailExtract(const std::string& fileName, const std::string& output) {
  TVrm vrm;
  Load(vrm, fileName);
  const std::unique_ptr<TGraphic> picture = OnFile(fileName, [&] { return ReadThumbnail(vrm); });
  // A null picture is no exception, so OnFile lets it through and it has to be turned into a
  // failure here.
  if (!picture) throw TFileError{fileName, "the file has no thumbnail that can be read"};
  SavePicture(*picture, output);
  return 0;
}

namespace {

// Goes to standard error, which keeps warnings out of a model that is being written to standard
// output.
void Warn(const std::string& message) {
  std::cerr << "slabling-cli: warning: " << message << '\n';
}

}  // namespace

// Translates the command line's words into TExportOptions, makes the export in memory, prints its
// warnings and then writes it. Warnings do not change the exit status.
int RunExport(const TExportArguments& options) {
  // The default depends on Max. A position of 0 that was given is kept, since value_or looks at
  // presence and not at the value.
  const std::int32_t position = options.Position.value_or(DefaultPosition(options.Max));
  TExportOptions settings;
  // Any number but 1 selects VRM 0.x, and on the next line any word but "contain" selects
  // stretching; the words are not checked here.
  settings.Format = options.Format == 1 ? TVrmFormat::Vrm1 : TVrmFormat::Vrm0;
  settings.Fit = options.Fit == "contain" ? TFit::Contain : TFit::Stretch;
  settings.Meta = ToMetaChanges(options.Meta);
  settings.EyeHeight = options.EyeHeight;
  settings.MaxTextureSize = options.MaxTextureSize;
  settings.MirrorBack = options.BlankBack == "mirror";
  // Left empty, the motion keeps the default of TExportOptions.
  if (!options.Motion.empty())
    settings.Motion = options.Motion == "follow" ? TExportOptions::TMotion::Follow
                                                 : TExportOptions::TMotion::Still;
  settings.Sway = options.Sway;
  // An empty option matches no branch and leaves the default. The two words are compared first, so
  // a picture file called auto has to be given with a path, such as ./auto.
  if (options.Thumbnail == "auto") {
    settings.Thumbnail = TExportOptions::TThumbnail::Auto;
  } else if (options.Thumbnail == "none") {
    settings.Thumbnail = TExportOptions::TThumbnail::None;
  } else if (!options.Thumbnail.empty()) {
    settings.Thumbnail = TExportOptions::TThumbnail::Picture;
    settings.ThumbnailPicture = OnFile(options.Thumbnail, [&] {
      // Applies to VRM 1.0 alone: 512 x 256 throws there and passes for VRM 0.x.
      const auto refuseUnlessSquare = [&](std::uint32_t width, std::uint32_t height) {
        if (settings.Format == TVrmFormat::Vrm1 && width != height)
          throw Exception(TErrorKind::ThumbnailNotSquare,
                          "a VRM 1.0 thumbnail must be square; the picture is " +
                              std::to_string(width) + " x " + std::to_string(height),
                          {.Width = width, .Height = height});
      };
      TBytes file = ReadPictureFile(options.Thumbnail);
      // Judged by its header first: a picture the format refuses is never decoded.
      if (TPictureHeader header; TryReadPictureHeader(file, header))
        refuseUnlessSquare(header.Width, header.Height);
      std::shared_ptr<const TGraphic> picture = DecodePicture(std::move(file));
      // Checked again on the decoded size, because a header that could not be read skipped the
      // first check.
      refuseUnlessSquare(picture->Width(), picture->Height());
      return picture;
    });
  }
  // Each side is decoded when the export comes to it; a failure then still names its file.
  const auto source = [](const std::string& fileName) {
    TPictureSource side = OnFile(fileName, [&] { return SidePictureSource(fileName); });
    // The original Make is moved into the capture before the new one is assigned over it. The file
    // name is captured by copy, so the wrapper does not depend on the caller's string when it runs
    // later.
    side.Make = [fileName, make = std::move(side.Make)] { return OnFile(fileName, make); };
    return side;
  };
  const TPictureSource front = source(options.Front), back = source(options.Back);
  // The pictures are looked up by the slot's Which and not by its place in kExpressionSlots. Slots
  // without a file get no source.
  for (const TExpressionSlot& slot : kExpressionSlots)
    if (const std::string& file = options.Expressions[std::size_t(slot.Which)]; !file.empty())
      settings.ExpressionSource(slot.Which) = source(file);
  // Errors of the export itself are charged to the output. A TFileError from a side's Make passes
  // through unchanged, since it is no std::exception and no handler of OnFile matches it, so a
  // broken front picture is still reported under its own name.
  TMadeExport made = OnFile(options.Output, [&] {
    return MakeExport(front, back, options.Max, position, settings);
  });
  for (const TExportWarning& warning : made.Report().Warnings) Warn(warning.Message);
  if (made.Report().Identity) Warn(made.Report().Identity->Message);
  OnFile(options.Output, [&] {
    WriteOutput(options.Output, [&](TStream& stream) { made.SaveToStream(stream); });
  });
  // What apps will make of it.
  for (const TLimitWarning& warning : made.Report().Limits)
    Warn(warning.Message + ": " + warning.Fix);
  return 0;
}

namespace {

// Collects title and author from where each format keeps them and hands them to the template
// check. Missing values, or JSON values of the wrong type, count as empty strings; a file without
// a VRM extension has no identity to judge.
std::optional<TExportWarning> IdentityOfFile(const TVrm& vrm, TVrmFormat format) {
  std::string title, author;
  if (format == TVrmFormat::Vrm0) {
    const TVRMMetaChanges meta = vrm.Meta();
    title = meta.Title.value_or("");
    author = meta.Author.value_or("");
  } else if (format == TVrmFormat::Vrm1) {
    const TJSONValue* name = vrm.Json().FindValue("extensions.VRMC_vrm.meta.name");
    const TJSONValue* authors = vrm.Json().FindValue("extensions.VRMC_vrm.meta.authors");
    if (name && name->AsString()) title = name->AsString()->Value();
    // The count is tested before Items(0) is touched. Only the first author is compared: ["A",
    // "B"] gives "A".
    if (authors && authors->AsArray() && authors->AsArray()->Count() > 0 &&
        authors->AsArray()->Items(0).AsString())
      author = authors->AsArray()->Items(0).AsString()->Value();
  } else {
    return std::nullopt;
  }
  return TemplateIdentityWarning(title, author);
}

}  // namespace

int RunCheck(const std::string& fileName) {
  TVrm vrm;
  Load(vrm, fileName);
  // The size is asked for inside OnFile as well, because file_size throws when the file cannot be
  // examined.
  const TAvatarFacts facts =
      OnFile(fileName, [&] { return InspectAvatar(vrm, std::filesystem::file_size(fileName)); });
  const char* format = facts.Format == TVrmFormat::Vrm1   ? "VRM 1.0"
                       : facts.Format == TVrmFormat::Vrm0 ? "VRM 0.x"
                                                          : "glTF (no VRM extension)";
  std::cout << fileName << ": " << format << ", " << MegabytesText(facts.FileBytes) << " ("
            << facts.FileBytes << " bytes)\n";
  std::cout << "  textures: " << facts.Textures.size() << '\n';
  // Shared by the texture list and the thumbnail line, so both describe a picture in the same
  // form. An empty pixel format is shown as "unreadable".
  const auto texture = [](const TTextureFacts& t) {
    return std::to_string(t.Width) + " x " + std::to_string(t.Height) + ", " +
           (t.PixelFormat.empty() ? std::string("unreadable") : t.PixelFormat) + ", " +
           MegabytesText(t.StoredBytes) + " stored";
  };
  for (const TTextureFacts& t : facts.Textures)
    std::cout << "    " << t.Index << " " << (t.Name.empty() ? "(no name)" : t.Name) << ": "
              << texture(t) << '\n';
  std::cout << "  triangles: " << facts.Triangles << ", vertices: " << facts.Vertices
            << ", meshes: " << facts.Meshes << ", materials: " << facts.Materials << '\n';
  std::cout << "  bones: " << facts.Bones << " humanoid, " << facts.Joints
            << " skin joints, nodes: " << facts.Nodes << '\n';
  std::cout << "  thumbnail: " << (facts.Thumbnail ? texture(*facts.Thumbnail) : "none") << '\n';
  const std::vector<TLimitWarning> warnings = CheckAppLimits(facts);
  // Speaks of the app limits alone; warnings about the layout or the identity can still follow
  // this line.
  if (warnings.empty()) std::cout << "Within the limits apps commonly enforce.\n";
  for (const TLimitWarning& warning : warnings)
    std::cout << "warning: " << warning.Message << ": " << warning.Fix << '\n';
  // Faults of the file's layout are warned of as the limits are: the file was read all the same.
  for (const TFileFault& fault : CheckLoadedFile(vrm, facts.FileBytes))
    std::cout << "warning: " << fault.Message << ": " << fault.Fix << '\n';
  // An avatar that still carries the template's name or author is shown as somebody else's.
  if (const auto identity = IdentityOfFile(vrm, facts.Format))
    std::cout << "warning: " << identity->Message << '\n';
  return 0;
}

int RunRender(const std::string& fileName, const std::string& output, const std::string& view,
              int size, const TExpressionWeights& expressions) {
  TVrm model;
  Load(model, fileName);
  // A word other than the three tested here gives the front view.
  const TCamera::TView side = view == "back"    ? TCamera::TView::Back
                              : view == "left"  ? TCamera::TView::Left
                              : view == "right" ? TCamera::TView::Right
                                                : TCamera::TView::Front;
  std::vector<std::string> notes;
  TRgbaImage image = OnFile(fileName, [&] { return RenderView(model, side, size, false, &notes, expressions); });
  // Notes go to standard error, apart from the image, which may be on its way to standard output.
  for (const std::string& note : notes)
    std::cerr << "slabling-cli: " << fileName << ": " << note << '\n';
  // The pixels are moved, not copied, so `image` must not be used for them afterwards.
  const TPngImage picture =
      TPngImage::FromRGBA8(image.Width, image.Height, std::move(image.Pixels));
  // Writes PNG whatever the output is called, unlike SavePicture, which goes by the name. Errors
  // from here on belong to the output, no longer to the model.
  OnFile(output, [&] {
    WriteOutput(output, [&](TStream& stream) { picture.SaveToStream(stream); });
  });
  return 0;
}

}  // namespace slabling::cli
