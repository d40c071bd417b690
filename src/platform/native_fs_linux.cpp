/*
 * Implements the native file-system layer on Linux with descriptor-relative system calls. Every
 * handle carries its own descriptor, a duplicate of the descriptor of the folder it was opened
 * through, and its name there. That is how renames and deletions reach the object without
 * resolving a path again. Opening from a path starts at "/" and descends one component at a time.
 * Each step is a path-only open that refuses links, followed by a statx of the new descriptor.
 * Renames, deletions and listings check device and inode identity before the change, and the
 * rename checks again after it, so that an entry swapped in between is detected.
 */
#if defined(__linux__)

#include "platform/native_fs.hpp"
#include "platform/native_fs_shared.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace zv::platform {

// The implementation's view of a handle's location, kept out of the public interface.
struct HandleAccess {
    // Builds a handle that takes ownership of both descriptors. The root and the result of
    // open_parent_folder pass an empty parent, which later makes require_still_named refuse to
    // rename or delete them.
    static Handle make(Fd fd, Fd parent, std::string name, bool folder, bool path_only) {
        Handle handle;
        handle.fd_ = std::move(fd);
        handle.parent_ = std::move(parent);
        handle.name_ = std::move(name);
        handle.folder_ = folder;
        handle.path_only_ = path_only;
        return handle;
    }
    static int parent_fd(const Handle& handle) noexcept { return handle.parent_.get(); }
    static const std::string& name(const Handle& handle) noexcept { return handle.name_; }
    static bool path_only(const Handle& handle) noexcept { return handle.path_only_; }
    // Points a renamed handle at its new folder and name. Its old parent descriptor is replaced
    // and so released by the Fd it was held in.
    static void relocate(Handle& handle, Fd parent, std::string name) {
        handle.parent_ = std::move(parent);
        handle.name_ = std::move(name);
    }
};

void Handle::close() noexcept {
    fd_.reset();
    parent_.reset();
    name_.clear();
}

namespace {

// ---- small system-call helpers ----------------------------------------------------------------

template <typename Call>
auto retry_interrupted(Call call) {
    // Repeats the call while it fails with EINTR, so a signal during a blocking call is not
    // reported as a failure. It works for any call returning -1 on failure, whether int or
    // ssize_t.
    auto result = call();
    while (result == -1 && errno == EINTR) {
        result = call();
    }
    return result;
}

bool is_single_component(std::string_view name) noexcept {
    // A NUL would cut the C string handed to the system and so name a different entry; a slash,
    // "." or ".." would reach outside the held folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

IoResult<void> require_single_component(std::string_view name) {
    if (!is_single_component(name)) {
        return std::unexpected(
            IoError::own(IoErrorKind::invalid_input, "Nom de composant invalide : " + text::lossy_utf8(name)));
    }
    return {};
}

FileKind kind_of(unsigned mode) noexcept {
    if (S_ISREG(mode)) {
        return FileKind::regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::directory;
    }
    if (S_ISLNK(mode)) {
        return FileKind::symlink;
    }
    return FileKind::special;
}

// The link count and mount id are kept beside the public attributes. A link count of 0 tells that
// a held folder was removed, and the mount id tells bind mounts apart.
struct EntryStat {
    HandleAttributes attributes;
    std::uint32_t link_count = 0;
    std::optional<std::uint64_t> mount_id;
};

FileTime file_time_of(const statx_timestamp& stamp) {
    // Whole seconds and nanoseconds are summed, then truncated to the 100 ns step, so that 1 s +
    // 123456789 ns becomes 1.1234567 s.
    return truncate_file_time(FileTime(std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

EntryStat entry_stat_of(const struct statx& info) {
    EntryStat stat;
    stat.attributes.kind = kind_of(info.stx_mode);
    stat.attributes.size = info.stx_size;
    stat.attributes.modified = file_time_of(info.stx_mtime);
    stat.attributes.identity = {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
    // The offline mark comes from the installed source, looked up by identity, not from statx.
    stat.attributes.offline = offline_by_source(stat.attributes.identity);
    stat.link_count = info.stx_nlink;
    // The mount id is kept only when the kernel reports it filled in the mask; older kernels leave
    // it out, and on_other_mount then falls back to the device alone.
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
        stat.mount_id = info.stx_mnt_id;
    }
    return stat;
}

// Attributes of an entry of a folder, or of an open descriptor (name empty); link_rule is
// AT_SYMLINK_NOFOLLOW or 0 (a link at the entry followed). Path-only descriptors work too.
IoResult<EntryStat> statx_entry(int dirfd, const std::string& name, int link_rule) {
    struct statx info {};
    // With an empty name, AT_EMPTY_PATH makes statx describe dirfd itself. AT_NO_AUTOMOUNT keeps a
    // look from mounting an automount point. AT_STATX_SYNC_AS_STAT asks for no forced refresh from
    // a remote server.
    const int flags = (name.empty() ? AT_EMPTY_PATH : 0) | link_rule | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT;
    if (statx(dirfd, name.c_str(), flags, STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0) {
        return std::unexpected(IoError::last_os());
    }
    return entry_stat_of(info);
}

// Attributes of an entry of a folder without following a link at it, or of an open descriptor.
IoResult<EntryStat> stat_entry(int dirfd, const std::string& name) {
    return statx_entry(dirfd, name, AT_SYMLINK_NOFOLLOW);
}

IoResult<Fd> duplicate(int fd) {
    // F_DUPFD_CLOEXEC gives an independent descriptor of the same folder, marked close-on-exec.
    // The new handle can then own its parent without touching the caller's handle.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return std::unexpected(IoError::last_os());
    }
    return Fd(copy);
}

IoResult<Fd> open_path_only(int dirfd, const std::string& name) {
    // O_PATH needs no read right on the target. With O_NOFOLLOW, a link at the name yields a
    // descriptor of the link itself instead of failing, which the callers then recognise by its
    // kind.
    const int fd = retry_interrupted([&] { return openat(dirfd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) {
        return std::unexpected(IoError::last_os());
    }
    return Fd(fd);
}

// ---- opening ----------------------------------------------------------------------------------

IoResult<void> make_folder(int dirfd, const std::string& name, OpenMode mode) {
    // Modes that only open an existing folder create nothing. A missing folder then fails in the
    // open that follows.
    if (mode == OpenMode::open_folder || mode == OpenMode::movable_folder) {
        return {};
    }
    // The permission bits 0777 are reduced by the process umask.
    if (mkdirat(dirfd, name.c_str(), 0777) == 0) {
        return {};
    }
    // EEXIST is accepted for open_or_create_folder even when the existing entry is a file or a
    // link. The kind check in open_folder_in then answers with ENOTDIR or leaves a link to the
    // caller.
    if (errno == EEXIST && mode == OpenMode::open_or_create_folder) {
        return {};
    }
    return std::unexpected(IoError::last_os());
}

// Folders are held as path-only descriptors: they pin the folder and serve as the base of every
// later open, rename and deletion, yet need only the right to pass through the folder. A link at the
// end is opened as itself so that the caller refuses it by its attributes.
IoResult<Handle> open_folder_in(Fd parent, const std::string& name, OpenMode mode) {
    ZV_TRY(make_folder(parent.get(), name, mode));
    auto fd = ZV_TRY(open_path_only(parent.get(), name));
    const auto stat = ZV_TRY(stat_entry(fd.get(), ""));
    const FileKind kind = stat.attributes.kind;
    // A link is let through here on purpose: the caller's attribute test names it in its refusal.
    if (kind != FileKind::directory && kind != FileKind::symlink) {
        return std::unexpected(IoError::from_os(ENOTDIR));
    }
    return HandleAccess::make(std::move(fd), std::move(parent), name, true, true);
}

int file_access_flags(OpenMode mode) noexcept {
    switch (mode) {
        case OpenMode::create_private_file:
        // O_EXCL fails on any existing entry, a link included, so the create modes need no look
        // beforehand.
        case OpenMode::create_shared_file: return O_RDWR | O_CREAT | O_EXCL;
        case OpenMode::exclusive_file: return O_RDWR | O_CREAT;
        default: return O_RDONLY;
    }
}

// Looks at an existing entry before opening it, so that a link, a FIFO, a device or a socket is
// refused without ever being opened for data.
IoResult<void> require_openable_file(int dirfd, const std::string& name, OpenMode mode) {
    const auto stat = stat_entry(dirfd, name);
    if (!stat) {
        // Only exclusive_file may create a missing file, so only there is "not found" a pass.
        // Every other mode reports it.
        const bool may_create = mode == OpenMode::exclusive_file && stat.error().kind() == IoErrorKind::not_found;
        return may_create ? IoResult<void>{} : std::unexpected(stat.error());
    }
    if (stat->attributes.kind == FileKind::directory) {
        return std::unexpected(IoError::from_os(EISDIR));
    }
    if (stat->attributes.kind != FileKind::regular) {
        return std::unexpected(special_file_refused());
    }
    return {};
}

IoResult<Handle> open_file_in(Fd parent, const std::string& name, OpenMode mode) {
    const int access = file_access_flags(mode);
    const bool creates_new = (access & O_EXCL) != 0;
    // Create modes skip the look because O_EXCL already refuses anything at the name. Other modes
    // look first so that a FIFO or device is never opened at all.
    if (!creates_new) {
        ZV_TRY(require_openable_file(parent.get(), name, mode));
    }
    // O_NONBLOCK: should the entry have been swapped for a FIFO since the look, opening it returns
    // at once instead of waiting for a writer; the descriptor check below then refuses it.
    const int flags = access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // The permission bits 0666 are reduced by the process umask; they matter only when the file is
    // created.
    const int raw = retry_interrupted([&] { return openat(parent.get(), name.c_str(), flags, 0666); });
    if (raw < 0) {
        // ELOOP here means O_NOFOLLOW met a link at the last component, reported as a refused
        // special file.
        return std::unexpected(errno == ELOOP ? special_file_refused() : IoError::last_os());
    }
    Fd fd(raw);
    // The descriptor is checked again because the entry may have been swapped between the look and
    // the open.
    const auto stat = ZV_TRY(stat_entry(fd.get(), ""));
    if (stat.attributes.kind != FileKind::regular) {
        return std::unexpected(special_file_refused());
    }
    const int status_flags = fcntl(fd.get(), F_GETFL);
    // O_NONBLOCK was needed only for the open. It is cleared so that later reads and writes on the
    // regular file behave normally.
    if (status_flags < 0 || fcntl(fd.get(), F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(IoError::last_os());
    }
    // The lock is taken on this descriptor's open file description. When another holder has it,
    // the call fails at once with EWOULDBLOCK, and the descriptor is closed as fd goes out of
    // scope.
    if (mode == OpenMode::exclusive_file &&
        retry_interrupted([&] { return flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
        return std::unexpected(IoError::last_os());
    }
    return HandleAccess::make(std::move(fd), std::move(parent), name, false, false);
}

IoResult<Handle> open_in(Fd parent, const std::string& name, OpenMode mode) {
    return opens_folder(mode) ? open_folder_in(std::move(parent), name, mode)
                              : open_file_in(std::move(parent), name, mode);
}

IoResult<Fd> open_root() {
    // O_DIRECTORY refuses anything but a folder, and O_PATH asks for no read right on "/".
    const int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(IoError::last_os());
    }
    return Fd(fd);
}

// Descends one folder of a path without crossing a link.
IoResult<Fd> descend(const Fd& folder, const std::string& name) {
    auto next = ZV_TRY(open_path_only(folder.get(), name));
    const auto stat = ZV_TRY(stat_entry(next.get(), ""));
    // A link inside the path is refused rather than followed. Every component of the path must
    // therefore be a real folder.
    if (stat.attributes.kind == FileKind::symlink) {
        return std::unexpected(IoError::from_os(ELOOP));
    }
    if (stat.attributes.kind != FileKind::directory) {
        return std::unexpected(IoError::from_os(ENOTDIR));
    }
    return next;
}

IoResult<void> check_native_path_text(const std::string& text) {
    // Invalid UTF-8 is refused first, so that the UTF-16 length below is measured on valid text.
    if (!text::is_valid_utf8(text)) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Chemin Unicode invalide"));
    }
    // The length is counted in UTF-16 units to match the Windows limit. A character outside the
    // Basic Multilingual Plane counts 2, so 16384 such characters already exceed 32766.
    if (text.find('\0') != std::string::npos || text::utf16_length(text) > kMaxPathUnits) {
        return std::unexpected(path_too_long());
    }
    return {};
}

std::vector<std::string> names_of(const std::filesystem::path& absolute) {
    std::vector<std::string> names;
    // For "/a/b/c" the relative path yields "a", "b", "c". The output of make_absolute has no
    // empty or "." elements, so every name is a real component.
    for (const auto& element : absolute.relative_path()) {
        names.push_back(element.native());
    }
    return names;
}

// ---- identity checks around renames and deletions ---------------------------------------------

IoResult<FileIdentity> identity_of(const Handle& handle) {
    const auto stat = ZV_TRY(stat_entry(handle.fd(), ""));
    return stat.attributes.identity;
}

bool entry_is(int dirfd, const std::string& name, const FileIdentity& identity) {
    const auto stat = stat_entry(dirfd, name);
    // A failed look, for instance a vanished entry, counts as "not the same object".
    return stat && stat->attributes.identity == identity;
}

// The handle's name in its held folder must still designate the open object.
IoResult<FileIdentity> require_still_named(const Handle& handle) {
    // A closed handle, the root, or a handle from open_parent_folder has no parent descriptor, so
    // it cannot be checked by name and is refused.
    if (!handle.is_open() || HandleAccess::parent_fd(handle) < 0) {
        return std::unexpected(IoError::own(IoErrorKind::invalid_input, "Objet sans dossier parent"));
    }
    auto identity = ZV_TRY(identity_of(handle));
    if (!entry_is(HandleAccess::parent_fd(handle), HandleAccess::name(handle), identity)) {
        return std::unexpected(IoError::own(IoErrorKind::other, std::string(kObjectReplaced)));
    }
    return identity;
}

bool is_plain_target_name(std::string_view name) noexcept {
    // Beyond the single-component rule, colons and backslashes are refused in a target name.
    return is_single_component(name) && name.find(':') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

// ---- listing ----------------------------------------------------------------------------------

class DirStream {
public:
    explicit DirStream(DIR* stream) noexcept : stream_(stream) {}
    // closedir also closes the descriptor that fdopendir took over.
    ~DirStream() {
        if (stream_ != nullptr) {
            closedir(stream_);
        }
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    DIR* get() const noexcept { return stream_; }

private:
    DIR* stream_;
};

// The held folder must still be a plain folder that exists.
IoResult<EntryStat> require_intact_folder(const Handle& folder) {
    auto stat = ZV_TRY(stat_entry(folder.fd(), ""));
    // A link count of 0 means the held folder was removed while its descriptor stayed open. A kind
    // other than a plain folder means it is no longer usable as one.
    if (!stat.attributes.is_plain_folder() || stat.link_count == 0) {
        return std::unexpected(folder_changed());
    }
    return stat;
}

IoResult<Fd> open_for_listing(const Handle& folder) {
    // Opening "." through the path-only descriptor gives a readable descriptor of that same
    // folder, not of whatever its path names now. readdir and fchmod need that read access.
    const int fd = retry_interrupted([&] { return openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        return std::unexpected(IoError::last_os());
    }
    return Fd(fd);
}

// Whether two objects lie on different mounts: another file system, or another mount of the same
// one (a folder bound at another place keeps its device, only its mount id tells it apart; a kernel
// too old to give that id leaves the device alone to answer).
bool on_other_mount(const EntryStat& one, const EntryStat& other) noexcept {
    const bool other_device = one.attributes.identity.device != other.attributes.identity.device;
    // Mount ids are compared only when both sides have one. For example, a folder bind-mounted
    // inside another of the same file system has an equal device but a different mount id, so it
    // counts as another mount.
    const bool other_mount = one.mount_id && other.mount_id && *one.mount_id != *other.mount_id;
    return other_device || other_mount;
}

DirectoryEntry entry_from(std::string name, const EntryStat& stat, const EntryStat& folder) {
    const HandleAttributes& attributes = stat.attributes;
    DirectoryEntry entry;
    entry.name = std::move(name);
    entry.kind = attributes.kind;
    // The comparison is against the listed folder's own stat, so a mounted folder inside it is
    // marked even though it is a plain directory.
    entry.reparse_point = attributes.kind == FileKind::symlink || on_other_mount(stat, folder);
    entry.offline = attributes.offline;
    entry.size = attributes.size;
    entry.modified = attributes.modified;
    entry.identity = attributes.identity;
    return entry;
}

IoResult<std::vector<DirectoryEntry>> read_entries(DIR* stream, const EntryStat& folder) {
    std::vector<DirectoryEntry> entries;
    while (true) {
        // readdir returns null both at the end and on error. errno is zeroed before each call so
        // that the two can be told apart.
        errno = 0;
        const dirent* record = readdir(stream);
        if (record == nullptr) {
            if (errno != 0) {
                return std::unexpected(IoError::last_os());
            }
            return entries;
        }
        std::string name = record->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // Each entry is looked at through the stream's own descriptor without following links. Its
        // attributes therefore come from this folder even if the folder's path changed.
        const auto stat = stat_entry(dirfd(stream), name);
        if (!stat) {
            if (stat.error().kind() == IoErrorKind::not_found) {
                continue;  // removed since the record was read: it is no longer in the folder
            }
            // Any other failure to look at an entry discards the whole listing, so a listing is
            // never partial.
            return std::unexpected(stat.error());
        }
        entries.push_back(entry_from(std::move(name), *stat, folder));
    }
}

}  // namespace

// ---- public operations ------------------------------------------------------------------------

IoResult<std::filesystem::path> make_absolute(const std::filesystem::path& path) {
    ZV_TRY(refuse_empty_path(path));
    // A failure to read the current folder is returned as its system error code.
    std::filesystem::path base = path;
    if (!path.is_absolute()) {
        std::error_code error;
        base = std::filesystem::current_path(error) / path;
        if (error) {
            return std::unexpected(IoError::from_os(error.value()));
        }
    }
    std::filesystem::path absolute = "/";
    for (const auto& element : base.relative_path()) {
        if (element.empty() || element == ".") {
            continue;
        }
        // ".." at the root stays at the root, since the parent of "/" is "/". For example,
        // "/a/./b/../c//" folds to "/a/c".
        absolute = element == ".." ? absolute.parent_path() : absolute / element;
    }
    return absolute;
}

IoResult<Handle> nt_open_path(const std::filesystem::path& path, OpenMode mode) {
    const auto absolute = ZV_TRY(make_absolute(path));
    ZV_TRY(check_native_path_text(absolute.native()));
    auto folder = ZV_TRY(open_root());
    const std::vector<std::string> names = names_of(absolute);
    // No names means the path is "/". Only folder modes may open it, and create_folder fails
    // because the root always exists.
    if (names.empty()) {
        if (!opens_folder(mode)) {
            return std::unexpected(IoError::from_os(EISDIR));
        }
        if (mode == OpenMode::create_folder) {
            return std::unexpected(IoError::from_os(EEXIST));
        }
        return HandleAccess::make(std::move(folder), Fd(), "", true, true);
    }
    // Every component but the last must be a folder. The last is opened by the requested mode in
    // the last folder reached.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        folder = ZV_TRY(descend(folder, names[i]));
    }
    return open_in(std::move(folder), names.back(), mode);
}

IoResult<Handle> open_at(const Handle& folder, std::string_view name, OpenMode mode) {
    ZV_TRY(require_single_component(name));
    // The handle takes ownership of its parent descriptor, so a duplicate is given and the
    // caller's folder stays open and untouched.
    auto parent = ZV_TRY(duplicate(folder.fd()));
    return open_in(std::move(parent), std::string(name), mode);
}

IoResult<Handle> open_parent_folder(const Handle& folder) {
    // ".." is resolved from the held folder's descriptor, not from any path text, so it names the
    // folder's current parent.
    auto fd = ZV_TRY(open_path_only(folder.fd(), ".."));
    const auto stat = ZV_TRY(stat_entry(fd.get(), ""));
    if (stat.attributes.kind != FileKind::directory) {
        return std::unexpected(IoError::from_os(ENOTDIR));
    }
    return HandleAccess::make(std::move(fd), Fd(), "", true, true);
}

IoResult<HandleAttributes> handle_attributes(const Handle& handle) {
    const auto stat = ZV_TRY(stat_entry(handle.fd(), ""));
    return stat.attributes;
}

IoResult<HandleAttributes> read_entry_attributes(const Handle& folder, std::string_view name) {
    ZV_TRY(require_single_component(name));
    const auto stat = ZV_TRY(stat_entry(folder.fd(), std::string(name)));
    return stat.attributes;
}

IoResult<HandleAttributes> read_followed_entry_attributes(const Handle& folder, std::string_view name) {
    ZV_TRY(require_single_component(name));
    // A link-rule of 0 lets statx follow a link at the entry. A dangling link then fails with
    // ENOENT, just as a missing entry does.
    const auto stat = ZV_TRY(statx_entry(folder.fd(), std::string(name), 0));
    return stat.attributes;
}

IoResult<bool> on_same_mount(const Handle& one, const Handle& other) {
    const auto first = ZV_TRY(stat_entry(one.fd(), ""));
    const auto second = ZV_TRY(stat_entry(other.fd(), ""));
    return !on_other_mount(first, second);
}

IoResult<std::vector<DirectoryEntry>> list_directory_entries(const Handle& folder) {
    // The first look also serves as the reference for marking entries that lie on other mounts.
    const auto before = ZV_TRY(require_intact_folder(folder));
    auto readable = ZV_TRY(open_for_listing(folder));
    DirStream stream(fdopendir(readable.get()));
    if (stream.get() == nullptr) {
        return std::unexpected(IoError::last_os());
    }
    // The stream owns the descriptor only once fdopendir has succeeded; on failure readable still
    // closes it.
    readable.release();  // now owned by the stream
    auto entries = read_entries(stream.get(), before);
    // The folder is checked again after the listing. If it was removed or replaced meanwhile, that
    // failure takes the place of the listing, even of a listing that failed itself.
    ZV_TRY(require_intact_folder(folder));
    return entries;
}

IoResult<void> check_alternate_streams(const Handle& file) {
    const auto unverifiable = [](int code) {
        return std::unexpected(IoError::own(
            IoErrorKind::other, "Flux alternatifs Windows non vérifiables : " + error_text(IoError::from_os(code))));
    };
    // The list may grow between the size query and the read; a few attempts settle it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = flistxattr(file.fd(), nullptr, 0);
        if (size < 0) {
            // ENOTSUP means the file system has no extended attributes at all, which passes.
            return errno == ENOTSUP ? IoResult<void>{} : unverifiable(errno);
        }
        std::string names(static_cast<std::size_t>(size), '\0');
        // An empty list skips the second call; a size of 0 means the file has no attributes.
        const ssize_t read = size == 0 ? 0 : flistxattr(file.fd(), names.data(), names.size());
        if (read < 0) {
            // ERANGE means the list grew past the buffer since the size was asked, so the loop
            // asks again.
            if (errno == ERANGE) {
                continue;
            }
            return errno == ENOTSUP ? IoResult<void>{} : unverifiable(errno);
        }
        names.resize(static_cast<std::size_t>(read));
        for (std::size_t start = 0; start < names.size();) {
            // The list is NUL-separated. For "user.a\0security.b\0", the first name is "user.a",
            // which is refused; "security.b" alone would pass.
            const std::size_t end = std::min(names.find('\0', start), names.size());
            const std::string_view attribute(names.data() + start, end - start);
            if (attribute.starts_with("user.") || attribute.starts_with("trusted.")) {
                return std::unexpected(
                    IoError::own(IoErrorKind::other,
                                 "Flux alternatifs Windows : copie complète non prise en charge, original conservé"));
            }
            start = end + 1;
        }
        return {};
    }
    // Four attempts in a row lost the race with a growing list.
    return unverifiable(ERANGE);
}

IoResult<void> rename_handle_no_replace(Handle& file, const Handle& folder, std::string_view name) {
    if (!is_plain_target_name(name)) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Nom cible invalide"));
    }
    // The identity is taken before the rename, so the check afterwards can tell whether the object
    // moved was the one this handle holds.
    const auto identity = ZV_TRY(require_still_named(file));
    const std::string target(name);
    const int from = HandleAccess::parent_fd(file);
    const std::string& from_name = HandleAccess::name(file);
    // RENAME_NOREPLACE makes the kernel fail with EEXIST instead of replacing an entry at the
    // target. A target on another file system fails with EXDEV.
    if (renameat2(from, from_name.c_str(), folder.fd(), target.c_str(), RENAME_NOREPLACE) != 0) {
        return std::unexpected(IoError::last_os());
    }
    if (!entry_is(folder.fd(), target, identity)) {
        // Another object took the old name between the check and the rename: put it back.
        renameat2(folder.fd(), target.c_str(), from, from_name.c_str(), RENAME_NOREPLACE);
        return std::unexpected(IoError::own(IoErrorKind::other, std::string(kObjectReplaced)));
    }
    // The handle now lives in the target folder, so a duplicate of that folder's descriptor
    // becomes its parent.
    auto new_parent = ZV_TRY(duplicate(folder.fd()));
    HandleAccess::relocate(file, std::move(new_parent), target);
    return {};
}

IoResult<void> delete_handle(Handle& file) {
    // The check and the unlink are two steps. The name is only known to have designated this
    // object at the moment of the check.
    ZV_TRY(require_still_named(file));
    // AT_REMOVEDIR is needed for a folder, and it fails when the folder still has entries. The
    // handle stays open after the entry is removed.
    const int flags = file.is_folder() ? AT_REMOVEDIR : 0;
    if (unlinkat(HandleAccess::parent_fd(file), HandleAccess::name(file).c_str(), flags) != 0) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

IoResult<void> restrict_folder_to_owner(const Handle& folder) {
    // A path-only descriptor cannot change the mode: the folder is opened for reading to do it.
    const auto readable = ZV_TRY(open_for_listing(folder));
    // S_IRWXU is mode 0700; every group and other permission bit is cleared.
    if (fchmod(readable.get(), S_IRWXU) != 0) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

IoResult<void> flush_handle(const Handle& handle) {
    Fd reopened;
    int fd = handle.fd();
    // Reopening for reading gives a descriptor of the same folder; it is closed when reopened goes
    // out of scope, after the flush.
    if (HandleAccess::path_only(handle)) {
        // A path-only descriptor cannot be flushed; the folder is opened for reading to do it.
        auto readable = ZV_TRY(open_for_listing(handle));
        reopened = std::move(readable);
        fd = reopened.get();
    }
    if (retry_interrupted([&] { return fsync(fd); }) != 0) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

IoResult<void> flush_file_system_of(const Handle& file) {
    // syncfs writes out the whole file system that holds the descriptor, not only this file.
    if (::syncfs(file.fd()) != 0) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

IoResult<void> set_modification_time(const Handle& file, FileTime time) {
    const auto since_epoch = truncate_file_time(time).time_since_epoch();
    // floor rather than truncation keeps the nanosecond part between 0 and 1 s even before the
    // epoch. For example, -0.3 s becomes -1 s plus 700000000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    // The first entry is the access time, left alone by UTIME_OMIT; the second is the modification
    // time.
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(seconds.count()), static_cast<long>((since_epoch - seconds).count())},
    };
    if (futimens(file.fd(), times) != 0) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

IoResult<std::size_t> read_handle(const Handle& file, std::span<std::byte> buffer) {
    const ssize_t count = retry_interrupted([&] { return ::read(file.fd(), buffer.data(), buffer.size()); });
    if (count < 0) {
        return std::unexpected(IoError::last_os());
    }
    return static_cast<std::size_t>(count);
}

IoResult<std::size_t> write_handle(const Handle& file, std::span<const std::byte> bytes) {
    const ssize_t count = retry_interrupted([&] { return ::write(file.fd(), bytes.data(), bytes.size()); });
    if (count < 0) {
        return std::unexpected(IoError::last_os());
    }
    return static_cast<std::size_t>(count);
}

IoResult<void> rewind_handle(const Handle& file) {
    if (lseek(file.fd(), 0, SEEK_SET) < 0) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

IoResult<void> seek_handle(const Handle& file, std::uint64_t offset) {
    // An offset beyond what off_t can hold is refused with EINVAL before the cast, which would
    // otherwise turn it negative.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return std::unexpected(IoError::from_os(EINVAL));
    }
    if (lseek(file.fd(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

IoResult<void> lock_without_waiting(const Handle& file) {
    // flock locks belong to the open file description, so a second open of the same file in this
    // process is refused too.
    if (retry_interrupted([&] { return ::flock(file.fd(), LOCK_EX | LOCK_NB); }) != 0) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

std::optional<std::filesystem::path> resolved_path(const std::filesystem::path& path) {
    // realpath allocates the result with malloc; the unique_ptr frees it with std::free.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::filesystem::path(resolved.get());
}

// NAME_MAX counts bytes, so a name of multibyte UTF-8 characters fits in fewer characters than
// 255.
bool name_fits(std::string_view name) noexcept { return name.size() <= NAME_MAX; }

IoError name_too_long() { return IoError::from_os(ENAMETOOLONG); }

void advise_sequential_reading(const Handle& file) noexcept {
    (void)posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

void request_pages(const Handle& file) noexcept { (void)posix_fadvise(file.fd(), 0, 0, POSIX_FADV_WILLNEED); }

void start_writeback(const Handle& file, std::uint64_t offset, std::uint64_t length) noexcept {
    // The flush that follows is what makes the content durable; this only starts it early.
    (void)sync_file_range(file.fd(), static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

}  // namespace zv::platform

#endif
