#include "app/setup.hpp"

#include "db/migrations.hpp"
#include "db/operations.hpp"
#include "db/scratch.hpp"
#include "platform/known_folder.hpp"
#include "text/failure.hpp"

#include <sqlite3.h>

#include <utility>

namespace zv::app {
namespace {

using platform::IoError;
using platform::IoErrorKind;

constexpr int kCatalogueBusyTimeoutMs = 5000;

IoError own_error(IoErrorKind kind, std::string_view text) { return IoError::own(kind, std::string(text)); }

// The flock held by another open of the file is the other instance; a special file in place of the
// lock file is refused by the instance's own wording.
IoError lock_open_failure(IoError error) {
    if (platform::is_sharing_violation(error)) {
        return own_error(IoErrorKind::would_block, kOtherInstanceMessage);
    }
    // The native layer refuses, in one text, every entry that is not a plain file: a FIFO, a device,
    // a socket, or a link that appeared after the path guard looked. For the lock file all of them
    // mean the same thing to the user.
    if (platform::is_special_file_refusal(error)) {
        return own_error(IoErrorKind::permission_denied, kIrregularLockFileMessage);
    }
    return error;
}

platform::IoResult<platform::Handle> open_lock_file(const core::DirectoryChain& data_folder) {
    // Opened through the held folder: the name is never resolved from the path text again.
    auto lock_file = platform::open_at(data_folder.folder(), kInstanceLockFileName, platform::OpenMode::exclusive_file);
    if (!lock_file) {
        return std::unexpected(lock_open_failure(std::move(lock_file.error())));
    }
    const auto attributes = ZV_TRY(platform::handle_attributes(*lock_file));
    if (!attributes.is_plain_file()) {
        return std::unexpected(own_error(IoErrorKind::permission_denied, kIrregularLockFileMessage));
    }
    return std::move(*lock_file);
}

std::string with_prefix(std::string_view prefix, std::string detail) { return std::string(prefix) + std::move(detail); }

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_data_folder() {
    auto roaming = platform::roaming_app_data_folder();
    if (!roaming) {
        return std::unexpected(with_prefix("Dossier de données introuvable : ", platform::error_text(roaming.error())));
    }
    return *roaming / kApplicationIdentifier;
}

platform::IoResult<InstanceLock> take_instance_lock(const std::filesystem::path& data_folder) {
    auto directories = ZV_TRY(core::OutputRoot::pin(data_folder, true));
    ZV_TRY(core::refuse_linked_path(data_folder / kInstanceLockFileName));
    auto lock_file = ZV_TRY(open_lock_file(directories.chain()));
    return InstanceLock{std::move(directories), std::move(lock_file)};
}

std::expected<db::Connection, db::DbError> open_catalogue(const std::filesystem::path& database_file) {
    // The data folder's path is absolute, so a "file:" URI name can never arise from it: opening
    // without URI names changes nothing for the catalogue and keeps the name a plain path.
    auto connection = ZV_TRY(db::open_database_readwrite(database_file));
    sqlite3_busy_timeout(&*connection, kCatalogueBusyTimeoutMs);
    ZV_TRY(db::execute_batch(*connection, "PRAGMA foreign_keys = 1;"));
    if (auto migrated = db::migrate_catalogue(*connection, database_file); !migrated) {
        return std::unexpected(db::DbError::layer("Invalid parameter name: " + migrated.error()));
    }
    return connection;
}

std::expected<void, std::string> setup_application(ManagedState& managed) {
    const auto data_folder = ZV_TRY(resolve_data_folder());
    return setup_application_in(managed, data_folder);
}

std::expected<void, std::string> check_data_folder_length(const std::filesystem::path& data_folder) {
    if (auto room = db::check_room_for_sqlite(data_folder); !room) {
        return std::unexpected(with_prefix("Initialisation de la base impossible : ", std::move(room.error())));
    }
    return {};
}

std::expected<void, std::string> check_data_folder_before_start() {
    return check_data_folder_length(ZV_TRY(resolve_data_folder()));
}

std::expected<void, std::string> setup_application_in(ManagedState& managed, const std::filesystem::path& data_folder) {
    ZV_TRY(check_data_folder_length(data_folder));
    auto lock = take_instance_lock(data_folder);
    if (!lock) {
        return std::unexpected(
            with_prefix("Ouverture du dossier de données impossible : ", platform::error_text(lock.error())));
    }
    managed.manage(std::move(*lock));

    auto catalogue = open_catalogue(data_folder / kCatalogueFileName);
    if (!catalogue) {
        return std::unexpected(
            with_prefix("Initialisation de la base impossible : ", db::error_text(std::move(catalogue.error()))));
    }
    // Nothing is resumed: the user decides, from the report and the journal, what to run again.
    if (auto interrupted = db::interrupt_stale_operations(**catalogue); !interrupted) {
        return std::unexpected(with_prefix("Reprise des opérations : ", std::move(interrupted.error())));
    }
    managed.manage(PendingUpdate{});
    managed.manage(commands::make_app_state(std::move(*catalogue)));
    return {};
}

}  // namespace zv::app
