/*
 * Wraps each event in its JSON envelope and posts its delivery to the UI queue, so `emit` can be
 * called from any thread while the sink runs only where the queue runs its tasks.
 */
#include "host/app_handle.hpp"

#include "host/ui_queue.hpp"

#include <utility>

namespace zv::host {

AppHandle::AppHandle(std::shared_ptr<const Configuration> configuration, std::shared_ptr<UiQueue> ui,
                     std::shared_ptr<EventSink> sink)
    : configuration_(std::move(configuration)), ui_(std::move(ui)), sink_(std::move(sink)) {}

std::string event_envelope(std::string_view event, std::string_view payload_json) {
    std::string envelope = R"({"event":)";
    // The event name becomes a JSON string, with invalid UTF-8 replaced instead of throwing; the
    // payload goes in verbatim, so it must already be valid JSON.
    envelope += nlohmann::json(std::string(event)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    envelope += R"(,"payload":)";
    envelope += payload_json;
    envelope += '}';
    return envelope;
}

void AppHandle::emit(std::string_view event, std::string_view payload_json) const {
    // The envelope is built before posting, and the task holds its own copy of the sink pointer,
    // so delivery does not need this handle to outlive the call.
    ui_->post([sink = sink_, envelope = event_envelope(event, payload_json)] { sink->deliver(envelope); });
}

void AppHandle::emit_value(std::string_view event, const nlohmann::json& payload) const {
    emit(event, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace zv::host
