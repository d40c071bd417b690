#pragma once

// Thumbnails of photos and RAW files, kept on disk in the data folder under a size budget. A
// thumbnail is named by the SHA-256 of the file's path and content (a RAW file: its size, its
// modification time and its first 8 MiB), so that a changed or moved file never meets an old one.
// Every failure inside the cache work answers "no thumbnail" and is written to a small failure log;
// one bad file never disturbs the page.

#include "core/path_guard.hpp"
#include "imaging/image.hpp"
#include "platform/io_error.hpp"
#include "runtime/poison_mutex.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv::imaging {

inline constexpr std::string_view kThumbnailKeyTag = "zvkd-pixels-v2-srgb-white-exif8";
inline constexpr std::string_view kThumbnailFolderName = "zvkd-thumbnails-v2";
inline constexpr std::uint32_t kThumbnailSide = 256;
inline constexpr int kThumbnailQuality = 85;
inline constexpr std::uint64_t kMinThumbnailCacheBytes = 67'108'864;
inline constexpr std::uint64_t kMaxThumbnailCacheBytes = 8'589'934'592;
inline constexpr std::size_t kMaxCachedThumbnails = 4'096;
inline constexpr std::size_t kMaxThumbnailFolderEntries = 8'192;
inline constexpr std::uint64_t kMaxThumbnailFileBytes = 1'048'576;
inline constexpr std::uint64_t kRawKeyPrefixBytes = 8'388'608;

inline constexpr std::string_view kCacheOverLimit = "Cache hors limite : nettoyage manuel nécessaire";
inline constexpr std::string_view kThumbnailTooLarge = "Miniature trop volumineuse pour le cache";

// The data folder joined with ".studio-cache" and "thumbnails": the cache root, where the failure
// log lives; the thumbnails lie in its sub-folder kThumbnailFolderName.
std::filesystem::path thumbnail_cache_root(const std::filesystem::path& data_folder);

// A budget in bytes brought into 64 MiB .. 8 GiB.
std::uint64_t clamp_thumbnail_budget(std::uint64_t bytes) noexcept;

// The whole request of the page, after the command has resolved the data folder and read the
// studio setting: the cache work, then the cached JPEG read back as "data:image/jpeg;base64,...".
// No thumbnail (not a photo, no preview in a RAW file, or any failure of the cache work) gives
// nothing; only a cached thumbnail that cannot be read back fails, with its text.
std::expected<std::optional<std::string>, std::string> get_media_thumbnail(const std::filesystem::path& data_folder,
                                                                           std::string_view file_path,
                                                                           std::string_view media_type,
                                                                           std::uint32_t thumbnail_cache_mb);

// The cache work of one request; the cache is looked at and changed only under the thumbnail cache
// lock, while reading, decoding and encoding run outside it (several requests at once): pins the
// data folder, and below it the cache root and the thumbnail folder (links refused, missing folders
// created, none on another mount than the data folder), makes or finds the thumbnail, and logs a
// failure. Never fails: every failure gives nothing.
std::optional<std::filesystem::path> cached_thumbnail(const std::filesystem::path& data_folder,
                                                      std::string_view file_path, std::string_view media_type,
                                                      std::uint64_t budget);

// The path of the thumbnail of the file in the folder, made when missing or damaged; nothing for a
// media type other than "photo" and "photo_raw", and for a RAW file without an embedded JPEG stream
// in its first 8 MiB. The media type alone decides which way the file is read. The folder lies in
// the pinned data folder.
std::expected<std::optional<std::filesystem::path>, std::string> make_thumbnail(const core::OutputRoot& data,
                                                                                std::string_view media_type,
                                                                                std::string_view file_path,
                                                                                const std::filesystem::path& folder,
                                                                                std::uint64_t budget);

// Deletes the oldest thumbnails (by modification time; equal times in listing order) until the
// kept ones and the incoming size fit the budget and fewer than 4,096 remain; the protected path is
// never deleted. Only files named by 64 hexadecimal digits and ".jpg" count; nothing else in the
// folder is counted or touched. A folder of more than 8,192 entries is refused.
std::expected<void, std::string> trim_thumbnail_cache(const std::filesystem::path& folder, std::uint64_t incoming,
                                                      const std::filesystem::path& protected_path,
                                                      std::uint64_t budget);

// Writes one line (UTC time, tab, the path's first 1,024 characters, tab, the failure's first 1,024
// characters) as a new file "thumbnails.log", else "thumbnails.01.log" ... "thumbnails.31.log",
// whichever is free first, in the data folder's cache root. Never fails; when all 32 exist nothing
// is written.
void log_thumbnail_failure(const std::filesystem::path& data_folder, std::string_view file_path,
                           std::string_view failure) noexcept;

// Removes an open file's entry through its handle, then closes it and its pinned folders; a refused
// removal is returned after everything is closed.
platform::IoResult<void> delete_open_file(core::PinnedFile file);

// Every request holds it while it looks at or changes the cache; a request that ends abnormally while holding it
// poisons it, after which every request answers with no thumbnail.
struct ThumbnailCacheSlot {};
using ThumbnailCacheLock = runtime::PoisonMutex<ThumbnailCacheSlot>;
ThumbnailCacheLock& thumbnail_cache_lock();

}  // namespace zv::imaging
