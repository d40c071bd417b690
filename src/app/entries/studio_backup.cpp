/*
 * Registers three synchronous commands over studio backups, each given the app state and one
 * directory path. Export reads it as parentDirectory, while preview and restore read directory.
 * The restore also reads an expectedSha256 text alongside that directory.
 */
#include "app/command_areas.hpp"

#include "app/command_entry.hpp"
#include "commands/studio_backup.hpp"

#include <array>

namespace zv::app {
namespace {

constexpr std::array kStudioBackupCommands{
    call<&commands::export_studio_backup, arg::state, arg::path<"parentDirectory">>("export_studio_backup",
                                                                                    kSynchronous),
    call<&commands::preview_studio_restore, arg::state, arg::path<"directory">>("preview_studio_restore", kSynchronous),
    call<&commands::restore_studio_backup, arg::state, arg::path<"directory">, arg::text<"expectedSha256">>(
        "restore_studio_backup", kSynchronous),
};

}  // namespace

std::span<const CommandEntry> studio_backup_commands() { return kStudioBackupCommands; }

}  // namespace zv::app
