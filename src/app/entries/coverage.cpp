/*
 * Registers the coverage area's two long commands, run through `managed`, each reading one folder
 * path by key, and hands them out as a span over a constant table.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/coverage.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kCoverageCommands{
    managed<&commands::list_folder_images, long_arg::path<"folder">>("list_folder_images"),
    managed<&commands::analyze_coverage, long_arg::path<"folder">>("analyze_coverage"),
};

}  // namespace

std::span<const CommandEntry> coverage_commands() { return kCoverageCommands; }

}  // namespace zv::app
