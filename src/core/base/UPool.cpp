#include "base/UPool.h"

#include <mutex>
#include <vector>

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
constexpr std::size_t kMaxSize = 256;
constexpr std::size_t kClasses = kMaxSize / kGranule;
constexpr std::size_t kChunkSize = 256 * 1024;

struct TFreeBlock {
  TFreeBlock* Next;
};

// Trivially destructible, so a thread's pool needs no clean-up at thread exit: its chunks stay
// listed in Chunks() and blocks handed to other threads stay valid.
struct TThreadPool {
  TFreeBlock* Free[kClasses];
  char* Cursor;
  char* End;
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

void NewChunk() {
  void* chunk = ::operator new(kChunkSize, std::align_val_t(kGranule));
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
  tPool.End = tPool.Cursor + kChunkSize;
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
