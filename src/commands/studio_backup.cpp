/*
 * Thin command wrappers over the database backup layer. The export and the restore take the
 * catalogue lock and hand the locked database on; the preview calls the layer directly with the
 * application's scratch value. A failure to take the lock comes back as text before any backup
 * work starts.
 */
#include "commands/studio_backup.hpp"

#include "db/studio_backup.hpp"
#include "text/failure.hpp"

#include <utility>

namespace zv::commands {

std::expected<records::RestorePreview, std::string> export_studio_backup(const AppState& state,
                                                                         const std::string& parent_directory) {
    auto held = ZV_TRY(lock_catalogue(state));
    return db::export_studio_backup(database(held), parent_directory);
}

std::expected<records::RestorePreview, std::string> preview_studio_restore(const AppState& state,
                                                                           const std::string& directory) {
    // No lock is taken here; the state contributes only its scratch value.
    return db::preview_studio_restore(directory, state.scratch);
}

std::expected<std::string, std::string> restore_studio_backup(const AppState& state, const std::string& directory,
                                                              const std::string& expected_sha256) {
    // The lock stays held across the whole restore, until `held` is destroyed on return.
    auto held = ZV_TRY(lock_catalogue(state));
    return db::restore_studio_backup(database(held), directory, expected_sha256);
}

}  // namespace zv::commands
