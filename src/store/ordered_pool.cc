#include "store/ordered_pool.h"

#include <algorithm>

namespace quorvine::store {

unsigned default_threads() {
  constexpr unsigned kMostThreads = 8;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

}  // namespace quorvine::store
