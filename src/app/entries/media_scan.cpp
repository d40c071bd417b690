/*
 * Registers an asynchronous EXIF read, given the app state and a fileId, and a long folder scan.
 * The scan is the only entry here flagged Project::required.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/media_scan.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kMediaScanCommands{
    call<&commands::read_media_exif, arg::state, arg::text<"fileId">>("read_media_exif", kAsynchronous),
    managed<&commands::scan_media_folder, long_arg::path<"folder">>("scan_media_folder", Project::required),
};

}  // namespace

std::span<const CommandEntry> media_scan_commands() { return kMediaScanCommands; }

}  // namespace zv::app
