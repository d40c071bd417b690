/*
 * Registers four long commands whose arguments are read by key as paths or as a path list. The two
 * restore-side commands take the same sessionDir and sourceFolder pair. Quarantining reads the
 * files to move as a path list, relative to sourceFolder, along with a quarantineDir.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/duplicates.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kDuplicatesCommands{
    managed<&commands::find_duplicates, long_arg::path<"folder">>("find_duplicates"),
    managed<&commands::quarantine_duplicates, long_arg::path<"sourceFolder">, long_arg::path_list<"files">,
            long_arg::path<"quarantineDir">>("quarantine_duplicates"),
    managed<&commands::preview_quarantine_restore, long_arg::path<"sessionDir">, long_arg::path<"sourceFolder">>(
        "preview_quarantine_restore"),
    managed<&commands::restore_quarantine, long_arg::path<"sessionDir">, long_arg::path<"sourceFolder">>(
        "restore_quarantine"),
};

}  // namespace

std::span<const CommandEntry> duplicates_commands() { return kDuplicatesCommands; }

}  // namespace zv::app
