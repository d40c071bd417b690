#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// In-process events: a listener registered for one event name is called during every emission of
// that name, on the emitting thread, before `emit` returns. Listeners may emit, listen and
// unlisten from inside their call.
namespace zv::runtime {

using ListenerId = std::uint64_t;

struct Event {
    std::string_view name;
    // The payload as compact JSON text, written once per emission.
    std::string_view payload_json;
};

using Listener = std::function<void(const Event&)>;

struct EmitError {
    std::string message;
};

class EventBus {
public:
    EventBus() = default;
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // Ids count from 1 and are never reused.
    ListenerId listen(std::string_view event_name, Listener listener);

    // No emission that starts after this returns calls the listener. An emission already under
    // way on another thread may still call it once, so a listener owns (or shares) everything it
    // uses. False when no listener has that id.
    bool unlisten(ListenerId id);

    // Writes `payload` as compact JSON (a plain string payload becomes a JSON string) and calls
    // the listeners of `event_name` in the order they were registered. A payload that cannot be
    // written reaches no listener; a listener that throws does not stop the others. Both are
    // reported as an error.
    std::expected<void, EmitError> emit(std::string_view event_name, const nlohmann::json& payload);

    // The same, for a payload already written as JSON text, handed over unchanged (so that a
    // record keeps the key order of its own writer). Text that is not JSON reaches no listener.
    std::expected<void, EmitError> emit_json_text(std::string_view event_name, std::string_view payload_json);

private:
    struct Registration {
        ListenerId id;
        std::string event_name;
        Listener callback;
        std::atomic<bool> active{true};
    };

    std::vector<std::shared_ptr<Registration>> listeners_of(std::string_view event_name) const;
    std::expected<void, EmitError> deliver(std::string_view event_name, std::string_view payload_json) const;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
    ListenerId next_id_ = 1;
};

}  // namespace zv::runtime
