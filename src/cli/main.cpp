// slabling-cli: the Slabling library on the command line.
//
//   slabling-cli info FILE                       a JSON summary of a GLB/VRM file
//   slabling-cli repack IN OUT                   load and save again, repacking the data
//   slabling-cli texture FILE INDEX OUT          write a texture's picture to a file
//   slabling-cli texture FILE INDEX --replace PICTURE [-o OUT]
//   slabling-cli meta FILE [-o OUT] [--title T] ...
//   slabling-cli thumbnail FILE PICTURE [-o OUT] | thumbnail FILE --extract OUT
//   slabling-cli render FILE -o OUT.png [--view front|back|left|right] [--size N]
//                [--expression blink|aa|... [--weight W]]
//   slabling-cli export FRONT.png BACK.png -o OUT.vrm [--position P --max M | --eye-height H]
//                [--format 0|1] [--fit stretch|contain] [--thumbnail FILE|auto|none]
//                [--blink EYES.png] [--mouth MOUTH.png] [--title T] ...
//
// Errors go to stderr as "slabling-cli: FILE: message"; the exit status is 1 for a failure and
// 2 for a command line that does not parse.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "base/UText.h"
#include "picture/UGraphics.h"
#include "vrm/UMetaFields.h"
#include "base/UVersion.h"
#include "Commands.h"
#include "vrm/UVrm.h"
#include "vrm/UVrmFormat.h"

namespace slabling::cli {
namespace {

// Text that goes into a file: it must be UTF-8, as JSON is.
const CLI::Validator kUtf8Text(
    [](std::string& text) {
      return IsValidUtf8(text) ? std::string()
                               : std::string("is not valid UTF-8 text (check the terminal's "
                                             "encoding)");
    },
    "TEXT");

// The meta data options, which `meta` and `export` share: one per row of the meta table. An
// enumeration takes its enumerators' names in any letter case and holds the name as spelled
// there; any other value is a usage error that lists the names.
void AddMetaOptions(CLI::App* command, TMetaChanges& meta) {
  for (std::size_t i = 0; i < kMetaFields.size(); ++i) {
    const TMetaField& field = kMetaFields[i];
    CLI::Option* option = command->add_option(field.Option, meta[i], field.Help)->check(kUtf8Text);
    if (const auto names = field.Names(); !names.empty())
      option->transform(
          CLI::IsMember(std::vector<std::string>(names.begin(), names.end()), CLI::ignore_case));
  }
}

// Every file argument: an empty name would name no file (or, for an output, the input itself).
const CLI::Validator kFileName(
    [](std::string& name) {
      return name.empty() ? std::string("a file name cannot be empty") : "";
    },
    "FILE");

int Main(int argc, char** argv) {
  CLI::App app{"Slabling: GLB and VRM files on the command line", "slabling-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("slabling-cli ") + kVersion);

  std::string file, output;

  CLI::App* info = app.add_subcommand("info", "Print a JSON summary of a GLB or VRM file");
  info->add_option("FILE", file, "The GLB or VRM file")->required()->check(kFileName);

  std::string repackOut;
  CLI::App* repack =
      app.add_subcommand("repack", "Load a GLB or VRM file and save it again, repacking its data");
  repack->add_option("IN", file, "The file to read")->required()->check(kFileName);
  repack->add_option("OUT", repackOut, "The file to write (may be IN itself)")
      ->required()
      ->check(kFileName);

  std::string textureOut, textureReplace;
  std::int32_t textureIndex = 0;
  CLI::App* texture = app.add_subcommand(
      "texture", "Write a texture's picture to a file, or replace it (--replace)");
  texture->add_option("FILE", file, "The GLB or VRM file")->required()->check(kFileName);
  texture->add_option("INDEX", textureIndex, "The texture's index")->required();
  texture->add_option(
      "OUT", textureOut,
      "The picture file to write (.png or .jpg; otherwise the texture's own format)");
  texture
      ->add_option("--replace", textureReplace,
                   "The PNG or JPEG picture that replaces the texture's")
      ->check(kFileName);
  texture
      ->add_option("-o,--output", output,
                   "With --replace: the file to write (default: FILE itself)")
      ->check(kFileName);
  texture->callback([&] {
    if (textureReplace.empty() == textureOut.empty())
      throw CLI::ValidationError("texture", "give either OUT or --replace PICTURE");
    if (!output.empty() && textureReplace.empty())
      throw CLI::ValidationError("-o", "only goes with --replace");
  });

  TMetaChanges meta;
  CLI::App* metaCommand = app.add_subcommand("meta", "Change a VRM file's meta data");
  metaCommand->add_option("FILE", file, "The VRM file")->required()->check(kFileName);
  metaCommand->add_option("-o,--output", output, "The file to write (default: FILE itself)")
      ->check(kFileName);
  AddMetaOptions(metaCommand, meta);

  std::string thumbnailPicture, thumbnailExtract;
  CLI::App* thumbnail =
      app.add_subcommand("thumbnail", "Set a VRM file's thumbnail, or write it out (--extract)");
  thumbnail->add_option("FILE", file, "The VRM file")->required()->check(kFileName);
  thumbnail->add_option("PICTURE", thumbnailPicture, "The PNG or JPEG picture to store")
      ->check(kFileName);
  thumbnail->add_option("--extract", thumbnailExtract, "The picture file to write the thumbnail to")
      ->check(kFileName);
  thumbnail->add_option("-o,--output", output, "The file to write (default: FILE itself)")
      ->check(kFileName);
  thumbnail->callback([&] {
    if (thumbnailPicture.empty() == thumbnailExtract.empty())
      throw CLI::ValidationError("thumbnail", "give either PICTURE or --extract OUT");
    if (!output.empty() && !thumbnailExtract.empty())
      throw CLI::ValidationError("-o", "does not go with --extract");
  });

  std::string renderView = "front";
  int renderSize = 512;
  CLI::App* render = app.add_subcommand(
      "render", "Render a view of a GLB or VRM file into a PNG picture, without a display");
  render->add_option("FILE", file, "The GLB or VRM file")->required()->check(kFileName);
  render->add_option("-o,--output", output, "The PNG file to write")->required()->check(kFileName);
  render
      ->add_option("--view", renderView,
                   "front, back, left or right: the side of the avatar seen (default front)")
      ->transform(CLI::IsMember({"front", "back", "left", "right"}, CLI::ignore_case));
  render->add_option("--size", renderSize, "The picture's width and height in pixels (512)")
      ->check(CLI::Range(16, 4096));
  std::vector<std::string> renderExpressions;
  double renderWeight = 1;
  render->add_option("--expression", renderExpressions,
                     "Draw the avatar showing this expression (VRM 1.0's names: blink, aa, ih, "
                     "ou, ee, oh, happy, ...; or a custom one's name); may be given again");
  render->add_option("--weight", renderWeight, "The expressions' weight, 0 to 1 (1)")
      ->check(CLI::Range(0.0, 1.0));

  TExportArguments exportOptions;
  CLI::App* exportCommand = app.add_subcommand(
      "export", "Make a VRM avatar of two pictures: FRONT and BACK (\"-\" for a blank side)");
  exportCommand
      ->add_option("FRONT", exportOptions.Front, "The front picture, a PNG or JPEG file")
      ->required()
      ->check(kFileName);
  exportCommand
      ->add_option("BACK", exportOptions.Back, "The back picture, a PNG or JPEG file, or -")
      ->required()
      ->check(kFileName);
  exportCommand->add_option("-o,--output", exportOptions.Output, "The VRM file to write")
      ->required()
      ->check(kFileName);
  CLI::Option* maxOption =
      exportCommand
          ->add_option("--max", exportOptions.Max, "The slider's range: positions 0 to MAX (512)")
          ->check(CLI::Range(1, 1 << 30));
  CLI::Option* positionOption =
      exportCommand->add_option("--position", exportOptions.Position,
                                "The slider's position: 0 is the top of the pictures (2 m), MAX "
                                "the ground (default: the head's height)");
  CLI::Option* heightOption =
      exportCommand
          ->add_option("--eye-height", exportOptions.EyeHeight,
                       "The eyes' height above the ground in metres, 0 to 2, exactly")
          ->check(CLI::Range(0.0, 2.0));
  heightOption->excludes(positionOption);
  heightOption->excludes(maxOption);
  exportCommand
      ->add_option("--format", exportOptions.Format,
                   "0 for VRM 0.x (the default), 1 for VRM 1.0")
      ->check(CLI::IsMember({0, 1}));
  exportCommand
      ->add_option("--fit", exportOptions.Fit,
                   "stretch: each picture covers its whole 2 m x 2 m panel (the default); "
                   "contain: the panel takes the picture's proportions, centred and standing "
                   "on the ground")
      ->transform(CLI::IsMember({"stretch", "contain"}, CLI::ignore_case));
  exportCommand
      ->add_option("--thumbnail", exportOptions.Thumbnail,
                   "none, auto (a square picture of the front, at most 1024 x 1024) or a PNG or "
                   "JPEG file; the default is none for VRM 0.x, auto for VRM 1.0")
      ->check(kFileName);
  exportCommand
      ->add_option("--back", exportOptions.BlankBack,
                   "What a blank back (BACK is -) shows: blank (the default), or mirror: the "
                   "front picture mirrored, as a cut-out is seen from behind")
      ->transform(CLI::IsMember({"blank", "mirror"}, CLI::ignore_case));
  exportCommand
      ->add_option("--max-texture-size", exportOptions.MaxTextureSize,
                   "Shrink pictures whose longer side is over N pixels to N (area averaging); 0 "
                   "for no limit; the default is none for VRM 0.x, 2048 for VRM 1.0")
      ->check(CLI::Range(0u, kMaxPictureSide));
  for (const TExpressionSlot& slot : kExpressionSlots) {
    std::string presets;
    for (const char* preset : slot.Presets) presets += std::string(presets.empty() ? "" : ", ") + preset;
    exportCommand
        ->add_option(std::string("--") + slot.Name, exportOptions.Expressions[std::size_t(slot.Which)],
                     std::string("A PNG or JPEG of the front picture ") + slot.Drawn +
                         ", the same size: the avatar " + slot.Effect + " (expression" +
                         (slot.Presets.size() > 1 ? "s " : " ") + presets + ")")
        ->check(kFileName);
  }
  AddMetaOptions(exportCommand, exportOptions.Meta);
  exportCommand->callback([&] {
    if (exportOptions.Position &&
        (*exportOptions.Position < 0 || *exportOptions.Position > exportOptions.Max))
      throw CLI::ValidationError("--position",
                                 "must be between 0 and " + std::to_string(exportOptions.Max));
    const TVrmFormat format = exportOptions.Format == 1 ? TVrmFormat::Vrm1 : TVrmFormat::Vrm0;
    if (const auto problems = MetaProblems(ToMetaChanges(exportOptions.Meta), format);
        !problems.empty())
      throw CLI::ValidationError(MetaOptionName(problems.front().Field),
                                 problems.front().Message);
  });

  CLI::App* check = app.add_subcommand(
      "check", "Report what VRM apps look at in a file, and warn of what is over their limits");
  check->add_option("FILE", file, "The VRM or GLB file")->required()->check(kFileName);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      app.exit(e);
      return 0;
    }
    std::cerr << "slabling-cli: " << e.what() << "\n"
              << "Run 'slabling-cli --help' for the commands and their options.\n";
    return kExitUsage;
  }

  try {
    if (*info) return RunInfo(file);
    if (*repack) return RunRepack(file, repackOut);
    if (*texture)
      return textureReplace.empty() ? RunTextureExtract(file, textureIndex, textureOut)
                                    : RunTextureReplace(file, textureIndex, textureReplace, output);
    if (*metaCommand) return RunMeta(file, meta, output);
    if (*exportCommand) return RunExport(exportOptions);
    if (*check) return RunCheck(file);
    if (*render) {
      TExpressionWeights weights;
      for (const std::string& name : renderExpressions) weights[name] = renderWeight;
      return RunRender(file, output, renderView, renderSize, weights);
    }
    if (*thumbnail)
      return thumbnailExtract.empty() ? RunThumbnailSet(file, thumbnailPicture, output)
                                      : RunThumbnailExtract(file, thumbnailExtract);
  } catch (const TFileError& e) {
    std::cerr << "slabling-cli: " << e.FileName << ": " << e.Message << '\n';
    return kExitFailure;
  } catch (const std::exception& e) {
    std::cerr << "slabling-cli: " << e.what() << '\n';
    return kExitFailure;
  }
  return kExitUsage;
}

}  // namespace
}  // namespace slabling::cli

int main(int argc, char** argv) {
  return slabling::cli::Main(argc, argv);
}
