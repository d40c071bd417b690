#include "app/program.hpp"

#include "app/command_table.hpp"
#include "app/setup.hpp"
#include "platform/process_limits.hpp"

#include <utility>

namespace zv::app {

const CommandContext& process_context() {
    static const auto* const kContext = new CommandContext{std::make_shared<ManagedState>(), &process_event_bus()};
    return *kContext;
}

std::expected<void, std::string> start_program(PageEventSink sink, commands::UpdateSource updates) {
    // Before any work: a desktop session starts the program with a low limit of open files, and
    // may put a limit on the size of the files it writes.
    platform::raise_open_file_limit();
    platform::write_past_file_size_limit_fails();
    forward_page_events(*process_context().events, std::move(sink));
    PendingUpdate pending;
    pending.source = std::make_shared<const commands::UpdateSource>(std::move(updates));
    process_context().managed->manage(std::move(pending));
    return setup_application(*process_context().managed);
}

bool enter_command(json::CommandCall call) { return dispatch_command(process_context(), std::move(call)); }

}  // namespace zv::app
