/*
 * Registers two long commands. The scan reads one folder path, and the extraction reads a folder
 * and a dest path; both are named after their bodies.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/raw_previews.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kRawPreviewsCommands{
    managed<&commands::scan_raw_previews, long_arg::path<"folder">>("scan_raw_previews"),
    managed<&commands::extract_raw_previews, long_arg::path<"folder">, long_arg::path<"dest">>("extract_raw_previews"),
};

}  // namespace

std::span<const CommandEntry> raw_previews_commands() { return kRawPreviewsCommands; }

}  // namespace zv::app
