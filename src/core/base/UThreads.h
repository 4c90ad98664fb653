// Work that may run on two threads: where the build has no threads (the web edition), the same
// work runs one part after the other on the calling thread.
#pragma once

#include <future>
#include <utility>

namespace slabling {

// Runs `first` and `second`, on two threads where there are threads, and gives both results.
template <typename A, typename B>
auto RunBoth(A&& first, B&& second) {
#ifdef SLABLING_SINGLE_THREAD
  auto a = first();
  auto b = second();
  return std::make_pair(std::move(a), std::move(b));
#else
  auto later = std::async(std::launch::async, std::forward<B>(second));
  auto a = first();
  return std::make_pair(std::move(a), later.get());
#endif
}

}  // namespace slabling
