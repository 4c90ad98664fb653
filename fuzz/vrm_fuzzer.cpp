// Loads any bytes as a VRM avatar and reads what `info`, `meta`, `thumbnail` and `render`
// read, in either format; a VRM 0.x avatar is made into VRM 1.0 and saved. Anything may be
// refused, nothing may crash.
#include <cstdint>

#include "render/UScene.h"
#include "vrm/UVrm1.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  slabling::TVrm vrm;
  slabling::TSpanStream input(std::span<const std::uint8_t>(data, size));
  try {
    vrm.LoadFromStream(input);
  } catch (const slabling::Exception&) {
    return 0;
  }
  const slabling::TVrmFormat format = slabling::VrmFormatOf(vrm);
  slabling::LookAtOffset(vrm);
  slabling::ThumbnailImage(vrm);
  try {
    slabling::HumanBones(vrm);
    slabling::ReadThumbnail(vrm);
  } catch (const slabling::Exception&) {
  }
  try {
    slabling::BuildScene(vrm);
  } catch (const slabling::Exception&) {
  }
  if (format == slabling::TVrmFormat::Vrm0) {
    try {
      slabling::ConvertToVrm1(vrm);
      slabling::TMemoryStream out;
      vrm.SaveToStream(out);
    } catch (const slabling::Exception&) {
    }
  }
  return 0;
}
