/*
 * Registers two long commands that share the sourceFolder, files path list and destDir arguments.
 * export_ordered differs only by one more text argument, prefix, passed after those three.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/selection_export.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kSelectionExportCommands{
    managed<&commands::export_selection, long_arg::path<"sourceFolder">, long_arg::path_list<"files">,
            long_arg::path<"destDir">>("export_selection"),
    managed<&commands::export_ordered, long_arg::path<"sourceFolder">, long_arg::path_list<"files">,
            long_arg::path<"destDir">, long_arg::text<"prefix">>("export_ordered"),
};

}  // namespace

std::span<const CommandEntry> selection_export_commands() { return kSelectionExportCommands; }

}  // namespace zv::app
