/*
 * Registers one asynchronous call whose written result type is a string or null. Its body gets the
 * state, four keyed arguments including a byte size, and the data folder.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/thumbnails.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kThumbnailsCommands{
    call_written<"string | null", &commands::get_media_thumbnail, arg::state, arg::path<"filePath">,
                 arg::text<"mediaType">, arg::text<"extension">, arg::size<"sizeBytes">, arg::data_folder>(
        "get_media_thumbnail", kAsynchronous),
};

}  // namespace

std::span<const CommandEntry> thumbnails_commands() { return kThumbnailsCommands; }

}  // namespace zv::app
