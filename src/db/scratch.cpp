#include "db/scratch.hpp"

#include "db/guarded.hpp"
#include "text/failure.hpp"

#include <array>
#include <exception>

namespace zv::db {
namespace {

using platform::IoErrorKind;
using platform::OpenMode;

// SQLite's companions of a database file: its rollback journal (the longest name that it makes
// from the database's), its write-ahead log and that log's index.
constexpr std::string_view kJournalSuffix = "-journal";
constexpr std::array<std::string_view, 3> kCompanionSuffixes{kJournalSuffix, "-wal", "-shm"};

// The scratch file a companion belongs to; nothing for any other name.
std::optional<std::string_view> companion_base(std::string_view name) {
    for (const std::string_view suffix : kCompanionSuffixes) {
        if (!name.ends_with(suffix)) continue;
        const std::string_view base = name.substr(0, name.size() - suffix.size());
        if (core::is_temp_sibling_name(base)) return base;
    }
    return std::nullopt;
}

// Opened without following a link, a plain file only, and removed only while the name still leads
// to it. One that cannot be removed stays for a later sweep.
void remove_companion(const core::DirectoryChain& folder, std::string_view name) {
    if (auto companion = platform::open_at(folder.folder(), name, OpenMode::read_movable_file)) {
        static_cast<void>(platform::delete_handle(*companion));
    }
}

// SQLite's companions of scratch files that are gone: a run killed while SQLite wrote left them.
void remove_orphaned_companions(const core::DirectoryChain& folder) {
    const auto entries = platform::list_directory_entries(folder.folder());
    if (!entries) return;
    for (const platform::DirectoryEntry& entry : *entries) {
        const auto base = companion_base(entry.name);
        if (!base || entry.kind != platform::FileKind::regular || entry.reparse_point) continue;
        const auto standing = platform::read_entry_attributes(folder.folder(), *base);
        if (standing || standing.error().kind() != IoErrorKind::not_found) continue;
        remove_companion(folder, entry.name);
    }
}

// SQLite's companions of a scratch file just removed: a write that failed, or a connection that
// could not end its write-ahead log, leaves them behind.
void remove_companions_of(const core::DirectoryChain& folder, std::string_view base) noexcept {
    try {
        for (const std::string_view suffix : kCompanionSuffixes) {
            remove_companion(folder, std::string(base).append(suffix));
        }
    } catch (const std::exception&) {
        // Out of memory for a name: they stay for the sweep of the next use.
    }
}

// What killed runs left: their files, which no live holder locks any more, and SQLite's companions
// of files that are gone. What cannot be removed stays for a later sweep.
void sweep_leftovers(const core::DirectoryChain& folder) noexcept {
    core::remove_stale_temp_siblings(folder);
    try {
        remove_orphaned_companions(folder);
    } catch (const std::exception&) {
        // Out of memory while listing: the leftovers stay for a later run.
    }
}

platform::IoResult<core::DirectoryChain> pin_scratch_folder(const ScratchFolder& scratch) {
    // The data folder is the program's own root: a scratch folder bound or mounted there leads out of it.
    const auto data_folder = ZV_TRY(core::OutputRoot::pin(scratch.data_folder(), false));
    auto folder = ZV_TRY(data_folder.open_folder(data_folder.path() / kScratchFolderName, true));
    ZV_TRY(platform::restrict_folder_to_owner(folder.folder()));
    sweep_leftovers(folder);
    return folder;
}

std::expected<ScratchFile, std::string> make_scratch_file(const ScratchFolder& scratch) {
    auto folder = ZV_TRY(pin_scratch_folder(scratch));
    auto file = ZV_TRY(core::create_temp_sibling(folder));
    return ScratchFile(std::move(folder), std::move(file));
}

std::expected<ScratchFile, std::string> copy_to_scratch(const core::FileInFolder& source, const ScratchFolder& scratch,
                                                        const std::optional<core::ExpectedChecksum>& expected) {
    auto folder = ZV_TRY(pin_scratch_folder(scratch));
    // The copy is never named: it stays the locked temporary file that its release removes.
    const core::CopyTarget target{folder, {}};
    auto written = core::write_pending_copies(source, std::span(&target, 1), expected);
    core::PendingCopy copy = ZV_TRY(std::move(written.copies.front()));
    ZV_TRY(core::confirm_pending_copy(copy));
    return ScratchFile(std::move(folder), std::move(copy.temp));
}

}  // namespace

ScratchFolder ScratchFolder::beside(sqlite3& catalogue) {
    const char* file = sqlite3_db_filename(&catalogue, "main");
    if (file == nullptr || *file == '\0') return ScratchFolder();
    return ScratchFolder(std::filesystem::path(file).parent_path());
}

ScratchFile::ScratchFile(core::DirectoryChain folder, core::TempFile file)
    : folder_(std::move(folder)), file_(std::move(file)), path_(folder_.path() / file_.name()) {}

ScratchFile::~ScratchFile() {
    // A moved-from one holds neither file nor folder any more.
    if (!file_.handle().is_open()) return;
    const bool removed = !file_.kept();
    file_.close();
    if (removed) remove_companions_of(folder_, file_.name());
}

std::expected<ScratchFile, std::string> new_scratch_file(const ScratchFolder& scratch) {
    return guarded([&] { return make_scratch_file(scratch); });
}

std::expected<ScratchFile, std::string> copy_into_scratch(const core::FileInFolder& source,
                                                          const ScratchFolder& scratch,
                                                          const std::optional<core::ExpectedChecksum>& expected) {
    return guarded([&] { return copy_to_scratch(source, scratch, expected); });
}

std::expected<void, std::string> check_room_for_sqlite(const std::filesystem::path& data_folder) {
    const auto absolute = platform::make_absolute(data_folder);
    const std::size_t folder_bytes = (absolute ? *absolute : data_folder).native().size();
    // The longest name given to SQLite there is a scratch file's (the catalogue's is shorter), to
    // which SQLite adds its journal's suffix; it refuses to open a file whose journal's name would
    // pass its limit.
    const std::size_t tail = 1 + kScratchFolderName.size() + 1 + core::kTempSiblingNameBytes + kJournalSuffix.size();
    const auto limit = static_cast<std::size_t>(sqlite3_vfs_find(nullptr)->mxPathname);
    if (folder_bytes + tail <= limit) return {};
    const std::size_t allowed = limit > tail ? limit - tail : 0;
    return text::fail("chemin du dossier de données trop long pour le catalogue (" + std::to_string(folder_bytes) +
                      " octets ; " + std::to_string(allowed) + " au plus)");
}

}  // namespace zv::db
