/*
 * Answers each command call once: the delivery is taken out of the channel before it runs, so the
 * channel counts as answered from then on. Reassigning or destroying a channel that still holds a
 * delivery sends an error reply in its place.
 */
#include "json/command_call.hpp"

#include <utility>

namespace zv::json {

ReplyChannel::ReplyChannel(std::string command, Delivery delivery)
    : command_(std::move(command)), delivery_(std::move(delivery)) {}

ReplyChannel::ReplyChannel(ReplyChannel&& other) noexcept
    : command_(std::move(other.command_)), delivery_(std::exchange(other.delivery_, nullptr)) {}

ReplyChannel& ReplyChannel::operator=(ReplyChannel&& other) noexcept {
    if (this != &other) {
        // The delivery about to be replaced would otherwise be dropped without a word, so it first
        // gets its error reply.
        answer_if_forgotten();
        command_ = std::move(other.command_);
        delivery_ = std::exchange(other.delivery_, nullptr);
    }
    return *this;
}

ReplyChannel::~ReplyChannel() { answer_if_forgotten(); }

void ReplyChannel::answer(Reply reply) {
    // Emptying the member before the call means a second answer, even one made from inside the
    // delivery, finds nothing to call.
    if (auto delivery = std::exchange(delivery_, nullptr)) {
        delivery(std::move(reply));
    }
}

void ReplyChannel::release() noexcept { delivery_ = nullptr; }

void ReplyChannel::answer_if_forgotten() noexcept {
    if (!delivery_) {
        return;
    }
    try {
        answer(std::unexpected("La commande " + command_ + " s’est terminée sans réponse"));
    } catch (...) {
        delivery_ = nullptr;  // the delivery itself failed: nothing more can reach the page
    }
}

}  // namespace zv::json
