#if defined(_WIN32)

#include "platform/native_fs.hpp"
#include "platform/native_fs_shared.hpp"
#include "platform/native_records.hpp"
#include "platform/wide_text.hpp"
#include "platform/windows_calls.hpp"
#include "text/failure.hpp"
#include "text/utf8.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace zv::platform {

// The implementation's view of a handle's location, kept out of the public interface.
struct HandleAccess {
    static Handle make(Fd fd, Fd parent, std::string name, bool folder) {
        Handle handle;
        handle.fd_ = std::move(fd);
        handle.parent_ = std::move(parent);
        handle.name_ = std::move(name);
        handle.folder_ = folder;
        return handle;
    }
    static NativeHandle parent(const Handle& handle) noexcept { return handle.parent_.get(); }
    static bool has_parent(const Handle& handle) noexcept { return handle.parent_.valid(); }
    static const std::string& name(const Handle& handle) noexcept { return handle.name_; }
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

constexpr ULONG kObjectAttributes = OBJ_CASE_INSENSITIVE | 0x1000;  // OBJ_DONT_REPARSE
constexpr ULONG kFileOptions = 0x40 | 0x20 | 0x200000;    // non-directory, synchronous, open the reparse point itself
constexpr ULONG kFolderOptions = 0x01 | 0x20 | 0x200000;  // directory, synchronous, open the reparse point itself
constexpr ULONG kFileOpen = 1;
constexpr ULONG kFileCreate = 2;
constexpr ULONG kFileOpenIf = 3;
constexpr NTSTATUS kStatusNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kStatusNotSupported = static_cast<NTSTATUS>(0xC00000BB);
constexpr ULONG kClassDirectoryInformation = 1;
constexpr ULONG kClassRenameInformation = 10;
constexpr ULONG kClassDispositionInformation = 13;
constexpr ULONG kClassStreamInformation = 22;
constexpr std::int64_t kUnixEpochIn1601Ticks = 116444736000000000;

// ---- the arguments of the native open ---------------------------------------------------------

struct NativeOpen {
    ACCESS_MASK access = 0;
    ULONG sharing = 0;
    ULONG disposition = kFileOpen;
    ULONG options = kFileOptions;
};

NativeOpen native_open_of(OpenMode mode) noexcept {
    constexpr ACCESS_MASK read_access = GENERIC_READ | SYNCHRONIZE;
    constexpr ACCESS_MASK read_write_access = GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE;
    constexpr ULONG share_read_write = FILE_SHARE_READ | FILE_SHARE_WRITE;
    switch (mode) {
        case OpenMode::read_existing_file: return {read_access, FILE_SHARE_READ, kFileOpen, kFileOptions};
        case OpenMode::read_movable_file: return {read_access | DELETE, FILE_SHARE_READ, kFileOpen, kFileOptions};
        case OpenMode::create_private_file:
            return {read_write_access | DELETE, FILE_SHARE_READ, kFileCreate, kFileOptions};
        case OpenMode::open_folder: return {read_access, share_read_write, kFileOpen, kFolderOptions};
        case OpenMode::open_or_create_folder: return {read_access, share_read_write, kFileOpenIf, kFolderOptions};
        case OpenMode::create_folder: return {read_access, share_read_write, kFileCreate, kFolderOptions};
        case OpenMode::exclusive_file: return {read_write_access, 0, kFileOpenIf, kFileOptions};
        case OpenMode::create_shared_file: return {read_write_access, share_read_write, kFileCreate, kFileOptions};
        case OpenMode::movable_folder: return {read_access | DELETE, share_read_write, kFileOpen, kFolderOptions};
    }
    return {read_access, FILE_SHARE_READ, kFileOpen, kFileOptions};
}

// One NtCreateFile: the name is a full native name ("\??\C:\...") when `root` is null, else one
// component under the held folder `root`. Every open but the followed look refuses any reparse on
// the way.
IoResult<Fd> native_create(HANDLE root, std::wstring_view name, const NativeOpen& open,
                           ULONG object_attributes = kObjectAttributes) {
    UNICODE_STRING counted{};
    const auto bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    counted.Length = bytes;
    counted.MaximumLength = bytes;
    counted.Buffer = const_cast<PWSTR>(name.data());
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &counted, object_attributes, root, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = NtCreateFile(&handle, open.access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                         open.sharing, open.disposition, open.options, nullptr, 0);
    if (!NT_SUCCESS(status)) {
        return std::unexpected(error_of_status(status));
    }
    return Fd(handle);
}

// Reopens an entry of a held folder only to read its attributes or to rename or delete it: every
// sharing is granted so that the holder's own handle does not stand in the way.
IoResult<Fd> open_entry_for(HANDLE folder, std::wstring_view name, ACCESS_MASK access) {
    constexpr ULONG share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return native_create(folder, name, {access | SYNCHRONIZE, share_all, kFileOpen, 0x20 | 0x200000});
}

// Opens what an entry of a held folder leads to, only to read its attributes: synchronous, and a
// reparse point at the name is followed (neither the option nor the object flag that refuse it).
IoResult<Fd> open_followed_entry(HANDLE folder, std::wstring_view name) {
    constexpr ULONG share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return native_create(folder, name, {FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all, kFileOpen, 0x20},
                         OBJ_CASE_INSENSITIVE);
}

// ---- names ------------------------------------------------------------------------------------

bool is_single_component(std::string_view name) noexcept {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

IoResult<std::wstring> component_of(std::string_view name) {
    const auto units = is_single_component(name) ? utf16_of_name(name) : std::nullopt;
    if (!units) {
        return std::unexpected(
            IoError::own(IoErrorKind::invalid_input, "Nom de composant invalide : " + text::lossy_utf8(name)));
    }
    return std::wstring(units->begin(), units->end());
}

// The native name of an absolute path: "\\?\" becomes "\??\", a UNC path "\??\UNC\", any other
// path gets "\??\" in front.
IoResult<std::wstring> native_name_of(const std::filesystem::path& absolute) {
    std::wstring text = absolute.native();
    for (auto& unit : text) {
        if (unit == L'/') {
            unit = L'\\';
        }
    }
    std::wstring native;
    if (text.starts_with(L"\\\\?\\")) {
        native = L"\\??\\" + text.substr(4);
    } else if (text.starts_with(L"\\\\")) {
        native = L"\\??\\UNC\\" + text.substr(2);
    } else {
        native = L"\\??\\" + text;
    }
    if (native.find(L'\0') != std::wstring::npos || native.size() > kMaxPathUnits) {
        return std::unexpected(path_too_long());
    }
    return native;
}

bool is_valid_utf16(std::wstring_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const wchar_t unit = text[at];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (at + 1 >= text.size() || text[at + 1] < 0xDC00 || text[at + 1] > 0xDFFF) {
                return false;
            }
            ++at;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// ---- attributes -------------------------------------------------------------------------------

FileTime file_time_of_ticks(std::int64_t ticks_since_1601) {
    return FileTime(std::chrono::nanoseconds((ticks_since_1601 - kUnixEpochIn1601Ticks) * 100));
}

std::int64_t ticks_of(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FileKind kind_of_attributes(std::uint32_t attributes) noexcept {
    if ((attributes & kAttributeReparsePoint) != 0) {
        return FileKind::symlink;
    }
    return (attributes & kAttributeDirectory) != 0 ? FileKind::directory : FileKind::regular;
}

IoResult<HandleAttributes> attributes_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        return std::unexpected(IoError::last_os());
    }
    HandleAttributes attributes;
    attributes.kind = kind_of_attributes(info.dwFileAttributes);
    if ((info.dwFileAttributes & kAttributeReparsePoint) != 0) {
        // The tag tells a link from a junction or a cloud file; every one of them is refused alike,
        // but a handle that cannot tell its tag is not trusted either.
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
            return std::unexpected(IoError::last_os());
        }
    }
    attributes.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    attributes.modified = truncate_file_time(file_time_of_ticks(ticks_of(info.ftLastWriteTime)));
    attributes.identity = {info.dwVolumeSerialNumber,
                           (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    attributes.offline = (info.dwFileAttributes & kAttributeOffline) != 0 || offline_by_source(attributes.identity);
    return attributes;
}

IoResult<HandleAttributes> entry_attributes(HANDLE folder, std::wstring_view name) {
    auto entry = ZV_TRY(open_entry_for(folder, name, FILE_READ_ATTRIBUTES));
    return attributes_of(entry.get());
}

IoResult<Fd> duplicate(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return std::unexpected(IoError::last_os());
    }
    return Fd(copy);
}

// ---- opening ----------------------------------------------------------------------------------

IoResult<Handle> open_in(Fd parent, const std::string& name, OpenMode mode) {
    const auto component = ZV_TRY(component_of(name));
    auto opened = ZV_TRY(native_create(parent.get(), component, native_open_of(mode)));
    if (!opens_folder(mode)) {
        // The reparse point was opened as itself, never followed: a file mode refuses it here.
        const auto attributes = ZV_TRY(attributes_of(opened.get()));
        if (attributes.kind != FileKind::regular) {
            return std::unexpected(IoError::own(IoErrorKind::permission_denied, "Fichier spécial ou lien refusé"));
        }
    }
    return HandleAccess::make(std::move(opened), std::move(parent), name, opens_folder(mode));
}

// The folder that holds an absolute path and the path's last name; nothing for a root.
struct SplitPath {
    std::filesystem::path folder;
    std::wstring leaf;
};

std::optional<SplitPath> split_last(const std::filesystem::path& absolute) {
    const std::filesystem::path leaf = absolute.filename();
    if (leaf.empty()) {
        return std::nullopt;
    }
    return SplitPath{absolute.parent_path(), leaf.native()};
}

// ---- renames and deletions --------------------------------------------------------------------

NTSTATUS set_information(HANDLE handle, void* block, ULONG length, ULONG information_class) {
    IO_STATUS_BLOCK io{};
    return NtSetInformationFile(handle, &io, block, length, static_cast<FILE_INFORMATION_CLASS>(information_class));
}

NTSTATUS rename_into(HANDLE object, HANDLE folder, std::wstring_view name) {
    // FILE_RENAME_INFORMATION: replace flag at 0, root directory at 8, name length at 16, name at 20;
    // its stated length is 24 plus the name's bytes.
    const std::size_t name_bytes = name.size() * sizeof(wchar_t);
    std::vector<std::uint64_t> block((24 + name_bytes + 7) / 8 + 1, 0);
    auto* bytes = reinterpret_cast<std::byte*>(block.data());
    std::memcpy(bytes + 8, &folder, sizeof folder);
    const auto length = static_cast<ULONG>(name_bytes);
    std::memcpy(bytes + 16, &length, sizeof length);
    std::memcpy(bytes + 20, name.data(), name_bytes);
    return set_information(object, bytes, static_cast<ULONG>(24 + name_bytes), kClassRenameInformation);
}

NTSTATUS mark_deleted(HANDLE object) {
    BOOLEAN remove = TRUE;
    return set_information(object, &remove, sizeof remove, kClassDispositionInformation);
}

// Windows renames and deletes only through a handle opened with delete access (the movable and
// private file modes). A second handle cannot stand in: every mode here refuses to share deletion,
// the object's own holder included.
IoResult<void> status_result(NTSTATUS status) {
    if (!NT_SUCCESS(status)) {
        return std::unexpected(error_of_status(status));
    }
    return {};
}

// ---- listing ----------------------------------------------------------------------------------

IoResult<void> require_plain_folder(HANDLE folder) {
    const auto attributes = ZV_TRY(attributes_of(folder));
    if (!attributes.is_plain_folder()) {
        return std::unexpected(folder_changed());
    }
    return {};
}

DirectoryEntry entry_of(const NativeDirectoryRecord& record) {
    DirectoryEntry entry;
    entry.name = name_of_utf16(record.name);
    entry.kind = kind_of_attributes(record.attributes);
    entry.reparse_point = (record.attributes & kAttributeReparsePoint) != 0;
    entry.offline = (record.attributes & kAttributeOffline) != 0;
    entry.size = record.size;
    entry.modified = truncate_file_time(file_time_of_ticks(record.last_write));
    return entry;
}

// ---- streams ----------------------------------------------------------------------------------

bool volume_lacks_named_streams(HANDLE file) {
    DWORD flags = 0;
    return GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_NAMED_STREAMS) == 0;
}

}  // namespace

// ---- public operations ------------------------------------------------------------------------

IoResult<std::filesystem::path> make_absolute(const std::filesystem::path& path) {
    ZV_TRY(refuse_empty_path(path));
    const std::wstring& given = path.native();
    if (given.find(L'\0') != std::wstring::npos) {
        return std::unexpected(path_too_long());
    }
    DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    while (true) {
        if (size == 0) {
            return std::unexpected(IoError::last_os());
        }
        std::wstring full(size, L'\0');
        const DWORD written = GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
        if (written < size) {
            full.resize(written);
            // The full-path function keeps a trailing separator, which the Linux side folds: a
            // folder's path is the same text however it was written.
            const std::size_t root = std::filesystem::path(full).root_path().native().size();
            while (full.size() > root && (full.back() == L'\\' || full.back() == L'/')) {
                full.pop_back();
            }
            return std::filesystem::path(full);
        }
        size = written;
    }
}

IoResult<Handle> nt_open_path(const std::filesystem::path& path, OpenMode mode) {
    const auto absolute = ZV_TRY(make_absolute(path));
    if (!is_valid_utf16(absolute.native())) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Chemin Unicode invalide"));
    }
    const auto split = split_last(absolute);
    if (!split) {
        // A drive's root: held without a parent, so it is never renamed or deleted.
        const auto native = ZV_TRY(native_name_of(absolute));
        auto root = ZV_TRY(native_create(nullptr, native, native_open_of(mode)));
        return HandleAccess::make(std::move(root), Fd(), "", opens_folder(mode));
    }
    ZV_TRY(native_name_of(absolute));
    const auto folder_name = ZV_TRY(native_name_of(split->folder));
    // The folder is opened by its full name, which refuses any reparse point on the way; the last
    // name is then opened through it, so that the handle knows the folder it may be renamed in.
    auto folder = ZV_TRY(native_create(nullptr, folder_name, native_open_of(OpenMode::open_folder)));
    return open_in(std::move(folder), name_of_wide(split->leaf), mode);
}

IoResult<Handle> open_at(const Handle& folder, std::string_view name, OpenMode mode) {
    ZV_TRY(component_of(name));
    auto parent = ZV_TRY(duplicate(folder.fd()));
    return open_in(std::move(parent), std::string(name), mode);
}

IoResult<Handle> open_parent_folder(const Handle& folder) {
    std::wstring path(32768, L'\0');
    const DWORD units = GetFinalPathNameByHandleW(folder.fd(), path.data(), static_cast<DWORD>(path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (units == 0 || units >= path.size()) {
        return std::unexpected(IoError::last_os());
    }
    path.resize(units);
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const auto native = ZV_TRY(native_name_of(parent));
    auto opened = ZV_TRY(native_create(nullptr, native, native_open_of(OpenMode::open_folder)));
    return HandleAccess::make(std::move(opened), Fd(), "", true);
}

IoResult<HandleAttributes> handle_attributes(const Handle& handle) { return attributes_of(handle.fd()); }

IoResult<HandleAttributes> read_entry_attributes(const Handle& folder, std::string_view name) {
    const auto component = ZV_TRY(component_of(name));
    return entry_attributes(folder.fd(), component);
}

IoResult<HandleAttributes> read_followed_entry_attributes(const Handle& folder, std::string_view name) {
    const auto component = ZV_TRY(component_of(name));
    const auto entry = ZV_TRY(open_followed_entry(folder.fd(), component));
    return attributes_of(entry.get());
}

// A volume mounted in a folder is a reparse point there, which the listing marks and no held chain
// keeps; the volume serial numbers answer for two handles whatever road reached them.
IoResult<bool> on_same_mount(const Handle& one, const Handle& other) {
    const auto first = ZV_TRY(attributes_of(one.fd()));
    const auto second = ZV_TRY(attributes_of(other.fd()));
    return first.identity.device == second.identity.device && !first.is_reparse_point() && !second.is_reparse_point();
}

IoResult<std::vector<DirectoryEntry>> list_directory_entries(const Handle& folder) {
    std::vector<std::byte> buffer(kNativeAnswerBytes);
    std::vector<DirectoryEntry> entries;
    for (bool first = true;; first = false) {
        ZV_TRY(require_plain_folder(folder.fd()));
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = NtQueryDirectoryFile(
            folder.fd(), nullptr, nullptr, nullptr, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
            static_cast<FILE_INFORMATION_CLASS>(kClassDirectoryInformation), FALSE, nullptr, first ? TRUE : FALSE);
        ZV_TRY(require_plain_folder(folder.fd()));
        if (status == kStatusNoMoreFiles) {
            return entries;
        }
        if (!NT_SUCCESS(status)) {
            return std::unexpected(error_of_status(status));
        }
        const std::size_t count = std::min<std::size_t>(io.Information, buffer.size() + 1);
        const auto records =
            ZV_TRY(read_directory_records(std::span(buffer.data(), count > buffer.size() ? 0 : count)));
        for (const auto& record : records) {
            entries.push_back(entry_of(record));
        }
    }
}

IoResult<void> check_alternate_streams(const Handle& file) {
    std::vector<std::byte> buffer(kNativeAnswerBytes);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtQueryInformationFile(file.fd(), &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                                   static_cast<FILE_INFORMATION_CLASS>(kClassStreamInformation));
    if (!NT_SUCCESS(status)) {
        const bool maybe_unknown =
            status == kStatusNotImplemented || status == kStatusInvalidParameter || status == kStatusNotSupported;
        if (maybe_unknown && volume_lacks_named_streams(file.fd())) {
            return {};
        }
        return std::unexpected(IoError::own(
            IoErrorKind::other, "Flux alternatifs Windows non vérifiables : " + error_text(error_of_status(status))));
    }
    const std::size_t count = io.Information;
    if (count > buffer.size()) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Réponse de flux Windows invalide"));
    }
    return refuse_named_streams(std::span(buffer.data(), count));
}

IoResult<void> rename_handle_no_replace(Handle& file, const Handle& folder, std::string_view name) {
    const auto units = is_single_component(name) ? utf16_of_name(name) : std::nullopt;
    if (!units) {
        return std::unexpected(IoError::own(IoErrorKind::other, "Nom cible invalide"));
    }
    const std::wstring target(units->begin(), units->end());
    ZV_TRY(status_result(rename_into(file.fd(), folder.fd(), target)));
    auto new_parent = ZV_TRY(duplicate(folder.fd()));
    HandleAccess::relocate(file, std::move(new_parent), std::string(name));
    return {};
}

IoResult<void> delete_handle(Handle& file) {
    if (!file.is_open() || !HandleAccess::has_parent(file)) {
        return std::unexpected(IoError::own(IoErrorKind::invalid_input, "Objet sans dossier parent"));
    }
    return status_result(mark_deleted(file.fd()));
}

IoResult<void> restrict_folder_to_owner(const Handle& /*folder*/) { return {}; }

IoResult<void> flush_handle(const Handle& handle) {
    if (!handle.is_folder()) {
        if (!FlushFileBuffers(handle.fd())) {
            return std::unexpected(IoError::last_os());
        }
        return {};
    }
    // A folder's entries are flushed through a handle that may write, opened on the folder itself.
    auto writable = ZV_TRY(native_create(
        handle.fd(), L"",
        {GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, kFileOpen, kFolderOptions}));
    IO_STATUS_BLOCK io{};
    if (const NTSTATUS status = NtFlushBuffersFile(writable.get(), &io); !NT_SUCCESS(status)) {
        return std::unexpected(error_of_status(status));
    }
    return {};
}

// Flushing a whole volume needs administrator rights on Windows; the file's own flush, which also
// writes its metadata, is what an ordinary user can ask for.
IoResult<void> flush_file_system_of(const Handle& file) {
    if (!FlushFileBuffers(file.fd())) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

IoResult<void> set_modification_time(const Handle& file, FileTime time) {
    const auto ticks = std::chrono::floor<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
                           truncate_file_time(time).time_since_epoch())
                           .count() +
                       kUnixEpochIn1601Ticks;
    FILETIME written{};
    written.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    if (!SetFileTime(file.fd(), nullptr, nullptr, &written)) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

IoResult<std::size_t> read_handle(const Handle& file, std::span<std::byte> buffer) {
    DWORD read = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1U << 30));
    if (!ReadFile(file.fd(), buffer.data(), wanted, &read, nullptr)) {
        return std::unexpected(IoError::last_os());
    }
    return static_cast<std::size_t>(read);
}

IoResult<std::size_t> write_handle(const Handle& file, std::span<const std::byte> bytes) {
    DWORD written = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
    if (!WriteFile(file.fd(), bytes.data(), wanted, &written, nullptr)) {
        return std::unexpected(IoError::last_os());
    }
    return static_cast<std::size_t>(written);
}

IoResult<void> rewind_handle(const Handle& file) { return seek_handle(file, 0); }

IoResult<void> seek_handle(const Handle& file, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
        return std::unexpected(IoError::from_os(ERROR_INVALID_PARAMETER));
    }
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file.fd(), distance, nullptr, FILE_BEGIN)) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

IoResult<void> lock_without_waiting(const Handle& file) {
    // A lock on the content's own bytes would keep every other handle from reading them; one byte
    // at the far end of the largest offset is past any content and is seen by lockers alone.
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    if (!LockFileEx(file.fd(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
        return std::unexpected(IoError::last_os());
    }
    return {};
}

std::optional<std::filesystem::path> resolved_path(const std::filesystem::path& path) {
    const Fd opened(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!opened.valid()) {
        return std::nullopt;
    }
    std::wstring final_path(32768, L'\0');
    const DWORD units = GetFinalPathNameByHandleW(
        opened.get(), final_path.data(), static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (units == 0 || units >= final_path.size()) {
        return std::nullopt;
    }
    final_path.resize(units);
    // The answer carries the long-path prefix, which the paths the user gives never do.
    if (final_path.starts_with(L"\\\\?\\UNC\\")) {
        return std::filesystem::path(L"\\\\" + final_path.substr(8));
    }
    if (final_path.starts_with(L"\\\\?\\")) {
        return std::filesystem::path(final_path.substr(4));
    }
    return std::filesystem::path(final_path);
}

bool name_fits(std::string_view name) noexcept { return text::utf16_length(name) <= 255; }

IoError name_too_long() { return IoError::from_os(ERROR_FILENAME_EXCED_RANGE); }

// Windows chooses its read-ahead from how a file was opened, and keeps a file's cached pages for as
// long as any handle is open on it: there is no advice to give through an open handle. A file read
// back after its flush is read through a second handle that bypasses the cache (open_read_back).
void advise_sequential_reading(const Handle& /*file*/) noexcept {}
void request_pages(const Handle& /*file*/) noexcept {}
void start_writeback(const Handle& /*file*/, std::uint64_t /*offset*/, std::uint64_t /*length*/) noexcept {}

}  // namespace zv::platform

#endif
