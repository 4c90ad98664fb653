// A small-object pool for the JSON document's values and member lists.
//
// A parsed document is hundreds of thousands of small objects; taking them from per-thread
// chunks in parse order keeps a document's values together in memory, which makes walking,
// writing and freeing it several times faster than with scattered heap blocks. Sizes up to
// 512 bytes come from the pool, larger ones from the heap. Freed blocks are kept for reuse by
// the thread that frees them; chunks are never returned to the system. A thread that takes
// more than a megabyte gets chunks backed by huge pages where the system offers them.
//
// Builds with AddressSanitizer bypass the pool, so that it cannot hide a use after free.
#pragma once

#include <cstddef>
#include <new>

namespace slabling::pool {

void* Allocate(std::size_t size);
void Free(void* block, std::size_t size) noexcept;

// A standard allocator over the pool, for containers of the document.
template <typename T>
struct TAllocator {
  using value_type = T;
  TAllocator() noexcept = default;
  template <typename U>
  TAllocator(const TAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { Free(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const TAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace slabling::pool
