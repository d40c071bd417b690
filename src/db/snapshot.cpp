#include "db/snapshot.hpp"

#include "db/guarded.hpp"
#include "db/integrity.hpp"
#include "platform/native_fs.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <memory>

namespace zv::db {
namespace {

constexpr int kPagesPerStep = 100;

// SQLite opens files by their path text. Once it has done so, the path must still lead to the very
// file that we hold, or SQLite would have read or written another one.
std::expected<bool, std::string> path_names_handle(const std::filesystem::path& path, const platform::Handle& held) {
    const auto held_attributes = ZV_TRY(platform::handle_attributes(held));
    const platform::Handle reopened = ZV_TRY(platform::nt_open_path(path, platform::OpenMode::read_existing_file));
    const auto attributes = ZV_TRY(platform::handle_attributes(reopened));
    return attributes.identity == held_attributes.identity;
}

struct FinishBackup {
    void operator()(sqlite3_backup* backup) const noexcept { sqlite3_backup_finish(backup); }
};

std::expected<void, DbError> step_backup_to_end(sqlite3_backup& backup, sqlite3& target) {
    for (;;) {
        const int result = sqlite3_backup_step(&backup, kPagesPerStep);
        if (result == SQLITE_DONE) return {};
        if (result == SQLITE_OK) continue;
        const int primary = result & 0xFF;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            // The source is in use: not waited for.
            return std::unexpected(DbError{result, {}});
        }
        return std::unexpected(DbError::from_connection(&target, result));
    }
}

std::expected<void, DbError> copy_with_online_backup(sqlite3& source, const std::filesystem::path& target_path) {
    const Connection target = ZV_TRY(open_database_readwrite(target_path));
    ZV_TRY(harden_untrusted_connection(*target));
    std::unique_ptr<sqlite3_backup, FinishBackup> backup(sqlite3_backup_init(&*target, "main", &source, "main"));
    if (!backup) return std::unexpected(DbError::from_connection(&*target, SQLITE_ERROR));
    return step_backup_to_end(*backup, *target);
}

std::expected<void, std::string> check_copy(const std::filesystem::path& target_path) {
    const Connection copy = ZV_TRY(open_database_readonly(target_path));
    return check_database_integrity(*copy);
}

std::expected<SnapshotFile, std::string> take_snapshot(sqlite3& source, const std::filesystem::path& target) {
    ZV_TRY(core::refuse_linked_path(target));
    if (!target.has_parent_path() || !target.has_filename()) {
        return std::unexpected(std::string("Parent du snapshot absent"));
    }
    auto folder = ZV_TRY(core::open_directory_chain(target.parent_path(), false));
    const std::string name = target.filename().string();
    auto file = platform::open_at(folder.folder(), name, platform::OpenMode::create_shared_file);
    if (!file) return std::unexpected("Création du snapshot : " + error_text(file.error()));
    SnapshotFile snapshot(std::move(folder), std::move(*file), target);

    if (auto copied = copy_with_online_backup(source, target); !copied) {
        return std::unexpected("Snapshot SQLite : " + error_text(std::move(copied.error())));
    }
    ZV_TRY(check_copy(target));
    const bool same_file = ZV_TRY(path_names_handle(target, snapshot.file()));
    if (!same_file) return std::unexpected(std::string("Création du snapshot : fichier remplacé pendant la copie"));
    ZV_TRY(platform::flush_handle(snapshot.file()));
    return snapshot;
}

std::expected<PinnedDatabase, std::string> open_pinned(const std::filesystem::path& file) {
    auto pin = ZV_TRY(core::open_regular_file(file, platform::OpenMode::read_existing_file));
    auto connection = ZV_TRY(open_database_readonly(file));
    const bool same_file = ZV_TRY(path_names_handle(file, pin.file()));
    if (!same_file) return std::unexpected("Base remplacée pendant l’ouverture : " + text::lossy_utf8(file.native()));
    return PinnedDatabase{std::move(pin), std::move(connection)};
}

}  // namespace

std::expected<SnapshotFile, std::string> snapshot_database(sqlite3& source, const std::filesystem::path& target) {
    return guarded([&] { return take_snapshot(source, target); });
}

std::expected<PinnedDatabase, std::string> open_pinned_database_readonly(const std::filesystem::path& file) {
    return guarded([&] { return open_pinned(file); });
}

}  // namespace zv::db
