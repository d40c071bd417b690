#pragma once

// The one lister of folder trees. It never follows a link: the root stays pinned for the whole walk,
// each folder is pinned again while it is listed, and every folder it cannot enter and every link,
// mount point or placeholder it meets becomes an issue instead of a failure.

#include "core/path_guard.hpp"
#include "json/field.hpp"
#include "platform/io_error.hpp"
#include "platform/native_fs.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zv::core {

inline constexpr std::string_view kIssueUnsafeDirectory = "UNSAFE_DIRECTORY";
inline constexpr std::string_view kIssueDirectoryUnreadable = "DIRECTORY_UNREADABLE";
inline constexpr std::string_view kIssueLinkRefused = "LINK_REFUSED";
inline constexpr std::string_view kLinkRefusedMessage = "Lien, jonction ou fichier cloud non pris en charge";

// A problem met with one path, in the form the tools report it.
struct IssueRecord {
    std::string path;
    std::string code;
    std::string message;

    friend bool operator==(const IssueRecord&, const IssueRecord&) = default;

    static constexpr std::string_view json_name = "IssueRecord";
    static constexpr auto json_fields =
        std::make_tuple(json::field<&IssueRecord::path>("path"), json::field<&IssueRecord::code>("code"),
                        json::field<&IssueRecord::message>("message"));
};

struct FolderInventory {
    // Every file below the root, formed from the root as given; sorted component by component.
    std::vector<std::filesystem::path> files;
    // Sorted by path text; issues of one path keep the order in which they were found.
    std::vector<IssueRecord> issues;
};

// Lets a test act between the listing of a folder and the visit of the folders found in it.
struct WalkHooks {
    std::function<void(const std::filesystem::path& folder)> before_visit;
};

// The folders of one path below a pinned root, each opened through its parent: reaching a folder n
// levels down costs n opens however deep the tree, and no path text is ever resolved from the root
// again, so the system's limit on path texts plays no part. Each folder entered passes the name
// rules of the path guard, must be a plain folder (no link, mount point or placeholder) on the file
// system of its parent, and its absolute path must stay within platform::kMaxPathUnits.
//
// Only the deepest held_folders folders stay open, so a tree thousands of levels deep never runs out
// of descriptors. A folder closed on the way down is opened again through its child's ".." when the
// cursor climbs back, and kept only if it is still the very folder it was; otherwise entering
// anything below it fails with platform::folder_changed().
//
// Callers that open files of a walked tree move the cursor to each file's folder (files sorted by
// path share most of the way) and open the file through folder() with platform::open_at.
class FolderCursor {
public:
    static constexpr std::size_t held_folders = 64;

    // Pins the root as open_directory_chain does, and fails with its error.
    static platform::IoResult<FolderCursor> open(const std::filesystem::path& root);

    FolderCursor(FolderCursor&&) noexcept = default;
    FolderCursor& operator=(FolderCursor&&) noexcept = default;
    FolderCursor(const FolderCursor&) = delete;
    FolderCursor& operator=(const FolderCursor&) = delete;
    ~FolderCursor() = default;

    // The current folder: the root, or the folder entered last.
    const platform::Handle& folder() const noexcept;
    // Its path: the root as given, joined with the names entered.
    std::filesystem::path path() const { return std::filesystem::path(path_); }
    // The path of an entry of the current folder, formed the same way.
    std::filesystem::path path_of(std::string_view name) const;
    // The number of folders entered below the root.
    std::size_t depth() const noexcept { return levels_.size(); }

    // Enters a sub-folder of the current folder; on failure the cursor stays where it was.
    platform::IoResult<void> enter(const std::string& name);
    // Back to the parent folder; nothing at the root.
    void leave();
    // Moves to a folder given relative to the root (empty: the root itself): leaves the folders
    // that are not on the way, then enters the others. On failure the cursor stays at the last
    // folder it could enter.
    platform::IoResult<void> move_to(const std::filesystem::path& relative_folder);

private:
    struct Level {
        std::string name;
        platform::FileIdentity identity;
        platform::Handle handle;    // closed when the level left the held window
        std::size_t path_size = 0;  // the path texts' sizes before this level was entered
        std::size_t absolute_size = 0;
        std::size_t absolute_units = 0;
    };

    FolderCursor(DirectoryChain root, platform::FileIdentity identity, const std::filesystem::path& given);
    platform::FileIdentity current_identity() const noexcept;
    platform::IoResult<platform::Handle> open_child(const std::string& name) const;
    void hold_window();
    void reopen_parent_of_last();

    DirectoryChain root_;
    platform::FileIdentity root_identity_;
    std::vector<Level> levels_;
    std::size_t first_held_ = 0;  // levels below this index have their handles closed
    std::string path_;            // as given
    std::string absolute_;        // the same folder, absolute, for refusals and the length limit
    std::size_t absolute_units_ = 0;
};

// Fails only when the root itself cannot be pinned.
platform::IoResult<FolderInventory> inventory_folder(const std::filesystem::path& root, const WalkHooks& hooks = {});

// The strict listing through which every tool that works on a whole folder gets its files: the
// walk's file list, but only when the walk met no problem at all. A root that cannot be pinned
// fails with the walk's own error; any issue fails with "Inventaire incomplet : " followed by each
// issue as its path, " : " and its message, the issues joined with " ; " in the walk's order.
platform::IoResult<std::vector<std::filesystem::path>> inventory_folder_strict(const std::filesystem::path& root,
                                                                               const WalkHooks& hooks = {});

// The files that a walk listed, reached again through the folders below its root: a cursor on the
// root moves to each file's folder (files sorted by path share most of the way, and the files of
// one folder come together), and the file is looked at or opened through that held folder. A file's
// path text is never resolved whole, so every file the walk listed is reached, however deep.
class WalkedFiles {
public:
    // Pins the root as the walk did; `root` is the root as it was given to the walk.
    static platform::IoResult<WalkedFiles> open(const std::filesystem::path& root);

    // The size of a listed file, read without following a link at it. The walk lists special files
    // (a FIFO, a device, a socket) with the others; one met here, or an entry that turned into a
    // link or a folder since, is refused with platform::special_file_refused(), never sized.
    platform::IoResult<std::uint64_t> size_of(const std::filesystem::path& file);

    // A listed file opened by the safe open through its held folder (open_regular_file_at).
    platform::IoResult<platform::Handle> open_file(const std::filesystem::path& file);

private:
    WalkedFiles(std::string root, FolderCursor cursor) noexcept;
    // Moves the cursor to the folder of a file formed from the root, and gives the file's name.
    platform::IoResult<std::string> reach(const std::filesystem::path& file);

    std::string root_;  // as given, in path bytes
    FolderCursor cursor_;
};

}  // namespace zv::core
