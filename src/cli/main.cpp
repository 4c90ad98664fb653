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
//                [--motion still|follow] [--sway]
//                [--blink EYES.png] [--mouth MOUTH.png] [--expression NAME=PICTURE] ...
//                [--title T] ...
//
// An output named "-" is standard output. An output may not be one of the command's own inputs
// (FILE itself excepted where the command writes FILE when no output is named).
//
// Errors go to stderr as "slabling-cli: FILE: message"; the exit status is 1 for a failure and
// 2 for a command line that does not parse.
#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include <initializer_list>
#include <iostream>
#include <string>
#include <utility>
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
      // CLI11 takes an empty string from a validator as acceptance and any other as the error
      // message. The text itself is left unchanged.
      return IsValidUtf8(text) ? std::string()
                               : std::string("is not valid UTF-8 text (check the terminal's "
                                             "encoding)");
    },
    "TEXT");

// The meta data options, which `meta` and `export` share: one per row of the meta table. An
// enumeration takes its enumerators' names in any letter case and holds the name as spelled
// there; any other value is a usage error that lists the names.
void AddMetaOptions(CLI::App* command, TMetaChanges& meta) {
  // Index i ties an option to its field: meta[i] belongs to kMetaFields[i]. An option that is not
  // given leaves its entry without a value, so "leave alone" stays distinct from "set to empty
  // text". The options refer to `meta` directly, so it has to outlive the parse.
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
      // Looks at emptiness only, so "-" passes; the BACK argument of `export` relies on that.
      return name.empty() ? std::string("a file name cannot be empty") : "";
    },
    "FILE");

// A number that is a number: "nan" reads as a double but lies in no range.
const CLI::Validator kFiniteNumber(
    [](std::string& text) {
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      return std::isfinite(value) ? std::string() : "Value " + text + " is not a finite number";
    },
    "NUMBER");

// An input of the command beside the argument that names it ("FRONT", "--blink").
using TInput = std::pair<std::string, const std::string*>;

// Refuses, as a fault of the command line, an output `option` that is the same file as one of
// `inputs` (by any name: a path spelled otherwise, a link, a hard link), before anything is read
// or written: the output would replace what the command reads.
void RefuseInputAsOutput(const std::string& option, const std::string& output,
                         std::initializer_list<TInput> inputs) {
  struct stat written {};
  if (output.empty() || output == kStandardOutput || ::stat(output.c_str(), &written) != 0 ||
      !S_ISREG(written.st_mode))
    return;
  for (const auto& [argument, input] : inputs) {
    struct stat read {};
    if (input->empty() || *input == "-" || ::stat(input->c_str(), &read) != 0) continue;
    if (read.st_dev == written.st_dev && read.st_ino == written.st_ino)
      throw CLI::ValidationError(option, "'" + output + "' is the same file as " + argument +
                                             " ('" + *input +
                                             "'), which the command reads: write to another file");
  }
}

// What the command line gives, filled in as it is parsed. FILE and -o are shared by the
// subcommands that take them.
struct TCommandLine {
  std::string File, Output;
  std::string RepackOut;
  std::string TextureOut, TextureReplace;
  std::int32_t TextureIndex = 0;
  TMetaChanges Meta;
  std::string ThumbnailPicture, ThumbnailExtract;
  std::string RenderView = "front";
  int RenderSize = 512;
  std::vector<std::string> RenderExpressions;
  double RenderWeight = 1;
  TExportArguments Export;
};

// The subcommands, in the order the help lists them.
struct TSubcommands {
  CLI::App *Info, *Repack, *Texture, *Meta, *Thumbnail, *Render, *Export, *Check;
};

CLI::App* AddInfo(CLI::App& app, TCommandLine& line) {
  CLI::App* info = app.add_subcommand("info", "Print a JSON summary of a GLB or VRM file");
  info->add_option("FILE", line.File, "The GLB or VRM file")->required()->check(kFileName);
  return info;
}

CLI::App* AddRepack(CLI::App& app, TCommandLine& line) {
  CLI::App* repack =
      app.add_subcommand("repack", "Load a GLB or VRM file and save it again, repacking its data");
  repack->add_option("IN", line.File, "The file to read")->required()->check(kFileName);
  repack->add_option("OUT", line.RepackOut, "The file to write (may be IN itself)")
      ->required()
      ->check(kFileName);
  return repack;
}

CLI::App* AddTexture(CLI::App& app, TCommandLine& line) {
  CLI::App* texture = app.add_subcommand(
      "texture", "Write a texture's picture to a file, or replace it (--replace)");
  texture->add_option("FILE", line.File, "The GLB or VRM file")->required()->check(kFileName);
  texture->add_option("INDEX", line.TextureIndex, "The texture's index")->required();
  texture->add_option(
      "OUT", line.TextureOut,
      "The picture file to write (.png or .jpg; otherwise the texture's own format)");
  texture
      ->add_option("--replace", line.TextureReplace,
                   "The PNG or JPEG picture that replaces the texture's")
      ->check(kFileName);
  texture
      ->add_option("-o,--output", line.Output,
                   "With --replace: the file to write (default: FILE itself)")
      ->check(kFileName);
  texture->callback([&line] {
    if (line.TextureReplace.empty() == line.TextureOut.empty())
      throw CLI::ValidationError("texture", "give either OUT or --replace PICTURE");
    if (!line.Output.empty() && line.TextureReplace.empty())
      throw CLI::ValidationError("-o", "only goes with --replace");
    RefuseInputAsOutput("OUT", line.TextureOut, {{"FILE", &line.File}});
    RefuseInputAsOutput("-o", line.Output, {{"--replace", &line.TextureReplace}});
  });
  return texture;
}

CLI::App* AddMeta(CLI::App& app, TCommandLine& line) {
  CLI::App* meta = app.add_subcommand("meta", "Change a VRM file's meta data");
  meta->add_option("FILE", line.File, "The VRM file")->required()->check(kFileName);
  meta->add_option("-o,--output", line.Output, "The file to write (default: FILE itself)")
      ->check(kFileName);
  AddMetaOptions(meta, line.Meta);
  return meta;
}

CLI::App* AddThumbnail(CLI::App& app, TCommandLine& line) {
  CLI::App* thumbnail =
      app.add_subcommand("thumbnail", "Set a VRM file's thumbnail, or write it out (--extract)");
  thumbnail->add_option("FILE", line.File, "The VRM file")->required()->check(kFileName);
  thumbnail->add_option("PICTURE", line.ThumbnailPicture, "The PNG or JPEG picture to store")
      ->check(kFileName);
  thumbnail
      ->add_option("--extract", line.ThumbnailExtract, "The picture file to write the thumbnail to")
      ->check(kFileName);
  thumbnail->add_option("-o,--output", line.Output, "The file to write (default: FILE itself)")
      ->check(kFileName);
  thumbnail->callback([&line] {
    if (line.ThumbnailPicture.empty() == line.ThumbnailExtract.empty())
      throw CLI::ValidationError("thumbnail", "give either PICTURE or --extract OUT");
    if (!line.Output.empty() && !line.ThumbnailExtract.empty())
      throw CLI::ValidationError("-o", "does not go with --extract");
    RefuseInputAsOutput("--extract", line.ThumbnailExtract, {{"FILE", &line.File}});
    RefuseInputAsOutput("-o", line.Output, {{"PICTURE", &line.ThumbnailPicture}});
  });
  return thumbnail;
}

CLI::App* AddRender(CLI::App& app, TCommandLine& line) {
  CLI::App* render = app.add_subcommand(
      "render", "Render a view of a GLB or VRM file into a PNG picture, without a display");
  render->add_option("FILE", line.File, "The GLB or VRM file")->required()->check(kFileName);
  render->add_option("-o,--output", line.Output, "The PNG file to write")
      ->required()
      ->check(kFileName);
  render
      ->add_option("--view", line.RenderView,
                   "front, back, left or right: the side of the avatar seen (default front)")
      ->transform(CLI::IsMember({"front", "back", "left", "right"}, CLI::ignore_case));
  render->add_option("--size", line.RenderSize, "The picture's width and height in pixels (512)")
      ->check(CLI::Range(16, 4096));
  render->add_option("--expression", line.RenderExpressions,
                     "Draw the avatar showing this expression (VRM 1.0's names: blink, aa, ih, "
                     "ou, ee, oh, happy, ...; or a custom one's name); may be given again");
  render->add_option("--weight", line.RenderWeight, "The expressions' weight, 0 to 1 (1)")
      ->check(CLI::Range(0.0, 1.0));
  render->callback([&line] { RefuseInputAsOutput("-o", line.Output, {{"FILE", &line.File}}); });
  return render;
}

// export's FRONT, BACK and -o, and where the eyes are: --max and --position, or --eye-height.
void AddExportFiles(CLI::App* command, TExportArguments& options) {
  command->add_option("FRONT", options.Front, "The front picture, a PNG or JPEG file")
      ->required()
      ->check(kFileName);
  command->add_option("BACK", options.Back, "The back picture, a PNG or JPEG file, or -")
      ->required()
      ->check(kFileName);
  command->add_option("-o,--output", options.Output, "The VRM file to write")
      ->required()
      ->check(kFileName);
  CLI::Option* maxOption =
      command->add_option("--max", options.Max, "The slider's range: positions 0 to MAX (512)")
          ->check(CLI::Range(1, 1 << 30));
  CLI::Option* positionOption =
      command->add_option("--position", options.Position,
                          "The slider's position: 0 is the top of the pictures (2 m), MAX "
                          "the ground (default: the head's height)");
  CLI::Option* heightOption =
      command
          ->add_option("--eye-height", options.EyeHeight,
                       "The eyes' height above the ground in metres, 0 to 2, exactly")
          ->check(kFiniteNumber)
          ->check(CLI::Range(0.0, 2.0));
  heightOption->excludes(positionOption);
  heightOption->excludes(maxOption);
}

// export's choices of the file written: format, fit, thumbnail, blank back, texture size.
void AddExportFormat(CLI::App* command, TExportArguments& options) {
  command->add_option("--format", options.Format, "0 for VRM 0.x (the default), 1 for VRM 1.0")
      ->check(CLI::IsMember({0, 1}));
  command
      ->add_option("--fit", options.Fit,
                   "stretch: each picture covers its whole 2 m x 2 m panel (the default); "
                   "contain: the panel takes the picture's proportions, centred and standing "
                   "on the ground")
      ->transform(CLI::IsMember({"stretch", "contain"}, CLI::ignore_case));
  command
      ->add_option("--thumbnail", options.Thumbnail,
                   "none, auto (a square picture of the front, at most 1024 x 1024) or a PNG or "
                   "JPEG file; the default is none for VRM 0.x, auto for VRM 1.0")
      ->check(kFileName);
  command
      ->add_option("--back", options.BlankBack,
                   "What a blank back (BACK is -) shows: blank (the default), or mirror: the "
                   "front picture mirrored, as a cut-out is seen from behind")
      ->transform(CLI::IsMember({"blank", "mirror"}, CLI::ignore_case));
  command
      ->add_option("--motion", options.Motion,
                   "still: the panels stand as a picture does; follow: the skeleton is fitted to "
                   "the eye height and the picture moves with the head and body; the default is "
                   "still for VRM 0.x, follow for VRM 1.0")
      ->transform(CLI::IsMember({"still", "follow"}, CLI::ignore_case));
  command->add_flag("--sway", options.Sway,
                    "The top of the picture trails the head a little on spring bones and settles "
                    "again; implies --motion follow (with --motion still it is refused)");
  command
      ->add_option("--max-texture-size", options.MaxTextureSize,
                   "Shrink pictures whose longer side is over N pixels to N (area averaging); 0 "
                   "for no limit; the default is none for VRM 0.x, 2048 for VRM 1.0")
      ->check(CLI::Range(0u, kMaxPictureSide));
}

// Whether a slot has an option of its own ("--blink", "--mouth"); the others are given as
// --expression NAME=PICTURE.
bool HasOwnOption(const TExpressionSlot& slot) {
  return slot.Kind == TExpressionKind::Blink || slot.Kind == TExpressionKind::Mouth;
}

// The slot that --expression's NAME=PICTURE names, and the picture; null for a NAME that is
// none of them.
std::pair<const TExpressionSlot*, std::string> NamedExpression(const std::string& argument) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string::npos) return {nullptr, {}};
  const TExpressionSlot* slot = FindExpressionSlot(std::string_view(argument).substr(0, equals));
  if (slot && HasOwnOption(*slot)) slot = nullptr;
  return {slot, argument.substr(equals + 1)};
}

// One option a slot of kExpressionSlots ("--blink") for the eyes and the mouth, and
// --expression NAME=PICTURE for the others, their help said from the slots' words.
void AddExpressionOptions(CLI::App* command, TExportArguments& options) {
  std::string names, named;
  for (const TExpressionSlot& slot : kExpressionSlots) {
    if (!HasOwnOption(slot)) {
      names += std::string(names.empty() ? "" : ", ") + slot.Name;
      named += std::string(named.empty() ? "" : "; ") + slot.Name + ": " + slot.Drawn +
               ", the avatar " + slot.Effect;
      continue;
    }
    std::string presets;
    for (const char* preset : slot.Presets)
      presets += std::string(presets.empty() ? "" : ", ") + preset;
    command
        ->add_option(std::string("--") + slot.Name, options.Expressions[std::size_t(slot.Which)],
                     std::string("A PNG or JPEG of the front picture ") + slot.Drawn +
                         ", the same size: the avatar " + slot.Effect + " (expression" +
                         (slot.Presets.size() > 1 ? "s " : " ") + presets + ")")
        ->check(kFileName);
  }
  command
      ->add_option("--expression", options.NamedExpressions,
                   "NAME=PICTURE: a PNG or JPEG of the front picture drawn for expression NAME "
                   "(VRM 1.0's preset name; VRM 0.x files get its 0.x preset), the same size; "
                   "may be given again, once a NAME. " + named +
                       ". The gaze pictures make the avatar's look-at show them")
      ->check(CLI::Validator(
          [names](std::string& argument) {
            const auto [slot, picture] = NamedExpression(argument);
            if (!slot)
              return "'" + argument + "' is no NAME=PICTURE with NAME one of " + names;
            return picture.empty() ? std::string("a file name cannot be empty") : std::string();
          },
          "NAME=PICTURE"));
}

// Puts each --expression NAME=PICTURE into its slot; a NAME given twice is refused.
void TakeNamedExpressions(TExportArguments& options) {
  for (const std::string& argument : options.NamedExpressions) {
    const auto [slot, picture] = NamedExpression(argument);
    std::string& file = options.Expressions[std::size_t(slot->Which)];
    if (!file.empty())
      throw CLI::ValidationError("--expression", std::string("names ") + slot->Name + " twice");
    file = picture;
  }
}

CLI::App* AddExport(CLI::App& app, TExportArguments& options) {
  CLI::App* command = app.add_subcommand(
      "export", "Make a VRM avatar of two pictures: FRONT and BACK (\"-\" for a blank side)");
  AddExportFiles(command, options);
  AddExportFormat(command, options);
  AddExpressionOptions(command, options);
  AddMetaOptions(command, options.Meta);
  command->callback([&options] {
    if (options.Position && (*options.Position < 0 || *options.Position > options.Max))
      throw CLI::ValidationError("--position",
                                 "must be between 0 and " + std::to_string(options.Max));
    if (options.Sway && options.Motion == "still")
      throw CLI::ValidationError("--sway", "does not go with --motion still");
    const TVrmFormat format = options.Format == 1 ? TVrmFormat::Vrm1 : TVrmFormat::Vrm0;
    if (const auto problems = MetaProblems(ToMetaChanges(options.Meta), format); !problems.empty())
      throw CLI::ValidationError(MetaOptionName(problems.front().Field),
                                 problems.front().Message);
    TakeNamedExpressions(options);
    static const std::string kNoFile;
    const bool made = options.Thumbnail == "auto" || options.Thumbnail == "none";
    RefuseInputAsOutput("-o", options.Output,
                        {{"FRONT", &options.Front},
                         {"BACK", &options.Back},
                         {"--thumbnail", made ? &kNoFile : &options.Thumbnail}});
    for (const TExpressionSlot& slot : kExpressionSlots)
      RefuseInputAsOutput("-o", options.Output,
                          {{HasOwnOption(slot) ? std::string("--") + slot.Name
                                               : std::string("--expression ") + slot.Name,
                            &options.Expressions[std::size_t(slot.Which)]}});
  });
  return command;
}

CLI::App* AddCheck(CLI::App& app, TCommandLine& line) {
  CLI::App* check = app.add_subcommand(
      "check", "Report what VRM apps look at in a file, and warn of what is over their limits");
  check->add_option("FILE", line.File, "The VRM or GLB file")->required()->check(kFileName);
  return check;
}

// Runs the subcommand that was given; its failures are the caller's to report.
int RunCommand(const TSubcommands& commands, const TCommandLine& line) {
  const std::string& file = line.File;
  if (*commands.Info) return RunInfo(file);
  if (*commands.Repack) return RunRepack(file, line.RepackOut);
  if (*commands.Texture)
    return line.TextureReplace.empty()
               ? RunTextureExtract(file, line.TextureIndex, line.TextureOut)
               : RunTextureReplace(file, line.TextureIndex, line.TextureReplace, line.Output);
  if (*commands.Meta) return RunMeta(file, line.Meta, line.Output);
  if (*commands.Export) return RunExport(line.Export);
  if (*commands.Check) return RunCheck(file);
  if (*commands.Render) {
    TExpressionWeights weights;
    for (const std::string& name : line.RenderExpressions) weights[name] = line.RenderWeight;
    return RunRender(file, line.Output, line.RenderView, line.RenderSize, weights);
  }
  if (*commands.Thumbnail)
    return line.ThumbnailExtract.empty() ? RunThumbnailSet(file, line.ThumbnailPicture, line.Output)
                                         : RunThumbnailExtract(file, line.ThumbnailExtract);
  return kExitUsage;
}

int Main(int argc, char** argv) {
  CLI::App app{"Slabling: GLB and VRM files on the command line", "slabling-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("slabling-cli ") + kVersion);
  TCommandLine line;
  TSubcommands commands;
  commands.Info = AddInfo(app, line);
  commands.Repack = AddRepack(app, line);
  commands.Texture = AddTexture(app, line);
  commands.Meta = AddMeta(app, line);
  commands.Thumbnail = AddThumbnail(app, line);
  commands.Render = AddRender(app, line);
  commands.Export = AddExport(app, line.Export);
  commands.Check = AddCheck(app, line);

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
    return RunCommand(commands, line);
  } catch (const TFileError& e) {
    std::cerr << "slabling-cli: " << e.FileName << ": " << e.Message << '\n';
    return kExitFailure;
  } catch (const std::exception& e) {
    std::cerr << "slabling-cli: " << e.what() << '\n';
    return kExitFailure;
  }
}

}  // namespace
}  // namespace slabling::cli

int main(int argc, char** argv) {
  return slabling::cli::Main(argc, argv);
}
