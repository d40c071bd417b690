/*
 * Declares the before/after area as three managed long commands, each reading the "before" and
 * "after" paths.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/before_after.hpp"

#include <array>

namespace zv::app {
namespace {

// Preview and export also read a layout text and a vertical flag, and export alone reads a
// destination path.
constexpr std::array kBeforeAfterCommands{
    managed<&commands::match_before_after, long_arg::path<"before">, long_arg::path<"after">>("match_before_after"),
    managed<&commands::preview_before_after, long_arg::path<"before">, long_arg::path<"after">,
            long_arg::text<"layout">, long_arg::flag<"vertical">>("preview_before_after"),
    managed<&commands::export_before_after, long_arg::path<"before">, long_arg::path<"after">, long_arg::path<"dest">,
            long_arg::text<"layout">, long_arg::flag<"vertical">>("export_before_after"),
};

}  // namespace

std::span<const CommandEntry> before_after_commands() { return kBeforeAfterCommands; }

}  // namespace zv::app
