/*
 * Delivers events by name to registered callbacks. emit writes the payload once, emit_json_text
 * only checks text it is given, and both pass the text to deliver. deliver copies the matching
 * registrations under the lock, then calls them without it, skipping any whose active flag
 * unlisten has cleared in the meantime. Shared ownership keeps a copied registration alive even
 * after unlisten erases it from the list. Every listener still runs when an earlier one throws,
 * and only the first failure is returned.
 */
#include "runtime/event_bus.hpp"

#include <algorithm>
#include <exception>
#include <optional>

namespace zv::runtime {
namespace {

// Called only from inside a catch block: the bare rethrow recovers the exception being handled, so
// that its message can be included.
std::string describe_listener_failure() {
    try {
        throw;
    } catch (const std::exception& error) {
        return std::string("event listener failed: ") + error.what();
    } catch (...) {
        return "event listener failed";
    }
}

}  // namespace

ListenerId EventBus::listen(std::string_view event_name, Listener listener) {
    // The registration is built before the lock is taken, so the allocation and the callback move
    // happen outside it; only the id and the list insertion are guarded.
    auto registration = std::make_shared<Registration>();
    registration->event_name = std::string(event_name);
    registration->callback = std::move(listener);
    std::lock_guard lock(mutex_);
    registration->id = next_id_++;
    registrations_.push_back(registration);
    return registration->id;
}

bool EventBus::unlisten(ListenerId id) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(registrations_.begin(), registrations_.end(),
                                    [id](const auto& registration) { return registration->id == id; });
    if (found == registrations_.end()) {
        return false;
    }
    // An emission that took its list of listeners before this point checks the flag before each
    // call.
    (*found)->active.store(false, std::memory_order_release);
    registrations_.erase(found);
    return true;
}

std::expected<void, EmitError> EventBus::emit(std::string_view event_name, const nlohmann::json& payload) {
    std::string text;
    try {
        text = payload.dump();
    } catch (const std::exception& error) {
        return std::unexpected(EmitError{std::string("event payload cannot be written: ") + error.what()});
    }
    return deliver(event_name, text);
}

std::expected<void, EmitError> EventBus::emit_json_text(std::string_view event_name, std::string_view payload_json) {
    if (!nlohmann::json::accept(payload_json)) {
        return std::unexpected(EmitError{"event payload is not JSON text"});
    }
    return deliver(event_name, payload_json);
}

std::vector<std::shared_ptr<EventBus::Registration>> EventBus::listeners_of(std::string_view event_name) const {
    std::vector<std::shared_ptr<Registration>> matching;
    std::lock_guard lock(mutex_);
    for (const auto& registration : registrations_) {
        if (registration->event_name == event_name) {
            matching.push_back(registration);
        }
    }
    return matching;
}

// The lock is not held while listeners run, so that they may emit, listen and unlisten.
std::expected<void, EmitError> EventBus::deliver(std::string_view event_name, std::string_view payload_json) const {
    // The Event only views the caller's text, which lives until deliver returns and so through
    // every listener call.
    const Event event{event_name, payload_json};
    std::vector<std::shared_ptr<Registration>> listeners;
    try {
        listeners = listeners_of(event_name);
    } catch (const std::exception& error) {
        return std::unexpected(EmitError{std::string("event cannot be delivered: ") + error.what()});
    }
    // Only the first failure is kept; later throws are dropped so that the remaining listeners
    // still run.
    std::optional<EmitError> first_failure;
    for (const auto& registration : listeners) {
        if (!registration->active.load(std::memory_order_acquire)) {
            continue;
        }
        try {
            registration->callback(event);
        } catch (...) {
            if (!first_failure) {
                first_failure = EmitError{describe_listener_failure()};
            }
        }
    }
    if (first_failure) {
        return std::unexpected(std::move(*first_failure));
    }
    return {};
}

}  // namespace zv::runtime
