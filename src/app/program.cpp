#include "app/program.hpp"

#include "app/dispatch.hpp"
#include "app/setup.hpp"
#include "commands/backup.hpp"
#include "commands/portfolio.hpp"
#include "commands/selection_export.hpp"
#include "commands/testimonials.hpp"

#include <utility>

namespace zv::app {

const CommandContext& process_context() {
    static const auto* const context = new CommandContext{std::make_shared<ManagedState>(), &process_event_bus()};
    return *context;
}

void install_long_command_bodies() {
    commands::install_backup_command();
    commands::install_testimonial_export();
    commands::install_portfolio_commands();
    commands::install_selection_exports();
}

std::expected<void, std::string> start_program(PageEventSink sink) {
    install_long_command_bodies();
    forward_page_events(*process_context().events, std::move(sink));
    return setup_application(*process_context().managed);
}

bool enter_command(std::string name, json::Payload payload, ReplyChannel::Delivery delivery) {
    ReplyChannel reply(name, std::move(delivery));
    return dispatch_command(CommandCall{std::move(name), std::move(payload), process_context(), std::move(reply)});
}

}  // namespace zv::app
