#include "base/UPool.h"

#include <cstdint>
#include <mutex>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define SLABLING_POOL_HUGE_PAGES 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SLABLING_POOL_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLABLING_POOL_BYPASS 1
#endif
#endif

namespace slabling::pool {

#ifndef SLABLING_POOL_BYPASS
namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kMaxSize = 512;
constexpr std::size_t kClasses = kMaxSize / kGranule;
// A thread's first chunks are small, so that a few values cost little; once it has taken
// kSmallChunks of them it takes large ones, aligned to huge pages and backed by them where the
// system can: a large document then costs a fault per 2 MB instead of one per 4 KB page.
constexpr std::size_t kSmallChunkSize = 256 * 1024;
constexpr unsigned kSmallChunks = 4;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLargeChunkSize = 8 * kHugePage;

struct TFreeBlock {
  TFreeBlock* Next;
};

// Trivially destructible, so a thread's pool needs no clean-up at thread exit: its chunks stay
// listed in Chunks() and blocks handed to other threads stay valid.
struct TThreadPool {
  TFreeBlock* Free[kClasses];
  char* Cursor;
  char* End;
  unsigned Chunks;
};

thread_local TThreadPool tPool{};

std::mutex& ChunksMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Every chunk ever taken, so that the memory stays reachable for leak checkers.
std::vector<void*>& Chunks() {
  static std::vector<void*>* chunks = new std::vector<void*>;
  return *chunks;
}

// A large chunk: whole huge pages, advised to be backed by them. The system's mapping is
// aligned by hand (what lies beyond the aligned part is given back); elsewhere, the heap's
// aligned allocation.
void* NewLargeChunk() {
#ifdef SLABLING_POOL_HUGE_PAGES
  const std::size_t mapped = kLargeChunkSize + kHugePage;
  void* mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  const auto begin = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t aligned = (begin + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
  if (aligned > begin) ::munmap(mapping, aligned - begin);
  if (const std::size_t tail = begin + mapped - (aligned + kLargeChunkSize))
    ::munmap(reinterpret_cast<void*>(aligned + kLargeChunkSize), tail);
  ::madvise(reinterpret_cast<void*>(aligned), kLargeChunkSize, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
#else
  return ::operator new(kLargeChunkSize, std::align_val_t(kGranule));
#endif
}

void NewChunk() {
  const bool large = tPool.Chunks >= kSmallChunks;
  const std::size_t chunkSize = large ? kLargeChunkSize : kSmallChunkSize;
  void* chunk = large ? NewLargeChunk() : ::operator new(chunkSize, std::align_val_t(kGranule));
  ++tPool.Chunks;
  {
    std::lock_guard<std::mutex> lock(ChunksMutex());
    Chunks().push_back(chunk);
  }
  // What is left of the old chunk goes to the free lists rather than being lost.
  while (std::size_t left = std::size_t(tPool.End - tPool.Cursor)) {
    const std::size_t size = left > kMaxSize ? kMaxSize : left;
    auto* block = reinterpret_cast<TFreeBlock*>(tPool.Cursor);
    block->Next = tPool.Free[size / kGranule - 1];
    tPool.Free[size / kGranule - 1] = block;
    tPool.Cursor += size;
  }
  tPool.Cursor = static_cast<char*>(chunk);
  tPool.End = tPool.Cursor + chunkSize;
}

}  // namespace
#endif

void* Allocate(std::size_t size) {
#ifdef SLABLING_POOL_BYPASS
  return ::operator new(size);
#else
  if (size > kMaxSize || size == 0) return ::operator new(size == 0 ? 1 : size);
  const std::size_t sizeClass = (size + kGranule - 1) / kGranule - 1;
  if (TFreeBlock* block = tPool.Free[sizeClass]) {
    tPool.Free[sizeClass] = block->Next;
    return block;
  }
  const std::size_t bytes = (sizeClass + 1) * kGranule;
  if (std::size_t(tPool.End - tPool.Cursor) < bytes) NewChunk();
  void* block = tPool.Cursor;
  tPool.Cursor += bytes;
  return block;
#endif
}

void Free(void* block, std::size_t size) noexcept {
#ifdef SLABLING_POOL_BYPASS
  (void)size;
  ::operator delete(block);
#else
  if (!block) return;
  if (size > kMaxSize || size == 0) {
    ::operator delete(block);
    return;
  }
  const std::size_t sizeClass = (size + kGranule - 1) / kGranule - 1;
  auto* free = static_cast<TFreeBlock*>(block);
  free->Next = tPool.Free[sizeClass];
  tPool.Free[sizeClass] = free;
#endif
}

}  // namespace slabling::pool
