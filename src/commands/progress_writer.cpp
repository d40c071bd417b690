/*
 * One `ProgressWriter` per operation is shared by one listener per progress event name. Every
 * payload goes through `write`, which takes its own throttle mutex and the catalogue lock only by
 * `try_lock`, so it never blocks. The listener ids returned by registration are what
 * `remove_progress_listeners` later takes back.
 */
#include "commands/progress_writer.hpp"

#include "db/operations.hpp"
#include "records/progress.hpp"

#include <utility>

namespace zv::commands {

ProgressWriter::ProgressWriter(std::shared_ptr<CatalogueLock> catalogue, std::string operation_id)
    : catalogue_(std::move(catalogue)), operation_id_(std::move(operation_id)) {}

void ProgressWriter::write(std::string_view payload_json) noexcept {
    auto last_write = last_write_.try_lock();
    if (!last_write) {
        return;
    }
    // With no instant stored yet, the first payload always passes the spacing check.
    if (**last_write && !runtime::has_elapsed(***last_write, kProgressWriteSpacing)) {
        return;
    }
    // The connection guard lives to the end of `write`, so the stored instant is updated while the
    // catalogue is still held.
    auto connection = catalogue_->try_lock();
    if (!connection) {
        return;
    }
    if (db::update_operation_progress(database(*connection), operation_id_, payload_json)) {
        **last_write = runtime::monotonic_now();
    }
}

std::vector<runtime::ListenerId> register_progress_listeners(runtime::EventBus& events,
                                                             std::shared_ptr<CatalogueLock> catalogue,
                                                             std::string operation_id) {
    // Every listener captures the `shared_ptr`, so the writer lives as long as any of its
    // listeners stays registered.
    auto writer = std::make_shared<ProgressWriter>(std::move(catalogue), std::move(operation_id));
    std::vector<runtime::ListenerId> ids;
    ids.reserve(records::kProgressEventNames.size());
    for (const auto name : records::kProgressEventNames) {
        ids.push_back(
            events.listen(name, [writer](const runtime::Event& event) { writer->write(event.payload_json); }));
    }
    return ids;
}

void remove_progress_listeners(runtime::EventBus& events, std::span<const runtime::ListenerId> ids) {
    for (const auto id : ids) {
        events.unlisten(id);
    }
}

}  // namespace zv::commands
