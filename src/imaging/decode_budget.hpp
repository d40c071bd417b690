#pragma once

// The memory that decodes hold together, counted in bytes against one cap. Each decode reserves
// what its header says it will hold before it allocates anything, and gives it back when done, so
// that decodes run at once on every core while their sum stays under the cap that a single decode
// had before. A decode that alone needs the whole cap waits until every other has ended, then
// holds all of it. Requests are served in the order they were made: a large one is never starved
// by a stream of small ones.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace zv::imaging {

class DecodeBudget {
public:
    // Bytes held by one decode, given back when it is destroyed, whichever way the decode ends.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation() { release(); }

        std::uint64_t bytes() const noexcept { return bytes_; }
        // Gives back what is held beyond `bytes` (the decode is over; only its picture stays).
        void shrink_to(std::uint64_t bytes) noexcept;
        void release() noexcept;

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget& budget, std::uint64_t bytes) noexcept : budget_(&budget), bytes_(bytes) {}

        DecodeBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    explicit DecodeBudget(std::uint64_t capacity) noexcept : capacity_(capacity) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;
    ~DecodeBudget() = default;

    // Waits, without spinning, until `bytes` are free and every earlier request has been served.
    // A request above the cap is served as the whole cap.
    Reservation reserve(std::uint64_t bytes);

    // The same without waiting: nothing when `bytes` are not free at once or an earlier request
    // still waits (which keeps the order of service).
    std::optional<Reservation> try_reserve(std::uint64_t bytes);

    std::uint64_t capacity() const noexcept { return capacity_; }
    std::uint64_t held() const;
    // True while a request waits to be served.
    bool has_waiting() const;

private:
    void give_back(std::uint64_t bytes) noexcept;

    const std::uint64_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t held_ = 0;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

// The one budget of every decode in the process: kMaxDecodedBytes.
DecodeBudget& decode_budget();

}  // namespace zv::imaging
