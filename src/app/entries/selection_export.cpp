#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/selection_export.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kSelectionExportCommands{
    managed<&commands::export_selection, long_arg::text<"sourceFolder">, long_arg::text_list<"files">,
            long_arg::text<"destDir">>("export_selection"),
    managed<&commands::export_ordered, long_arg::text<"sourceFolder">, long_arg::text_list<"files">,
            long_arg::text<"destDir">, long_arg::text<"prefix">>("export_ordered"),
};

}  // namespace

std::span<const CommandEntry> selection_export_commands() { return kSelectionExportCommands; }

}  // namespace zv::app
