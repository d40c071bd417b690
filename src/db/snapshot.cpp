/*
 * Copies a live catalogue into a verified file and opens users' database files for reading, always
 * handing SQLite a file of the scratch folder rather than the caller's path. A snapshot goes
 * through SQLite's online backup into a new scratch file. It is then checked for integrity through
 * a separate read-only connection, checked to still be the held file, flushed, and copied into a
 * pinned target folder. A user's database is pinned, copied into scratch from its held handle,
 * brought to the catalogue's storage settings and opened read-only. Each public function runs its
 * worker through guarded.
 */
#include "db/snapshot.hpp"

#include "db/guarded.hpp"
#include "db/integrity.hpp"
#include "db/storage_settings.hpp"
#include "platform/native_fs.hpp"
#include "platform/path_text.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

namespace zv::db {
namespace {

// SQLite opens files by their path text. Once it has done so, the path must still lead to the very
// file that we hold, or SQLite would have read or written another one.
std::expected<bool, std::string> path_names_handle(const std::filesystem::path& path, const platform::Handle& held) {
    // Both identities come from open handles, the held one and one opened afresh by path, so the
    // answer reflects what the path names now, after SQLite's open.
    const auto held_attributes = ZV_TRY(platform::handle_attributes(held));
    const platform::Handle reopened = ZV_TRY(platform::nt_open_path(path, platform::OpenMode::read_existing_file));
    const auto attributes = ZV_TRY(platform::handle_attributes(reopened));
    return attributes.identity == held_attributes.identity;
}

// The target connection lives only inside this call, so the page copy is over before check_copy
// opens the same file a second time.
std::expected<void, DbError> copy_with_online_backup(sqlite3& source, const std::filesystem::path& target_path) {
    const Connection target = ZV_TRY(open_database_readwrite(target_path));
    ZV_TRY(harden_untrusted_connection(*target));
    return copy_every_page(source, *target);
}

std::expected<void, std::string> check_copy(const std::filesystem::path& target_path) {
    const Connection copy = ZV_TRY(open_database_readonly(target_path));
    return check_database_integrity(*copy);
}

std::string creation_failure(const std::string& error) { return "Création du snapshot : " + error; }

// The identity check follows both of SQLite's opens of the path, so a file swapped under the name
// meanwhile is caught; the flush comes only once the copy is known good.
std::expected<ScratchFile, std::string> take_snapshot(sqlite3& source, const ScratchFolder& scratch) {
    auto snapshot = new_scratch_file(scratch);
    if (!snapshot) return std::unexpected(creation_failure(snapshot.error()));
    if (auto copied = copy_with_online_backup(source, snapshot->path()); !copied) {
        return std::unexpected("Snapshot SQLite : " + error_text(std::move(copied.error())));
    }
    ZV_TRY(check_copy(snapshot->path()));
    const bool same_file = ZV_TRY(path_names_handle(snapshot->path(), snapshot->handle()));
    if (!same_file) return std::unexpected(creation_failure("fichier remplacé pendant la copie"));
    ZV_TRY(platform::flush_handle(snapshot->handle()));
    return std::move(*snapshot);
}

std::expected<platform::Handle, std::string> bring_into(const ScratchFile& snapshot, const core::DirectoryChain& folder,
                                                        std::string_view name) {
    // A taken name is refused by the rename that names the copy, never replaced.
    auto copied = core::copy_open_file_into_folder(snapshot.source(), folder, name);
    // Only a taken name gets the creation prefix; every other I/O error keeps its own text.
    if (!copied && copied.error().kind() == platform::IoErrorKind::already_exists) {
        return std::unexpected(creation_failure(error_text(copied.error())));
    }
    if (!copied) return text::fail(copied.error());
    return std::move(copied->copy);
}

std::expected<SnapshotFile, std::string> snapshot_into(sqlite3& source, const std::filesystem::path& target,
                                                       const ScratchFolder& scratch) {
    ZV_TRY(core::refuse_linked_path(target));
    // For example "snap.db" has no parent path and "backups/" has no filename, so both are refused
    // here, before any folder is opened or any copy made.
    if (!target.has_parent_path() || !target.has_filename()) {
        return std::unexpected(std::string("Parent du snapshot absent"));
    }
    auto folder = ZV_TRY(core::open_directory_chain(target.parent_path()));
    const std::string name = platform::path_bytes(target.filename());
    // The target's folder is pinned before the snapshot is taken, so an unopenable parent fails
    // without copying; the scratch snapshot is released when this returns, after its bytes are in
    // the target file.
    const ScratchFile snapshot = ZV_TRY(take_snapshot(source, scratch));
    platform::Handle file = ZV_TRY(bring_into(snapshot, folder, name));
    // The returned path is built from the pinned folder's path, not from the caller's text.
    const std::filesystem::path path = folder.path() / target.filename();
    return SnapshotFile(std::move(folder), std::move(file), path);
}

std::expected<PinnedDatabase, std::string> open_pinned(const std::filesystem::path& file, const ScratchFolder& scratch,
                                                       const std::optional<core::ExpectedChecksum>& expected) {
    auto pin = ZV_TRY(core::open_regular_file(file, platform::OpenMode::read_existing_file));
    const std::string name = platform::path_bytes(pin.path().filename());
    // The copy reads the pinned handle rather than reopening the path, so it holds the very file
    // that was pinned.
    ScratchFile copy = ZV_TRY(copy_into_scratch({pin.file(), pin.chain().folder(), name}, scratch, expected));
    // Before SQLite reads it: read-only, a write-ahead log would leave its files in the scratch
    // folder, and whatever loads it into the catalogue would carry its settings there for good.
    ZV_TRY(bring_to_catalogue_storage(copy, scratch));
    auto connection = ZV_TRY(open_database_readonly(copy.path()));
    const bool same_file = ZV_TRY(path_names_handle(copy.path(), copy.handle()));
    if (!same_file) return std::unexpected("Base remplacée pendant l’ouverture : " + text::lossy_utf8(file.native()));
    return PinnedDatabase{std::move(pin), std::move(copy), std::move(connection)};
}

}  // namespace

std::expected<ScratchFile, std::string> snapshot_to_scratch(sqlite3& source, const ScratchFolder& scratch) {
    return guarded([&] { return take_snapshot(source, scratch); });
}

std::expected<platform::Handle, std::string> bring_snapshot_into(const ScratchFile& snapshot,
                                                                 const core::DirectoryChain& folder,
                                                                 std::string_view name) {
    return guarded([&] { return bring_into(snapshot, folder, name); });
}

std::expected<SnapshotFile, std::string> snapshot_database(sqlite3& source, const std::filesystem::path& target,
                                                           const ScratchFolder& scratch) {
    return guarded([&] { return snapshot_into(source, target, scratch); });
}

std::expected<PinnedDatabase, std::string> open_pinned_database_readonly(
    const std::filesystem::path& file, const ScratchFolder& scratch,
    const std::optional<core::ExpectedChecksum>& expected) {
    return guarded([&] { return open_pinned(file, scratch, expected); });
}

}  // namespace zv::db
