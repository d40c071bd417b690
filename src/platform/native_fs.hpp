#pragma once

// The native file-system layer: the only place where the file-safety code talks to the operating
// system below the ordinary file interface. Every open refuses to follow a link; objects are opened
// relative to a held folder, and renames, deletions and later opens go through held handles instead
// of resolving a path text again.

#include "platform/fd.hpp"
#include "platform/io_error.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::platform {

// The kinds of open. Each fixes the access, the creation rule and whether a file or a folder
// is expected. File modes refuse links and special files (FIFOs, devices, sockets) without blocking
// on them; folder modes open a link at the end of the path as the link itself, never followed, so
// that the caller's attribute test can name it in its refusal.
enum class OpenMode : std::uint8_t {
    read_existing_file = 0,     // read an existing file
    read_movable_file = 1,      // read an existing file that may then be renamed through its handle
    create_private_file = 2,    // read and write a new file; an existing name fails (already exists)
    open_folder = 3,            // an existing folder
    open_or_create_folder = 4,  // a folder, created when missing
    create_folder = 5,          // a new folder; an existing name fails (already exists)
    exclusive_file = 6,         // read and write, created when missing, locked against every other holder
    create_shared_file = 7,     // read and write a new file that others may read and write
    // An existing folder that may then be renamed or deleted through its handle. Windows grants that
    // only to a handle opened with delete access, and only while no other handle of the folder
    // refuses to share deletion: a folder held by a chain is released before it is opened so.
    movable_folder = 8,
};

// A mode byte outside 1 to 7 opens as mode 0: the movable folder is the program's own, never named by a byte.
OpenMode open_mode_from_byte(std::uint8_t byte) noexcept;
bool opens_folder(OpenMode mode) noexcept;

// Identity of a file-system object, stable while it exists (device and inode on Linux).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // A file system that numbers no file (some network shares give 0) cannot tell two files apart
    // by identity: such an identity never proves two objects one.
    bool is_known() const noexcept { return inode != 0; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileKind { regular, directory, symlink, special };

// Modification times are kept in 100 ns steps, the finest step that every supported system stores.
using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;
FileTime truncate_file_time(FileTime time) noexcept;

struct HandleAttributes {
    FileKind kind = FileKind::regular;
    bool offline = false;  // a cloud placeholder whose content is not on the disk
    std::uint64_t size = 0;
    FileTime modified{};
    FileIdentity identity;

    bool is_reparse_point() const noexcept { return kind == FileKind::symlink; }
    // A folder that is neither a link nor offline.
    bool is_plain_folder() const noexcept { return kind == FileKind::directory && !offline; }
    // A file that may be read as data: not a folder, link, special file or placeholder.
    bool is_plain_file() const noexcept { return kind == FileKind::regular && !offline; }
};

// One entry of a folder listing, as the listing saw it without following links.
struct DirectoryEntry {
    std::string name;  // raw bytes, possibly not valid UTF-8
    FileKind kind = FileKind::regular;
    // A link, or an entry that is the root of another mounted file system: both redirect a walk.
    bool reparse_point = false;
    bool offline = false;
    std::uint64_t size = 0;
    FileTime modified{};
    FileIdentity identity;
};

// An open file or folder. It remembers the held folder it was opened through and its name there, so
// that it can be renamed or deleted "by handle": always through that held folder, and only while the
// name still designates the very same object.
class Handle {
public:
    Handle() noexcept = default;
    Handle(Handle&&) noexcept = default;
    Handle& operator=(Handle&&) noexcept = default;
    ~Handle() = default;

    bool is_open() const noexcept { return fd_.valid(); }
    bool is_folder() const noexcept { return folder_; }
    // The descriptor, for reading and writing a file. Folder handles are path-only descriptors:
    // use them through the functions below.
    NativeHandle fd() const noexcept { return fd_.get(); }
    void close() noexcept;

private:
    friend struct HandleAccess;

    Fd fd_;
    Fd parent_;         // the held folder this object was opened through (none for the root)
    std::string name_;  // its name in that folder
    bool folder_ = false;
    bool path_only_ = false;
};

// Makes a path absolute as the system's full-path function does: a relative path is resolved
// against the current folder, "." components and repeated or trailing separators are folded and
// ".." removes the previous name. Nothing is opened.
IoResult<std::filesystem::path> make_absolute(const std::filesystem::path& path);

// Opens a path component by component from the root, never crossing a link: a link inside the path
// fails with ELOOP, a file where a folder is expected with ENOTDIR.
IoResult<Handle> nt_open_path(const std::filesystem::path& path, OpenMode mode);

// Opens one entry of a held folder. The name is a single component.
IoResult<Handle> open_at(const Handle& folder, std::string_view name, OpenMode mode);

// The longest absolute path, in UTF-16 units, that the native open accepts; a longer one is refused
// with path_too_long(), whether it is opened from the root or through held folders.
inline constexpr std::size_t kMaxPathUnits = 32766;
IoError path_too_long();

// The refusal of a held folder that turned into something else, moved or vanished while in use.
IoError folder_changed();

// Opens the folder that holds a held folder, through its "..": a path-only folder handle without a
// parent of its own, so it can be listed and opened through but not renamed or deleted. The caller
// checks its identity: the folder may have been moved since it was held.
IoResult<Handle> open_parent_folder(const Handle& folder);

IoResult<HandleAttributes> handle_attributes(const Handle& handle);

// Attributes of an entry of a held folder, without following a link at the entry. A missing entry
// fails with kind not found.
IoResult<HandleAttributes> read_entry_attributes(const Handle& folder, std::string_view name);

// Attributes of what an entry of a held folder leads to: a link at the entry is followed, wherever
// it leads, from the held folder rather than from the entry's whole path text. A link that leads
// nowhere fails as a missing entry does.
IoResult<HandleAttributes> read_followed_entry_attributes(const Handle& folder, std::string_view name);

// Whether two held objects lie on the same mount. A folder on another mount than the folder that
// holds it leads out of it, as a junction does on Windows, and the listing marks it a reparse point
// for that reason; this asks the same question of two handles held anywhere.
IoResult<bool> on_same_mount(const Handle& one, const Handle& other);

// Lists a held folder record by record, "." and ".." left out, in the file system's order. The folder
// is checked before and after the listing; one that turned into something else or vanished fails.
// A listing is whole or nothing.
IoResult<std::vector<DirectoryEntry>> list_directory_entries(const Handle& folder);

// Refuses a file that carries data besides its content (extended attributes in the user and trusted
// namespaces), which a copy of the content would lose. A file system without such attributes passes.
IoResult<void> check_alternate_streams(const Handle& file);

// Gives an open file a new name inside a held folder, never replacing an existing entry. The name is
// a single component. A target on another file system fails with kind crosses devices. Publishers
// call flush_handle on the target folder afterwards so that the new name survives a crash.
IoResult<void> rename_handle_no_replace(Handle& file, const Handle& folder, std::string_view name);

// Removes the entry of an open file from its held folder, only while it still designates the file.
IoResult<void> delete_handle(Handle& file);

// Lets only the owner list, enter or change a held folder (Unix mode 0700), for the program's own
// private folders. On Windows the user's application-data folder is private to the user already,
// and a folder made in it inherits that: nothing is changed there.
IoResult<void> restrict_folder_to_owner(const Handle& folder);

// Forces a file's content, or a folder's entries, to the disk.
IoResult<void> flush_handle(const Handle& handle);

// Forces everything written on the file's file system to the disk at once: one flush for many
// files. Fails when the file system reports a write error met since the file was opened.
IoResult<void> flush_file_system_of(const Handle& file);

// Sets a file's last modification time (in 100 ns steps); its access time is left alone.
IoResult<void> set_modification_time(const Handle& file, FileTime time);

// Reads up to buffer.size() bytes at the file position; 0 at the end of the file.
IoResult<std::size_t> read_handle(const Handle& file, std::span<std::byte> buffer);
// Reads until the buffer is full or the file ends; gives how many bytes were read.
IoResult<std::size_t> read_handle_until_full(const Handle& file, std::span<std::byte> buffer);
// Writes some of the bytes at the file position and returns how many were written.
IoResult<std::size_t> write_handle(const Handle& file, std::span<const std::byte> bytes);
IoResult<void> rewind_handle(const Handle& file);
// Moves the file position to `offset` bytes from the start; reads then go on from there.
IoResult<void> seek_handle(const Handle& file, std::uint64_t offset);

// Takes the exclusive lock of an open file without waiting; fails with an error for which
// is_sharing_violation holds when another handle has it. Only this program's own handles look at
// the lock (flock on Linux; on Windows a byte range far past any content, so reads are not held).
IoResult<void> lock_without_waiting(const Handle& file);

// The path with every link resolved, as the system sees it; nothing when some part does not exist
// or cannot be resolved.
std::optional<std::filesystem::path> resolved_path(const std::filesystem::path& path);

// Whether one name fits the file system's limit on a name (255 bytes on Linux, 255 UTF-16 units
// on Windows), and the system's refusal of one that does not.
bool name_fits(std::string_view name) noexcept;
IoError name_too_long();

// Advice on how a file will be read or written. None of it changes what is read or written; a
// system or file system that ignores it only works less eagerly.
// The file will be read from start to end: read further ahead.
void advise_sequential_reading(const Handle& file) noexcept;
// Asks the storage for the whole file without waiting for it, so that the reads of several files
// overlap. Pages still cached are kept as they are: drop them first to read from the storage.
void request_pages(const Handle& file) noexcept;
// Starts writing a just-written range to the storage without waiting, so that the device works
// while the next blocks are produced and the final flush has little left to do.
void start_writeback(const Handle& file, std::uint64_t offset, std::uint64_t length) noexcept;

// Whether a file is a placeholder whose content lives elsewhere. No Linux file system exposes such
// a mark, so the native source never reports one; tests install a source that does.
class OfflineAttributeSource {
public:
    virtual ~OfflineAttributeSource() = default;
    virtual bool is_offline(const FileIdentity& identity) const = 0;
};

// Replaces the process's offline source (nullptr restores the native one); returns the previous one.
std::shared_ptr<const OfflineAttributeSource> install_offline_attribute_source(
    std::shared_ptr<const OfflineAttributeSource> source);

// Installs a source for the life of the object, then puts the previous one back.
class ScopedOfflineAttributeSource {
public:
    explicit ScopedOfflineAttributeSource(std::shared_ptr<const OfflineAttributeSource> source)
        : previous_(install_offline_attribute_source(std::move(source))) {}
    ~ScopedOfflineAttributeSource() { install_offline_attribute_source(std::move(previous_)); }
    ScopedOfflineAttributeSource(const ScopedOfflineAttributeSource&) = delete;
    ScopedOfflineAttributeSource& operator=(const ScopedOfflineAttributeSource&) = delete;

private:
    std::shared_ptr<const OfflineAttributeSource> previous_;
};

}  // namespace zv::platform
