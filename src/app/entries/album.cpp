/*
 * Declares the album area as two managed long commands that plan and export albums, and exposes
 * them to the joined command table.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/album.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kAlbumCommands{
    managed<&commands::plan_album, long_arg::path<"folder">>("plan_album"),
    managed<&commands::export_album, long_arg::path<"sourceFolder">,
            long_arg::paths_in<long_arg::album_chapters<"chapters">>, long_arg::path<"dest">>("export_album"),
};

}  // namespace

// The span views a namespace-scope constexpr array, so it stays valid for the whole run.
std::span<const CommandEntry> album_commands() { return kAlbumCommands; }

}  // namespace zv::app
