#include "imaging/thumbnail_cache.hpp"

#include "core/checksum.hpp"
#include "core/media_kind.hpp"
#include "core/safe_write.hpp"
#include "imaging/allocation.hpp"
#include "imaging/decode.hpp"
#include "imaging/jpeg_encode.hpp"
#include "imaging/jpeg_segments.hpp"
#include "platform/native_fs.hpp"
#include "runtime/timestamp.hpp"
#include "text/failure.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>
#include <vector>

namespace zv::imaging {

namespace {

template <class T>
using Result = std::expected<T, std::string>;

using platform::OpenMode;

constexpr std::size_t kFailureLogNames = 32;
constexpr std::size_t kLoggedCharacters = 1024;
constexpr std::size_t kHexNameDigits = 64;
// 100-nanosecond intervals between 1601-01-01 and 1970-01-01, both UTC.
constexpr std::int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// ---- the cache key ----------------------------------------------------------------------------

// The last-write time as its count of 100-nanosecond intervals since 1601-01-01 UTC.
std::string write_time_text(platform::FileTime modified) {
    const auto ticks =
        std::chrono::floor<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(modified.time_since_epoch());
    return std::to_string(ticks.count() + kTicksFrom1601To1970);
}

// A RAW file is keyed by its size, its modification time and its first 8 MiB, which are also all
// that is searched for an embedded preview; the rest of the file is never read.
Result<MediaBytes> feed_raw_identity(core::RunningSha256& hash, const std::filesystem::path& path) {
    const core::PinnedFile pinned = ZV_TRY(core::open_regular_file(path, OpenMode::read_existing_file));
    const platform::HandleAttributes attributes = ZV_TRY(platform::handle_attributes(pinned.file()));
    core::sha256_write_u64(hash, attributes.size);
    core::sha256_write_bytes(hash, write_time_text(attributes.modified));
    MediaBytes prefix = ZV_TRY(read_up_to(pinned.file(), std::min(attributes.size, kRawKeyPrefixBytes)));
    core::sha256_write_bytes(hash, as_text(prefix));
    return prefix;
}

Result<MediaBytes> feed_photo_content(core::RunningSha256& hash, const std::filesystem::path& path) {
    MediaBytes content = ZV_TRY(read_media_bytes(path));
    core::sha256_write_bytes(hash, as_text(content));
    return content;
}

// ---- the cached file --------------------------------------------------------------------------

// True when the cached file is at most 1 MiB and decodes; otherwise it is deleted, and false. The
// file is closed on return.
Result<bool> cached_file_is_sound(const std::filesystem::path& target) {
    core::PinnedFile pinned = ZV_TRY(core::open_regular_file(target, OpenMode::read_movable_file));
    const platform::HandleAttributes attributes = ZV_TRY(platform::handle_attributes(pinned.file()));
    if (attributes.size <= kMaxThumbnailFileBytes) {
        const MediaBytes bytes = ZV_TRY(read_up_to(pinned.file(), attributes.size));
        if (decode_qualified_image(bytes)) {
            return true;
        }
    }
    ZV_TRY(delete_open_file(std::move(pinned)));
    return false;
}

// True when a sound cached thumbnail is there (the cache is then trimmed around it); false when
// there is none, or when a damaged one was deleted.
Result<bool> keep_cached(const std::filesystem::path& target, const std::filesystem::path& folder,
                         std::uint64_t budget) {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::status(target, error)) || error) {
        return false;
    }
    const bool sound = ZV_TRY(cached_file_is_sound(target));
    if (!sound) {
        return false;
    }
    ZV_TRY(trim_thumbnail_cache(folder, 0, target, budget));
    return true;
}

Result<std::vector<std::uint8_t>> encode_thumbnail(std::span<const std::uint8_t> source) {
    const RgbImage picture = ZV_TRY(decode_qualified_image_to_fit(source, kThumbnailSide));
    return encode_jpeg(picture, kThumbnailQuality);
}

Result<void> store_thumbnail(const core::OutputRoot& data, const std::filesystem::path& target,
                             const std::vector<std::uint8_t>& jpeg) {
    auto written = core::write_file_verified(data, target, as_text(jpeg));
    if (!written && written.error().kind() != platform::IoErrorKind::already_exists) {
        return text::fail(written.error());
    }
    return {};
}

// ---- trimming ---------------------------------------------------------------------------------

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Only what the cache writes counts: plain files named by 64 hexadecimal digits and ".jpg".
bool is_cached_thumbnail(const platform::DirectoryEntry& entry) {
    const std::string_view name = entry.name;
    return entry.kind == platform::FileKind::regular && !entry.reparse_point && !entry.offline &&
           name.size() == kHexNameDigits + 4 && name.ends_with(".jpg") &&
           std::all_of(name.begin(), name.begin() + kHexNameDigits, is_hex_digit);
}

Result<std::vector<platform::DirectoryEntry>> list_cached_thumbnails(const std::filesystem::path& folder) {
    const core::DirectoryChain chain = ZV_TRY(core::open_directory_chain(folder));
    std::vector<platform::DirectoryEntry> entries = ZV_TRY(platform::list_directory_entries(chain.folder()));
    if (entries.size() > kMaxThumbnailFolderEntries) {
        return std::unexpected(std::string(kCacheOverLimit));
    }
    std::erase_if(entries, [](const platform::DirectoryEntry& entry) { return !is_cached_thumbnail(entry); });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.modified < b.modified; });
    return entries;
}

Result<void> delete_thumbnail(const std::filesystem::path& path) {
    core::PinnedFile pinned = ZV_TRY(core::open_regular_file(path, OpenMode::read_movable_file));
    ZV_TRY(delete_open_file(std::move(pinned)));
    return {};
}

// ---- failure log ------------------------------------------------------------------------------

// The first `count` Unicode characters of a UTF-8 text (a character starts at every byte that is
// not a continuation byte).
std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t started = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80 && started++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

std::string failure_log_name(std::size_t index) {
    if (index == 0) {
        return "thumbnails.log";
    }
    const std::string number = std::to_string(index);
    return "thumbnails." + std::string(2 - std::min<std::size_t>(number.size(), 2), '0') + number + ".log";
}

void append_failure_line(const core::OutputRoot& data, std::string_view file_path, std::string_view failure) {
    const auto cache_root = thumbnail_cache_root(data.path());
    std::string line = runtime::now_rfc3339_utc();
    line.append("\t").append(first_characters(file_path, kLoggedCharacters));
    line.append("\t").append(first_characters(failure, kLoggedCharacters)).append("\n");
    for (std::size_t i = 0; i < kFailureLogNames; ++i) {
        const auto written = core::write_file_verified(data, cache_root / failure_log_name(i), line);
        if (written || written.error().kind() != platform::IoErrorKind::already_exists) {
            return;
        }
    }
}

// The log is a courtesy: losing a line must never disturb the request.
void write_failure_line(const core::OutputRoot& data, std::string_view file_path, std::string_view failure) noexcept {
    try {
        append_failure_line(data, file_path, failure);
    } catch (...) {
        // The line is lost; the request goes on.
    }
}

// ---- the cache work ---------------------------------------------------------------------------

// The cache's folders lie in the data folder, the program's own root: one bound or mounted there
// leads out of it.
platform::IoResult<core::DirectoryChain> pin_cache_folder(const core::OutputRoot& data,
                                                          const std::filesystem::path& folder) {
    ZV_TRY(core::refuse_linked_path(folder));
    return data.open_folder(folder, true);
}

// What a thumbnail is made from: the name it is cached under, and the file's content read once for
// both the name and the picture (a RAW file: its first 8 MiB).
struct ThumbnailSource {
    std::filesystem::path target;
    MediaBytes content;
    bool raw = false;
};

// Nothing for a media type that has no thumbnail.
Result<std::optional<ThumbnailSource>> read_thumbnail_source(std::string_view media_type, std::string_view file_path,
                                                             const std::filesystem::path& folder) {
    const bool raw = media_type == core::kKindPhotoRaw;
    if (!raw && media_type != core::kKindPhoto) {
        return std::nullopt;
    }
    const std::filesystem::path source_path(file_path);
    core::RunningSha256 hash;
    core::sha256_write_bytes(hash, kThumbnailKeyTag);
    core::sha256_write_bytes(hash, file_path);
    MediaBytes content = ZV_TRY(raw ? feed_raw_identity(hash, source_path) : feed_photo_content(hash, source_path));
    return ThumbnailSource{folder / (core::to_hex(hash.finish()) + ".jpg"), std::move(content), raw};
}

// The thumbnail's JPEG; nothing for a RAW file without an embedded JPEG stream.
Result<std::optional<std::vector<std::uint8_t>>> make_thumbnail_jpeg(const ThumbnailSource& source) {
    std::span<const std::uint8_t> picture(source.content);
    if (source.raw) {
        const auto segment = smallest_jpeg_segment(picture);
        if (!segment) {
            return std::nullopt;
        }
        picture = picture.subspan(static_cast<std::size_t>(segment->offset), static_cast<std::size_t>(segment->length));
    }
    return ZV_TRY(encode_thumbnail(picture));
}

Result<std::filesystem::path> store_trimmed(const core::OutputRoot& data, const ThumbnailSource& source,
                                            const std::filesystem::path& folder, const std::vector<std::uint8_t>& jpeg,
                                            std::uint64_t budget) {
    ZV_TRY(trim_thumbnail_cache(folder, jpeg.size(), source.target, budget));
    ZV_TRY(store_thumbnail(data, source.target, jpeg));
    return source.target;
}

// The thumbnail written and verified in a temporary file of the cache folder, not yet named: the
// flush and the reading back, the costly part of the write, run outside the cache lock, so that the
// requests of a page do not wait for each other's storage.
Result<core::VerifiedFile> stage_thumbnail(const core::OutputRoot& data, const ThumbnailSource& source,
                                           const std::vector<std::uint8_t>& jpeg) {
    return ZV_TRY(core::stage_verified_file(data, source.target, as_text(jpeg)));
}

// Under the cache lock: the cache trimmed for the thumbnail, which then gets its name; a thumbnail
// of the same file named meanwhile by another request is kept, and this one dropped.
Result<std::filesystem::path> publish_trimmed(const ThumbnailSource& source, const std::filesystem::path& folder,
                                              core::VerifiedFile& staged, std::uint64_t size, std::uint64_t budget) {
    ZV_TRY(trim_thumbnail_cache(folder, size, source.target, budget));
    auto published = core::publish_temp_file(staged.temp, staged.place.folder, source.target);
    if (!published && published.error().kind() != platform::IoErrorKind::already_exists) {
        return text::fail(published.error());
    }
    return source.target;
}

// Runs `work` holding the cache lock with the cache root and the thumbnail folder pinned: the only
// steps that look at or change the cache. Nothing when the lock is poisoned or a folder cannot be
// pinned.
template <class Work>
auto holding_cache_lock(const core::OutputRoot& data, Work work) -> std::optional<decltype(work())> {
    auto guard = thumbnail_cache_lock().lock();
    if (!guard) {
        return std::nullopt;
    }
    const auto cache_root = thumbnail_cache_root(data.path());
    const auto root = pin_cache_folder(data, cache_root);
    if (!root) {
        return std::nullopt;
    }
    const auto folder = pin_cache_folder(data, cache_root / kThumbnailFolderName);
    if (!folder) {
        return std::nullopt;
    }
    return work();
}

// Reading the file, decoding, encoding and writing the thumbnail's verified content run outside the
// cache lock, so that the requests of a page make their thumbnails at once (the decodes share the
// decode budget); finding a cached thumbnail, trimming and naming the thumbnail run under it. Two requests for one file
// may both make its thumbnail: the second write finds the first in place and keeps it.
std::optional<std::filesystem::path> cache_work(const core::OutputRoot& data, std::string_view file_path,
                                                std::string_view media_type, std::uint64_t budget) {
    const auto folder_path = thumbnail_cache_root(data.path()) / kThumbnailFolderName;
    const auto failed = [&](const std::string& failure) -> std::optional<std::filesystem::path> {
        write_failure_line(data, file_path, failure);
        return std::nullopt;
    };
    // Nothing is read, and no failure logged, while the cache folders cannot be pinned.
    if (!holding_cache_lock(data, [] { return true; })) {
        return std::nullopt;
    }
    const auto source = read_thumbnail_source(media_type, file_path, folder_path);
    if (!source) {
        return failed(source.error());
    }
    if (!*source) {
        return std::nullopt;
    }
    const auto cached = holding_cache_lock(data, [&] { return keep_cached((*source)->target, folder_path, budget); });
    if (!cached) {
        return std::nullopt;
    }
    if (!*cached) {
        return failed(cached->error());
    }
    if (**cached) {
        return (*source)->target;
    }
    const auto jpeg = make_thumbnail_jpeg(**source);
    if (!jpeg) {
        return failed(jpeg.error());
    }
    if (!*jpeg) {
        return std::nullopt;
    }
    auto staged = stage_thumbnail(data, **source, **jpeg);
    if (!staged) {
        return failed(staged.error());
    }
    const auto stored = holding_cache_lock(
        data, [&] { return publish_trimmed(**source, folder_path, *staged, (*jpeg)->size(), budget); });
    if (!stored) {
        return std::nullopt;
    }
    if (!*stored) {
        return failed(stored->error());
    }
    return **stored;
}

}  // namespace

std::filesystem::path thumbnail_cache_root(const std::filesystem::path& data_folder) {
    return data_folder / ".studio-cache" / "thumbnails";
}

std::uint64_t clamp_thumbnail_budget(std::uint64_t bytes) noexcept {
    return std::clamp(bytes, kMinThumbnailCacheBytes, kMaxThumbnailCacheBytes);
}

std::expected<std::optional<std::string>, std::string> get_media_thumbnail(const std::filesystem::path& data_folder,
                                                                           std::string_view file_path,
                                                                           std::string_view media_type,
                                                                           std::uint32_t thumbnail_cache_mb) {
    const std::uint64_t budget = std::uint64_t{thumbnail_cache_mb} * 1'048'576;
    const auto cached = cached_thumbnail(data_folder, file_path, media_type, budget);
    if (!cached) {
        return std::nullopt;
    }
    const MediaBytes jpeg = ZV_TRY(read_media_bytes(*cached));
    return jpeg_data_url(jpeg);
}

std::optional<std::filesystem::path> cached_thumbnail(const std::filesystem::path& data_folder,
                                                      std::string_view file_path, std::string_view media_type,
                                                      std::uint64_t budget) {
    // An exception that leaves the cache work poisons the lock on its way out (the guard sees it);
    // the request itself still ends with no thumbnail.
    try {
        const auto data = core::OutputRoot::pin(data_folder, false);
        if (!data) {
            return std::nullopt;
        }
        return cache_work(*data, file_path, media_type, clamp_thumbnail_budget(budget));
    } catch (...) {
        return std::nullopt;
    }
}

std::expected<std::optional<std::filesystem::path>, std::string> make_thumbnail(const core::OutputRoot& data,
                                                                                std::string_view media_type,
                                                                                std::string_view file_path,
                                                                                const std::filesystem::path& folder,
                                                                                std::uint64_t budget) {
    const std::optional<ThumbnailSource> source = ZV_TRY(read_thumbnail_source(media_type, file_path, folder));
    if (!source) {
        return std::nullopt;
    }
    const bool cached = ZV_TRY(keep_cached(source->target, folder, budget));
    if (cached) {
        return source->target;
    }
    const std::optional<std::vector<std::uint8_t>> jpeg = ZV_TRY(make_thumbnail_jpeg(*source));
    if (!jpeg) {
        return std::nullopt;
    }
    return store_trimmed(data, *source, folder, *jpeg, budget);
}

std::expected<void, std::string> trim_thumbnail_cache(const std::filesystem::path& folder, std::uint64_t incoming,
                                                      const std::filesystem::path& protected_path,
                                                      std::uint64_t budget) {
    const std::vector<platform::DirectoryEntry> entries = ZV_TRY(list_cached_thumbnails(folder));
    std::uint64_t total = 0;
    for (const auto& entry : entries) {
        total += entry.size;
    }
    std::size_t count = entries.size();
    const auto over = [&] { return total + incoming > budget || count >= kMaxCachedThumbnails; };
    for (auto entry = entries.begin(); entry != entries.end() && over(); ++entry) {
        const auto path = folder / entry->name;
        if (core::paths_equal(path, protected_path)) {
            continue;
        }
        ZV_TRY(delete_thumbnail(path));
        total -= entry->size;
        --count;
    }
    if (total + incoming > budget) {
        return std::unexpected(std::string(kThumbnailTooLarge));
    }
    return {};
}

void log_thumbnail_failure(const std::filesystem::path& data_folder, std::string_view file_path,
                           std::string_view failure) noexcept {
    try {
        if (const auto data = core::OutputRoot::pin(data_folder, false)) {
            write_failure_line(*data, file_path, failure);
        }
    } catch (...) {
        // Out of memory while pinning the data folder: the line is lost.
    }
}

platform::IoResult<void> delete_open_file(core::PinnedFile file) {
    auto deleted = platform::delete_handle(file.file());
    { const core::PinnedFile closing = std::move(file); }
    return deleted;
}

ThumbnailCacheLock& thumbnail_cache_lock() {
    // Never destroyed: a request may still be running on a pool thread when the process ends.
    static ThumbnailCacheLock& lock = *new ThumbnailCacheLock();
    return lock;
}

}  // namespace zv::imaging
