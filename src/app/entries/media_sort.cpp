/*
 * Registers two long commands. The plan reads source and dest paths, while the apply reads a
 * planId and a mode as text, so applying names a plan by id rather than by paths.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/media_sort.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kMediaSortCommands{
    managed<&commands::plan_media_sort, long_arg::path<"source">, long_arg::path<"dest">>("plan_media_sort"),
    managed<&commands::apply_media_sort, long_arg::text<"planId">, long_arg::text<"mode">>("apply_media_sort"),
};

}  // namespace

std::span<const CommandEntry> media_sort_commands() { return kMediaSortCommands; }

}  // namespace zv::app
