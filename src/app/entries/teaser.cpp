#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/teaser.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kTeaserCommands{
    // A `projectId` that is absent or null: the teaser belongs to no project.
    call<&commands::create_teaser_structure, arg::state, arg::optional_text<"projectId">,
         arg::paths_in<arg::teaser_input>>("create_teaser_structure", kSynchronous),
};

}  // namespace

std::span<const CommandEntry> teaser_commands() { return kTeaserCommands; }

}  // namespace zv::app
