#include "app/page_events.hpp"

#include "commands/operations.hpp"
#include "records/progress.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <utility>

namespace zv::app {

namespace {

// The page's events besides the progress of the records.
constexpr std::array kOperationPageEventNames{commands::kOperationFinishedEvent,
                                              commands::kOperationPersistenceErrorEvent, kUpdateProgressEvent};

// The first names, then the second, in their order.
template <std::size_t First, std::size_t Second>
constexpr std::array<std::string_view, First + Second> joined_event_names(
    const std::array<std::string_view, First>& first, const std::array<std::string_view, Second>& second) {
    std::array<std::string_view, First + Second> names{};
    std::ranges::copy(second, std::ranges::copy(first, names.begin()).out);
    return names;
}

constexpr auto kAllPageEventNames = joined_event_names(records::kProgressEventNames, kOperationPageEventNames);

}  // namespace

constinit const std::span<const std::string_view> kPageEventNames{kAllPageEventNames};

std::vector<runtime::ListenerId> forward_page_events(runtime::EventBus& events, PageEventSink sink) {
    // One sink shared by every listener; a listener may outlive its unlisting by one emission.
    auto shared_sink = std::make_shared<PageEventSink>(std::move(sink));
    std::vector<runtime::ListenerId> ids;
    ids.reserve(kPageEventNames.size());
    for (const std::string_view name : kPageEventNames) {
        ids.push_back(events.listen(
            name, [shared_sink](const runtime::Event& event) { (*shared_sink)(event.name, event.payload_json); }));
    }
    return ids;
}

}  // namespace zv::app
