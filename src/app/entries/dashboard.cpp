/*
 * Registers a single synchronous command whose body receives only the app state. The call name is
 * the same as the body's name.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/dashboard.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kDashboardCommands{
    call<&commands::get_dashboard_summary, arg::state>("get_dashboard_summary", kSynchronous),
};

}  // namespace

std::span<const CommandEntry> dashboard_commands() { return kDashboardCommands; }

}  // namespace zv::app
