#pragma once

#include "host/configuration.hpp"

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zv::host {

class UiQueue;

// Where a host delivers events to its page. Called on the UI thread only, with the event's JSON
// envelope {"event": NAME, "payload": VALUE}.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void deliver(const std::string& envelope_json) = 0;
};

// What the core holds of the running application: its configuration and the road of its events
// to the page. Cheap to copy and safe to use from any thread.
class AppHandle {
public:
    AppHandle(std::shared_ptr<const Configuration> configuration, std::shared_ptr<UiQueue> ui,
              std::shared_ptr<EventSink> sink);

    const Configuration& configuration() const noexcept { return *configuration_; }

    // Sends an event to the page. `payload_json` must be one complete JSON value; it is passed on
    // unchanged (a record keeps its own key order). Events reach the page on the UI thread in the
    // order in which they were emitted; a page that does not listen drops them.
    void emit(std::string_view event, std::string_view payload_json) const;
    void emit_value(std::string_view event, const nlohmann::json& payload) const;

private:
    std::shared_ptr<const Configuration> configuration_;
    std::shared_ptr<UiQueue> ui_;
    std::shared_ptr<EventSink> sink_;
};

// The envelope text of one event.
std::string event_envelope(std::string_view event, std::string_view payload_json);

}  // namespace zv::host
