/*
 * Runs indexed work on threads of its own, index 0 on the caller, and keeps each throw in a slot
 * of its own index that is read only after every thread has joined.
 */
#include "runtime/at_once.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace zv::runtime {

std::size_t core_count() noexcept { return std::max(1U, std::thread::hardware_concurrency()); }

void for_each_at_once(std::size_t count, const std::function<void(std::size_t)>& work) {
    // Each index writes only its own slot, so the tasks need no lock between them.
    std::vector<std::exception_ptr> errors(count);
    const auto guarded = [&](std::size_t index) {
        try {
            work(index);
        } catch (...) {
            errors[index] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        for (std::size_t index = 1; index < count; ++index) {
            try {
                threads.emplace_back(guarded, index);
            } catch (const std::system_error&) {
                guarded(index);  // no thread to be had: the same work, one after the other
            }
        }
        // Index 0 starts after the others have been started, so the caller works while they run; a
        // count of 0 runs nothing.
        if (count > 0) {
            guarded(0);
        }
    }  // every thread joined here
    for (const auto& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

}  // namespace zv::runtime
