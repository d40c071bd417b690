#include "app/page_events.hpp"

#include "commands/operations.hpp"
#include "records/progress.hpp"

#include <memory>
#include <utility>

namespace zv::app {

const std::array<std::string_view, 12> page_event_names{
    records::backup_progress_event,
    records::sort_progress_event,
    records::optimize_progress_event,
    records::before_after_progress_event,
    records::raw_progress_event,
    records::portfolio_progress_event,
    records::brand_progress_event,
    records::album_progress_event,
    records::report_progress_event,
    commands::operation_finished_event,
    commands::operation_persistence_error_event,
    update_progress_event,
};

std::vector<runtime::ListenerId> forward_page_events(runtime::EventBus& events, PageEventSink sink) {
    // One sink shared by every listener; a listener may outlive its unlisting by one emission.
    auto shared_sink = std::make_shared<PageEventSink>(std::move(sink));
    std::vector<runtime::ListenerId> ids;
    ids.reserve(page_event_names.size());
    for (const std::string_view name : page_event_names) {
        ids.push_back(events.listen(
            name, [shared_sink](const runtime::Event& event) { (*shared_sink)(event.name, event.payload_json); }));
    }
    return ids;
}

}  // namespace zv::app
