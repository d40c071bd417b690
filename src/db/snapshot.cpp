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
    auto held_attributes = platform::handle_attributes(held);
    if (!held_attributes) return text::fail(std::move(held_attributes.error()));
    auto reopened = platform::nt_open_path(path, platform::OpenMode::read_existing_file);
    if (!reopened) return text::fail(std::move(reopened.error()));
    auto attributes = platform::handle_attributes(*reopened);
    if (!attributes) return text::fail(std::move(attributes.error()));
    return attributes->identity == held_attributes->identity;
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
    auto target = open_database_readwrite(target_path);
    if (!target) return std::unexpected(std::move(target.error()));
    if (auto hardened = harden_untrusted_connection(**target); !hardened) return hardened;
    std::unique_ptr<sqlite3_backup, FinishBackup> backup(sqlite3_backup_init(&**target, "main", &source, "main"));
    if (!backup) return std::unexpected(DbError::from_connection(&**target, SQLITE_ERROR));
    return step_backup_to_end(*backup, **target);
}

std::expected<void, std::string> check_copy(const std::filesystem::path& target_path) {
    auto copy = open_database_readonly(target_path);
    if (!copy) return std::unexpected(std::move(copy.error()));
    return check_database_integrity(**copy);
}

std::expected<SnapshotFile, std::string> take_snapshot(sqlite3& source, const std::filesystem::path& target) {
    if (auto linked = core::refuse_linked_path(target); !linked) return text::fail(std::move(linked.error()));
    if (!target.has_parent_path() || !target.has_filename()) {
        return std::unexpected(std::string("Parent du snapshot absent"));
    }
    auto folder = core::open_directory_chain(target.parent_path(), false);
    if (!folder) return text::fail(std::move(folder.error()));
    const std::string name = target.filename().string();
    auto file = platform::open_at(folder->folder(), name, platform::OpenMode::create_shared_file);
    if (!file) return std::unexpected("Création du snapshot : " + error_text(file.error()));
    SnapshotFile snapshot(std::move(*folder), std::move(*file), target);

    if (auto copied = copy_with_online_backup(source, target); !copied) {
        return std::unexpected("Snapshot SQLite : " + error_text(std::move(copied.error())));
    }
    if (auto checked = check_copy(target); !checked) return std::unexpected(std::move(checked.error()));
    auto same_file = path_names_handle(target, snapshot.file());
    if (!same_file) return std::unexpected(std::move(same_file.error()));
    if (!*same_file) return std::unexpected(std::string("Création du snapshot : fichier remplacé pendant la copie"));
    if (auto flushed = platform::flush_handle(snapshot.file()); !flushed) return text::fail(std::move(flushed.error()));
    return snapshot;
}

std::expected<PinnedDatabase, std::string> open_pinned(const std::filesystem::path& file) {
    auto pin = core::open_regular_file(file, platform::OpenMode::read_existing_file);
    if (!pin) return text::fail(std::move(pin.error()));
    auto connection = open_database_readonly(file);
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto same_file = path_names_handle(file, pin->file());
    if (!same_file) return std::unexpected(std::move(same_file.error()));
    if (!*same_file) return std::unexpected("Base remplacée pendant l’ouverture : " + text::lossy_utf8(file.native()));
    return PinnedDatabase{std::move(*pin), std::move(*connection)};
}

}  // namespace

std::expected<SnapshotFile, std::string> snapshot_database(sqlite3& source, const std::filesystem::path& target) {
    return guarded([&] { return take_snapshot(source, target); });
}

std::expected<PinnedDatabase, std::string> open_pinned_database_readonly(const std::filesystem::path& file) {
    return guarded([&] { return open_pinned(file); });
}

}  // namespace zv::db
