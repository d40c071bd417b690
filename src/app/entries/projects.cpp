/*
 * Registers three synchronous commands given the app state: a get by id, a list, and a structure
 * creation whose input paths are read through arg::paths_in with project_input.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/projects.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kProjectsCommands{
    call<&commands::get_project, arg::state, arg::text<"id">>("get_project", kSynchronous),
    call<&commands::list_projects, arg::state>("list_projects", kSynchronous),
    call<&commands::create_project_structure, arg::state, arg::paths_in<arg::project_input>>("create_project_structure",
                                                                                             kSynchronous),
};

}  // namespace

std::span<const CommandEntry> projects_commands() { return kProjectsCommands; }

}  // namespace zv::app
