#include "app/page_events.hpp"

#include "commands/operations.hpp"
#include "records/progress.hpp"

#include <memory>
#include <utility>

namespace zv::app {

const std::array<std::string_view, 12> kPageEventNames{
    records::kBackupProgressEvent,
    records::kSortProgressEvent,
    records::kOptimizeProgressEvent,
    records::kBeforeAfterProgressEvent,
    records::kRawProgressEvent,
    records::kPortfolioProgressEvent,
    records::kBrandProgressEvent,
    records::kAlbumProgressEvent,
    records::kReportProgressEvent,
    commands::kOperationFinishedEvent,
    commands::kOperationPersistenceErrorEvent,
    kUpdateProgressEvent,
};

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
