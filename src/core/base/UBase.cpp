/*
 * Gives error kinds their names and advises the kernel on large memory ranges, rounding inwards to
 * whole 2 MiB steps so that neighbouring data is untouched.
 */
#include "base/UBase.h"

#include <sys/mman.h>

#include <cstdint>

namespace slabling {

const char* ErrorKindName(TErrorKind kind) {
  switch (kind) {
#define SLABLING_ERROR_KIND_NAME(name) \
  case TErrorKind::name:               \
    return #name;
    SLABLING_ERROR_KINDS(SLABLING_ERROR_KIND_NAME)
#undef SLABLING_ERROR_KIND_NAME
  }
  // Reached only by a value outside the enumeration, since the list gives each kind its case.
  return "General";
}

void AdviseLargeBlock(void* block, std::size_t bytes) noexcept {
  constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
  if (bytes < 2 * kHugePage) return;
  // Only whole huge pages inside the block: the advice must not reach memory of others.
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  // A 5 MiB block at address 1 MiB ends at 6 MiB, so 2 to 6 MiB is advised.
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

const void* GiveBackMemory(const void* from, const void* to) noexcept {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  constexpr std::uintptr_t kStep = std::uintptr_t(2) << 20;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(from) + kStep - 1) & ~(kStep - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) & ~(kStep - 1);
  if (end <= start) return from;
  ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  // For 3 to 9 MiB, 4 to 8 goes back and 8 MiB is returned, a next `from` that leaves no gap.
  return reinterpret_cast<const void*>(end);
#else
  (void)to;
  return from;
#endif
}

}  // namespace slabling
