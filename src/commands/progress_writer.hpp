#pragma once

// Keeps a running operation's progress in the catalogue. Long commands emit progress events from
// the middle of their work, on their own thread; the writer copies a payload into the operation at
// most once every 250 ms and never waits for a lock, so progress never slows the work it reports
// and an emission made while its own thread holds the catalogue lock cannot wait forever.

#include "commands/app_state.hpp"
#include "runtime/clock.hpp"
#include "runtime/event_bus.hpp"
#include "runtime/poison_mutex.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::commands {

inline constexpr std::chrono::milliseconds kProgressWriteSpacing{250};

// The writer of one operation, shared by its listeners of the nine progress event names.
class ProgressWriter {
public:
    ProgressWriter(std::shared_ptr<CatalogueLock> catalogue, std::string operation_id);

    // Stores the payload, as received, when the throttle and the catalogue lock are both free at
    // this instant and 250 ms have passed since the last stored payload; otherwise drops it. A
    // payload that fails to be stored leaves the last instant unchanged, so the next may try at once.
    void write(std::string_view payload_json) noexcept;

private:
    std::shared_ptr<CatalogueLock> catalogue_;
    std::string operation_id_;
    // The monotonic instant of the last stored payload; nothing before the first.
    runtime::PoisonMutex<std::optional<runtime::MonotonicInstant>> last_write_;
};

// Registers one writer for the operation on the nine progress event names, in their fixed order;
// gives the listener ids in that order.
std::vector<runtime::ListenerId> register_progress_listeners(runtime::EventBus& events,
                                                             std::shared_ptr<CatalogueLock> catalogue,
                                                             std::string operation_id);

void remove_progress_listeners(runtime::EventBus& events, std::span<const runtime::ListenerId> ids);

}  // namespace zv::commands
