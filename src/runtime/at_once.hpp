#pragma once

#include <cstddef>
#include <functional>

namespace zv::runtime {

// The cores the machine has, at least one: as many threads as may usefully compute at once.
std::size_t core_count() noexcept;

// Runs work(0) … work(count - 1) each on a thread of its own, the first on the calling thread, and
// returns once all have ended. When no more threads are to be had, the rest run one after the
// other on the calling thread. Whatever a work throws is thrown again here once every thread has
// ended (the first in index order).
void for_each_at_once(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace zv::runtime
