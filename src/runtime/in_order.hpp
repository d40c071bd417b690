#pragma once

// Work on a list spread over several threads, its results taken in the list's order on the calling
// thread: what the caller sees (the order of its results, what it reports before each, where it
// stops and what it is handed when an item throws) is the same whatever the number of threads.

#include "runtime/at_once.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace zv::runtime {

namespace detail {

// The results of the items, each put by the thread that made it and taken once, in order, by the
// calling thread. An item that threw holds what it threw.
template <class Result>
class ResultsInOrder {
public:
    using Slot = std::variant<Result, std::exception_ptr>;

    explicit ResultsInOrder(std::size_t count) : slots_(count) {}

    void put(std::size_t index, Slot slot) {
        const std::lock_guard lock(mutex_);
        slots_[index].emplace(std::move(slot));
        ready_.notify_all();
    }

    Slot take(std::size_t index) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return slots_[index].has_value(); });
        return std::move(*slots_[index]);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::optional<Slot>> slots_;
};

// Takes the items' results in order; false once `accept` asked to stop.
template <class Result, class Announce, class Accept>
void take_in_order(ResultsInOrder<Result>& results, std::size_t count, Announce& announce, Accept& accept) {
    for (std::size_t index = 0; index < count; ++index) {
        announce(index);
        auto slot = results.take(index);
        if (auto* thrown = std::get_if<std::exception_ptr>(&slot)) {
            std::rethrow_exception(*thrown);
        }
        if (!accept(index, std::move(std::get<Result>(slot)))) {
            return;
        }
    }
}

}  // namespace detail

// For every index below `count`: announce(index), then accept(index, produce(state, index)), in
// index order; accept gives false to stop there. announce and accept run on the calling thread;
// produce runs on `workers` threads at once, each with a state of its own (scratch memory) made by
// make_state() when the worker starts and destroyed when it ends, its calls one after the other.
// The workers take the indices in order and start none once the caller has stopped. After each of
// its indices a worker other than the first asks stays(state) whether to go on, and ends when told
// no (the others take its share of the work). Whatever produce throws is thrown here when its index
// is reached, after every earlier result was accepted; nothing is thrown before the workers ended.
// One worker (or none asked) runs everything on the calling thread, one index after the other.
template <class Result, class MakeState, class Produce, class Announce, class Accept, class Stays>
void produce_in_order(std::size_t count, std::size_t workers, MakeState make_state, Produce produce, Announce announce,
                      Accept accept, Stays stays) {
    workers = std::min(workers, count);
    if (workers <= 1) {
        auto state = make_state();
        for (std::size_t index = 0; index < count; ++index) {
            announce(index);
            if (!accept(index, produce(state, index))) {
                return;
            }
        }
        return;
    }
    detail::ResultsInOrder<Result> results(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    const auto serve = [&](bool first) {
        auto state = make_state();
        while (!stopped.load()) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count) {
                return;
            }
            try {
                results.put(index, produce(state, index));
            } catch (...) {
                results.put(index, std::current_exception());
            }
            if (!first && !stays(state)) {
                return;
            }
        }
    };
    // Thread 0 is the calling thread: it takes the results; the others make them.
    for_each_at_once(workers + 1, [&](std::size_t thread) {
        if (thread > 0) {
            serve(thread == 1);
            return;
        }
        try {
            detail::take_in_order(results, count, announce, accept);
        } catch (...) {
            stopped.store(true);
            throw;
        }
        stopped.store(true);
    });
}

// The same for workers without a state of their own, every worker going on to the end.
template <class Result, class Produce, class Announce, class Accept>
void produce_in_order(std::size_t count, std::size_t workers, Produce produce, Announce announce, Accept accept) {
    struct NoState {};
    produce_in_order<Result>(
        count, workers, [] { return NoState{}; }, [&produce](NoState&, std::size_t index) { return produce(index); },
        std::move(announce), std::move(accept), [](NoState&) { return true; });
}

}  // namespace zv::runtime
