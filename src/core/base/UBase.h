// Types every part of the library shares: the general exception class and the byte block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace slabling {

// The general exception class. Every error the library raises derives from it; its message is
// what the command line and the window show.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Asks the system to back a freshly allocated block of `bytes` with huge pages where it can:
// a block of many megabytes (a picture's pixels, a file read whole) then costs a few page
// faults instead of thousands. Blocks below a few megabytes are left alone.
void AdviseLargeBlock(void* block, std::size_t bytes) noexcept;

// An allocator whose value-initialisation leaves trivial types uninitialised, so that resizing a
// byte block before reading into it does not zero-fill memory that is overwritten at once.
// Large blocks are advised to take huge pages.
template <typename T>
class TDefaultInitAllocator : public std::allocator<T> {
 public:
  T* allocate(std::size_t n) {
    T* block = std::allocator<T>::allocate(n);
    AdviseLargeBlock(block, n * sizeof(T));
    return block;
  }
  template <typename U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };
  TDefaultInitAllocator() noexcept = default;
  template <typename U>
  TDefaultInitAllocator(const TDefaultInitAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A byte block: a growable array of bytes, possibly empty. `resize` does not zero new bytes;
// use `resize(n, 0)` where zeros are wanted.
using TBytes = std::vector<std::uint8_t, TDefaultInitAllocator<std::uint8_t>>;

// Little-endian 32-bit fields of binary formats.
inline std::uint32_t ReadUInt32LE(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

inline void WriteUInt32LE(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

}  // namespace slabling
