// The user's sentences for what the library reports: its errors, an export's warnings, the
// apps' limits, the meta data a format cannot take. Each is worded here once, from its kind and
// facts, as a TWording of the catalogue (UWords.h) that the window and the web page render in
// their language; the library's own messages (what()) stay its English words for scripts.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "base/UBase.h"
#include "base/UWords.h"
#include "export/UExport.h"
#include "vrm/UVrmFormat.h"

namespace slabling {

// An error worded from its kind and facts (the innermost of nested exceptions); the library's
// own message, as a plain text, for a kind that has no words of its own.
TWording ErrorWording(std::exception_ptr error);
TWording ErrorWording(const Exception& error);
// Whether the catalogue words this kind (rather than passing the library's message on).
bool HasErrorWording(TErrorKind kind);

// What a system error number means, for the errors a save or a read meets; others by number.
TWording SystemErrorWording(int error);

TWording ExportWarningWording(const TExportWarning& warning);

// A limit finding with the apps and values it passes and how to bring it down; `textureSize`
// names the front end's own control for the texture size (the window's menu, the page's list).
TWording LimitWording(const TLimitWarning& warning, const TWording& textureSize);
// Where the web page chooses the texture size, as the limits' advice names it there.
TWording PageTextureSizeControl();
// "8 MB (oncyber), 2048 x 2048 (cluster)": the limits a finding passes.
TWording LimitsPassed(const TLimitWarning& warning);

// Expression pictures held already that a new front picture of `width` x `height` pixels does
// not fit: each slot with its picture's size.
struct TMisfit {
  TExpressionPicture Slot;
  std::uint32_t Width = 0, Height = 0;
};
TWording MisfitWording(std::uint32_t width, std::uint32_t height, std::span<const TMisfit> misfits);

// A meta field the format cannot take as it is, naming the details' labels.
TWording MetaProblemWording(const TMetaProblem& problem);

// VRM 0.x writes a non-commercial licence beside commercial use allowed: what the user hears of
// it; nothing where the details do not say that (or the format is VRM 1.0, which refuses it).
std::optional<TWording> LicenceConflictWording(const TVRMMetaChanges& meta, TVrmFormat format);

// The label of a meta field, by its VRM 0.x key (the key itself, plain, for an unknown one),
// and of a licence as people write it ("CC BY-NC").
TWording MetaLabel(std::string_view key);
TWording LicenceLabel(TVRMLicenseType license);

}  // namespace slabling
