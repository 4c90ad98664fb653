// The commands of slabling-cli. Each returns the exit status, or throws TFileError naming the
// file a failure belongs to.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/UExpressions.h"
#include "render/UScene.h"
#include "vrm/UVrm.h"

namespace slabling::cli {

int RunInfo(const std::string& fileName);
int RunRepack(const std::string& input, const std::string& output);
int RunTextureExtract(const std::string& fileName, std::int32_t index, const std::string& output);
int RunTextureReplace(const std::string& fileName, std::int32_t index, const std::string& picture,
                      const std::string& output);

// The meta data fields to change, as the command line gives them, by the rows of kMetaFields
// (enumerations hold a name the command line has checked).
using TMetaChanges = std::array<std::optional<std::string>, kMetaFields.size()>;
// The meta data record of the library.
TVRMMetaChanges ToMetaChanges(const TMetaChanges& changes);
// The command-line option that sets a meta data field, by the field's VRM 0.x key.
std::string MetaOptionName(const std::string& field);
// Writes FILE itself when `output` is empty. VRM 0.x and VRM 1.0 files alike.
int RunMeta(const std::string& fileName, const TMetaChanges& changes, const std::string& output);
int RunThumbnailSet(const std::string& fileName, const std::string& picture,
                    const std::string& output);
int RunThumbnailExtract(const std::string& fileName, const std::string& output);

// `front` and `back` name PNG or JPEG files, or "-" for the blank picture. `eyeHeight`, when
// given, puts the eyes that many metres above the ground. `thumbnail` is "none", "auto" or a
// PNG or JPEG file (empty: the format's default); `format` 0 or 1; `fit` "stretch" or
// "contain"; `back` "blank" or "mirror"; `maxTextureSize` 0 for no limit; `motion` "still" or
// "follow".
struct TExportArguments {
  std::string Front, Back, Output;
  std::int32_t Max = 512;
  std::optional<std::int32_t> Position;
  std::optional<double> EyeHeight;
  int Format = 0;
  std::string Fit = "stretch";
  std::string Thumbnail;
  std::string BlankBack = "blank";
  std::string Motion;  // "still", "follow", or empty for the format's default
  bool Sway = false;   // the panels' top trails the head (implies follow)
  std::optional<std::uint32_t> MaxTextureSize;
  // The expression pictures, one a slot of kExpressionSlots; empty: none.
  std::array<std::string, kExpressionSlotCount> Expressions;
  // --expression NAME=PICTURE as given, put into Expressions once the line is read.
  std::vector<std::string> NamedExpressions;
  TMetaChanges Meta;
};
int RunExport(const TExportArguments& options);
// Reports what VRM apps look at in FILE and warns of what is over the limits they commonly
// enforce, and of faults in the file's layout that other readers stumble on (UAppLimits.h).
// Exit status 0, also with warnings.
int RunCheck(const std::string& fileName);
// Renders `view` ("front", "back", "left", "right") of FILE at `size` x `size` pixels into a PNG.
// `expressions` pose the avatar first.
int RunRender(const std::string& fileName, const std::string& output, const std::string& view,
              int size, const TExpressionWeights& expressions = {});

}  // namespace slabling::cli
