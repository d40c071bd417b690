/*
 * Registers two long commands. The marker export reads destDir and a markers argument whose paths
 * are read through paths_in. Highlight detection reads a single path under the key "path".
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/video_markers.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kVideoMarkersCommands{
    managed<&commands::export_video_markers, long_arg::path<"destDir">,
            long_arg::paths_in<long_arg::video_markers<"markers">>>("export_video_markers"),
    managed<&commands::detect_video_highlights, long_arg::path<"path">>("detect_video_highlights"),
};

}  // namespace

std::span<const CommandEntry> video_markers_commands() { return kVideoMarkersCommands; }

}  // namespace zv::app
