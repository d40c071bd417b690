/*
 * Registers three long commands, each reading a folder path by key. The export command also reads
 * a destination directory under destDir, which is passed after the folder.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/gallery.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kGalleryCommands{
    managed<&commands::verify_gallery, long_arg::path<"folder">>("verify_gallery"),
    managed<&commands::gallery_report, long_arg::path<"folder">>("gallery_report"),
    managed<&commands::export_gallery_report, long_arg::path<"folder">, long_arg::path<"destDir">>(
        "export_gallery_report"),
};

}  // namespace

std::span<const CommandEntry> gallery_commands() { return kGalleryCommands; }

}  // namespace zv::app
