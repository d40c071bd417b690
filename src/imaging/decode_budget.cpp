/*
 * Keeps a ticketed byte count under one cap. reserve() takes a ticket and waits on the condition
 * variable until that ticket is being served and its bytes fit, then moves service on to the next
 * ticket. try_reserve() succeeds only when nobody is waiting. A Reservation returns its bytes
 * through give_back() when it is shrunk, released or destroyed, and each give_back() wakes the
 * waiters. A move leaves the source empty, so the same bytes are never returned twice.
 */
#include "imaging/decode_budget.hpp"

#include "imaging/decode.hpp"

#include <algorithm>
#include <utility>

namespace zv::imaging {

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(Reservation&& other) noexcept {
    // Without this check, a self-move would release the bytes and leave this Reservation empty.
    if (this != &other) {
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void DecodeBudget::Reservation::shrink_to(std::uint64_t bytes) noexcept {
    if (budget_ != nullptr && bytes < bytes_) {
        budget_->give_back(bytes_ - bytes);
        bytes_ = bytes;
    }
}

void DecodeBudget::Reservation::release() noexcept {
    if (budget_ != nullptr) {
        budget_->give_back(bytes_);
        budget_ = nullptr;
        bytes_ = 0;
    }
}

DecodeBudget::Reservation DecodeBudget::reserve(std::uint64_t bytes) {
    // Clamping makes an oversized request wait for an empty budget, not forever: 300 MiB against a
    // 256 MiB cap waits until held_ is 0, then holds 256 MiB.
    const std::uint64_t wanted = std::min(bytes, capacity_);
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    changed_.wait(lock, [&] { return ticket == serving_ && wanted <= capacity_ - held_; });
    held_ += wanted;
    // Service moves on only after the bytes are taken, so later tickets stay queued behind this
    // one.
    ++serving_;
    lock.unlock();
    // The next in line may fit beside this one.
    changed_.notify_all();
    return Reservation(*this, wanted);
}

std::optional<DecodeBudget::Reservation> DecodeBudget::try_reserve(std::uint64_t bytes) {
    const std::uint64_t wanted = std::min(bytes, capacity_);
    const std::scoped_lock lock(mutex_);
    // A pending ticket means a reserve() caller is queued, and refusing here keeps first-come
    // order.
    if (next_ticket_ != serving_ || wanted > capacity_ - held_) {
        return std::nullopt;
    }
    held_ += wanted;
    return Reservation(*this, wanted);
}

std::uint64_t DecodeBudget::held() const {
    const std::scoped_lock lock(mutex_);
    return held_;
}

bool DecodeBudget::has_waiting() const {
    const std::scoped_lock lock(mutex_);
    return next_ticket_ != serving_;
}

void DecodeBudget::give_back(std::uint64_t bytes) noexcept {
    {
        const std::scoped_lock lock(mutex_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

DecodeBudget& decode_budget() {
    // Never destroyed: a decode may still be running on a pool thread when the process ends.
    static DecodeBudget& budget = *new DecodeBudget(kMaxDecodedBytes);
    return budget;
}

}  // namespace zv::imaging
