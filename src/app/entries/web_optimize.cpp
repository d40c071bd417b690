/*
 * Registers two long commands that both read source, dest and prefix by key. optimize_gallery also
 * reads a preset text, placed between dest and prefix in its body's parameters.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/web_optimize.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kWebOptimizeCommands{
    managed<&commands::plan_web_optimize, long_arg::path<"source">, long_arg::path<"dest">, long_arg::text<"prefix">>(
        "plan_web_optimize"),
    managed<&commands::optimize_gallery, long_arg::path<"source">, long_arg::path<"dest">, long_arg::text<"preset">,
            long_arg::text<"prefix">>("optimize_gallery"),
};

}  // namespace

std::span<const CommandEntry> web_optimize_commands() { return kWebOptimizeCommands; }

}  // namespace zv::app
