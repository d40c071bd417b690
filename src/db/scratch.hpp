#pragma once

// SQLite opens its files by their path text, and its Unix layer refuses a name longer than its limit
// (512 bytes, with the "-journal" that it adds to the name counted), while a folder that the user
// picks for a backup may lie far deeper. SQLite is therefore given no file but the catalogue and the
// files of one private folder of the program's own beside it, "scratch" in the data folder, whose
// path was found short enough at start (check_room_for_sqlite). A snapshot is written there and then
// brought where it is wanted by the verified copy through held folders; a backup's database is read
// from a verified copy made there. Each file there is held open, and locked, for as long as it is in
// use and removed, with SQLite's own files beside it, when released; what a killed run left there
// is swept at the next use.

#include "core/path_guard.hpp"
#include "core/safe_copy.hpp"
#include "core/safe_write.hpp"
#include "platform/native_fs.hpp"

#include <sqlite3.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zv::db {

inline constexpr std::string_view kScratchFolderName = "scratch";

// The data folder (the folder that holds the catalogue) whose scratch folder serves.
class ScratchFolder {
public:
    // None: every use fails with the path guard's refusal of an empty path.
    ScratchFolder() = default;
    explicit ScratchFolder(std::filesystem::path data_folder) noexcept : data_folder_(std::move(data_folder)) {}

    // The folder of a connection's database file. An in-memory database has none: every use of its
    // scratch folder then fails with the path guard's refusal of an empty path.
    static ScratchFolder beside(sqlite3& catalogue);

    const std::filesystem::path& data_folder() const noexcept { return data_folder_; }

private:
    std::filesystem::path data_folder_;
};

// A file of the scratch folder, held open and locked from its creation. Releasing it removes it,
// then what SQLite made beside it under its name (its journal, its write-ahead log and that log's
// index), through the held folder: whoever holds a connection to it closes that first.
class ScratchFile {
public:
    ScratchFile(core::DirectoryChain folder, core::TempFile file);
    ScratchFile(ScratchFile&&) noexcept = default;
    ScratchFile& operator=(ScratchFile&&) = delete;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    // The path by which SQLite opens it.
    const std::filesystem::path& path() const noexcept { return path_; }
    const platform::Handle& handle() const noexcept { return file_.handle(); }
    // The file as the source of a verified copy.
    core::FileInFolder source() const noexcept { return {file_.handle(), folder_.folder(), file_.name()}; }

private:
    core::DirectoryChain folder_;
    core::TempFile file_;
    std::filesystem::path path_;
};

// A new, empty file of the scratch folder; the folder is made (for the owner alone) when missing.
// Fails with the I/O error's text.
std::expected<ScratchFile, std::string> new_scratch_file(const ScratchFolder& scratch);

// A verified copy of an open file in the scratch folder: the source read once and hashed, the copy
// flushed and read back from the storage. With an expected checksum, a source that reads otherwise
// is refused with its message. Fails with the I/O error's text.
std::expected<ScratchFile, std::string> copy_into_scratch(const core::FileInFolder& source,
                                                          const ScratchFolder& scratch,
                                                          const std::optional<core::ExpectedChecksum>& expected);

// Refuses a data folder whose path leaves SQLite no room for the longest name that it would be
// asked to open there, before it is asked anything: "chemin du dossier de données trop long pour le
// catalogue ({} octets ; {} au plus)", with the folder's length and the longest length allowed.
std::expected<void, std::string> check_room_for_sqlite(const std::filesystem::path& data_folder);

}  // namespace zv::db
