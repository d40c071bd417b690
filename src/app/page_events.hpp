#pragma once

// The core's events that the page may listen to travel from the process's event bus to the host,
// which delivers them to the page on the UI thread.

#include "runtime/event_bus.hpp"

#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace zv::app {

inline constexpr std::string_view kUpdateProgressEvent = "app-update-progress";

// Every event name that reaches the page: the progress events of the records, the two operation
// events and the update download's progress.
extern const std::span<const std::string_view> kPageEventNames;

// Receives one event: its name and its payload as compact JSON text, unchanged.
using PageEventSink = std::function<void(std::string_view name, std::string_view payload_json)>;

// Listens to every page event on the bus and hands each emission to the sink, on the emitting
// thread. Gives the listener ids.
std::vector<runtime::ListenerId> forward_page_events(runtime::EventBus& events, PageEventSink sink);

}  // namespace zv::app
