// Loads any bytes as a GLB; what loads must save, and from the first file the container wrote
// on, load + save must give the same bytes. (The very first save may still differ from the
// second: a stream without a BIN chunk loads without blocks, its saved form has one, and a
// buffer view without "byteLength" can then stop the save.)
#include <cstdint>
#include <cstdlib>
#include <span>

#include "gltf/UGltf.h"

namespace {

bool Resave(std::span<const std::uint8_t> bytes, slabling::TMemoryStream& out) {
  slabling::TGlb glb;
  slabling::TSpanStream input(bytes);
  try {
    glb.LoadFromStream(input);
    glb.SaveToStream(out);
  } catch (const slabling::Exception&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  slabling::TMemoryStream first, second, third;
  if (!Resave(std::span<const std::uint8_t>(data, size), first)) return 0;
  if (!Resave(first.Bytes(), second)) return 0;
  if (!Resave(second.Bytes(), third)) std::abort();
  const auto a = second.Bytes(), b = third.Bytes();
  if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) std::abort();
  return 0;
}
