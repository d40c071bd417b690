// The parts of the native layer that do not depend on the system; the system's own calls are in
// native_fs_linux.cpp and native_fs_windows.cpp.

#include "platform/native_fs.hpp"
#include "platform/native_fs_shared.hpp"
#include "text/failure.hpp"

#include <mutex>
#include <utility>

namespace zv::platform {

namespace {

constexpr std::string_view kHeldFolderChanged = "Répertoire modifié en lien ou indisponible pendant l'inventaire";

// The mutex and the slot are function-local statics, made on first use and shared by every thread.
std::mutex& offline_source_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const OfflineAttributeSource>& offline_source_slot() {
    static std::shared_ptr<const OfflineAttributeSource> source;  // empty: the system's answer alone
    return source;
}

}  // namespace

bool offline_by_source(const FileIdentity& identity) {
    std::shared_ptr<const OfflineAttributeSource> source;
    {
        const std::lock_guard lock(offline_source_mutex());
        // The pointer is copied under the lock and queried outside it. A source replaced meanwhile
        // stays alive for this call, and a slow query holds no lock.
        source = offline_source_slot();
    }
    return source != nullptr && source->is_offline(identity);
}

std::shared_ptr<const OfflineAttributeSource> install_offline_attribute_source(
    std::shared_ptr<const OfflineAttributeSource> source) {
    const std::lock_guard lock(offline_source_mutex());
    // The previous source is handed back, so a caller can put it back later.
    return std::exchange(offline_source_slot(), std::move(source));
}

IoResult<std::size_t> read_handle_until_full(const Handle& file, std::span<std::byte> buffer) {
    std::size_t filled = 0;
    // A read may give fewer bytes than asked. The loop goes on until the buffer is full or a read
    // gives 0 at the end, so the count can fall short of the buffer.
    while (filled < buffer.size()) {
        const std::size_t read = ZV_TRY(read_handle(file, buffer.subspan(filled)));
        if (read == 0) {
            break;
        }
        filled += read;
    }
    return filled;
}

IoResult<void> refuse_empty_path(const std::filesystem::path& path) {
    if (path.empty()) {
        return std::unexpected(IoError::own(IoErrorKind::invalid_input, "cannot make an empty path absolute"));
    }
    return {};
}

OpenMode open_mode_from_byte(std::uint8_t byte) noexcept {
    // Bytes 1 to 7 are taken as the mode's own value; 0, and anything above 7 such as 9, become
    // read_existing_file.
    return byte >= 1 && byte <= 7 ? static_cast<OpenMode>(byte) : OpenMode::read_existing_file;
}

bool opens_folder(OpenMode mode) noexcept {
    return mode == OpenMode::open_folder || mode == OpenMode::open_or_create_folder ||
           mode == OpenMode::create_folder || mode == OpenMode::movable_folder;
}

FileTime truncate_file_time(FileTime time) noexcept {
    using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // Floors to 100-nanosecond ticks: 1,234,567,891 ns becomes 1,234,567,800 ns. Using floor
    // rather than a cast keeps times before the epoch rounding toward the earlier tick.
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::floor<Tick>(time));
}

IoError path_too_long() { return IoError::own(IoErrorKind::other, "Chemin invalide ou trop long"); }

IoError folder_changed() { return IoError::own(IoErrorKind::permission_denied, std::string(kHeldFolderChanged)); }

}  // namespace zv::platform
