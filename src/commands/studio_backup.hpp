#pragma once

// The studio backup commands: the export and the restore hold the catalogue lock from their first
// step to their last, so that nothing changes the catalogue while it is copied or replaced; the
// preview works on the backup folder alone and takes no lock.

#include "commands/app_state.hpp"
#include "records/backup_manifest.hpp"

#include <expected>
#include <string>

namespace zv::commands {

std::expected<records::RestorePreview, std::string> export_studio_backup(const AppState& state,
                                                                         const std::string& parent_directory);

std::expected<records::RestorePreview, std::string> preview_studio_restore(const AppState& state,
                                                                           const std::string& directory);

// Gives the folder where the previous catalogue was kept, as display text.
std::expected<std::string, std::string> restore_studio_backup(const AppState& state, const std::string& directory,
                                                              const std::string& expected_sha256);

}  // namespace zv::commands
